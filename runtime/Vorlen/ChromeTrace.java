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
 * A closed call costs its thread three numbers in a buffer of its own (the number of its frame's
 * name, the start and the end), outside the heap and in the machine's byte order; it starts small and
 * grows for a thread that makes more calls. A full buffer is written as it is to a
 * temporary file (the spill), some kilobytes at a time, through a file channel: no copy, no
 * allocation, one system call. The buffers of threads that have ended are gathered and written
 * together, so a program of many short threads (virtual threads) pays no system call per thread. So
 * memory stays flat and no thread formats while the program runs: formatting would take a core from
 * the program. The exit formats the spill into the events; a name is numbered once for all threads
 * (nameNumber), so the exit needs nothing of the threads but their numbers. The spill has no name in
 * its folder while it is written (it is removed as soon as it is open), so a run that is killed leaves
 * nothing behind. Where there is no exit to wait for, or the spill cannot be written (a full folder),
 * a thread formats its own events at once; what the spill holds by then stays in it for the exit.
 */
package Vorlen;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.List;
import java.util.Map;
import java.util.Queue;
import java.util.concurrent.Callable;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.ThreadFactory;

final class ChromeTrace {
    private static final long ORIGIN = System.nanoTime();
    private static final long PROCESS_ID = Settings.processId();
    // The fixed parts of a complete event, as bytes: copied whole, not character by character.
    private static final byte[] EVENT_NAME = ascii(",\n{\"name\":");
    private static final byte[] COMPLETE_TS = ascii(",\"ph\":\"X\",\"ts\":");
    private static final byte[] DUR = ascii(",\"dur\":");
    /** How many bytes of formatted events are gathered before they are written. */
    private static final int GATHERED = 1 << 14;
    /** The numbers of one recorded call: its node, its start and its end. */
    private static final int RECORD = 3;
    /** How many calls a thread records at first, and at most before it writes them to the spill. */
    private static final int FIRST_CALLS = 16;
    private static final int MOST_CALLS = 1 << 12;
    /**
     * A spilled buffer: the thread's number and the count of calls, then the calls' numbers. The header
     * is the first bytes of the thread's buffer, filled in as it is spilled.
     */
    static final int SPILL_HEADER = 8;
    static final int BYTES_PER_RECORD = RECORD * 8;
    /**
     * How much of the spill the exit reads at a time: more than a thread's largest buffer. Each piece in
     * hand holds a block and its formatted events, some four times larger, so at exit the pieces in hand
     * hold some 11 MB.
     */
    private static final int SPILL_BLOCK = 1 << 17;
    /** The most threads that format the spill at exit. */
    private static final int FORMATTERS = 8;

