/*
 * The text trace: one line per enter or leave call, assembled in the thread's buffer and written with a
 * single call, so that lines of several threads interleave only as whole lines:
 *
 *   [PREFIX] INDENT [DEPTH ' '] MARK ' ' METHOD ' ' (CLASS | "static") [' ' DURATION | " unmatched"] '\n'
 *
 * PREFIX names the thread ("[worker] "), except on the first thread that traced. INDENT is two spaces
 * per open call, up to MAX_INDENTED_DEPTH; a line deeper than that keeps that indentation and shows its
 * depth as a number, so a runaway recursion costs a few bytes per line rather than two per level.
 */
package Vorlen;

final class TextTrace {
    static final int MAX_INDENTED_DEPTH = 40;
    private static final int INDENT_WIDTH = 2;
    private static final String STATIC_RECEIVER = "static";
    private static final String UNMATCHED = " unmatched";

    private TextTrace() {
    }

    static void enter(CallStack calls, String method, Object self) {
        Bytes line = calls.text;
        start(line, calls, calls.depth, '>', method, self);
        finish(line);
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
        finish(line);
    }

    private static void start(Bytes line, CallStack calls, int depth, char mark, String method, Object self) {
        line.clear();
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

    /** Ends the line and writes it out whole. */
    private static void finish(Bytes line) {
        line.appendByte('\n');
        Settings.STREAM.write(line);
    }
}
