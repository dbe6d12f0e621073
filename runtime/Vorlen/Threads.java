/*
 * The threads that have traced: each gets its call stack at its first traced call, with its number and
 * a label that no other traced thread has. Where the exit needs every thread's calls or gathered text
 * (Settings.REGISTERED), the registry keeps the stacks not yet retired, in a list that a thread joins
 * with one compare-and-set and no lock, so a program that starts a million virtual threads does not
 * queue them on a lock. A thread that has ended is retired (its stacks go to the profile, its Chrome
 * calls to the spill, its text to the stream) by a sweep over the list: the first traced call of a
 * thread that registers after as many threads as the last sweep kept (and at least SWEEP_EVERY) makes
 * one, so each thread costs a sweep a constant share, and the ended threads go to the outputs together
 * (CallStack.retireEnded). The sweep is made once the new thread is marked busy, not while it
 * registers: retiring writes events, perhaps to a traced System.err, whose call would register the
 * same thread again. Once the exit has begun, a thread that starts to trace adds nothing to the
 * outputs at exit; its text lines, if any, go out one by one.
 *
 * At exit each running thread hands its stack over at its next traced call (CallStack.take). The exit
 * takes at once the stacks of the threads that have ended or wait (among them the thread that called
 * System.exit, which waits for the exit to end), and waits up to HANDOVER_WAIT for the others, which
 * may be running untraced code or be blocked in a read; then it takes theirs as they stand. It sees
 * only the stacks not yet retired, never every thread that ever traced.
 *
 * A named thread's label is made unique under a lock; a virtual thread without a name, the usual kind,
 * is labelled "virtual-ID" by its thread id, which no other thread has, with no lock and nothing kept:
 * a named thread whose name has that form gets a suffix instead.
 */
package Vorlen;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicIntegerFieldUpdater;
import java.util.concurrent.atomic.AtomicReferenceFieldUpdater;

final class Threads {
    /**
     * The stacks not yet retired, in lists linked through CallStack.nextRegistered, the latest first: a
     * thread joins the list its number picks, so threads that start at once on several processors
     * rarely contend for one.
     */
    private static final Shelf[] UNRETIRED = Shelf.row(32);
    private static final AtomicInteger NUMBERS = new AtomicInteger();
    /**
     * The number of the thread that makes the next sweep: max(SWEEP_EVERY, kept) after the number that
     * made the last one. Read by every thread that registers, written by one now and then, so threads
     * share one counter only, the numbers.
     */
    private static final int SWEEP_EVERY = 1024;
    private static final AtomicInteger NEXT_SWEEP = new AtomicInteger(SWEEP_EVERY);
    private static volatile int keptBySweep;
    /** The sweeps under way, which the exit waits for; several threads may sweep at once. */
    private static final AtomicInteger SWEEPS = new AtomicInteger();
    /**
     * Retired stacks of ended threads, cleared, for threads that begin to trace (CallStack.reuse): lists
     * linked through CallStack.nextRegistered, each under a lock that a thread only tries, going on to the
     * next list where one is busy, and holding at most FREE_PER_LIST.
     */
    private static final Shelf[] FREE = Shelf.row(32);
    private static final int FREE_PER_LIST = 256;
    private static final Set<String> LABELS = new HashSet<>();
    private static final Map<String, Integer> NEXT_SUFFIX = new HashMap<>();
    private static final String UNNAMED_VIRTUAL = "virtual-";
    /** The class of virtual threads (Java 21 on, as Thread.isVirtual tells), or null. */
    private static final Class<?> VIRTUAL = virtualThreadClass();
    /** How long the exit waits for running threads to hand their stacks over, in milliseconds. */
    static final long HANDOVER_WAIT = 50;
    private static volatile boolean closed;
    /** Whether the exit has begun: each thread hands its stack over at its next traced call. */
    static volatile boolean exiting;

    private Threads() {
    }

    /**
     * The head of one list of stacks, changed by compare-and-set, with a lock that is only tried. Field
     * updaters and not atomic arrays, whose variable handles cost a short run some milliseconds.
     */
    private static final class Shelf {
        private static final AtomicReferenceFieldUpdater<Shelf, CallStack> HEAD =
            AtomicReferenceFieldUpdater.newUpdater(Shelf.class, CallStack.class, "head");
        private static final AtomicIntegerFieldUpdater<Shelf> LOCK = AtomicIntegerFieldUpdater.newUpdater(Shelf.class, "lock");

        volatile CallStack head;
        private volatile int lock;
        /** How many stacks the list holds, where it is changed under the lock. */
        int count;

        static Shelf[] row(int size) {
            Shelf[] shelves = new Shelf[size];
            for (int i = 0; i < size; i++) {
                shelves[i] = new Shelf();
            }
            return shelves;
        }

        boolean replace(CallStack expected, CallStack replacement) {
            return HEAD.compareAndSet(this, expected, replacement);
        }

