// An exception that no traced frame catches ends a thread with two calls
// open; the main thread goes on and is traced as before.
public class Uncaught extends Thread {
    void fail(int n) {
        if (n > 0)
            throw new IllegalStateException("not caught");
    }

    public void run() {
        fail(1);
    }

    static int after(int n) {
        return n + 1;
    }

    public static void main(String args[]) {
        Uncaught worker = new Uncaught();
        worker.setName("failing");
        worker.start();
        try {
            worker.join();
        } catch (InterruptedException e) {
            System.out.println("interrupted");
        }
        System.out.println("after " + after(1));
    }
}
