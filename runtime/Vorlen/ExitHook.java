/*
 * What the runtime does when the virtual machine exits, normally or through System.exit: every thread
 * is retired (its open calls closed, at this moment if it still runs, else at its last event), then
 * the Chrome events are ended and the outputs written at exit are written, each on its own (a failure
 * gives one notice and loses only that output), and last the trace stream is written out. The stream
 * is not closed: a text line that a thread or another shutdown hook traces later is written at once.
 * A thread that still runs goes on, untraced in the Chrome events and the outputs at exit.
 */
package Vorlen;

final class ExitHook {
    private ExitHook() {
    }

    /** Whether the exit will run; false when the first traced call came from a shutdown hook. */
    static boolean install() {
        try {
            Runtime.getRuntime().addShutdownHook(new Thread(ExitHook::run, "vorlen-exit"));
            return true;
        } catch (IllegalStateException | SecurityException e) {
            return false;
        }
    }

    private static void run() {
        try {
            endStream();
            write(Settings.FOLDED, FoldedStacks::write);
            write(Settings.FLAME_GRAPH, FlameGraph::write);
            write(Settings.SUMMARY, Summary::write);
            write(Settings.PPROF, Pprof::write);
        } finally {
            if (Settings.STREAM != null) {
                Settings.STREAM.endBuffering();
            }
        }
    }

    /** The threads' last events and the end of the Chrome events; a failure costs the stream's end only. */
    private static void endStream() {
        try {
            if (Settings.REGISTERED) {
                Threads.retireAll();
            }
        } catch (RuntimeException | Error e) {
            Notice.say("cannot finish the trace: " + Notice.reason(e));
        } finally {
            if (Settings.CHROME_EVENTS) {
                ChromeTrace.end();
            }
        }
    }

    private static void write(ExitFile file, ExitFile.Content content) {
        if (file != null) {
            file.write(content);
        }
    }
}
