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
 * Only its own thread changes a stack, with no lock; a virtual thread keeps its own stack wherever it
 * runs, as it is found by the virtual thread (VirtualStacks), not by its carrier. Where the exit
 * reads the stacks or the gathered text (Settings.REGISTERED), a stack is handed over once, to whichever
 * side takes it first (taken): the thread itself, at its first traced call after the exit has begun
 * (Threads.exiting); another thread's sweep (Threads.sweep), once the thread has ended; or the exit, for
 * a thread that has ended, waits or does not come within Threads.HANDOVER_WAIT. Whoever takes it
 * retires it; from then on
 * the thread adds nothing to the Chrome events and the outputs at exit, and its text lines, if any, go
 * out one by one. A thread hands nothing over while it is halfway through a
 * change: the only places it can wait inside the runtime (the trace stream's lock, the profile's) lie
 * after a change is whole.
 */
package Vorlen;

import java.util.Arrays;
import java.util.concurrent.atomic.AtomicIntegerFieldUpdater;

final class CallStack {
    /** Small, as a program may run a million virtual threads that each make a few calls. */
    private static final int INITIAL_DEPTH = 8;
    /** A depth that few programs reach but in a recursion that may end at the edge of the stack. */
    private static final int DEEP = 1024;
    private static final ThreadLocal<CallStack> CURRENT = new ThreadLocal<CallStack>() {
        @Override
        protected CallStack initialValue() {
            return Threads.register();
        }
    };
    /** See current(); read and written without a lock: its thread field is final. */
    private static CallStack recentlyCurrent;
    private static final AtomicIntegerFieldUpdater<CallStack> TAKEN =
        AtomicIntegerFieldUpdater.newUpdater(CallStack.class, "taken");

    // Fixed at the thread's first traced call (or when the stack of an ended thread is reused for it).
    Thread thread;
    /** 1 for the first thread that traced, then in the order the threads began to trace. */
    int number;
    /**
     * The thread's name then, made unique among the traced threads by "#2", "#3", ...; null where no
     * output shows it, and for a virtual thread without a name where the Chrome events alone show it
     * (Threads.labelOf).
     */
    String label;
    /** What starts each text line of this thread: "[label] ", and nothing for the first thread. */
    byte[] textPrefix;
    /** What ends each Chrome event of this thread: ,"pid":P,"tid":T}; made when needed (ChromeTrace.ids). */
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
    /** Whether this thread, at its first traced call, retires the threads that have ended (Threads.sweep). */
    boolean retiresEnded;
    /** The next stack in the list of those not yet retired (Threads). */
    CallStack nextRegistered;
    /** Whether a virtual thread's stack is in a bucket of VirtualStacks, and the next stack there. */
    boolean inBucket;
    CallStack nextInBucket;
    /** Vorlen.overflows when this thread last made sure that its open calls are on its stack. */
    private int overflowsSeen = Vorlen.overflows;
    /**
     * A leave whose own call overflows, before the runtime runs, is lost unseen; that happens only at the
     * edge of the stack, so at the peak of a deep recursion. Once the depth has reached deepFrom, an
     * enter below walkBelow (half the peak, near enough) makes sure that the open calls are on the stack:
     * the walk costs fewer frames than the leaves that came down from the peak.
     */
    private int walkBelow;
    private int deepFrom = DEEP;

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
    /** The thread's own formatted Chrome events (its name, unmatched leaves) not yet written; made when needed. */
    Bytes events;
    /** Whether the thread's name is among the Chrome events written or to be written (ChromeTrace.events). */
    boolean chromeNamed;
    /** The closed calls recorded for the Chrome events and not yet handed over (ChromeTrace.record). */
    java.nio.ByteBuffer records = Settings.CHROME_EVENTS ? ChromeTrace.firstRecords() : null;
    int recorded;

    CallStack(Thread thread, int number, String label) {
        this.thread = thread;
        this.number = number;
        this.label = label;
        this.textPrefix = Settings.TEXT ? prefixFor(number, label) : null;
    }

