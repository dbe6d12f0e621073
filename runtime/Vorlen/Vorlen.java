/*
 * The tracing runtime that instrumented programs call: enter at the start of every traced method body,
 * leave before every return and at the end of the body. Each thread keeps its own stack of open calls
 * (CallStack); the switches (Settings) say what is made of them: the text trace or Chrome trace events
 * as the program runs, and at exit folded stacks, a flame graph and a per-method summary.
 * A call that the runtime itself causes on a thread while it is at work there (a traced output stream
 * the trace is written to) is not traced, or the trace would recurse into itself.
 *
 * A StackOverflowError inside the runtime may cost a leave: the finally of a body in the exact form
 * calls it at the very edge of the stack. Each one is counted (overflows, a store and no call, which is
 * all a full stack allows), and at its next traced call each thread checks its open calls against the
 * frames on its stack (CallStack.closeGone).
 */
package Vorlen;

public final class Vorlen {
    /** Changed by every StackOverflowError that strikes inside the runtime; a hint, read without a lock. */
    static int overflows;

    private Vorlen() {
    }

    /**
     * Opens a traced call of method on self (null for a static method). Both calls are this small so
     * that the compiler inlines them into every traced method: a StackOverflowError at the call of
     * the runtime's work is then caught here, in the caller's frame, and counted.
     */
    public static void enter(String method, Object self) {
        if (Settings.ENABLED) {
            try {
                CallStack.enterCurrent(method, self);
            } catch (StackOverflowError e) {
                overflows++;
                throw e;
            }
        }
    }

    /** Closes the traced call of method on self. */
    public static void leave(String method, Object self) {
        if (Settings.ENABLED) {
            try {
                CallStack.leaveCurrent(method, self);
            } catch (StackOverflowError e) {
                overflows++;
                throw e;
            }
        }
    }
}
