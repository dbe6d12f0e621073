// Every level of a recursion catches the StackOverflowError that ends it, so calls are left again and
// again at the very edge of the stack, where the runtime's own work may overflow halfway through.
public class Overflows {
    static int down(int n) {
        int depth = n;
        try {
            depth = down(n + 1);
        } catch (StackOverflowError e) {
            depth = n;
        }
        return depth;
    }

    public static void main(String args[]) {
        int deepest = 0;
        for (int i = 0; i < 20; i++) {
            deepest = Math.max(deepest, down(0));
        }
        System.out.println(deepest > 0 ? "deep" : "shallow");
    }
}
