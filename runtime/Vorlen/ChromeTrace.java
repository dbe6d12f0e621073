/*
 * The stream in the Trace Event Format that Perfetto, chrome://tracing and speedscope read:
 *
 *   {"displayTimeUnit":"ns","traceEvents":[
 *   {"name":"process_name","ph":"M",...},
 *   {"name":"thread_name","ph":"M","ts":0,"pid":P,"tid":T,"args":{"name":"main"}},
 *   {"name":"Counter.bump","ph":"X","ts":12.345,"dur":0.250,"pid":P,"tid":T},
 *   ...
 *   ]}
 *
 * A call is one complete event ("X"); times are microseconds since tracing began, to the nanosecond,
 * and displayTimeUnit says so: without it the trace viewer behind chrome://tracing rounds them to
 * microseconds and nests sibling calls less than 1 us apart. A thread's stamps strictly increase
 * (CallStack.stamp), so its events nest without a tie for a viewer to guess at, also where one leave
 * closes the calls an exception left. An unmatched leave is an instant event ("i"). tid is the
 * thread's number in the order threads began to trace. Each event starts with the comma that
 * separates it from the one before, so the file is whole once the closing "]}" is written at exit.
 *
 * A closed call costs its thread three numbers in an array of its own (the stack node, the start and
 * the end); a full array goes to the formatters, FORMATTERS threads of the runtime that write the
 * events as text while the program runs on, so memory stays flat and the program's threads do not format. When
 * the formatter is behind, or there is no exit to wait for it, the thread formats its events itself.
 * The names come from the thread's nodes as they were when the array was handed over (a snapshot of
 * the node list, which only grows), and frames' names never change once made.
 */
package Vorlen;

import java.io.File;
import java.io.IOException;

final class ChromeTrace {
    private static final long ORIGIN = System.nanoTime();
    private static final long PROCESS_ID = processId();
    // The fixed parts of a complete event, as bytes: copied whole, not character by character.
    private static final byte[] EVENT_NAME = ascii(",\n{\"name\":");
    private static final byte[] COMPLETE_TS = ascii(",\"ph\":\"X\",\"ts\":");
    private static final byte[] DUR = ascii(",\"dur\":");
    /** How many bytes of formatted events are gathered before they are written. */
    private static final int GATHERED = 1 << 14;
    /** The numbers of one recorded call: its node, its start and its end. */
    private static final int RECORD = 3;
    /** How many calls a thread records at first, and at most before it hands them over. */
    private static final int FIRST_CALLS = 256;
    private static final int MOST_CALLS = 1 << 12;
    /** How many handed-over arrays wait for the formatter at most; past that a thread formats its own. */
    private static final int WAITING = 4;

    /** Calls recorded by one thread, handed to the formatter. */
    private static final class Recorded {
        final CallStack calls;
        final long[] records;
        final int count;
        final StackTable.Node[] nodes;

        Recorded(CallStack calls, long[] records, int count, StackTable.Node[] nodes) {
            this.calls = calls;
            this.records = records;
            this.count = count;
            this.nodes = nodes;
        }
    }

    /**
     * A bounded queue under a monitor, which the virtual machine releases whatever ends the block: a
     * program's thread hands its arrays over at any depth, and a StackOverflowError there must not
     * leave a lock held (java.util.concurrent's locks are released by a call, which can overflow too).
     * Inside the monitor nothing is called but notifyAll, after the change is made.
     */
    private static final class Ring {
        private final Object[] slots = new Object[WAITING];
        private int first;
        private int count;

        synchronized boolean offer(Object item) {
            if (count == slots.length) {
                return false;
            }
            slots[(first + count) % slots.length] = item;
            count++;
            notifyAll();
            return true;
        }

        /** The first item, or null when there is none. */
        synchronized Object poll() {
            if (count == 0) {
                return null;
            }
            Object item = slots[first];
            slots[first] = null;
            first = (first + 1) % slots.length;
            count--;
            return item;
        }

        /** The first item, waiting for one; the wait is short, in case a notify was lost to an overflow. */
        synchronized Object take() {
            while (count == 0) {
                try {
                    wait(WAKE_UP_MILLIS);
                } catch (InterruptedException e) {
                    // Only the exit ends a formatter.
                }
            }
            return poll();
        }
    }

