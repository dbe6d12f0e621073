// The program's own shutdown hook, traced (see HookFirst).
class Cleanup extends Thread {
    static int step(int n) {
        return n + 1;
    }

    public void run() {
        int done = 0;
        for (int i = 0; i < 100; i++) {
            done = step(done);
        }
    }
}

