// Recursion deeper than the runtime's first stack and line buffer sizes:
// both grow; past depth 40 the indentation stops and each line shows its
// depth as a number.
public class Deep {
    static int down(int n) {
        int below = 0;
        if (n > 0)
            below = down(n - 1);
        return below + 1;
    }

    public static void main(String args[]) {
        System.out.println("depth " + down(140));
    }
}
