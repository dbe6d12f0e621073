/*
 * Where the streamed output goes as the program runs (text lines or Chrome trace events): the file named
 * by vorlen.out, or standard error. Every piece is written whole under one lock, so the pieces of
 * several threads never interleave inside one another. A file is buffered until the exit, and from then
 * on written through, piece by piece, for what the program's own shutdown hooks still trace; the system
 * closes it. Without an exit (the first traced call came from a shutdown hook) it is written through
 * from the start. A regular file is written under a temporary name beside it (OutputPath) and renamed
 * over it when the buffering ends, at exit: a run that is killed leaves the file as it was. The
 * program's standard output or error (/dev/stdout) is written through the program's own descriptor,
 * anything else appended. Standard error gets each piece at once, through System.err as it stands at that moment, so the trace
 * stays in order with what the program itself writes there.
 * A failed write gives one notice and ends the file's output; the program goes on untraced there.
 */
package Vorlen;

import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.StandardCopyOption;

final class TraceStream {
    private static final int BUFFER_SIZE = 1 << 16;

    private final String path;
    private final OutputPath output;
    private FileOutputStream file;
    /** The file written until the buffering ends, then renamed over the output's; null where there is none. */
    private File temporary;
    private final byte[] buffer;
    private int buffered;
    private boolean writeThrough;

    private TraceStream(String path, OutputPath output, FileOutputStream file, File temporary) {
        this.path = path;
        this.output = output;
        this.file = file;
        this.temporary = temporary;
        this.buffer = file != null ? new byte[BUFFER_SIZE] : null;
    }

    static TraceStream standardError() {
        return new TraceStream(null, null, null, null);
    }

    /** The stream to the file at path; when it cannot be opened, a notice and standard error instead. */
    static TraceStream toFile(String path) {
        try {
            OutputPath output = OutputPath.claim(path, Settings.OUT_PROPERTY);
            if (!output.whole) {
                return new TraceStream(path, output, output.openForTrace(), null);
            }
            File temporary = output.newTemporary();
            return new TraceStream(path, output, new FileOutputStream(temporary), temporary);
        } catch (IOException | SecurityException | InvalidPathException e) {
            Notice.say("cannot open the trace file: " + path + " (" + Notice.reason(e) + "); tracing to standard error");
            return standardError();
        }
    }

    /** Whether the stream goes to a file (vorlen.out), not to standard error. */
    boolean isFile() {
        return path != null;
    }

    void write(Bytes piece) {
        write(piece.array(), piece.length());
    }

    void write(byte[] bytes, int length) {
        if (path == null) {
            System.err.write(bytes, 0, length);
            return;
        }
        synchronized (this) {
            if (file == null) {
                return;
            }
            try {
                if (writeThrough) {
                    file.write(bytes, 0, length);
                    return;
                }
                if (length > buffer.length - buffered) {
                    flushBuffer();
                }
                if (length > buffer.length) {
                    file.write(bytes, 0, length);
                } else {
                    System.arraycopy(bytes, 0, buffer, buffered, length);
                    buffered += length;
                }
            } catch (IOException e) {
                fail(e);
            }
        }
    }

    /** Writes out what is buffered and puts the file in place; what comes after is written at once. */
    synchronized void endBuffering() {
        if (path == null) {
            System.err.flush();
            return;
        }
        if (file != null) {
            try {
                flushBuffer();
                writeThrough = true;
            } catch (IOException e) {
                fail(e);
            }
        }
        putInPlace();
    }

    /** Renames the temporary file over the output's, once; the file stays open there for what comes after. */
    private void putInPlace() {
        if (temporary == null) {
            return;
        }
        try {
            Files.move(temporary.toPath(), output.target.toPath(), StandardCopyOption.REPLACE_EXISTING,
                       StandardCopyOption.ATOMIC_MOVE);
        } catch (IOException | RuntimeException e) {
            Notice.cannotWrite(path, Settings.OUT_PROPERTY, e);
            temporary.delete();
        }
        temporary = null;
    }

    private void flushBuffer() throws IOException {
        file.write(buffer, 0, buffered);
        buffered = 0;
    }

    private void fail(IOException e) {
        Notice.cannotWrite(path, Settings.OUT_PROPERTY, e);
        try {
            if (!output.isShared()) {
                file.close();
            }
        } catch (IOException ignored) {
            // The notice has been given; the file is given up either way.
        }
        file = null;
    }
}
