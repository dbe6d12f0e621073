/*
 * The text trace: one line per enter or leave call, assembled in the thread's buffer, so that lines of
 * several threads interleave only as whole lines:
 *
 *   [PREFIX] INDENT [DEPTH ' '] MARK ' ' METHOD ' ' (CLASS | "static") [' ' DURATION | " unmatched"] '\n'
 *
 * PREFIX names the thread ("[worker] "), except on the first thread that traced; a line end or another
 * control character in the name is escaped (escaped), so that it cannot split the line. INDENT is two spaces
 * per open call, up to MAX_INDENTED_DEPTH; a line deeper than that keeps that indentation and shows its
 * depth as a number, so a runaway recursion costs a few bytes per line rather than two per level.
 *
 * On standard error each line is written at once. To a file (Settings.BUFFERED_TEXT) a thread gathers
 * its lines and hands them to the stream GATHERED bytes at a time, so threads take no lock per line;
 * a thread's lines stay in their order, whole. A line is committed once it is whole and its call has
 * been opened or closed (commit): a StackOverflowError halfway leaves a fragment that the next line
 * drops. What is left is written when the thread is retired (CallStack.take), and after that each line
 * at once.
 */
package Vorlen;

final class TextTrace {
    static final int MAX_INDENTED_DEPTH = 40;
    private static final int INDENT_WIDTH = 2;
    private static final String STATIC_RECEIVER = "static";
    private static final String UNMATCHED = " unmatched";
    /** How many bytes of lines a thread gathers before it writes them. */
    private static final int GATHERED = 1 << 16;

    private TextTrace() {
    }

    static void enter(CallStack calls, String method, Object self) {
        Bytes line = calls.text;
        start(line, calls, calls.depth, '>', method, self);
        finish(calls, line);
    }

    /** The leave line of the call at index open, or of an unmatched leave when open is -1. */
    static void leave(CallStack calls, int open, String method, Object self, long now) {
        Bytes line = calls.text;
        if (open < 0) {
            start(line, calls, calls.depth, '<', method, self);
            line.appendAscii(UNMATCHED);
        } else {
            start(line, calls, open, '<', method, self);
            if (Settings.TIMED) {
                line.appendByte(' ');
                line.appendMicros(now - calls.starts[open]);
                line.appendAscii("us");
            }
        }
        finish(calls, line);
    }

    private static void start(Bytes line, CallStack calls, int depth, char mark, String method, Object self) {
        if (gathers(calls)) {
            line.dropPartial();
            // Here rather than once the last line is whole: a call whose line is whole is traced.
            if (line.wholeLength() >= GATHERED) {
                flush(calls);
            }
        } else {
            line.clear();
        }
        line.appendBytes(calls.textPrefix);
        line.appendSpaces(Math.min(depth, MAX_INDENTED_DEPTH) * INDENT_WIDTH);
        if (depth > MAX_INDENTED_DEPTH) {
            line.appendDecimal(depth);
            line.appendByte(' ');
        }
        line.appendByte(mark);
        line.appendByte(' ');
        line.appendUtf8(method == null ? "null" : method);
        line.appendByte(' ');
        line.appendUtf8(self == null ? STATIC_RECEIVER : self.getClass().getName());
    }

    /** Ends the line, and writes it out whole; where the lines are gathered, commit keeps it. */
    private static void finish(CallStack calls, Bytes line) {
        line.appendByte('\n');
        if (!gathers(calls)) {
            Settings.STREAM.write(line);
        }
    }

    /**
     * Keeps the line just made with the lines gathered, once its call has been opened or closed: a
     * StackOverflowError that stops the change in between leaves no line of it.
     */
    static void commit(CallStack calls) {
        if (gathers(calls)) {
            calls.text.commit();
        }
    }

    /** Hands the thread's gathered lines to the stream (Bytes.writeWhole). */
    static void flush(CallStack calls) {
        calls.text.writeWhole(Settings.STREAM);
    }

    /**
     * Adds the thread's gathered lines to those of other threads, for the stream in one piece, each
     * thread's whole; a piece grown to GATHERED goes out at once.
     */
    static void gather(Bytes all, CallStack calls) {
        Bytes lines = calls.text;
        int whole = lines.wholeLength();
        lines.clear();
        all.appendBytes(lines.array(), 0, whole);
        if (all.length() >= GATHERED) {
            Settings.STREAM.write(all);
            all.clear();
        }
    }

    private static boolean gathers(CallStack calls) {
        return Settings.BUFFERED_TEXT && !calls.isTaken();
    }

    /** The text with a backslash, a line end, a tab and every other control character escaped: \\, \n, \r, \t, \xHH. */
    static String escaped(String text) {
        StringBuilder shown = new StringBuilder(text.length());
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '\\') {
                shown.append("\\\\");
            } else if (c == '\n') {
                shown.append("\\n");
            } else if (c == '\r') {
                shown.append("\\r");
            } else if (c == '\t') {
                shown.append("\\t");
            } else if (c < 0x20 || c == 0x7F) {
                shown.append("\\x").append(Character.forDigit(c >> 4, 16)).append(Character.forDigit(c & 0xF, 16));
            } else {
                shown.append(c);
            }
        }
        return shown.toString();
    }
}
