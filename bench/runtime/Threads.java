// fib(25) by plain recursion on each of N threads at once (N is the first
// argument), after a warm-up of fib(25) on each of them. Prints the calls
// made on one thread and the processor time one thread took for them (the
// mean over the threads): a thread's own time, so that a machine with fewer
// free cores than threads does not count its waits as the cost of a call.
public class Threads extends Thread {
    long calls;
    long cpuTime;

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
        long start = clock.getCurrentThreadCpuTime();
        fib(25);
        cpuTime = clock.getCurrentThreadCpuTime() - start;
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
        for (int t = 0; t < count; t++) {
            try {
                workers[t].join();
            } catch (InterruptedException e) {
                return;
            }
            calls += workers[t].calls;
            cpuTime += workers[t].cpuTime;
        }
        System.out.println(calls / count + " " + cpuTime / count);
    }
}
