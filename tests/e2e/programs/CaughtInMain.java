// A static method recurses into itself until StackOverflowError, 20 times, each caught in main: the
// leaves in the finally blocks of the exact form run at the edge of the stack, where the call of a leave
// may itself overflow before the runtime runs.
public class CaughtInMain {
    static int f(int n) {
        return f(n + 1) + 1;
    }

    public static void main(String args[]) {
        int caught = 0;
        for (int i = 0; i < 20; i++) {
            try {
                f(0);
            } catch (StackOverflowError e) {
                caught++;
            }
        }
        System.out.println("caught " + caught);
    }
}