    /**
     * Makes the retired stack of an ended thread, cleared (clear), the stack of a thread that begins to
     * trace: its tables keep their frames and nodes, so a program of many short threads that run the
     * same code makes them once rather than once per thread. Only the thread that has just been given
     * it (Threads.register) touches it.
     */
    void reuse(Thread newThread, int newNumber, String newLabel) {
        thread = newThread;
        number = newNumber;
        label = newLabel;
        textPrefix = Settings.TEXT ? prefixFor(newNumber, newLabel) : null;
        chromeIds = null;
        chromeNamed = false;
        busy = false;
        finished = false;
        taken = 0;
        retired = false;
        handedOver = false;
        retiresEnded = false;
        nextRegistered = null;
        overflowsSeen = Vorlen.overflows;
        walkBelow = 0;
        deepFrom = DEEP;
        depth = 0;
        lastStamp = 0;
        callsMade = 0;
        outermostTime = 0;
        recorded = 0;
    }

    /** Clears what a retired stack holds of its thread, once the outputs have it: its counts, receivers, text. */
    void clear() {
        Arrays.fill(selves, null);
        if (stacks != null) {
            stacks.clearCounts();
        }
        if (text != null) {
            text.clear();
        }
        if (events != null) {
            events.clear();
        }
    }

    /**
     * The stack of the current thread. One thread's stack (the first to trace, or once its stack has been
     * retired the next to come here) is found without the thread-local lookup, which costs a few
     * nanoseconds a call; the field is written only when it is empty, so threads do not contend for it.
     * A virtual thread's stack is found by its thread (VirtualStacks), which costs it no map of its own.
     */
    static CallStack current() {
        CallStack recent = recentlyCurrent;
        if (recent != null && recent.thread == Thread.currentThread()) {
            return recent;
        }
        Thread thread = Thread.currentThread();
        CallStack calls = thread.getClass() == VirtualStacks.VIRTUAL_THREAD ? VirtualStacks.of(thread) : CURRENT.get();
        if (recent == null) {
            recentlyCurrent = calls;
        }
        return calls;
    }

    /**
     * Opens a call of method on self on the current thread, unless the runtime is at work there or
     * vorlen.include and vorlen.exclude leave the frame out (Filter): then nothing of it is traced, and
     * the calls it makes nest under the nearest traced call.
     */
    static void enterCurrent(String method, Object self) {
        if (Settings.FILTERED && Filter.skips(method, self)) {
            return;
        }
        CallStack calls = current();
        if (calls.busy) {
            return;
        }
        calls.busy = true;
        try {
            calls.enter(method, self);
        } finally {
            calls.busy = false;
        }
    }

