/*
 * The open traced calls of one thread, innermost on top, and what the outputs keep of that thread.
 * Invariant: depth is the height of the stack, never below 0. A leave closes the nearest open call with
 * the same method name and receiver, and the calls above it (left by an exception); a leave that matches
 * no open call is counted as unmatched and changes nothing.
 *
 * Each change is made whole or not at all: everything that can fail (a larger array, a new node, even a
 * StackOverflowError at the call of a helper, as a deep recursion ends) comes before the stores that
 * make a call open or closed, so a failed enter or leave leaves the stack as it was.
 *
 * Only its own thread changes a stack, with no lock. Where the exit reads the stacks or the gathered
 * text (Settings.REGISTERED), a stack is handed over once, to whichever side takes it first (taken): the thread itself, at its
 * first traced call after the exit has begun (Threads.exiting), or the exit, for a thread that has
 * ended, waits or does not come within Threads.HANDOVER_WAIT. Whoever takes it retires it; from then on
 * the thread adds nothing to the Chrome events and the outputs at exit, and its text lines, if any, go
 * out one by one. A thread hands nothing over while it is halfway through a
 * change: the only places it can wait inside the runtime (the trace stream's lock, the profile's) lie
 * after a change is whole.
 */
package Vorlen;

import java.util.Arrays;
import java.util.concurrent.atomic.AtomicIntegerFieldUpdater;

final class CallStack {
    private static final int INITIAL_DEPTH = 64;
    private static final ThreadLocal<CallStack> CURRENT = ThreadLocal.withInitial(Threads::register);
    /** See current(); read and written without a lock: its thread field is final. */
    private static CallStack recentlyCurrent;
    private static final AtomicIntegerFieldUpdater<CallStack> TAKEN =
        AtomicIntegerFieldUpdater.newUpdater(CallStack.class, "taken");

    // Fixed at the thread's first traced call.
    final Thread thread;
    /** 1 for the first thread that traced, then in the order the threads began to trace. */
    final int number;
    /** The thread's name then, made unique among the traced threads by "#2", "#3", ... */
    final String label;
    /** What starts each text line of this thread: "[label] ", and nothing for the first thread. */
    final byte[] textPrefix;
    /** What ends each Chrome event of this thread: ,"pid":P,"tid":T} */
    byte[] chromeIds;

    /** Whether the runtime is at work on this thread, so that a call it causes is not traced. */
    boolean busy;
    /** Whether the exit has taken this thread's calls: nothing more of it is traced. */
    boolean finished;
    /** 1 once the thread or the exit has taken the stack to retire it (TAKEN). */
    private volatile int taken;
    /** Whether the stack has been retired: its stacks are in the profile, its gathered text written. */
    volatile boolean retired;
    /** Whether this thread has seen the exit begin and handed its stack over (or found it taken). */
    private boolean handedOver;
    /** Whether this thread, at its first traced call, retires the threads that ended before it registered. */
    boolean retiresEnded;

    int depth;
    /** The method of each open call, where there are no nodes to name it (the text trace alone). */
    String[] methods = Settings.STACKS ? null : new String[INITIAL_DEPTH];
    Object[] selves = new Object[INITIAL_DEPTH];
    long[] starts = new long[INITIAL_DEPTH];
    long[] ends = Settings.CHROME_EVENTS ? new long[INITIAL_DEPTH] : null;
    /**
     * The number of the stack node of each open call (Settings.STACKS): its frame, and the counters the
     * outputs read. A number and not a reference, as the receivers are kept only when they change: a
     * reference stored into an old array costs the collector's write barrier, a fence, on every call.
     */
    int[] nodes = Settings.STACKS ? new int[INITIAL_DEPTH] : null;

    /** The last time stamped: the stamps of a thread strictly increase, so no two of its events tie. */
    long lastStamp;
    /** The compact format's clock: the calls this thread has made. */
    long callsMade;
    /** The time of the outermost calls, each with the calls it made: the summary's "all". */
    long outermostTime;

    final StackTable stacks = Settings.STACKS ? new StackTable() : null;
    /** The text line being written; with Settings.BUFFERED_TEXT the lines gathered so far, the last maybe half. */
    final Bytes text = Settings.TEXT ? new Bytes() : null;
    /** The thread's own formatted Chrome events (its name, unmatched leaves) not yet written. */
    final Bytes events = Settings.CHROME_EVENTS ? new Bytes() : null;
    /** The closed calls recorded for the Chrome events and not yet handed over (ChromeTrace.record). */
    java.nio.ByteBuffer records = Settings.CHROME_EVENTS ? ChromeTrace.firstRecords() : null;
    int recorded;

