/*
 * The runtime's own cost per traced call, for vorlen.compensate=on. A call's measured duration runs from
 * the clock read in its enter to the one at the start of its leave, so it holds the rest of the enter
 * and the head of the leave (inside, in the call's own time), while the head of the enter and the rest
 * of the leave fall in its caller's time (outside).
 *
 * Both are measured as the program's calls are made, on a stack of the runtime's own that no output
 * reads: under one open call, rounds of ROUND calls of a method with an empty body. The inner calls'
 * own time, per call, is inside; the time of a whole round as the clock outside it tells, less that, is
 * outside per call. The round with the least time per call gives both figures: preemption and the
 * collector only ever add time.
 *
 * The figures are those of compiled code, and the compiler needs some milliseconds of rounds to compile
 * them: a thread of its own (WARM_UP) makes WARM_UP_ROUNDS rounds when tracing starts, while the program
 * runs, and the exit measures for MEASURE_NANOS (and LEAST_ROUNDS rounds), once that thread is done. What is not measured is
 * finding the thread's stack (CallStack.current), a few nanoseconds at most.
 */
package Vorlen;

final class Calibration {
    private static final String WARM_UP = "vorlen-calibration";
    private static final int WARM_UP_ROUNDS = 100;
    /** How long the exit measures, in nanoseconds. */
    static final long MEASURE_NANOS = 2000000;
    private static final int ROUND = 500;
    /** The rounds the exit makes however long they take: a thread may wait for a processor a while. */
    private static final int LEAST_ROUNDS = 20;
    private static final String OUTER = "calibration";
    private static final String INNER = "empty";

    /** The cost inside a call and in its caller, in nanoseconds per call; 0 and 0 until measured. */
    static double inside;
    static double outside;

    private static volatile boolean measuring;
    private static Thread warmUp;

    private Calibration() {
    }

    /** Starts making the rounds, so that they are compiled by the time the exit measures. */
    static void warmUp() {
        // A class, not a lambda: a lambda's first use loads the machinery behind it, some milliseconds.
        Thread thread = new Thread(new Runnable() {
            public void run() {
                makeWarmUpRounds();
            }
        }, WARM_UP);
        thread.setDaemon(true);
        try {
            thread.start();
            warmUp = thread;
        } catch (IllegalThreadStateException | SecurityException | OutOfMemoryError e) {
            // The exit's rounds warm up the code themselves: the figures are then those of slower code.
        }
    }

    private static void makeWarmUpRounds() {
        CallStack calls = stack();
        for (int i = 0; i < WARM_UP_ROUNDS && !measuring; i++) {
            timeRound(calls);
        }
    }

    /** Measures inside and outside, in about MEASURE_NANOS once the warm-up rounds are done or stopped. */
    static void measure() {
        measuring = true;
        if (warmUp != null) {
            try {
                warmUp.join();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        CallStack calls = stack();
        long deadline = System.nanoTime() + MEASURE_NANOS;
        double best = Double.MAX_VALUE;
        for (int round = 0; round < LEAST_ROUNDS || System.nanoTime() < deadline; round++) {
            double[] figures = timeRound(calls);
            if (figures[0] + figures[1] < best) {
                best = figures[0] + figures[1];
                inside = figures[0];
                outside = figures[1];
            }
        }
    }

    private static CallStack stack() {
        return new CallStack(Thread.currentThread(), 0, WARM_UP);
    }

    /** {inside, outside} of one round, in nanoseconds per call. */
    private static double[] timeRound(CallStack calls) {
        enter(calls, OUTER);
        long ownBefore = innerOwnTime(calls);
        long start = System.nanoTime();
        for (int i = 0; i < ROUND; i++) {
            enter(calls, INNER);
            leave(calls, INNER);
        }
        long elapsed = System.nanoTime() - start;
        double inner = (double) (innerOwnTime(calls) - ownBefore) / ROUND;
        leave(calls, OUTER);
        return new double[] {inner, (double) elapsed / ROUND - inner};
    }

    /** The own time of the inner calls so far: that of the outer call's last child. */
    private static long innerOwnTime(CallStack calls) {
        StackTable.Node outer = calls.stacks.root.lastChild;
        StackTable.Node inner = outer == null ? null : outer.lastChild;
        return inner == null || inner == outer ? 0 : inner.self;
    }

    // As Vorlen.enter and Vorlen.leave do, on this stack.
    private static void enter(CallStack calls, String method) {
        if (calls.busy) {
            return;
        }
        calls.busy = true;
        try {
            calls.enter(method, null);
        } finally {
            calls.busy = false;
        }
    }

    private static void leave(CallStack calls, String method) {
        long now = System.nanoTime();
        if (calls.busy) {
            return;
        }
        calls.busy = true;
        try {
            calls.leave(method, null, now);
        } finally {
            calls.busy = false;
        }
    }
}
