/*
 * The temporary file of the Chrome events (the spill): the threads' recorded calls, buffer after buffer,
 * each a header (the thread's number, the count of calls) and the calls (ChromeTrace). It is opened for
 * reading and writing and at once removed from its folder, where the system allows that of an open
 * file, so a run that is killed leaves nothing behind; the exit reads it back through the same channel.
 * A write that fails (a full folder) ends the writing with one notice, but not what is there: the
 * buffers written whole before it stay for the exit, and the failed one's part is never read. The
 * callers hold the Chrome events' lock.
 */
package Vorlen;

import java.io.File;
import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;

final class Spill {
    private final FileChannel channel;
    /** The bytes of the buffers written whole, and the calls in them. */
    private long whole;
    private long calls;
    private boolean writable = true;

    private Spill(FileChannel channel) {
        this.channel = channel;
    }

    /** The spill in java.io.tmpdir; null, after a notice, where it cannot be made. */
    static Spill open() {
        try {
            File file = File.createTempFile("vorlen-", ".events");
            FileChannel channel = new RandomAccessFile(file, "rw").getChannel();
            if (!file.delete()) {
                file.deleteOnExit();
            }
            return new Spill(channel);
        } catch (IOException | SecurityException e) {
            Notice.say("cannot write the temporary file of the Chrome events: " + Notice.reason(e)
                       + "; they are formatted as the calls end");
            return null;
        }
    }

    /** Whether writes are still taken: none after one has failed. */
    boolean isWritable() {
        return writable;
    }

    /**
     * Whether the buffer's remaining bytes (whole buffers of calls, each with its header) are written.
     * On a failure, the notice says what is kept and what becomes of the calls that come after.
     */
    boolean write(ByteBuffer bytes) {
        if (!writable) {
            return false;
        }
        long count = callsIn(bytes);
        int length = bytes.remaining();
        try {
            while (bytes.hasRemaining()) {
                channel.write(bytes, whole + length - bytes.remaining());
            }
        } catch (IOException e) {
            writable = false;
            Notice.say("cannot write the temporary file of the Chrome events: " + Notice.reason(e) + "; the "
                       + calls + " calls written there before are kept, and the calls after them are formatted"
                       + " as they end: no call is lost");
            return false;
        }
        whole += length;
        calls += count;
        return true;
    }

    private static long callsIn(ByteBuffer bytes) {
        long count = 0;
        int at = bytes.position();
        while (at + ChromeTrace.SPILL_HEADER <= bytes.limit()) {
            int inBuffer = bytes.getInt(at + 4);
            count += inBuffer;
            at += ChromeTrace.SPILL_HEADER + inBuffer * ChromeTrace.BYTES_PER_RECORD;
        }
        return count;
    }

    /** The bytes of the buffers written whole: the end of what the exit reads. */
    long length() {
        return whole;
    }

    /** Fills the buffer to its limit from position at; the position after it. */
    long read(ByteBuffer into, long at) throws IOException {
        long position = at;
        while (into.hasRemaining()) {
            int read = channel.read(into, position);
            if (read < 0) {
                throw new IOException("the file ends inside a thread's calls");
            }
            position += read;
        }
        return position;
    }

    void close() {
        try {
            channel.close();
        } catch (IOException e) {
            // Everything has been read; the file has no name left to remove.
        }
    }
}
