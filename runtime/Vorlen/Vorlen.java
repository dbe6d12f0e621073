/*
 * The tracing runtime that instrumented programs call: enter at the start of every traced method body,
 * leave before every return and at the end of the body. Each call writes one line, indented by the
 * calling thread's depth of traced calls. Each thread keeps its own stack of open calls, so no lock is
 * taken beyond the one the output stream holds while a whole line is written.
 * Invariant: the depth is the height of the thread's stack, never below 0. A leave closes the nearest
 * open call with the same method name and receiver, dropping the calls above it (left by an exception);
 * a leave that matches no open call is reported as unmatched and changes nothing.
 */
package Vorlen;

import java.io.BufferedOutputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;

public final class Vorlen {
    private static final boolean ENABLED = !"off".equals(System.getProperty("vorlen.trace"));
    private static final boolean COMPACT = "compact".equals(System.getProperty("vorlen.format"));
    private static final OutputStream TRACE_FILE = ENABLED ? openTraceFile(System.getProperty("vorlen.out")) : null;

    private static final ThreadLocal<CallStack> CALLS = new ThreadLocal<CallStack>() {
        @Override
        protected CallStack initialValue() {
            return new CallStack();
        }
    };

    private Vorlen() {
    }

    /** Opens a traced call of method on self (null for a static method) and writes its enter line. */
    public static void enter(String method, Object self) {
        if (!ENABLED) {
            return;
        }
        CallStack calls = CALLS.get();
        if (calls.writing) {
            return;
        }
        calls.line.start(calls.depth, '>', method, self);
        write(calls);
        calls.push(method, self, now());
    }

    /** Closes the traced call of method on self and writes its leave line, with the time spent in it. */
    public static void leave(String method, Object self) {
        if (!ENABLED) {
            return;
        }
        long now = now();
        CallStack calls = CALLS.get();
        if (calls.writing) {
            return;
        }
        int open = calls.find(method, self);
        Line line = calls.line;
        if (open < 0) {
            line.start(calls.depth, '<', method, self);
            line.appendUnmatched();
        } else {
            line.start(open, '<', method, self);
            if (!COMPACT) {
                line.appendDuration(now - calls.starts[open]);
            }
            calls.closeFrom(open);
        }
        write(calls);
    }

    /**
     * Writes the thread's line. A stream that is itself traced code (a program's own System.err) calls
     * back in while the line is written; those calls are not traced, or the line would recurse.
     */
    private static void write(CallStack calls) {
        calls.writing = true;
        try {
            calls.line.finish();
        } finally {
            calls.writing = false;
        }
    }

    /** The clock read for durations; the compact format shows none, so it skips the clock. */
    private static long now() {
        return COMPACT ? 0 : System.nanoTime();
    }

    /** Where the lines go: the file named by vorlen.out, or standard error as it stands at each line. */
    static OutputStream sink() {
        return TRACE_FILE != null ? TRACE_FILE : System.err;
    }

    private static OutputStream openTraceFile(String path) {
        if (path == null || path.isEmpty()) {
            return null;
        }
        try {
            final OutputStream file = new BufferedOutputStream(new FileOutputStream(path));
            Runtime.getRuntime().addShutdownHook(new Thread(() -> flushQuietly(file), "vorlen-flush"));
            return file;
        } catch (IOException | SecurityException e) {
            System.err.println("vorlen: cannot open the trace file: " + e.getMessage() + "; tracing to standard error");
            return null;
        }
    }

    private static void flushQuietly(OutputStream file) {
        try {
            file.flush();
        } catch (IOException e) {
            // The program is ending; a trace that cannot be written is given up silently.
        }
    }

    /** The open traced calls of one thread, innermost on top, and that thread's line buffer. */
    private static final class CallStack {
        private static final int INITIAL_DEPTH = 64;

        int depth;
        boolean writing;
        String[] methods = new String[INITIAL_DEPTH];
        Object[] selves = new Object[INITIAL_DEPTH];
        long[] starts = new long[INITIAL_DEPTH];
        final Line line = new Line();

        void push(String method, Object self, long start) {
            if (depth == methods.length) {
                grow();
            }
            methods[depth] = method;
            selves[depth] = self;
            starts[depth] = start;
            depth++;
        }