    CallStack(Thread thread, int number, String label) {
        this.thread = thread;
        this.number = number;
        this.label = label;
        this.textPrefix = prefixFor(number, label);
    }

    /**
     * The stack of the current thread. One thread's stack (the first to trace, or once its stack has been
     * retired the next to come here) is found without the thread-local lookup, which costs a few
     * nanoseconds a call; the field is written only when it is empty, so threads do not contend for it.
     */
    static CallStack current() {
        CallStack recent = recentlyCurrent;
        if (recent != null && recent.thread == Thread.currentThread()) {
            return recent;
        }
        CallStack calls = CURRENT.get();
        if (recent == null) {
            recentlyCurrent = calls;
        }
        return calls;
    }

    /**
     * Opens a call of method on self (null for a static call) and writes its enter line. The clock is
     * read last, so the runtime's own work is not timed in the call.
     */
    void enter(String method, Object self) {
        if (finished) {
            return;
        }
        if (Settings.REGISTERED && mustStop()) {
            return;
        }
        if (Settings.TEXT) {
            TextTrace.enter(this, method, self);
        }
        if (Settings.STACKS) {
            open(method, self);
        } else {
            push(method, self);
        }
    }

    /** Closes the call of method on self that is left at time now, and writes its leave line. */
    void leave(String method, Object self, long now) {
        if (finished) {
            return;
        }
        if (Settings.REGISTERED && mustStop()) {
            return;
        }
        if (Settings.STACKS && !Settings.TEXT && closedTop(method, self, now)) {
            return;
        }
        int open = find(method, self);
        if (Settings.TEXT) {
            TextTrace.leave(this, open, method, self, now);
        }
        if (Settings.STACKS) {
            close(open, method, self, now);
        } else if (open >= 0) {
            int top = depth;
            depth = open;
            release(open, top);
        }
    }

    /**
     * Whether this call is not traced because the exit has begun: the thread then hands its stack over
     * itself. Before that, the first traced call of a thread retires the threads that ended before it.
     */
    private boolean mustStop() {
        if (Threads.exiting && !handedOver) {
            handedOver = true;
            take(true);
            // The text trace alone goes on, line by line (TextTrace): only the outputs at exit are done.
            finished = Settings.STACKS;
            return finished;
        }
        if (retiresEnded) {
            retiresEnded = false;
            Threads.retireEnded();
        }
        return false;
    }

    /**
     * Retires the stack unless the thread or the exit has taken it already: its open calls are closed,
     * at this moment if the thread still runs, else at its last event, and its stacks go to the profile.
     */
    void take(boolean stillRunning) {
        if (!TAKEN.compareAndSet(this, 0, 1)) {
            return;
        }
        if (recentlyCurrent == this) {
            recentlyCurrent = null;
        }
        try {
            if (Settings.STACKS && depth > 0) {
                closeFrom(0, stillRunning && Settings.TIMED ? System.nanoTime() : lastStamp);
            }
            if (Settings.CHROME_EVENTS) {
                ChromeTrace.retire(this);
            }
            if (Settings.AGGREGATING) {
                Profile.add(this);
            }
            if (Settings.BUFFERED_TEXT) {
                TextTrace.flush(this);
            }
        } finally {
            retired = true;
        }
    }

    /** Marks the stack of a thread that begins to trace once the exit has begun: there is nothing to take. */
    void bornTaken() {
        taken = 1;
        retired = true;
        handedOver = true;
    }

    /** Whether the thread or the exit has taken the stack. */
    boolean isTaken() {
        return taken != 0;
    }

    /** The index of the nearest open call of method on self, or -1 when there is none. */
    int find(String method, Object self) {
        for (int i = depth - 1; i >= 0; i--) {
            if (selves[i] == self && sameName(Settings.STACKS ? stacks.node(nodes[i]).frame.method : methods[i], method)) {
                return i;
            }
        }
        return -1;
    }

    private void push(String method, Object self) {
        if (depth == selves.length) {
            grow();
        }
        methods[depth] = method;
        selves[depth] = self;
        starts[depth] = Settings.TIMED ? System.nanoTime() : 0;
        depth++;
    }

    private void open(String method, Object self) {
        if (depth == selves.length) {
            grow();
        }
        int at = depth;
        StackTable.Node node = stacks.enter(at == 0 ? stacks.root : stacks.node(nodes[at - 1]), method,
                                            self == null ? null : self.getClass(), at, nodes);
        // Nothing below can fail: the call is opened whole or not at all.
        if (selves[at] != self) {
            selves[at] = self;
        }
        nodes[at] = node.number;
        node.calls++;
        node.counters.open++;
        depth = at + 1;
        if (Settings.TIMED) {
            long now = System.nanoTime();
            long start = now > lastStamp ? now : lastStamp + 1;
            lastStamp = start;
            starts[at] = start;
        } else {
            starts[at] = callsMade;
        }
        callsMade++;
    }

