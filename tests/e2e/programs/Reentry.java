// The program's own standard error is a traced stream. The calls that the
// trace output makes into it while a line is written are not traced, so a
// line cannot recurse into itself.
class Echo extends java.io.OutputStream {
    public void write(int b) {
        original.write(b);
    }

    static java.io.PrintStream original = System.err;
}

public class Reentry {
    static int twice(int n) {
        int r = n * 2;
        return r;
    }

    public static void main(String args[]) {
        System.setErr(new java.io.PrintStream(new Echo(), true));
        System.out.println(twice(21));
    }
}