    private static final long WAKE_UP_MILLIS = 10;
    private static final Recorded END = new Recorded(null, null, 0, null);
    private static final Ring QUEUE = new Ring();
    /** Arrays the formatters are done with, for the threads to fill again: warm memory, no garbage. */
    private static final Ring SPARE = new Ring();
    /** How many threads format: one alone formats more slowly than a thread records. */
    private static final int FORMATTERS = 2;
    private static Thread[] formatters;

    private ChromeTrace() {
    }

    /** The opening of the file and the process's name (the main class, where the JVM tells it). */
    static void begin(TraceStream stream) {
        Bytes opening = new Bytes();
        opening.appendAscii("{\"displayTimeUnit\":\"ns\",\"traceEvents\":[\n");
        appendMetadata(opening, "process_name", 0, "name");
        opening.appendJsonString(Settings.programName());
        opening.appendAscii("}}");
        stream.write(opening);
        if (Settings.EXIT_HOOK) {
            formatters = new Thread[FORMATTERS];
            for (int i = 0; i < FORMATTERS; i++) {
                formatters[i] = new Thread(ChromeTrace::formatHandedOver, "vorlen-chrome-" + (i + 1));
                formatters[i].setDaemon(true);
                formatters[i].start();
            }
        }
    }

    /** A formatter's work: the arrays handed over, until the end. */
    private static void formatHandedOver() {
        Bytes formatted = new Bytes();
        while (true) {
            Recorded recorded = (Recorded) QUEUE.take();
            if (recorded == END) {
                return;
            }
            format(formatted, recorded);
            SPARE.offer(recorded.records);
            Settings.STREAM.write(formatted);
            formatted.clear();
        }
    }

    /**
     * The thread's name and its place among the threads, as the viewers' metadata events. They go out
     * with the thread's first events: a thread registers before the runtime marks it busy, and writing
     * here could call back into traced code (a program's own System.err) and register it again.
     */
    static void threadName(CallStack calls) {
        Bytes ids = new Bytes();
        ids.appendAscii(",\"pid\":");
        ids.appendDecimal(PROCESS_ID);
        ids.appendAscii(",\"tid\":");
        ids.appendDecimal(calls.number);
        ids.appendByte('}');
        calls.chromeIds = java.util.Arrays.copyOf(ids.array(), ids.length());
        Bytes events = calls.events;
        events.appendAscii(",\n");
        appendMetadata(events, "thread_name", calls.number, "name");
        events.appendJsonString(calls.label);
        events.appendAscii("}},\n");
        appendMetadata(events, "thread_sort_index", calls.number, "sort_index");
        events.appendDecimal(calls.number);
        events.appendAscii("}}");
        events.commit();
    }

    /** Records the calls from index open below top, which have just been closed. */
    static void completed(CallStack calls, int open, int top) {
        for (int i = top - 1; i >= open; i--) {
            record(calls, calls.nodes[i], calls.starts[i], calls.ends[i]);
        }
    }

    /** Records one closed call: its node's number, its start and its end. */
    static void record(CallStack calls, int node, long start, long end) {
        long[] records = calls.records;
        int at = calls.recorded * RECORD;
        if (at == records.length) {
            records = roomFor(calls);
            at = calls.recorded * RECORD;
        }
        records[at] = node;
        records[at + 1] = start;
        records[at + 2] = end;
        calls.recorded++;
        if (!Settings.EXIT_HOOK) {
            flush(calls);
        }
    }

    /** The thread's array for one more call: a larger one, or a fresh one once the full one is handed over. */
    private static long[] roomFor(CallStack calls) {
        long[] records = calls.records;
        if (records.length < MOST_CALLS * RECORD) {
            calls.records = java.util.Arrays.copyOf(records, records.length * 2);
        } else {
            long[] spare = (long[]) SPARE.poll();
            handOver(calls, spare != null ? spare : new long[records.length]);
        }
        return calls.records;
    }

    /** A new thread's array of recorded calls. */
    static long[] firstRecords() {
        return new long[FIRST_CALLS * RECORD];
    }

