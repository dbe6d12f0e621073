/*
 * What the runtime does when the virtual machine exits, normally or through System.exit: every thread
 * is retired (its open calls closed, at this moment if it still runs, else at its last event), then
 * the Chrome events are ended and the outputs written at exit are written, and last the trace stream is
 * written out. A thread that still runs goes on, untraced.
 */
package Vorlen;

final class ExitHook {
    private ExitHook() {
    }

    static void install() {
        try {
            Runtime.getRuntime().addShutdownHook(new Thread(ExitHook::run, "vorlen-exit"));
        } catch (IllegalStateException | SecurityException e) {
            // The virtual machine is already exiting (the first traced call came from a shutdown hook):
            // what is still to be traced goes out as it happens, and nothing is written at exit.
        }
    }

    private static void run() {
        if (Settings.LOCKED) {
            Threads.retireAll();
        }
        if (Settings.CHROME_EVENTS) {
            ChromeTrace.end();
        }
        write(Settings.FOLDED, FoldedStacks::write);
        write(Settings.FLAME_GRAPH, FlameGraph::write);
        write(Settings.SUMMARY, Summary::write);
        if (Settings.STREAM != null) {
            Settings.STREAM.close();
        }
    }

    private static void write(ExitFile file, ExitFile.Content content) {
        if (file != null) {
            file.write(content);
        }
    }
}
