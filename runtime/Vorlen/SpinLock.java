/*
 * A lock that a thread waits for on the spot, for what is held a few stores or a short merge: a virtual
 * thread that waits for a monitor leaves its carrier and comes back only when a carrier is free, behind
 * the threads queued for one. It is released by writing 0 to held, with no call: a release that is a call
 * could itself fail with a StackOverflowError, on a thread near the end of its stack, and leave every
 * other thread waiting for ever.
 */
package Vorlen;

import java.util.concurrent.atomic.AtomicIntegerFieldUpdater;

final class SpinLock {
    private static final AtomicIntegerFieldUpdater<SpinLock> HELD = AtomicIntegerFieldUpdater.newUpdater(SpinLock.class, "held");

    /** 1 while the lock is held; the holder releases it by writing 0. */
    volatile int held;

    static SpinLock[] row(int size) {
        SpinLock[] locks = new SpinLock[size];
        for (int i = 0; i < size; i++) {
            locks[i] = new SpinLock();
        }
        return locks;
    }

    boolean tryLock() {
        return HELD.compareAndSet(this, 0, 1);
    }

    void lock() {
        while (!tryLock()) {
            // Held for a short while: waiting on the spot is shorter than parking.
        }
    }
}
