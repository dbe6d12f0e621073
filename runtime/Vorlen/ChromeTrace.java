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
 * A call is one complete event ("X"), written when it is closed; times are microseconds since tracing
 * began, to the nanosecond, and displayTimeUnit says so: without it the trace viewer behind
 * chrome://tracing rounds them to microseconds and nests sibling calls less than 1 us apart. A thread's stamps strictly increase (CallStack.stamp), so its events nest
 * without a tie for a viewer to guess at, also where one leave closes the calls an exception left. An
 * unmatched leave is an instant event ("i"). tid is the thread's number in the order threads began to
 * trace. Each event starts with the comma that separates it from the one before, so the file is whole
 * once the closing "]}" is written at exit.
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
    /** How many bytes of events a thread gathers before it writes them. */
    private static final int GATHERED = 1 << 14;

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

    /**
     * The complete events of the calls from index open below top, which have just been closed. A thread
     * gathers its events and hands them to the stream some kilobytes at a time, and whatever is left
     * when it is retired (flush). An event is committed once it is whole, and only whole events are
     * written: a StackOverflowError halfway through one leaves a fragment that the next event drops.
     */
    static void completed(CallStack calls, int open, int top) {
        Bytes events = calls.events;
        events.dropPartial();
        for (int i = top - 1; i >= open; i--) {
            events.appendBytes(EVENT_NAME);
            events.appendBytes(calls.stacks.node(calls.nodes[i]).frame.json());
            events.appendBytes(COMPLETE_TS);
            events.appendMicros(calls.starts[i] - ORIGIN);
            events.appendBytes(DUR);
            events.appendMicros(calls.ends[i] - calls.starts[i]);
            events.appendBytes(calls.chromeIds);
        }
        events.commit();
        if (events.wholeLength() >= GATHERED || !Settings.EXIT_HOOK) {
            flush(calls);
        }
    }

    /**
     * Hands the thread's whole events to the stream. They are taken from the buffer before they are
     * written, so that a write which fails is not repeated by the next flush.
     */
    static void flush(CallStack calls) {
        Bytes events = calls.events;
        int whole = events.wholeLength();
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
            flush(calls);
        }
    }

    /** The end of the event list; called at exit, after every thread's open calls have been written. */
    static void end() {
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