        CallStack takeAll() {
            return HEAD.getAndSet(this, null);
        }

        boolean tryLock() {
            return LOCK.compareAndSet(this, 0, 1);
        }

        void unlock() {
            lock = 0;
        }
    }

    /** The call stack of the current thread, which has not traced before. */
    static CallStack register() {
        Thread thread = Thread.currentThread();
        int number = NUMBERS.incrementAndGet();
        String label = labelOf(thread);
        CallStack calls = Settings.REGISTERED && !closed ? reused(number) : null;
        if (calls == null) {
            calls = new CallStack(thread, number, label);
        } else {
            calls.reuse(thread, number, label);
        }
        if (closed) {
            // The text trace goes on after the exit has begun, line by line; the other outputs are done.
            calls.finished = Settings.STACKS;
            calls.bornTaken();
            return calls;
        }
        if (Settings.REGISTERED) {
            pushUnretired(calls, calls);
            int due = NEXT_SWEEP.get();
            calls.retiresEnded = number >= due
                                 && NEXT_SWEEP.compareAndSet(due, number + Math.max(SWEEP_EVERY, keptBySweep));
        }
        return calls;
    }

    /**
     * A cleared stack for the thread numbered number, or null: from the list its number picks, else from
     * the next list that has one. The lists fill in bursts, a sweep's ended threads at once, and empty
     * one by one, so without looking further a thread would often make a new stack while another list
     * holds spare ones (and the next sweep drop the ones a full list has no room for).
     */
    private static CallStack reused(int number) {
        for (int i = 0; i < FREE.length; i++) {
            Shelf free = FREE[(number + i) & (FREE.length - 1)];
            if (free.head == null || !free.tryLock()) {
                continue;
            }
            CallStack calls = free.head;
            if (calls != null) {
                free.head = calls.nextRegistered;
                free.count--;
            }
            free.unlock();
            if (calls != null) {
                return calls;
            }
        }
        return null;
    }

    /** Keeps a retired, cleared stack of an ended thread for another thread, in the first list with room. */
    static void recycle(CallStack calls) {
        for (int i = 0; i < FREE.length; i++) {
            Shelf free = FREE[(calls.number + i) & (FREE.length - 1)];
            if (free.count >= FREE_PER_LIST || !free.tryLock()) {
                continue;
            }
            boolean kept = free.count < FREE_PER_LIST;
            if (kept) {
                calls.nextRegistered = free.head;
                free.head = calls;
                free.count++;
            }
            free.unlock();
            if (kept) {
                return;
            }
        }
    }

    /** Every stack not yet retired, taken out of the lists: the latest of each list first. */
    private static CallStack takeUnretired() {
        CallStack first = null;
        for (Shelf list : UNRETIRED) {
            CallStack head = list.takeAll();
            if (head == null) {
                continue;
            }
            CallStack last = head;
            while (last.nextRegistered != null) {
                last = last.nextRegistered;
            }
            last.nextRegistered = first;
            first = head;
        }
        return first;
    }

    /**
     * Retires the stacks of the threads that have ended and puts the others back, unless the exit has
     * begun; a sweep takes the whole list, so sweeps on several threads see different stacks. A
     * thread's last action happens before another thread sees it ended, so its stack is read whole.
     */
    static void sweep() {
        SWEEPS.incrementAndGet();
        try {
            if (closed) {
                return;
            }
            CallStack ended = null;
            CallStack keptFirst = null;
            CallStack keptLast = null;
            int kept = 0;
            for (CallStack calls = takeUnretired(); calls != null;) {
                CallStack next = calls.nextRegistered;
                if (calls.thread.isAlive()) {
                    calls.nextRegistered = null;
                    if (keptLast == null) {
                        keptFirst = calls;
                    } else {
                        keptLast.nextRegistered = calls;
                    }
                    keptLast = calls;
                    kept++;
                } else {
                    calls.nextRegistered = ended;
                    ended = calls;
                }
                calls = next;
            }
            if (keptLast != null) {
                pushUnretired(keptFirst, keptLast);
            }
            keptBySweep = kept;
            // Only the gathered text and the Chrome events show the threads in the order they began to
            // trace; the merged stacks are the same in any order, and the sort cost a sweep nearly what
            // the merge did.
            CallStack.retireEnded(Settings.BUFFERED_TEXT || Settings.CHROME_EVENTS ? sortedByNumber(ended) : ended);
        } finally {
            SWEEPS.decrementAndGet();
        }
    }

    /** Links the chain first ... last (linked by nextRegistered) in front of first's unretired list. */
    private static void pushUnretired(CallStack first, CallStack last) {
        Shelf list = UNRETIRED[first.number & (UNRETIRED.length - 1)];
        CallStack head;
        do {
            head = list.head;
            last.nextRegistered = head;
        } while (!list.replace(head, first));
    }