    private void close(int open, String method, Object self, long now) {
        if (open >= 0) {
            closeFrom(open, now);
            return;
        }
        FrameTable.Frame frame = stacks.frames.lookup(method, self == null ? null : self.getClass());
        long at = stamp(now);
        frame.counters.unmatched++;
        if (Settings.CHROME_EVENTS) {
            ChromeTrace.unmatched(this, frame, at);
        }
    }

    /** Whether the leave closed the innermost call, the usual case, by the shortest way. */
    private boolean closedTop(String method, Object self, long now) {
        int top = depth - 1;
        if (top < 0 || selves[top] != self) {
            return false;
        }
        StackTable.Node node = stacks.node(nodes[top]);
        if (node.frame.method != method) {
            return false;
        }
        long stamp = Settings.TIMED ? (now > lastStamp ? now : lastStamp + 1) : callsMade;
        long duration = stamp - starts[top];
        account(node, top, duration);
        lastStamp = stamp;
        depth = top;
        if (Settings.CHROME_EVENTS) {
            ChromeTrace.record(this, nodes[top], starts[top], stamp);
        }
        return true;
    }

    /**
     * Closes the call at index open and every call above it; the innermost ends first. Each call's
     * duration goes to its node and its method, and is taken from the self time of its caller's; only
     * account is called in the loop, which calls nothing, so that only a StackOverflowError at the
     * first frame can stop the loop, before it has changed anything.
     */
    private void closeFrom(int open, long now) {
        int top = depth;
        long stamp = lastStamp;
        for (int i = top - 1; i >= open; i--) {
            if (Settings.TIMED) {
                stamp = now > stamp ? now : stamp + 1;
            } else {
                stamp = callsMade;
            }
            if (Settings.CHROME_EVENTS) {
                ends[i] = stamp;
            }
            account(stacks.node(nodes[i]), i, stamp - starts[i]);
        }
        lastStamp = stamp;
        depth = open;
        if (Settings.CHROME_EVENTS) {
            ChromeTrace.completed(this, open, top);
        }
        release(open, top);
    }

    /** Adds a closed call at index i that lasted duration to its node, its method and its caller. */
    private void account(StackTable.Node node, int i, long duration) {
        node.self += duration;
        node.time += duration;
        if (duration > node.longest) {
            node.longest = duration;
        }
        FrameTable.Method counters = node.counters;
        if (--counters.open == 0) {
            counters.total += duration;
        }
        if (i > 0) {
            stacks.node(nodes[i - 1]).self -= duration;
        } else {
            outermostTime += duration;
        }
    }

    /** The time of an event at clock reading now: later than every earlier stamp of this thread. */
    private long stamp(long now) {
        if (!Settings.TIMED) {
            return callsMade;
        }
        long stamp = now > lastStamp ? now : lastStamp + 1;
        lastStamp = stamp;
        return stamp;
    }

    /**
     * Drops the receivers that the closed calls from index open below top held, where nothing else
     * (the stack nodes) tells their calls apart: there the stack keeps no object alive. With nodes a
     * receiver stays until a call at its depth has another one, as storing it on every call would
     * cost the collector's write barrier; the stack keeps at most one object per depth reached.
     */
    private void release(int open, int top) {
        if (Settings.STACKS) {
            return;
        }
        for (int i = open; i < top; i++) {
            selves[i] = null;
        }
    }

    private void grow() {
        int size = selves.length * 2;
        int[] largerNodes = nodes == null ? null : Arrays.copyOf(nodes, size);
        long[] largerEnds = ends == null ? null : Arrays.copyOf(ends, size);
        long[] largerStarts = Arrays.copyOf(starts, size);
        Object[] largerSelves = Arrays.copyOf(selves, size);
        String[] largerMethods = methods == null ? null : Arrays.copyOf(methods, size);
        // All copies are made before any is used: the arrays stay the same length whatever fails.
        nodes = largerNodes;
        ends = largerEnds;
        starts = largerStarts;
        selves = largerSelves;
        methods = largerMethods;
    }

    private static byte[] prefixFor(int number, String label) {
        if (number == 1) {
            return new byte[0];
        }
        Bytes prefix = new Bytes();
        prefix.appendByte('[');
        prefix.appendUtf8(TextTrace.escaped(label));
        prefix.appendAscii("] ");
        return Arrays.copyOf(prefix.array(), prefix.length());
    }

    private static boolean sameName(String open, String method) {
        return open == method || (open != null && open.equals(method));
    }
}
