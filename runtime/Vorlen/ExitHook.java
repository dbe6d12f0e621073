/*
 * What the runtime does when the virtual machine exits, normally or through System.exit: with
 * vorlen.compensate=on the runtime's cost per call is measured first (Calibration), before the exit
 * begins: once it has, every stack that traces hands itself over to the outputs; then every thread is
 * retired (its open calls closed, at this moment if it still runs, else at its last event), then
 * the Chrome events are ended and the outputs written at exit are written, each on its own (a failure
 * gives one notice and loses only that output), and last the trace stream is written out. The stream
 * is not closed: a text line that a thread or another shutdown hook traces later is written at once.
 * A thread that still runs goes on, untraced in the Chrome events and the outputs at exit.
 * Classes stand where lambdas would: the lambda machinery is a good part of a short run's cost. The
 * hook's task is the class itself, and each output writes its own content (ExitFile), so that a short
 * run loads no class more for them.
 */
package Vorlen;

final class ExitHook implements Runnable {
    private ExitHook() {
    }

    /** Whether the exit will run; false when the first traced call came from a shutdown hook. */
    static boolean install() {
        try {
            Runtime.getRuntime().addShutdownHook(new Thread(new ExitHook(), "vorlen-exit"));
            return true;
        } catch (IllegalStateException | SecurityException e) {
            return false;
        }
    }

    @Override
    public void run() {
        try {
            if (Settings.COMPENSATED) {
                Calibration.measure();
            }
            endStream();
            write(Settings.FOLDED);
            write(Settings.FLAME_GRAPH);
            write(Settings.SUMMARY);
            write(Settings.PPROF);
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

    private static void write(ExitFile file) {
        if (file != null) {
            file.write();
        }
    }
}
