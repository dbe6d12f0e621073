// The program's own shutdown hook traces calls while the runtime's exit runs
// and after it has run.
class LateCleanup extends Thread {
    static int step(int n) {
        return n + 1;
    }

    public void run() {
        int done = 0;
        for (int i = 0; i < 20000; i++) {
            done = step(done);
        }
    }
}

public class LateHook {
    static int start(int n) {
        return n;
    }

    public static void main(String args[]) {
        start(1);
        Runtime.getRuntime().addShutdownHook(new LateCleanup());
    }
}