    /** The spill: null where there is none, and once the exit has taken it. Written under SPILL_LOCK. */
    private static Spill spill;
    private static final Object SPILL_LOCK = new Object();
    /** The number of each frame name (the key of the calls recorded); read without a lock. */
    private static final Map<String, Integer> NAME_NUMBERS = new ConcurrentHashMap<>();
    /** The JSON form of each frame name, by its number; read and added to under NAME_NUMBERS. */
    private static final List<byte[]> NAMES = new ArrayList<>();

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
     * The thread's name and its place among the threads, as the viewers' metadata events: one track per
     * thread, named by its label and sorted by its number, virtual threads too. They go out with the
     * thread's first events, never while it registers: a thread registers before the runtime marks it
     * busy, and writing then could call back into traced code (a program's own System.err).
     */
    private static void appendThreadName(Bytes out, CallStack calls) {
        out.appendAscii(",\n");
        appendMetadata(out, "thread_name", calls.number, "name");
        if (calls.label == null) {
            Threads.appendUnnamedVirtual(out, calls.thread);
        } else {
            out.appendJsonString(calls.label);
        }
        out.appendAscii("}},\n");
        appendMetadata(out, "thread_sort_index", calls.number, "sort_index");
        out.appendDecimal(calls.number);
        out.appendAscii("}}");
    }

    /** The thread's own events, made at the first need, its name first. */
    private static Bytes events(CallStack calls) {
        Bytes events = calls.events;
        if (events == null) {
            events = new Bytes();
            calls.events = events;
        }
        if (!calls.chromeNamed) {
            appendThreadName(events, calls);
            events.commit();
            calls.chromeNamed = true;
        }
        return events;
    }

    /** What ends each of the thread's events, made at the first need. */
    private static byte[] ids(CallStack calls) {
        if (calls.chromeIds == null) {
            calls.chromeIds = threadIds(calls.number);
        }
        return calls.chromeIds;
    }

    /** The number of a frame's name, the same on every thread; numbered at the first frame of the name. */
    static int nameNumber(String name) {
        Integer number = NAME_NUMBERS.get(name);
        if (number != null) {
            return number;
        }
        synchronized (NAME_NUMBERS) {
            number = NAME_NUMBERS.get(name);
            if (number == null) {
                Bytes json = new Bytes();
                json.appendJsonString(name);
                number = NAMES.size();
                NAMES.add(java.util.Arrays.copyOf(json.array(), json.length()));
                NAME_NUMBERS.put(name, number);
            }
            return number;
        }
    }

    /** Records the calls from index open below top, which have just been closed. */
    static void completed(CallStack calls, int open, int top) {
        StackTable.Node[] nodes = calls.stacks.nodes();
        for (int i = top - 1; i >= open; i--) {
            record(calls, nodes[calls.nodes[i]].frame.chromeName, calls.starts[i], calls.ends[i]);
        }
    }

    /** Records one closed call: the number of its frame's name, its start and its end. */
    static void record(CallStack calls, int node, long start, long end) {
        write(calls, node, start, end);
        calls.recorded++;
        recorded(calls);
    }

    /**
     * Writes the record of one closed call after those recorded, without counting it: the caller
     * counts it (calls.recorded) in the same stores that close the call, then calls recorded. Whatever
     * fails here (a StackOverflowError at a full stack) fails before the call is closed.
     */
    static void write(CallStack calls, int node, long start, long end) {
        ByteBuffer records = calls.records;
        int at = SPILL_HEADER + calls.recorded * BYTES_PER_RECORD;
        if (at == records.capacity()) {
            records = roomFor(calls);
            at = SPILL_HEADER + calls.recorded * BYTES_PER_RECORD;
        }
        records.putLong(at, node);
        records.putLong(at + 8, start);
        records.putLong(at + 16, end);
    }

    /** Hands the recorded calls over at once where no exit will. */
    static void recorded(CallStack calls) {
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

    /**
     * A buffer for the header and count calls, outside the heap: every thread's buffer is of one class,
     * so the calls that record into it stay monomorphic. A virtual thread's comes with the stack it
     * reuses (CallStack.reuse), so a program of many short threads makes few.
     */
    private static ByteBuffer buffer(int count) {
        return ByteBuffer.allocateDirect(SPILL_HEADER + count * BYTES_PER_RECORD).order(ByteOrder.nativeOrder());
    }

    /** Writes out a retired thread's calls and leaves it the smallest buffer: nothing more is recorded. */
    static void retire(CallStack calls) {
        flush(calls);
        calls.records = buffer(0);
    }

    /**
     * What a sweep gathers of the threads it retires (Threads.sweep): their own events, for one write
     * of the stream, and their recorded calls, each with its header, for one write of the spill, from
     * a buffer outside the heap that the spill's channel writes as it is. Both are kept for the next
     * sweep, so sweeps on several threads at once take one each and a sweep allocates nothing that
     * grows with its threads. Each thread keeps its own buffer, empty, for the thread that reuses the
     * stack (CallStack.reuse).
     */
    static final class Gathering {
        final Bytes own = new Bytes();
        ByteBuffer calls = buffer(MOST_CALLS);

        /** Takes the thread's own events and recorded calls, which it then holds no more. */
        void add(CallStack thread) {
            if (!thread.chromeNamed) {
                appendThreadName(own, thread);
                thread.chromeNamed = true;
            }
            if (thread.events != null) {
                own.appendBytes(thread.events.array(), 0, thread.events.wholeLength());
                thread.events.clear();
            }
            int count = thread.recorded;
            if (count == 0) {
                return;
            }
            int size = SPILL_HEADER + count * BYTES_PER_RECORD;
            if (calls.remaining() < size) {
                ByteBuffer larger = ByteBuffer.allocateDirect(Math.max(2 * calls.capacity(), calls.position() + size))
                    .order(ByteOrder.nativeOrder());
                calls.flip();
                larger.put(calls);
                calls = larger;
            }
            thread.recorded = 0;
            ByteBuffer records = thread.records;
            records.clear();
            records.position(SPILL_HEADER).limit(size);
            calls.putInt(thread.number).putInt(count).put(records);
        }
    }

    /** The gatherings not in use, for the next sweeps. */
    private static final Queue<Gathering> GATHERINGS = new ConcurrentLinkedQueue<>();
    /** The gatherings to be written, and the lock that a sweep writing them holds (retireEnded). */
    private static final Queue<Gathering> WRITES = new ConcurrentLinkedQueue<>();
    private static final SpinLock WRITING = new SpinLock();

    /** A gathering, empty. */
    static Gathering gathering() {
        Gathering gathering = GATHERINGS.poll();
        return gathering != null ? gathering : new Gathering();
    }

    /**
     * Writes out what the threads that have ended left (gathering): their own events in one write of
     * the stream, their calls in one write of the spill, or formatted where there is none. A sweep does
     * not wait for another one's writes: it queues its gathering, and whichever sweep finds none writing
     * writes every gathering queued. A virtual thread that waited for the stream's lock would leave its
     * carrier and come back behind the threads queued for one, holding meanwhile the stacks it retires.
     */
    static void retireEnded(Gathering gathering) {
        WRITES.add(gathering);
        writeQueued();
    }

    /** Writes the gatherings queued, unless another sweep is writing them; the last to stop looks again. */
    private static void writeQueued() {
        while (!WRITES.isEmpty() && WRITING.tryLock()) {
            try {
                for (Gathering queued = WRITES.poll(); queued != null; queued = WRITES.poll()) {
                    write(queued);
                }
            } finally {
                WRITING.held = 0;
            }
        }
    }

    private static void write(Gathering gathering) {
        try {
            Settings.STREAM.write(gathering.own);
            ByteBuffer gathered = gathering.calls;
            gathered.flip();
            if (gathered.hasRemaining()) {
                Spill open = spill;
                if (open == null || !open.isWritable() || !writeSpill(gathered)) {
                    formatGathered(gathered);
                }
            }
        } finally {
            gathering.own.clear();
            gathering.calls.clear();
            GATHERINGS.add(gathering);
        }
    }

    /** Formats gathered calls (each thread's with its header) into the stream, where the spill cannot have them. */
    private static void formatGathered(ByteBuffer gathered) {
        Bytes out = new Bytes();
        for (int at = 0; at < gathered.limit();) {
            int number = gathered.getInt(at);
            int count = gathered.getInt(at + 4);
            ByteBuffer records = gathered.duplicate().order(ByteOrder.nativeOrder());
            records.position(at);
            format(out, threadIds(number), records.slice().order(ByteOrder.nativeOrder()), count);
            at += SPILL_HEADER + count * BYTES_PER_RECORD;
        }
        Settings.STREAM.write(out);
    }

    /**
     * Writes out the thread's recorded calls: to the spill, or formatted where there is none; the
     * thread's own formatted events (its name, unmatched leaves) go out first. The calls are taken
     * from the array once they are written, with nothing called in between: a StackOverflowError at
     * a full stack leaves them to be written again, to the same place of the spill, and a failed write
     * formats them.
     */
    static void flush(CallStack calls) {
        writeOwnEvents(calls);
        int count = calls.recorded;
        if (count == 0) {
            return;
        }
        ByteBuffer records = calls.records;
        // Read once: the exit may take the spill at any moment (writeSpill looks again under the lock).
        Spill open = spill;
        if (open != null && open.isWritable()) {
            records.putInt(0, calls.number);
            records.putInt(4, count);
            records.clear();
            records.limit(SPILL_HEADER + count * BYTES_PER_RECORD);
            if (writeSpill(records)) {
                calls.recorded = 0;
                return;
            }
        }
        Bytes events = events(calls);
        events.dropPartial();
        format(events, ids(calls), records, count);
        events.commit();
        calls.recorded = 0;
        writeOwnEvents(calls);
    }

    /**
     * Whether the bytes left in the buffer are in the spill. After a failure (Spill) the threads format
     * their calls as they end, so no call is lost.
     */
    private static boolean writeSpill(ByteBuffer bytes) {
        synchronized (SPILL_LOCK) {
            return spill != null && spill.write(bytes);
        }
    }

    /**
     * Formats the spill's whole buffers into the stream, from the start, and closes it. The file is read
     * some hundred kilobytes at a time, as a program of many short threads leaves a million small pieces
     * in it, and the pieces are formatted on several threads at once, written in the order they were
     * read: ten million events take a core some seconds.
     */
    private static void formatSpill(Spill in) {
        byte[][] names = names();
        int helpers = Math.max(1, Math.min(FORMATTERS, Runtime.getRuntime().availableProcessors() - 1));
        // Each piece in hand holds its block and its formatted text, some times larger: in a small heap
        // (-Xmx8m) fewer are in hand, down to one at a time, so that formatting never runs out of memory.
        long perPiece = 8L * SPILL_BLOCK;
        int inHand = (int) Math.max(1, Math.min(2L * helpers, Runtime.getRuntime().maxMemory() / 4 / perPiece));
        ExecutorService formatters = Executors.newFixedThreadPool(helpers, new Formatters());
        Deque<Future<Bytes>> formatting = new ArrayDeque<>();
        // The formatted pieces' buffers, written and free again: memory stays that of the pieces in hand.
        Queue<Bytes> free = new ConcurrentLinkedQueue<>();
        Queue<ByteBuffer> freeBlocks = new ConcurrentLinkedQueue<>();
        try {
            ByteBuffer block = ByteBuffer.allocateDirect(SPILL_BLOCK).order(ByteOrder.nativeOrder());
            for (long at = 0; at < in.length();) {
                block.limit(block.position() + (int) Math.min(block.remaining(), in.length() - at));
                at = in.read(block, at);
                block.flip();
                int whole = wholePieces(block);
                int read = block.limit();
                ByteBuffer pieces = freeBlocks.poll();
                if (pieces == null) {
                    pieces = ByteBuffer.allocate(SPILL_BLOCK).order(ByteOrder.nativeOrder());
                }
                pieces.clear();
                block.limit(whole);
                pieces.put(block);
                pieces.flip();
                block.limit(read);
                formatting.add(formatters.submit(new Formatted(pieces, names, free, freeBlocks)));
                while (formatting.size() >= inHand) {
                    written(formatting.poll().get(), free);
                }
                block.compact();
            }
            if (block.position() > 0) {
                throw new IOException("the file ends inside a thread's calls");
            }
            while (!formatting.isEmpty()) {
                written(formatting.poll().get(), free);
            }
        } catch (IOException | InterruptedException | ExecutionException e) {
            Notice.say("cannot read the temporary file of the Chrome events: " + Notice.reason(e));
        } finally {
            formatters.shutdownNow();
        }
        in.close();
    }

    private static void written(Bytes events, Queue<Bytes> free) {
        Settings.STREAM.write(events);
        events.clear();
        free.add(events);
    }

    /** How many bytes from the block's start are whole pieces (a header and its calls). */
    private static int wholePieces(ByteBuffer block) throws IOException {
        int at = 0;
        while (block.limit() - at >= SPILL_HEADER) {
            int size = SPILL_HEADER + block.getInt(at + 4) * BYTES_PER_RECORD;
            if (size > SPILL_BLOCK) {
                throw new IOException("a thread's calls are larger than the runtime writes them");
            }
            if (block.limit() - at < size) {
                break;
            }
            at += size;
        }
        return at;
    }

    /** The events of whole pieces of the spill. */
    private static final class Formatted implements Callable<Bytes> {
        /** About the bytes of an event: its name, times and ids, for the buffer to be made the right size. */
        private static final int EVENT_SIZE = 100;

        private final ByteBuffer pieces;
        private final byte[][] names;
        private final Queue<Bytes> free;
        private final Queue<ByteBuffer> freeBlocks;

        Formatted(ByteBuffer pieces, byte[][] names, Queue<Bytes> free, Queue<ByteBuffer> freeBlocks) {
            this.pieces = pieces;
            this.names = names;
            this.free = free;
            this.freeBlocks = freeBlocks;
        }

        @Override
        public Bytes call() {
            Bytes out = free.poll();
            if (out == null) {
                out = new Bytes();
            }
            out.reserve(pieces.limit() / BYTES_PER_RECORD * EVENT_SIZE);
            Bytes ids = new Bytes();
            for (int at = 0; at < pieces.limit();) {
                int count = pieces.getInt(at + 4);
                threadIds(ids, pieces.getInt(at));
                format(out, ids.array(), ids.length(), names, pieces, at, count);
                at += SPILL_HEADER + count * BYTES_PER_RECORD;
            }
            freeBlocks.add(pieces);
            return out;
        }
    }

    /** The threads that format the spill: daemons, so that none can hold the exit up. */
    private static final class Formatters implements ThreadFactory {
        @Override
        public Thread newThread(Runnable work) {
            Thread thread = new Thread(work, "vorlen-format");
            thread.setDaemon(true);
            return thread;
        }
    }

    /** What ends each event of the thread numbered number: ,"pid":P,"tid":T} */
    private static byte[] threadIds(int number) {
        Bytes ids = new Bytes();
        threadIds(ids, number);
        return java.util.Arrays.copyOf(ids.array(), ids.length());
    }

    /** The same, into ids, which is cleared first. */
    private static void threadIds(Bytes ids, int number) {
        ids.clear();
        ids.appendAscii(",\"pid\":");
        ids.appendDecimal(PROCESS_ID);
        ids.appendAscii(",\"tid\":");
        ids.appendDecimal(number);
        ids.appendByte('}');
    }

    /** names() as last made; names are only ever added, so it stands while NAMES keeps its size. */
    private static byte[][] namesMade = new byte[0][];

    /** The JSON form of every frame name numbered so far, by number; read only. */
    private static byte[][] names() {
        synchronized (NAME_NUMBERS) {
            if (namesMade.length != NAMES.size()) {
                namesMade = NAMES.toArray(new byte[0][]);
            }
            return namesMade;
        }
    }

    /** The events of the first count calls recorded in a thread's buffer, appended to out. */
    private static void format(Bytes out, byte[] ids, ByteBuffer records, int count) {
        format(out, ids, ids.length, names(), records, 0, count);
    }

    /**
     * The events of count calls recorded in records from offset at (their header first), appended to
     * out; ids ends each event, names names them.
     */
    private static void format(Bytes out, byte[] ids, int idsLength, byte[][] names, ByteBuffer records, int at,
                               int count) {
        int fixed = EVENT_NAME.length + COMPLETE_TS.length + DUR.length + 2 * Bytes.MAX_MICROS + idsLength;
        int end = at + SPILL_HEADER + count * BYTES_PER_RECORD;
        for (int i = at + SPILL_HEADER; i < end; i += BYTES_PER_RECORD) {
            long start = records.getLong(i + 8);
            byte[] name = names[(int) records.getLong(i)];
            out.reserve(fixed + name.length);
            out.appendBytesUnchecked(EVENT_NAME);
            out.appendBytesUnchecked(name);
            out.appendBytesUnchecked(COMPLETE_TS);
            out.appendMicrosUnchecked(start - ORIGIN);
            out.appendBytesUnchecked(DUR);
            out.appendMicrosUnchecked(records.getLong(i + 16) - start);
            out.appendBytesUnchecked(ids, idsLength);
        }
    }

    /** Writes the thread's whole formatted events (Bytes.writeWhole). */
    private static void writeOwnEvents(CallStack calls) {
        Bytes events = events(calls);
        if (events.wholeLength() != 0) {
            events.writeWhole(Settings.STREAM);
        }
    }

    static void unmatched(CallStack calls, FrameTable.Frame frame, long at) {
        Bytes events = events(calls);
        events.dropPartial();
        events.appendAscii(",\n{\"name\":");
        events.appendJsonString("unmatched leave: " + frame.name());
        events.appendAscii(",\"cat\":\"unmatched\",\"ph\":\"i\",\"s\":\"t\",\"ts\":");
        events.appendMicros(at - ORIGIN);
        events.appendBytes(ids(calls));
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
        // A write that failed halfway (a StackOverflowError) leaves the gatherings after it queued.
        writeQueued();
        Spill written;
        synchronized (SPILL_LOCK) {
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
}