    /**
     * Hands the thread's recorded calls to the formatter (or formats them here when it is behind) and
     * gives the thread the array next; the thread's own formatted events (its name, unmatched leaves)
     * go out first.
     */
    private static void handOver(CallStack calls, long[] next) {
        writeOwnEvents(calls);
        Recorded recorded = new Recorded(calls, calls.records, calls.recorded, calls.stacks.nodes());
        calls.records = next;
        calls.recorded = 0;
        if (formatters == null || !QUEUE.offer(recorded)) {
            Bytes events = calls.events;
            format(events, recorded);
            events.commit();
            writeOwnEvents(calls);
        }
    }

    /** Hands over everything the thread has recorded: when it is retired, or with no exit to wait for. */
    static void flush(CallStack calls) {
        handOver(calls, calls.records);
    }

    /** The events of recorded calls, appended to out. */
    private static void format(Bytes out, Recorded recorded) {
        long[] records = recorded.records;
        byte[] ids = recorded.calls.chromeIds;
        int fixed = EVENT_NAME.length + COMPLETE_TS.length + DUR.length + 2 * Bytes.MAX_MICROS + ids.length;
        for (int i = 0; i < recorded.count * RECORD; i += RECORD) {
            long start = records[i + 1];
            byte[] name = recorded.nodes[(int) records[i]].frame.json();
            out.reserve(fixed + name.length);
            out.appendBytesUnchecked(EVENT_NAME);
            out.appendBytesUnchecked(name);
            out.appendBytesUnchecked(COMPLETE_TS);
            out.appendMicrosUnchecked(start - ORIGIN);
            out.appendBytesUnchecked(DUR);
            out.appendMicrosUnchecked(records[i + 2] - start);
            out.appendBytesUnchecked(ids);
        }
    }

    /**
     * Writes the thread's whole formatted events. They are taken from the buffer before they are
     * written, so that a write which fails is not repeated by the next one.
     */
    private static void writeOwnEvents(CallStack calls) {
        Bytes events = calls.events;
        int whole = events.wholeLength();
        if (whole == 0) {
            return;
        }
        events.clear();
        Settings.STREAM.write(events.array(), whole);
    }

    static void unmatched(CallStack calls, FrameTable.Frame frame, long at) {
        Bytes events = calls.events;
        events.dropPartial();
        events.appendAscii(",\n{\"name\":");
        events.appendJsonString("unmatched leave: " + frame.name());
        events.appendAscii(",\"cat\":\"unmatched\",\"ph\":\"i\",\"s\":\"t\",\"ts\":");
        events.appendMicros(at - ORIGIN);
        events.appendBytes(calls.chromeIds);
        events.commit();
        if (events.wholeLength() >= GATHERED || !Settings.EXIT_HOOK) {
            writeOwnEvents(calls);
        }
    }

    /**
     * The end of the event list; called at exit, after every thread's open calls have been recorded and
     * handed over: the formatter writes what it has been given, then the closing brackets.
     */
    static void end() {
        if (formatters != null) {
            // The exit goes on when interrupted: the events must be whole.
            for (Thread formatter : formatters) {
                while (!QUEUE.offer(END)) {
                    Thread.yield();
                }
            }
            for (Thread formatter : formatters) {
                while (formatter.isAlive()) {
                    try {
                        formatter.join();
                    } catch (InterruptedException e) {
                        Thread.interrupted();
                    }
                }
            }
        }
        Settings.STREAM.write("\n]}\n".getBytes(java.nio.charset.StandardCharsets.US_ASCII), 4);
    }

    /** {"name":NAME,"ph":"M","ts":0,"pid":P,"tid":T,"args":{"KEY": -- the value and "}}" follow. */
    private static void appendMetadata(Bytes out, String name, int thread, String key) {
        out.appendAscii("{\"name\":\"");
        out.appendAscii(name);
        out.appendAscii("\",\"ph\":\"M\",\"ts\":0,\"pid\":");
        out.appendDecimal(PROCESS_ID);
        out.appendAscii(",\"tid\":");
        out.appendDecimal(thread);
        out.appendAscii(",\"args\":{\"");
        out.appendAscii(key);
        out.appendAscii("\":");
    }

    private static byte[] ascii(String text) {
        return text.getBytes(java.nio.charset.StandardCharsets.US_ASCII);
    }

    /** The process id where the system shows it (/proc/self on Linux), else 1. */
    static long processId() {
        try {
            return Long.parseLong(new File("/proc/self").getCanonicalFile().getName());
        } catch (IOException | NumberFormatException | SecurityException e) {
            return 1;
        }
    }
}
