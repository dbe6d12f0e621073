/*
 * A new file that no other file had the name of, made as File.createTempFile makes one (created
 * exclusively, so two processes never share it), but named from the clock and a count instead of
 * SecureRandom: seeding that loads the security providers, some milliseconds at the first traced call
 * of every run. A name that is taken is followed by another.
 */
package Vorlen;

import java.io.File;
import java.io.IOException;
import java.util.concurrent.atomic.AtomicInteger;

final class TemporaryFile {
    private static final AtomicInteger MADE = new AtomicInteger();
    private static final int MOST_TRIES = 1000;

    private TemporaryFile() {
    }

    /** PREFIX + a new name + SUFFIX in directory, or in java.io.tmpdir where directory is null. */
    static File create(String prefix, String suffix, File directory) throws IOException {
        File folder = directory != null ? directory : new File(System.getProperty("java.io.tmpdir"));
        for (int tries = 1;; tries++) {
            long token = System.nanoTime() ^ (long) MADE.incrementAndGet() << 40;
            File file = new File(folder, prefix + Long.toString(token & Long.MAX_VALUE, 36) + suffix);
            // A directory that is missing or may not be written fails here, with the system's reason.
            if (file.createNewFile()) {
                return file;
            }
            if (tries == MOST_TRIES) {
                throw new IOException("File exists");
            }
        }
    }
}
