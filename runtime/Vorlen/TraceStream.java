/*
 * Where the streamed output goes as the program runs (text lines or Chrome trace events): the file named
 * by vorlen.out, or standard error. Every piece is written whole under one lock, so the pieces of
 * several threads never interleave inside one another. A file is buffered until the exit, and from then
 * on written through, piece by piece, for what the program's own shutdown hooks still trace; the system
 * closes it. Without an exit (the first traced call came from a shutdown hook) it is written through
 * from the start. Standard error gets each piece at once, through System.err as it stands at that moment, so the trace
 * stays in order with what the program itself writes there.
 * A failed write gives one notice and ends the file's output; the program goes on untraced there.
 */
package Vorlen;

import java.io.FileOutputStream;
import java.io.IOException;

final class TraceStream {
    private static final int BUFFER_SIZE = 1 << 16;

    private final String path;
    private FileOutputStream file;
    private final byte[] buffer;
    private int buffered;
    private boolean writeThrough;

    private TraceStream(String path, FileOutputStream file) {
        this.path = path;
        this.file = file;
        this.buffer = file != null ? new byte[BUFFER_SIZE] : null;
    }

    static TraceStream standardError() {
        return new TraceStream(null, null);
    }

    /** The stream to the file at path; when it cannot be opened, a notice and standard error instead. */
    static TraceStream toFile(String path) {
        try {
            return new TraceStream(path, new FileOutputStream(path));
        } catch (IOException | SecurityException e) {
            Notice.say("cannot open the trace file: " + e.getMessage() + "; tracing to standard error");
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

    /** Writes out what is buffered; what comes after is written at once. */
    synchronized void endBuffering() {
        if (path == null) {
            System.err.flush();
            return;
        }
        if (file == null) {
            return;
        }
        try {
            flushBuffer();
            writeThrough = true;
        } catch (IOException e) {
            fail(e);
        }
    }

    private void flushBuffer() throws IOException {
        file.write(buffer, 0, buffered);
        buffered = 0;
    }

    private void fail(IOException e) {
        Notice.cannotWrite(path, Settings.OUT_PROPERTY, e);
        try {
            file.close();
        } catch (IOException ignored) {
            // The notice has been given; the file is given up either way.
        }
        file = null;
    }
}
