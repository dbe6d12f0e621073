/*
 * A file written once, when the program exits (folded stacks, flame graph, summary, pprof profile), as
 * OutputPath says: a regular file whole, under a temporary name made at exit and renamed over it; the
 * program's standard output or error through its own descriptor; anything else straight through,
 * appended. Whether the path can be written is checked when tracing starts, so that a path that cannot
 * be written is reported at once rather than after the run. The summary may go to standard error
 * instead. A failure gives one notice and loses only that output.
 */
package Vorlen;

import java.io.BufferedOutputStream;
import java.io.File;
import java.io.FileOutputStream;
import java.io.FilterOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.StandardCopyOption;

final class ExitFile {
    private static final String STANDARD_ERROR = "stderr";
    private static final int BUFFER_SIZE = 1 << 16;

    private final String path;
    private final String property;
    /** Where the output goes; null for the summary's vorlen.summary=stderr. */
    private final OutputPath output;

    private ExitFile(String path, String property, OutputPath output) {
        this.path = path;
        this.property = property;
        this.output = output;
    }

    /** The output named by property, or null when it is not asked for or cannot be written (after a notice). */
    static ExitFile open(String property, boolean mayBeStandardError) {
        String path = Settings.property(property);
        if (path == null) {
            return null;
        }
        if (mayBeStandardError && path.equals(STANDARD_ERROR)) {
            return new ExitFile(path, property, null);
        }
        try {
            return new ExitFile(path, property, OutputPath.claim(path, property));
        } catch (IOException | SecurityException | IllegalStateException | InvalidPathException e) {
            Notice.cannotWrite(path, property, e);
            return null;
        }
    }

    /** Writes the content and puts it in place; on failure the notice, and the temporary file is removed. */
    void write() {
        if (output == null) {
            writeToStandardError();
        } else if (output.whole) {
            writeWhole();
        } else {
            writeStraightThrough();
        }
    }

    /** The output's content, into a buffered stream. */
    private void writeContent(OutputStream out) throws IOException {
        if (this == Settings.FOLDED) {
            FoldedStacks.write(out);
        } else if (this == Settings.FLAME_GRAPH) {
            FlameGraph.write(out);
        } else if (this == Settings.SUMMARY) {
            Summary.write(out);
        } else {
            Pprof.write(out);
        }
    }

    private void writeWhole() {
        File temporary = null;
        try {
            temporary = output.newTemporary();
            try (OutputStream out = new BufferedOutputStream(new FileOutputStream(temporary), BUFFER_SIZE)) {
                writeContent(out);
            }
            // A rename, as the move below; java.io's costs no classes of java.nio.file's copying at exit, and
            // where it fails the move tells why (or replaces the file where a rename cannot).
            if (!temporary.renameTo(output.target)) {
                Files.move(temporary.toPath(), output.target.toPath(), StandardCopyOption.REPLACE_EXISTING,
                           StandardCopyOption.ATOMIC_MOVE);
            }
        } catch (IOException | RuntimeException | Error e) {
            // Also what no file system call should throw (a path it cannot encode, no memory left): one
            // output is lost, not the outputs after it.
            Notice.cannotWrite(path, property, e);
            if (temporary != null) {
                temporary.delete();
            }
        }
    }

    /** Appended, or through the program's own descriptor, so that what is there already stays. */
    private void writeStraightThrough() {
        FileOutputStream file = null;
        try {
            file = output.openStraight();
            OutputStream out = new BufferedOutputStream(file, BUFFER_SIZE);
            writeContent(out);
            out.flush();
        } catch (IOException | RuntimeException | Error e) {
            Notice.cannotWrite(path, property, e);
        } finally {
            close(file);
        }
    }

    private void close(FileOutputStream file) {
        if (file == null || output.isShared()) {
            return;
        }
        try {
            file.close();
        } catch (IOException e) {
            Notice.cannotWrite(path, property, e);
        }
    }

    private void writeToStandardError() {
        try (OutputStream out = new BufferedOutputStream(Unclosed.standardError(), BUFFER_SIZE)) {
            writeContent(out);
        } catch (IOException | RuntimeException | Error e) {
            // System.err reports no failures; a stream of the program's own may, and then the table is lost.
        }
    }

    /**
     * System.err, which stays open for whatever the program still writes. A named class made by a method
     * of its own: an anonymous one passed where ExitFile wants an OutputStream would be loaded by
     * ExitFile's verification in every run, not only where the summary goes to standard error.
     */
    private static final class Unclosed extends FilterOutputStream {
        private Unclosed() {
            super(System.err);
        }

        static OutputStream standardError() {
            return new Unclosed();
        }

        @Override
        public void write(byte[] bytes, int offset, int length) {
            System.err.write(bytes, offset, length);
        }

        @Override
        public void close() {
            System.err.flush();
        }
    }
}
