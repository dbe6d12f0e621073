// System.exit from inside three open traced calls: the outputs written at
// exit close them and are whole.
public class ExitInside {
    static void finish(int status) {
        System.out.println("exiting");
        System.exit(status);
    }

    static void work(int n) {
        if (n == 0)
            finish(0);
        work(n - 1);
    }

    public static void main(String args[]) {
        work(2);
        System.out.println("not reached");
    }
}
