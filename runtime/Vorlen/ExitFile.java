/*
 * A file written once, when the program exits (folded stacks, flame graph, summary). It is written
 * whole: under a temporary name in the same directory, created when tracing starts so that a path
 * that cannot be written is reported at once rather than after the run, then renamed over the path.
 * The summary may go to standard error instead. A failure gives one notice and loses only that output.
 */
package Vorlen;

import java.io.BufferedOutputStream;
import java.io.File;
import java.io.FileOutputStream;
import java.io.FilterOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.StandardCopyOption;

final class ExitFile {
    private static final String STANDARD_ERROR = "stderr";
    private static final int BUFFER_SIZE = 1 << 16;

    /** What writes the output's content; the stream is buffered. */
    interface Content {
        void writeTo(OutputStream out) throws IOException;
    }

    private final String path;
    private final String property;
    private final File temporary;

    private ExitFile(String path, String property, File temporary) {
        this.path = path;
        this.property = property;
        this.temporary = temporary;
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
        File target = new File(path);
        try {
            target.toPath(); // a path the virtual machine cannot encode is reported now, not at exit
            if (target.isDirectory()) {
                throw new FileSystemException(path, null, "Is a directory");
            }
            File directory = target.getAbsoluteFile().getParentFile();
            File temporary = File.createTempFile("." + target.getName() + ".", ".tmp", directory);
            temporary.deleteOnExit();
            return new ExitFile(path, property, temporary);
        } catch (IOException | SecurityException | IllegalStateException | InvalidPathException e) {
            Notice.cannotWrite(path, property, e);
            return null;
        }
    }

    /** Writes the content and puts it in place; on failure the notice, and the temporary file is removed. */
    void write(Content content) {
        if (temporary == null) {
            writeToStandardError(content);
            return;
        }
        try {
            try (OutputStream out = new BufferedOutputStream(new FileOutputStream(temporary), BUFFER_SIZE)) {
                content.writeTo(out);
            }
            Files.move(temporary.toPath(), new File(path).toPath(), StandardCopyOption.REPLACE_EXISTING,
                       StandardCopyOption.ATOMIC_MOVE);
        } catch (IOException | RuntimeException | Error e) {
            // Also what no file system call should throw (a path it cannot encode, no memory left): one
            // output is lost, not the outputs after it.
            Notice.cannotWrite(path, property, e);
            temporary.delete();
        }
    }

    private static void writeToStandardError(Content content) {
        // System.err stays open for whatever the program still writes.
        OutputStream unclosed = new FilterOutputStream(System.err) {
            @Override
            public void write(byte[] bytes, int offset, int length) {
                System.err.write(bytes, offset, length);
            }

            @Override
            public void close() {
                System.err.flush();
            }
        };
        try (OutputStream out = new BufferedOutputStream(unclosed, BUFFER_SIZE)) {
            content.writeTo(out);
        } catch (IOException | RuntimeException | Error e) {
            // System.err reports no failures; a stream of the program's own may, and then the table is lost.
        }
    }
}
