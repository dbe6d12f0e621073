/*
 * A file written once, when the program exits (folded stacks, flame graph, summary). A regular file, or a
 * path where nothing is yet, is written whole: under a temporary name in the same directory, created
 * when tracing starts so that a path that cannot be written is reported at once rather than after the
 * run, then renamed over the path. A symbolic link is followed and its target written that way, so the
 * link stays a link. Anything else (a pipe, a FIFO, a terminal, /dev/stdout, /dev/fd/N: whatever is
 * not a regular file, or is reached through the system's /proc view of open files) is written straight
 * through at exit, appended, never replaced. The summary may go to standard error instead. A failure
 * gives one notice and loses only that output.
 */
package Vorlen;

import java.io.BufferedOutputStream;
import java.io.File;
import java.io.FileOutputStream;
import java.io.FilterOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;

final class ExitFile {
    private static final String STANDARD_ERROR = "stderr";
    private static final int BUFFER_SIZE = 1 << 16;
    /** The most symbolic links followed from one path, as the system allows (ELOOP past it). */
    private static final int MAX_LINKS = 40;
    /** Where the system shows the open files of a process: links there are not files to replace. */
    private static final Path OPEN_FILES = Paths.get("/proc");

    /** What writes the output's content; the stream is buffered. */
    interface Content {
        void writeTo(OutputStream out) throws IOException;
    }

    private final String path;
    private final String property;
    /** Where the content goes in the end: the path, or the file its links lead to. */
    private final File target;
    /** The temporary file that is renamed over the target; null where the target is written straight through. */
    private final File temporary;

    private ExitFile(String path, String property, File target, File temporary) {
        this.path = path;
        this.property = property;
        this.target = target;
        this.temporary = temporary;
    }

    /** The output named by property, or null when it is not asked for or cannot be written (after a notice). */
    static ExitFile open(String property, boolean mayBeStandardError) {
        String path = Settings.property(property);
        if (path == null) {
            return null;
        }
        if (mayBeStandardError && path.equals(STANDARD_ERROR)) {
            return new ExitFile(path, property, null, null);
        }
        try {
            Path target = followLinks(new File(path).toPath().toAbsolutePath());
            if (target == null || Files.exists(target) && !Files.isRegularFile(target, LinkOption.NOFOLLOW_LINKS)) {
                return straightThrough(path, property, target);
            }
            File file = target.toFile();
            File temporary = TemporaryFile.create("." + file.getName() + ".", ".tmp", file.getParentFile());
            temporary.deleteOnExit();
            return new ExitFile(path, property, file, temporary);
        } catch (IOException | SecurityException | IllegalStateException | InvalidPathException e) {
            Notice.cannotWrite(path, property, e);
            return null;
        }
    }

    /**
     * The file that path's symbolic links lead to (the links of its directories too), or null where they
     * lead into the system's view of open files.
     */
    private static Path followLinks(Path path) throws IOException {
        Path current = path;
        for (int links = 0;; links++) {
            Path directory = current.getParent() == null ? current : current.getParent().toRealPath();
            current = current.getParent() == null ? current : directory.resolve(current.getFileName());
            if (current.startsWith(OPEN_FILES)) {
                return null;
            }
            if (!Files.isSymbolicLink(current)) {
                return current;
            }
            if (links == MAX_LINKS) {
                throw new FileSystemException(path.toString(), null, "Too many levels of symbolic links");
            }
            current = directory.resolve(Files.readSymbolicLink(current));
        }
    }

    /** A pipe, a device or the like, written at exit as it is; a directory cannot be written at all. */
    private static ExitFile straightThrough(String path, String property, Path target) throws IOException {
        File file = new File(path);
        if (target != null && Files.isDirectory(target)) {
            throw new FileSystemException(path, null, "Is a directory");
        }
        if (!file.canWrite()) {
            throw new AccessDeniedException(path);
        }
        return new ExitFile(path, property, file, null);
    }

    /** Writes the content and puts it in place; on failure the notice, and the temporary file is removed. */
    void write(Content content) {
        if (target == null) {
            writeToStandardError(content);
        } else if (temporary == null) {
            writeStraightThrough(content);
        } else {
            writeWhole(content);
        }
    }

    private void writeWhole(Content content) {
        try {
            try (OutputStream out = new BufferedOutputStream(new FileOutputStream(temporary), BUFFER_SIZE)) {
                content.writeTo(out);
            }
            Files.move(temporary.toPath(), target.toPath(), StandardCopyOption.REPLACE_EXISTING,
                       StandardCopyOption.ATOMIC_MOVE);
        } catch (IOException | RuntimeException | Error e) {
            // Also what no file system call should throw (a path it cannot encode, no memory left): one
            // output is lost, not the outputs after it.
            Notice.cannotWrite(path, property, e);
            temporary.delete();
        }
    }

    /** Appended, so that /dev/stdout sent to a file the program writes too does not lose what is there. */
    private void writeStraightThrough(Content content) {
        try (OutputStream out = new BufferedOutputStream(new FileOutputStream(target, true), BUFFER_SIZE)) {
            content.writeTo(out);
        } catch (IOException | RuntimeException | Error e) {
            Notice.cannotWrite(path, property, e);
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
