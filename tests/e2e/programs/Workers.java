// Each thread keeps its own depth: a worker started from inside traced
// calls begins its trace at the left margin. The workers run one after
// another so that the trace has a single order.
public class Workers extends Thread {
    int id;

    Workers(int n) {
        id = n;
    }

    int square() {
        return id * id;
    }

    public void run() {
        System.out.println("worker " + id + ": " + square());
    }

    static void startAndWait(int n) {
        Workers w = new Workers(n);
        w.start();
        try {
            w.join();
        } catch (InterruptedException e) {
            System.out.println("interrupted");
        }
    }

    public static void main(String args[]) {
        startAndWait(1);
        startAndWait(2);
    }
}