    /** Retires every registered thread (the exit); threads that begin to trace after this are not traced. */
    static void retireAll() {
        closed = true;
        exiting = true;
        while (SWEEPS.get() != 0) {
            pause();
        }
        List<CallStack> all = new ArrayList<>();
        // In the order the threads began to trace, as their gathered text goes out.
        for (CallStack calls = sortedByNumber(takeUnretired()); calls != null; calls = calls.nextRegistered) {
            all.add(calls);
        }
        CallStack ended = null;
        for (int i = all.size() - 1; i >= 0; i--) {
            CallStack calls = all.get(i);
            if (!calls.thread.isAlive()) {
                calls.nextRegistered = ended;
                ended = calls;
            } else if (calls.thread.getState() != Thread.State.RUNNABLE) {
                calls.take(true);
            }
        }
        CallStack.retireEnded(ended);
        long deadline = System.nanoTime() + HANDOVER_WAIT * 1000000;
        for (CallStack calls : all) {
            while (!calls.retired && System.nanoTime() < deadline) {
                pause();
            }
            calls.take(calls.thread.isAlive());
        }
        for (CallStack calls : all) {
            while (!calls.retired) {
                pause();
            }
        }
    }

    private static void pause() {
        try {
            Thread.sleep(1);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    /**
     * The stacks linked from first through nextRegistered, linked again in the order their threads began
     * to trace: a merge sort of the links, which allocates nothing however many threads a sweep retires.
     */
    private static CallStack sortedByNumber(CallStack first) {
        if (first == null || first.nextRegistered == null) {
            return first;
        }
        CallStack middle = first;
        for (CallStack ahead = first.nextRegistered; ahead != null && ahead.nextRegistered != null;
             ahead = ahead.nextRegistered.nextRegistered) {
            middle = middle.nextRegistered;
        }
        CallStack second = middle.nextRegistered;
        middle.nextRegistered = null;
        return merged(sortedByNumber(first), sortedByNumber(second));
    }

    private static CallStack merged(CallStack one, CallStack other) {
        CallStack head = null;
        CallStack tail = null;
        while (one != null && other != null) {
            CallStack next;
            if (one.number < other.number) {
                next = one;
                one = one.nextRegistered;
            } else {
                next = other;
                other = other.nextRegistered;
            }
            if (tail == null) {
                head = next;
            } else {
                tail.nextRegistered = next;
            }
            tail = next;
        }
        CallStack rest = one != null ? one : other;
        if (tail == null) {
            return rest;
        }
        tail.nextRegistered = rest;
        return head;
    }

    /**
     * The thread's label, where an output shows it: the text trace, the Chrome events, a graph per
     * thread. Where the Chrome events alone show it, a virtual thread without a name gets null: they
     * write its label themselves (appendUnnamedVirtual), so no string is made for each such thread.
     */
    private static String labelOf(Thread thread) {
        if (!Settings.TEXT && !Settings.CHROME_EVENTS && !Settings.THREADS_APART) {
            return null;
        }
        String name = thread.getName();
        if (name.isEmpty() && VIRTUAL != null && VIRTUAL.isInstance(thread)) {
            return Settings.TEXT || Settings.THREADS_APART ? UNNAMED_VIRTUAL + threadId(thread) : null;
        }
        return uniqueLabel(name);
    }

    /** The label of a virtual thread without a name, "virtual-ID", as a JSON string. */
    static void appendUnnamedVirtual(Bytes out, Thread thread) {
        out.appendByte('"');
        out.appendAscii(UNNAMED_VIRTUAL);
        out.appendDecimal(threadId(thread));
        out.appendByte('"');
    }

    @SuppressWarnings("deprecation")
    private static long threadId(Thread thread) {
        // threadId() is Java 19's name for it; getId() gives the same and exists on Java 8.
        return thread.getId();
    }

    private static synchronized String uniqueLabel(String name) {
        Integer next = NEXT_SUFFIX.get(name);
        int suffix = next == null ? 2 : next;
        String label = name;
        while (looksUnnamedVirtual(label) || !LABELS.add(label)) {
            label = name + "#" + suffix++;
        }
        NEXT_SUFFIX.put(name, suffix);
        return label;
    }

    private static boolean looksUnnamedVirtual(String label) {
        if (!label.startsWith(UNNAMED_VIRTUAL) || label.length() == UNNAMED_VIRTUAL.length()) {
            return false;
        }
        for (int i = UNNAMED_VIRTUAL.length(); i < label.length(); i++) {
            if (label.charAt(i) < '0' || label.charAt(i) > '9') {
                return false;
            }
        }
        return true;
    }

    private static Class<?> virtualThreadClass() {
        try {
            return Class.forName("java.lang.BaseVirtualThread");
        } catch (ClassNotFoundException | LinkageError | SecurityException e) {
            return null;
        }
    }
}
