// 2000 virtual threads, one task each, on a scheduler of four carriers. Each
// task parks three times inside a traced call (a sleep of a millisecond) and
// goes on, as often as not on another carrier than the one it parked on; the
// program prints whether any did. Every thread's calls nest under its own
// run, whichever carriers it ran on.
public class VirtualParks implements Runnable {
    static java.util.concurrent.atomic.AtomicInteger moved = new java.util.concurrent.atomic.AtomicInteger();
    static java.util.concurrent.atomic.AtomicLong total = new java.util.concurrent.atomic.AtomicLong();
    final int seed;

    VirtualParks(int seed) {
        this.seed = seed;
    }

    String carrier() {
        String shown = Thread.currentThread().toString();
        return shown.substring(shown.indexOf('@') + 1);
    }

    int step(int n) {
        return n * 3 + 1;
    }

    int parks(int n) {
        int value = n;
        for (int i = 0; i < 3; i++) {
            String before = carrier();
            try {
                Thread.sleep(1);
            } catch (InterruptedException e) {
                value = -1;
            }
            if (!carrier().equals(before))
                moved.incrementAndGet();
            value = step(value);
        }
        return value;
    }

    public void run() {
        total.addAndGet(parks(seed) % 1000);
    }

    public static void main(String args[]) {
        java.util.concurrent.ExecutorService tasks = java.util.concurrent.Executors.newVirtualThreadPerTaskExecutor();
        for (int t = 0; t < 2000; t++)
            tasks.execute(new VirtualParks(t));
        tasks.close();
        System.out.println("total " + total.get());
        System.out.println(moved.get() > 0 ? "some resumed on another carrier" : "none resumed on another carrier");
    }
}
