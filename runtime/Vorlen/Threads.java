/*
 * The threads that have traced: each gets its call stack at its first traced call, with its number and
 * a label that no other traced thread has. Where the exit needs every thread's calls or gathered text
 * (Settings.REGISTERED), the registry keeps the stacks of the threads that run; a thread that has ended
 * is retired (its stacks go to the profile, its text to the stream) at the first traced call of the next thread that registers, so a program that
 * starts many short threads keeps only the running ones. That happens once the new thread is marked
 * busy, not while it registers: retiring writes events, perhaps to a traced System.err, whose call
 * would register the same thread again. Once the exit has begun, a thread that starts to trace adds
 * nothing to the outputs at exit; its text lines, if any, go out one by one.
 *
 * At exit each running thread hands its stack over at its next traced call (CallStack.take). The exit
 * takes at once the stacks of the threads that have ended or wait (among them the thread that called
 * System.exit, which waits for the exit to end), and waits up to HANDOVER_WAIT for the others, which
 * may be running untraced code or be blocked in a read; then it takes theirs as they stand.
 * Lock order: this registry, then the profile or the trace stream.
 */
package Vorlen;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Iterator;
import java.util.List;
import java.util.Map;
import java.util.Set;

final class Threads {
    private static final List<CallStack> RUNNING = new ArrayList<>();
    private static final Set<String> LABELS = new HashSet<>();
    private static final Map<String, Integer> NEXT_SUFFIX = new HashMap<>();
    /** How long the exit waits for running threads to hand their stacks over, in milliseconds. */
    static final long HANDOVER_WAIT = 50;
    private static int registered;
    private static boolean closed;
    /** Whether the exit has begun: each thread hands its stack over at its next traced call. */
    static volatile boolean exiting;

    private Threads() {
    }

    /** The call stack of the current thread, which has not traced before. */
    static synchronized CallStack register() {
        Thread thread = Thread.currentThread();
        if (closed) {
            // The text trace goes on after the exit has begun, line by line; the other outputs are done.
            CallStack late = new CallStack(thread, ++registered, uniqueLabel(thread.getName()));
            late.finished = Settings.STACKS;
            late.bornTaken();
            return late;
        }
        CallStack calls = new CallStack(thread, ++registered, uniqueLabel(thread.getName()));
        if (Settings.REGISTERED) {
            calls.retiresEnded = !RUNNING.isEmpty();
            RUNNING.add(calls);
        }
        if (Settings.CHROME_EVENTS) {
            ChromeTrace.threadName(calls);
        }
        return calls;
    }

    /** Retires every registered thread (the exit); threads that begin to trace after this are not traced. */
    static void retireAll() {
        List<CallStack> all;
        synchronized (Threads.class) {
            closed = true;
            all = new ArrayList<>(RUNNING);
            RUNNING.clear();
        }
        exiting = true;
        for (CallStack calls : all) {
            if (!calls.thread.isAlive()) {
                calls.take(false);
            } else if (calls.thread.getState() != Thread.State.RUNNABLE) {
                calls.take(true);
            }
        }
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

    /** The number of threads that have traced. */
    static synchronized int count() {
        return registered;
    }

    // A thread's last action happens before another thread sees it ended, so its stack is read whole.
    static synchronized void retireEnded() {
        for (Iterator<CallStack> i = RUNNING.iterator(); i.hasNext();) {
            CallStack calls = i.next();
            if (!calls.thread.isAlive()) {
                calls.take(false);
                i.remove();
            }
        }
    }

    private static String uniqueLabel(String name) {
        Integer next = NEXT_SUFFIX.get(name);
        int suffix = next == null ? 2 : next;
        String label = name;
        while (!LABELS.add(label)) {
            label = name + "#" + suffix++;
        }
        NEXT_SUFFIX.put(name, suffix);
        return label;
    }
}