    /**
     * Closes the call of method on self on the current thread, unless the runtime is at work there or
     * the frame is left out (Filter). The clock is read next, so the runtime's own work is not timed.
     */
    static void leaveCurrent(String method, Object self) {
        if (Settings.FILTERED && Filter.skips(method, self)) {
            return;
        }
        long now = Settings.TIMED ? System.nanoTime() : 0;
        CallStack calls = current();
        if (calls.busy) {
            return;
        }
        calls.busy = true;
        try {
            calls.leave(method, self, now);
        } finally {
            calls.busy = false;
        }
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
        if (overflowsSeen != Vorlen.overflows || depth < walkBelow) {
            closeGone(true);
        } else if (depth >= deepFrom) {
            markPeak();
        }
        if (Settings.TEXT) {
            TextTrace.enter(this, method, self);
        }
        if (Settings.STACKS) {
            open(method, self);
        } else {
            push(method, self);
        }
        // The line is kept (TextTrace.commit) with nothing called after the change: it is whole with it.
        // Once the stack is taken its lines are written at once, and the next line clears this mark.
        if (Settings.BUFFERED_TEXT) {
            text.whole = text.length;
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
        if (overflowsSeen != Vorlen.overflows) {
            closeGone(false);
        }
        if (Settings.STACKS && !Settings.TEXT && closedTop(method, self, now)) {
            return;
        }
        int open = find(method, self);
        if (Settings.TEXT) {
            TextTrace.leave(this, open, method, self, now);
        }
        int top = depth;
        if (Settings.STACKS) {
            close(open, method, self, now);
        } else if (open >= 0) {
            depth = open;
        }
        // As in enter: the line is kept with nothing called after the change.
        if (Settings.BUFFERED_TEXT) {
            text.whole = text.length;
        }
        if (!Settings.STACKS && open >= 0) {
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
            Threads.sweep();
        }
        return false;
    }

    /**
     * Retires the stack unless the thread or the exit has taken it already: its open calls are closed,
     * at this moment if the thread still runs, else at its last event, and its stacks go to the profile.
     */
    void take(boolean stillRunning) {
        if (!claim()) {
            return;
        }
        try {
            closeOpen(stillRunning);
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

    /**
     * Retires the stacks of threads that have ended, linked from ended through nextRegistered, as take
     * does one by one, but the outputs receive them together: one lock of the profile, few writes of the
     * Chrome spill and one of the text. Each stack was last changed on another processor, so it is read
     * once, whole: its counts are gathered and cleared in one pass, before the next stack is read.
     */
    static void retireEnded(CallStack ended) {
        CallStack taken = null;
        CallStack last = null;
        for (CallStack calls = ended; calls != null;) {
            CallStack next = calls.nextRegistered;
            if (calls.claim()) {
                calls.nextRegistered = null;
                if (last == null) {
                    taken = calls;
                } else {
                    last.nextRegistered = calls;
                }
                last = calls;
            }
            calls = next;
        }
        ChromeTrace.Gathering events = Settings.CHROME_EVENTS ? ChromeTrace.gathering() : null;
        Profile.Part part = Settings.AGGREGATING ? new Profile.Part() : null;
        Bytes text = Settings.BUFFERED_TEXT ? new Bytes() : null;
        try {
            for (CallStack calls = taken; calls != null; calls = calls.nextRegistered) {
                calls.closeOpen(false);
                if (events != null) {
                    events.add(calls);
                }
                if (part != null) {
                    part.add(calls);
                }
                if (text != null) {
                    TextTrace.gather(text, calls);
                }
                calls.clear();
            }
            if (events != null) {
                ChromeTrace.retireEnded(events);
            }
            if (part != null) {
                Profile.add(part);
            }
            if (text != null) {
                Settings.STREAM.write(text);
            }
        } finally {
            for (CallStack calls = taken; calls != null; calls = calls.nextRegistered) {
                calls.retired = true;
            }
        }
        for (CallStack calls = taken; calls != null;) {
            CallStack next = calls.nextRegistered;
            if (calls.inBucket) {
                VirtualStacks.remove(calls);
            }
            Threads.recycle(calls);
            calls = next;
        }
    }

    /** Whether this side takes the stack (TAKEN): the thread itself, a sweep or the exit, once. */
    private boolean claim() {
        if (!TAKEN.compareAndSet(this, 0, 1)) {
            return false;
        }
        if (recentlyCurrent == this) {
            recentlyCurrent = null;
        }
        return true;
    }

    /** Closes the open calls: now if the thread still runs, else at its last event. */
    private void closeOpen(boolean stillRunning) {
        if (Settings.STACKS && depth > 0) {
            closeFrom(0, stillRunning && Settings.TIMED ? System.nanoTime() : lastStamp);
        }
    }

    /**
     * After a StackOverflowError inside the runtime, or a fall from a deep peak, either of which may have
     * cost a leave: closes the open calls whose frames have left the thread's stack, now, before this
     * call (entering: an enter) is traced. Only the calls of the exact form are checked, whose names are
     * those of the frames ("Class.method"); a call that the default form leaves open when an exception
     * ends it stays open until a leave below closes it. A walk that fails (the stack is still nearly
     * full) is tried again at the next traced call.
     */
    private void closeGone(boolean entering) {
        int seen = Vorlen.overflows;
        if (depth > 0 && methodAt(depth - 1).indexOf('.') >= 0) {
            int live;
            try {
                live = JavaStack.liveCalls(this, entering);
            } catch (StackOverflowError e) {
                // The walk takes more of the stack than a call: this call is traced as it stands.
                return;
            }
            if (live >= 0 && live < depth) {
                closeDead(live);
            }
        }
        overflowsSeen = seen;
        markPeak();
    }

    /** Takes the depth as a peak, if deep: below half of it, the next enter checks the open calls again. */
    private void markPeak() {
        boolean deep = depth >= DEEP;
        walkBelow = deep ? depth >>> 1 : 0;
        deepFrom = deep ? depth + (depth >>> 1) : DEEP;
    }

    /** Closes the open calls from index live up, each with its leave line in the text trace. */
    private void closeDead(int live) {
        long now = Settings.TIMED ? System.nanoTime() : 0;
        if (Settings.TEXT) {
            for (int i = depth - 1; i >= live; i--) {
                TextTrace.leave(this, i, methodAt(i), selves[i], now);
                TextTrace.commit(this);
            }
        }
        if (Settings.STACKS) {
            closeFrom(live, now);
        } else {
            int top = depth;
            depth = live;
            release(live, top);
        }
    }

    /** The method name of the open call at index i. */
    String methodAt(int i) {
        String method = Settings.STACKS ? stacks.node(nodes[i]).frame.method : methods[i];
        return method == null ? "null" : method;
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
        long now = Settings.TIMED ? System.nanoTime() : 0;
        // Nothing below can fail: the call is opened whole or not at all.
        if (selves[at] != self) {
            selves[at] = self;
        }
        nodes[at] = node.number;
        node.calls++;
        node.counters.open++;
        depth = at + 1;
        if (Settings.TIMED) {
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
        StackTable.Node[] all = stacks.nodes();
        StackTable.Node node = all[nodes[top]];
        if (node.frame.method != method) {
            return false;
        }
        long stamp = Settings.TIMED ? (now > lastStamp ? now : lastStamp + 1) : callsMade;
        long duration = stamp - starts[top];
        if (Settings.CHROME_EVENTS) {
            ChromeTrace.write(this, node.frame.chromeName, starts[top], stamp);
        }
        account(node, top > 0 ? all[nodes[top - 1]] : null, duration);
        lastStamp = stamp;
        depth = top;
        if (Settings.CHROME_EVENTS) {
            recorded++;
            ChromeTrace.recorded(this);
        }
        return true;
    }

    /**
     * Closes the call at index open and every call above it; the innermost ends first. Each call's
     * duration goes to its node and its method, and is taken from the self time of its caller's; only
     * account is called in the loop, which calls nothing, so that only a StackOverflowError at its
     * first call can stop the loop, before it has changed anything.
     */
    private void closeFrom(int open, long now) {
        int top = depth;
        long stamp = lastStamp;
        StackTable.Node[] all = stacks.nodes();
        for (int i = top - 1; i >= open; i--) {
            if (Settings.TIMED) {
                stamp = now > stamp ? now : stamp + 1;
            } else {
                stamp = callsMade;
            }
            if (Settings.CHROME_EVENTS) {
                ends[i] = stamp;
            }
            account(all[nodes[i]], i > 0 ? all[nodes[i - 1]] : null, stamp - starts[i]);
        }
        lastStamp = stamp;
        depth = open;
        if (Settings.CHROME_EVENTS) {
            ChromeTrace.completed(this, open, top);
        }
    }

    /**
     * Adds a closed call that lasted duration to its node, its method and its caller's node (null for an
     * outermost call). It calls nothing: once it has begun, the call is accounted whole.
     */
    private void account(StackTable.Node node, StackTable.Node caller, long duration) {
        node.self += duration;
        node.time += duration;
        if (duration > node.longest) {
            node.longest = duration;
        }
        FrameTable.Method counters = node.counters;
        if (--counters.open == 0) {
            counters.total += duration;
        }
        if (caller != null) {
            caller.self -= duration;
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
     * (the stack nodes) tells their calls apart: there the stack keeps no object alive. Called only
     * without nodes; with them a receiver stays until a call at its depth has another one, as storing
     * it on every call would cost the collector's write barrier; the stack keeps at most one object
     * per depth reached.
     */
    private void release(int open, int top) {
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
