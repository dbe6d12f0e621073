/*
 * The runtime's switches, read once from the system properties when the first traced call is made, and
 * the outputs they open. They are constants, so that the compiler drops the work of every output that is
 * off: with none of the newer outputs asked for, a call costs what the text trace alone costs.
 *
 *   vorlen.trace=off        nothing is traced
 *   vorlen.format=compact   no times: the text has none, the outputs written at exit count calls
 *   vorlen.format=chrome    the stream is Chrome trace events instead of text lines
 *   vorlen.out=PATH         the stream goes to PATH instead of standard error
 *   vorlen.folded=PATH, vorlen.flamegraph=PATH, vorlen.summary=PATH|stderr, vorlen.pprof=PATH
 *                           written at exit
 *   vorlen.flamegraph.threads=separate   one flame graph per thread, below each other
 *   vorlen.include=PATTERNS, vorlen.exclude=PATTERNS   only the frames these name are traced (Filter)
 *   vorlen.compensate=on    the outputs at exit show times less the runtime's own cost (Compensation)
 *
 * The stream (text or events) is written when vorlen.out is given, or when none of the outputs written
 * at exit is asked for: asking only for a flame graph does not also fill standard error with lines.
 * Without vorlen.out the text goes to standard error, and Chrome events to a file of their own,
 * vorlen-PID.json in the working directory (named on standard error), where nothing the program or the
 * virtual machine writes can land inside the JSON.
 * An output that cannot be opened is left out after a notice; the others go on.
 */
package Vorlen;

final class Settings {
    static final String OUT_PROPERTY = "vorlen.out";
    private static final String FOLDED_PROPERTY = "vorlen.folded";
    private static final String FLAME_GRAPH_PROPERTY = "vorlen.flamegraph";
    private static final String SUMMARY_PROPERTY = "vorlen.summary";
    private static final String PPROF_PROPERTY = "vorlen.pprof";
    private static final String COMPENSATE_PROPERTY = "vorlen.compensate";

    private static final String FORMAT = property("vorlen.format");
    private static final boolean ON = !"off".equals(property("vorlen.trace"));

    static final boolean COMPACT = "compact".equals(FORMAT);
    static final boolean CHROME = "chrome".equals(FORMAT);
    /** Whether calls are timed with the clock; compact output has no times and never reads it. */
    static final boolean TIMED = !COMPACT;

    static final ExitFile FOLDED = ON ? ExitFile.open(FOLDED_PROPERTY, false) : null;
    static final ExitFile FLAME_GRAPH = ON ? ExitFile.open(FLAME_GRAPH_PROPERTY, false) : null;
    static final ExitFile SUMMARY = ON ? ExitFile.open(SUMMARY_PROPERTY, true) : null;
    static final ExitFile PPROF = ON ? ExitFile.open(PPROF_PROPERTY, false) : null;
    /** Whether the flame graph draws each thread's stacks apart. */
    static final boolean THREADS_APART = FLAME_GRAPH != null && threadsApart();
    /** Whether the stacks of every thread are counted, for the outputs written at exit. */
    static final boolean AGGREGATING = FOLDED != null || FLAME_GRAPH != null || SUMMARY != null || PPROF != null;

    static final TraceStream STREAM = ON ? openStream() : null;
    static final boolean TEXT = STREAM != null && !CHROME;
    static final boolean CHROME_EVENTS = STREAM != null && CHROME;

    /** Whether anything is traced at all; when not, enter and leave return at once. */
    static final boolean ENABLED = TEXT || CHROME_EVENTS || AGGREGATING;
    /**
     * Whether each thread keeps the stack nodes of its calls (StackTable): they name the Chrome events
     * and are what the outputs at exit are made of. The text trace alone needs none.
     */
    static final boolean STACKS = CHROME_EVENTS || AGGREGATING;

    static {
        if (FORMAT != null && !COMPACT && !CHROME) {
            Notice.say("unknown vorlen.format=" + FORMAT + " (compact or chrome); the full text format is used");
        }
    }

