// Three platform threads named by the program and 200 virtual threads, half
// of them unnamed and half named request-N, on a scheduler of four carriers.
// Every thread's task calls three deep, and the innermost call parks twice
// (a sleep of a millisecond), so a virtual thread often resumes on another
// carrier in the middle of it. A trace viewer shows one track per thread,
// every call inside its caller.
public class Tracks implements Runnable {
    static final int VIRTUAL = 200;
    final int seed;

    Tracks(int seed) {
        this.seed = seed;
    }

    static int leaf(int n) {
        try {
            Thread.sleep(1);
        } catch (InterruptedException e) {
            return -1;
        }
        return n + 1;
    }

    static int middle(int n) {
        int first = leaf(n);
        int second = leaf(first);
        return second;
    }

    static int task(int n) {
        int value = middle(n);
        return value * 2;
    }

    public void run() {
        task(seed);
    }

    public static void main(String args[]) {
        Thread[] workers = new Thread[3];
        for (int i = 0; i < workers.length; i++) {
            workers[i] = new Thread(new Tracks(i), "worker-" + i);
            workers[i].start();
        }
        java.util.concurrent.ExecutorService unnamed = java.util.concurrent.Executors.newVirtualThreadPerTaskExecutor();
        java.util.concurrent.ExecutorService requests = java.util.concurrent.Executors.newThreadPerTaskExecutor(
            Thread.ofVirtual().name("request-", 0).factory());
        for (int i = 0; i < VIRTUAL / 2; i++) {
            unnamed.execute(new Tracks(i));
            requests.execute(new Tracks(i));
        }
        unnamed.close();
        requests.close();
        for (int i = 0; i < workers.length; i++) {
            try {
                workers[i].join();
            } catch (InterruptedException e) {
                return;
            }
        }
        System.out.println("done");
    }
}
