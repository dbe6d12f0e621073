// A recursion ends in StackOverflowError, which may strike inside the
// runtime itself; once it is caught, calls are traced as before.
public class Overflow {
    static int down(int n) {
        int below = down(n + 1);
        return below + 1;
    }

    static int overflow() {
        int depth = 0;
        try {
            depth = down(0);
        } catch (StackOverflowError e) {
            depth = -1;
        }
        return depth;
    }

    static int after(int n) {
        return n * 2;
    }

    public static void main(String args[]) {
        System.out.println("overflow " + overflow());
        System.out.println("after " + after(after(1)));
    }
}