        /** The index of the nearest open call of method on self, or -1 when there is none. */
        int find(String method, Object self) {
            for (int i = depth - 1; i >= 0; i--) {
                if (selves[i] == self && sameName(methods[i], method)) {
                    return i;
                }
            }
            return -1;
        }

        /** Closes the call at index open and every call above it, dropping their references to receivers. */
        void closeFrom(int open) {
            for (int i = open; i < depth; i++) {
                methods[i] = null;
                selves[i] = null;
            }
            depth = open;
        }

        private static boolean sameName(String open, String method) {
            return open == method || (open != null && open.equals(method));
        }

        private void grow() {
            int size = methods.length * 2;
            methods = java.util.Arrays.copyOf(methods, size);
            selves = java.util.Arrays.copyOf(selves, size);
            starts = java.util.Arrays.copyOf(starts, size);
        }
    }

    /**
     * One trace line, assembled as UTF-8 bytes in a buffer that is reused and grows only when a line is
     * longer than any before it, and written with a single call:
     * INDENT MARK ' ' METHOD ' ' (CLASS | "static") [' ' DURATION | " unmatched"] '\n'.
     */
    private static final class Line {
        private static final int INDENT_WIDTH = 2;
        private static final int INITIAL_SIZE = 256;
        private static final String STATIC_RECEIVER = "static";
        private static final String UNMATCHED = " unmatched";
        private static final int NANOS_PER_MICRO = 1000;

        private byte[] bytes = new byte[INITIAL_SIZE];
        private int length;

        void start(int depth, char mark, String method, Object self) {
            length = 0;
            for (int i = depth * INDENT_WIDTH; i > 0; i--) {
                appendByte(' ');
            }
            appendByte(mark);
            appendByte(' ');
            appendText(method == null ? "null" : method);
            appendByte(' ');
            appendText(self == null ? STATIC_RECEIVER : self.getClass().getName());
        }

        /** " 12.345us": the duration in microseconds with three decimals. */
        void appendDuration(long nanos) {
            if (nanos < 0) {
                nanos = 0;
            }
            appendByte(' ');
            appendDecimal(nanos / NANOS_PER_MICRO);
            appendByte('.');
            long fraction = nanos % NANOS_PER_MICRO;
            appendByte((char) ('0' + fraction / 100));
            appendByte((char) ('0' + fraction / 10 % 10));
            appendByte((char) ('0' + fraction % 10));
            appendByte('u');
            appendByte('s');
        }

        void appendUnmatched() {
            appendText(UNMATCHED);
        }

        /** Ends the line and writes it out whole; a failed write loses the line, never the program. */
        void finish() {
            appendByte('\n');
            try {
                sink().write(bytes, 0, length);
            } catch (IOException e) {
                // Tracing must not change what the traced program does.
            }
        }

        private void appendDecimal(long value) {
            if (value >= 10) {
                appendDecimal(value / 10);
            }
            appendByte((char) ('0' + value % 10));
        }

        private void appendText(String text) {
            int n = text.length();
            for (int i = 0; i < n; i++) {
                char c = text.charAt(i);
                if (c < 0x80) {
                    appendByte(c);
                } else if (c < 0x800) {
                    appendByte((char) (0xC0 | c >> 6));
                    appendByte((char) (0x80 | c & 0x3F));
                } else if (Character.isHighSurrogate(c) && i + 1 < n && Character.isLowSurrogate(text.charAt(i + 1))) {
                    appendCodePoint(Character.toCodePoint(c, text.charAt(++i)));
                } else {
                    appendCodePoint(Character.isSurrogate(c) ? '?' : c);
                }
            }
        }

        private void appendCodePoint(int cp) {
            if (cp < 0x80) {
                appendByte((char) cp);
            } else if (cp < 0x10000) {
                appendByte((char) (0xE0 | cp >> 12));
                appendByte((char) (0x80 | cp >> 6 & 0x3F));
                appendByte((char) (0x80 | cp & 0x3F));
            } else {
                appendByte((char) (0xF0 | cp >> 18));
                appendByte((char) (0x80 | cp >> 12 & 0x3F));
                appendByte((char) (0x80 | cp >> 6 & 0x3F));
                appendByte((char) (0x80 | cp & 0x3F));
            }
        }

        private void appendByte(char b) {
            if (length == bytes.length) {
                bytes = java.util.Arrays.copyOf(bytes, length * 2);
            }
            bytes[length++] = (byte) b;
        }
    }
}