    /**
     * Whether vorlen.include or vorlen.exclude gives a pattern: each call then asks Filter first. Without
     * either property the class is not loaded, a fraction of a millisecond of every short run.
     */
    static final boolean FILTERED = ENABLED && (property(Filter.INCLUDE_PROPERTY) != null
                                                || property(Filter.EXCLUDE_PROPERTY) != null) && Filter.ACTIVE;
    /**
     * Whether the outputs written at exit show times less the runtime's own cost per call (Calibration).
     * Only they do, and only without the trace stream, which the calibration's calls would write into.
     */
    static final boolean COMPENSATED = ENABLED && compensated();

    /**
     * Whether the exit will write the outputs. Without it (the first traced call came from a shutdown
     * hook) the stream is written through and each call's Chrome events go out when it is closed; the
     * outputs written at exit are not written, and the Chrome events lack their closing "]}".
     */
    static final boolean EXIT_HOOK = ENABLED && ExitHook.install();

    /**
     * Whether each thread gathers its text lines and writes them some kilobytes at a time, with no lock
     * per line: where they go to a file and the exit will write out what is left. On standard error
     * each line goes out at once, to stay in order with what the program writes there.
     */
    static final boolean BUFFERED_TEXT = TEXT && EXIT_HOOK && STREAM.isFile();
    /** Whether the threads are registered, for the exit to take their stacks or their text. */
    static final boolean REGISTERED = STACKS || BUFFERED_TEXT;

    static {
        if (COMPENSATED && EXIT_HOOK) {
            Calibration.warmUp();
        }
        if (ENABLED && !EXIT_HOOK && STREAM != null) {
            STREAM.endBuffering();
        }
        if (CHROME_EVENTS) {
            ChromeTrace.begin(STREAM);
        }
    }

    private Settings() {
    }

    /** The property's value, or null when it is not set, is empty, or may not be read. */
    static String property(String name) {
        try {
            String value = System.getProperty(name);
            return value == null || value.isEmpty() ? null : value;
        } catch (SecurityException e) {
            return null;
        }
    }

    /** The process id where the system shows it (/proc/self on Linux), else 1. */
    static long processId() {
        try {
            return Long.parseLong(new java.io.File("/proc/self").getCanonicalFile().getName());
        } catch (java.io.IOException | NumberFormatException | SecurityException e) {
            return 1;
        }
    }

    /** The main class (or jar) the virtual machine was started with, where it tells; else "java". */
    static String programName() {
        String command = property("sun.java.command");
        if (command == null) {
            return "java";
        }
        int space = command.indexOf(' ');
        return space < 0 ? command : command.substring(0, space);
    }

    private static boolean threadsApart() {
        String threads = property("vorlen.flamegraph.threads");
        if (threads != null && !threads.equals("separate")) {
            Notice.say("unknown vorlen.flamegraph.threads=" + threads + " (separate); the threads are drawn together");
        }
        return "separate".equals(threads);
    }

    private static boolean compensated() {
        String compensate = property(COMPENSATE_PROPERTY);
        if (compensate == null) {
            return false;
        }
        if (!compensate.equals("on")) {
            Notice.say("unknown vorlen.compensate=" + compensate + " (on); the times are not compensated");
            return false;
        }
        if (!TIMED) {
            Notice.say("vorlen.compensate=on has no times to compensate with vorlen.format=compact");
            return false;
        }
        if (STREAM != null) {
            Notice.say("vorlen.compensate=on applies to the outputs written at exit alone, not beside the trace;"
                       + " the times are not compensated");
            return false;
        }
        return true;
    }

    private static TraceStream openStream() {
        String path = property(OUT_PROPERTY);
        if (path != null) {
            return TraceStream.toFile(path);
        }
        boolean exitOutputsAsked = property(FOLDED_PROPERTY) != null || property(FLAME_GRAPH_PROPERTY) != null
                                   || property(SUMMARY_PROPERTY) != null || property(PPROF_PROPERTY) != null;
        if (exitOutputsAsked) {
            return null;
        }
        if (CHROME) {
            String own = "vorlen-" + processId() + ".json";
            Notice.say("the Chrome trace events go to " + own);
            return TraceStream.toFile(own);
        }
        return TraceStream.standardError();
    }
}
