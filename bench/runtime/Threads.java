// fib(25) by plain recursion on each of N threads at once (N is the first
// argument), after a warm-up of fib(25) on each of them. Prints the calls
// made on one thread, the processor time one thread took for them (the
// mean over the threads: a thread's own time, so that a machine with fewer
// free cores than threads does not count its waits as the cost of a call),
// and the time from the first thread's start of its timed calls to the last
// thread's end of them, waits included.
public class Threads extends Thread {
    long calls;
    long cpuTime;
    long started;
    long ended;

    int fib(int n) {
        calls++;
        if (n < 2)
            return n;
        return fib(n - 1) + fib(n - 2);
    }

    public void run() {
        java.lang.management.ThreadMXBean clock = java.lang.management.ManagementFactory.getThreadMXBean();
        fib(25);
        calls = 0;
        started = System.nanoTime();
        long start = clock.getCurrentThreadCpuTime();
        fib(25);
        cpuTime = clock.getCurrentThreadCpuTime() - start;
        ended = System.nanoTime();
    }

    public static void main(String args[]) {
        int count = Integer.parseInt(args[0]);
        Threads workers[] = new Threads[count];
        for (int t = 0; t < count; t++)
            workers[t] = new Threads();
        for (int t = 0; t < count; t++)
            workers[t].start();
        long calls = 0;
        long cpuTime = 0;
        long first = Long.MAX_VALUE;
        long last = Long.MIN_VALUE;
        for (int t = 0; t < count; t++) {
            try {
                workers[t].join();
            } catch (InterruptedException e) {
                return;
            }
            calls += workers[t].calls;
            cpuTime += workers[t].cpuTime;
            first = Math.min(first, workers[t].started);
            last = Math.max(last, workers[t].ended);
        }
        System.out.println(calls / count + " " + cpuTime / count + " " + (last - first));
    }
}
