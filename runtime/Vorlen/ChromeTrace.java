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
 * A closed call costs its thread three numbers in a buffer of its own (the stack node, the start and
 * the end), outside the heap and in the machine's byte order. A full buffer is written as it is to a
 * temporary file (the spill), some kilobytes at a time, through a file channel: no copy, no
 * allocation, one system call. So memory stays flat and no thread formats while the program runs:
 * formatting would take a core from the program. The exit formats the spill into the events, with the
 * names of each thread's stack nodes. The spill has no name in its folder while it is written (it is
 * removed as soon as it is open), so a run that is killed leaves nothing behind. Where there is no exit
 * to wait for, or the spill cannot be written (a full folder), a thread formats its own events at once;
 * what the spill holds by then stays in it for the exit.
 */
package Vorlen;

import java.io.File;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.List;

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
    /** How many calls a thread records at first, and at most before it writes them to the spill. */
    private static final int FIRST_CALLS = 256;
    private static final int MOST_CALLS = 1 << 12;
    /**
     * A spilled buffer: the thread's number and the count of calls, then the calls' numbers. The header
     * is the first bytes of the thread's buffer, filled in as it is spilled.
     */
    static final int SPILL_HEADER = 8;
    static final int BYTES_PER_RECORD = RECORD * 8;

    /** The spill: null where there is none, and once the exit has taken it. */
    private static Spill spill;
    /** Every thread that recorded calls, by number (index 0 unused): the spill names them by number. */
    private static final List<CallStack> THREADS = new ArrayList<>();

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
            spill = Spill.open();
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
        synchronized (THREADS) {
            while (THREADS.size() <= calls.number) {
                THREADS.add(null);
            }
            THREADS.set(calls.number, calls);
        }
    }

    /** Records the calls from index open below top, which have just been closed. */
    static void completed(CallStack calls, int open, int top) {
        for (int i = top - 1; i >= open; i--) {
            record(calls, calls.nodes[i], calls.starts[i], calls.ends[i]);
        }
    }

    /** Records one closed call: its node's number, its start and its end. */
    static void record(CallStack calls, int node, long start, long end) {
        ByteBuffer records = calls.records;
        int at = SPILL_HEADER + calls.recorded * BYTES_PER_RECORD;
        if (at == records.capacity()) {
            records = roomFor(calls);
            at = SPILL_HEADER + calls.recorded * BYTES_PER_RECORD;
        }
        records.putLong(at, node);
        records.putLong(at + 8, start);
        records.putLong(at + 16, end);
        calls.recorded++;
        if (!Settings.EXIT_HOOK) {
            flush(calls);
        }
    }

    /** The thread's buffer for one more call: a larger one, or the same once its calls are spilled. */
    private static ByteBuffer roomFor(CallStack calls) {
        ByteBuffer records = calls.records;
        int room = (records.capacity() - SPILL_HEADER) / BYTES_PER_RECORD;
        if (room < MOST_CALLS) {
            ByteBuffer larger = buffer(room * 2);
            records.clear();
            larger.put(records);
            calls.records = larger;
        } else {
            flush(calls);
        }
        return calls.records;
    }

    /** A new thread's buffer of recorded calls. */
    static ByteBuffer firstRecords() {
        return buffer(FIRST_CALLS);
    }

    /** A buffer for the header and count calls. */
    private static ByteBuffer buffer(int count) {
        return ByteBuffer.allocateDirect(SPILL_HEADER + count * BYTES_PER_RECORD).order(ByteOrder.nativeOrder());
    }

    /**
     * Writes out a retired thread's calls and leaves it the smallest array: the thread is kept until
     * the exit for the names of its nodes, its array need not be.
     */
    static void retire(CallStack calls) {
        flush(calls);
        calls.records = buffer(1);
    }

    /**
     * Writes out the thread's recorded calls: to the spill, or formatted where there is none; the
     * thread's own formatted events (its name, unmatched leaves) go out first. The calls are taken
     * from the array before they are written, so that an overflow or a failed write loses them
     * rather than writing them twice.
     */
    static void flush(CallStack calls) {
        writeOwnEvents(calls);
        int count = calls.recorded;
        if (count == 0) {
            return;
        }
        calls.recorded = 0;
        ByteBuffer records = calls.records;
        // Read once: the exit may take the spill at any moment (writeSpill looks again under the lock).
        Spill open = spill;
        if (open != null && open.isWritable()) {
            records.putInt(0, calls.number);
            records.putInt(4, count);
            records.clear();
            records.limit(SPILL_HEADER + count * BYTES_PER_RECORD);
            if (writeSpill(records)) {
                return;
            }
        }
        Bytes events = calls.events;
        format(events, calls, records, count);
        events.commit();
        writeOwnEvents(calls);
    }

    /**
     * Whether the bytes left in the buffer are in the spill. After a failure (Spill) the threads format
     * their calls as they end, so no call is lost.
     */
    private static boolean writeSpill(ByteBuffer bytes) {
        synchronized (THREADS) {
            return spill != null && spill.write(bytes);
        }
    }

    /** Formats the spill's whole buffers into the stream, from the start, and closes it. */
    private static void formatSpill(Spill in) {
        Bytes out = new Bytes();
        try {
            ByteBuffer records = buffer(MOST_CALLS);
            for (long at = 0; at < in.length();) {
                records.clear();
                records.limit(SPILL_HEADER);
                at = in.read(records, at);
                int number = records.getInt(0);
                int count = records.getInt(4);
                records.limit(SPILL_HEADER + count * BYTES_PER_RECORD);
                at = in.read(records, at);
                CallStack calls;
                synchronized (THREADS) {
                    calls = THREADS.get(number);
                }
                format(out, calls, records, count);
                if (out.length() >= GATHERED) {
                    Settings.STREAM.write(out);
                    out.clear();
                }
            }
        } catch (IOException e) {
            Notice.say("cannot read the temporary file of the Chrome events: " + Notice.reason(e));
        }
        Settings.STREAM.write(out);
        in.close();
    }

    /** The events of the first count calls recorded in a thread's buffer, appended to out. */
    private static void format(Bytes out, CallStack calls, ByteBuffer records, int count) {
        StackTable.Node[] nodes = calls.stacks.nodes();
        byte[] ids = calls.chromeIds;
        int fixed = EVENT_NAME.length + COMPLETE_TS.length + DUR.length + 2 * Bytes.MAX_MICROS + ids.length;
        for (int i = SPILL_HEADER; i < SPILL_HEADER + count * BYTES_PER_RECORD; i += BYTES_PER_RECORD) {
            long start = records.getLong(i + 8);
            byte[] name = nodes[(int) records.getLong(i)].frame.json();
            out.reserve(fixed + name.length);
            out.appendBytesUnchecked(EVENT_NAME);
            out.appendBytesUnchecked(name);
            out.appendBytesUnchecked(COMPLETE_TS);
            out.appendMicrosUnchecked(start - ORIGIN);
            out.appendBytesUnchecked(DUR);
            out.appendMicrosUnchecked(records.getLong(i + 16) - start);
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
     * written out: the spill is formatted, then the closing brackets are written.
     */
    static void end() {
        Spill written;
        synchronized (THREADS) {
            written = spill;
            spill = null;
        }
        if (written != null) {
            formatSpill(written);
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
