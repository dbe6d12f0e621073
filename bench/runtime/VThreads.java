// N virtual threads (N is the first argument), one task each, and ten traced
// calls in every task: the task's run and nine steps. The main thread starts
// them all through an executor that gives every task a virtual thread of its
// own and waits for them. Needs Java 21. Prints the calls made and a checksum.
public class VThreads implements Runnable {
    static java.util.concurrent.atomic.AtomicLong total = new java.util.concurrent.atomic.AtomicLong();
    final int seed;

    VThreads(int seed) {
        this.seed = seed;
    }

    int step(int value) {
        return value * 31 + 7;
    }

    public void run() {
        int value = seed;
        for (int i = 0; i < 9; i++)
            value = step(value);
        total.addAndGet(value);
    }

    public static void main(String args[]) {
        int count = Integer.parseInt(args[0]);
        java.util.concurrent.ExecutorService tasks = java.util.concurrent.Executors.newVirtualThreadPerTaskExecutor();
        for (int t = 0; t < count; t++)
            tasks.execute(new VThreads(t));
        tasks.close();
        System.out.println(10L * count + " " + total.get());
    }
}
