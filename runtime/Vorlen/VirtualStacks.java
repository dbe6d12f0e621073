/*
 * The call stacks of virtual threads, found by their thread instead of through the thread-local: a
 * thread-local value costs a thread that has none a map of its own (some 136 bytes), which a program of
 * a million short virtual threads allocates a million times, and the collector's heap grows with it.
 *
 * The stacks are chained through CallStack.nextInBucket in buckets picked by the thread's id.
 * A thread adds its stack at its first traced call; a sweep removes it once the thread has ended and its
 * stack is retired, before the stack is given to another thread. Adding and removing hold the lock of
 * the bucket's stripe, one compare-and-set, which only a thread that adds or removes in a bucket of the
 * same stripe at that moment waits for. Finding holds no lock: a thread only ever looks for its own stack,
 * which stays in its chain while the thread runs. A walk that meets a stack being moved to another chain
 * (removed, then reused) may miss it; a miss is looked up again under the lock before the thread is
 * taken for one that has not traced before.
 *
 * Only instances of the JDK's class of virtual threads come here (VIRTUAL_THREAD, Java 21 on, found at
 * run time); every other thread keeps its stack in the thread-local.
 */
package Vorlen;

final class VirtualStacks {
    /** The class of the virtual threads the JDK makes, or null before Java 21. */
    static final Class<?> VIRTUAL_THREAD = threadClass();
    private static final int STRIPES = 256;
    private static final int WALK = 64;

    private VirtualStacks() {
    }

    /** The buckets, made at the first virtual thread that traces. */
    private static final class Table {
        static final CallStack[] BUCKETS = new CallStack[1 << 16];
        /** The lock of the buckets whose numbers are the same modulo STRIPES. */
        static final SpinLock[] LOCKS = SpinLock.row(STRIPES);
    }

    /**
     * The stack of the current thread, a virtual thread: found, or made at its first traced call. The walk
     * without the lock goes at most WALK stacks far, as one that races stacks moved to other chains could
     * go round for ever.
     */
    static CallStack of(Thread thread) {
        int bucket = bucketOf(thread);
        CallStack calls = Table.BUCKETS[bucket];
        if (calls == null) {
            // An empty bucket holds no stack of this thread: only a removal empties it, and a running
            // thread's stack is never removed.
            return registered(bucket);
        }
        for (int i = 0; calls != null && i < WALK; i++, calls = calls.nextInBucket) {
            if (calls.thread == thread) {
                return calls;
            }
        }
        return foundOrRegistered(thread, bucket);
    }

    private static CallStack foundOrRegistered(Thread thread, int bucket) {
        SpinLock stripe = Table.LOCKS[bucket & (STRIPES - 1)];
        stripe.lock();
        try {
            for (CallStack calls = Table.BUCKETS[bucket]; calls != null; calls = calls.nextInBucket) {
                if (calls.thread == thread) {
                    return calls;
                }
            }
        } finally {
            stripe.held = 0;
        }
        return registered(bucket);
    }

    /** The new stack of the current thread, which has none, added to its bucket. */
    private static CallStack registered(int bucket) {
        // Only this thread adds its own stack, so none can come between the look for it and the add.
        SpinLock stripe = Table.LOCKS[bucket & (STRIPES - 1)];
        CallStack calls = Threads.register();
        stripe.lock();
        calls.nextInBucket = Table.BUCKETS[bucket];
        Table.BUCKETS[bucket] = calls;
        calls.inBucket = true;
        stripe.held = 0;
        return calls;
    }

    /** Removes the retired stack of an ended virtual thread, before the stack is reused. */
    static void remove(CallStack calls) {
        int bucket = bucketOf(calls.thread);
        SpinLock stripe = Table.LOCKS[bucket & (STRIPES - 1)];
        stripe.lock();
        CallStack before = null;
        for (CallStack at = Table.BUCKETS[bucket]; at != null; before = at, at = at.nextInBucket) {
            if (at == calls) {
                if (before == null) {
                    Table.BUCKETS[bucket] = at.nextInBucket;
                } else {
                    before.nextInBucket = at.nextInBucket;
                }
                break;
            }
        }
        calls.inBucket = false;
        stripe.held = 0;
    }

    /**
     * By the thread's id, which the JDK gives each thread in the order it is made: no identity hash to
     * make in the thread's header, and threads that start one after another use neighbouring buckets.
     */
    @SuppressWarnings("deprecation")
    private static int bucketOf(Thread thread) {
        // threadId() is Java 19's name for it; getId() gives the same and exists on Java 8.
        return (int) thread.getId() & (Table.BUCKETS.length - 1);
    }

    private static Class<?> threadClass() {
        try {
            // Not initialized here: that would start the virtual threads' scheduler in a program without any.
            return Class.forName("java.lang.VirtualThread", false, null);
        } catch (ClassNotFoundException | LinkageError | SecurityException e) {
            return null;
        }
    }
}
