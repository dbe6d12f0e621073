/*
 * Where an output's path leads, and how it is written there:
 *
 *   - the program's standard output or standard error (/dev/stdout, /dev/fd/2, /proc/self/fd/1, or a
 *     link to one of them): written through the program's own descriptor, so that it goes on where the
 *     program's output is, not from the start of a file that the stream was sent to;
 *   - anything else that is not a regular file (a FIFO, a pipe, a terminal, another /dev/fd/N): opened
 *     for appending and written through, never replaced. A FIFO that nobody opens for reading is
 *     given up after OPEN_WAIT, so that the exit cannot hang on it;
 *   - a regular file, or a path where nothing is yet (a symbolic link is followed, so the link stays a
 *     link): written under the temporary name .NAME.vorlen-PID.tmp beside it, then renamed over it. A
 *     temporary file that a run killed before its end left there is removed when the next run opens
 *     the same output.
 *
 * Two outputs that would write the same regular file are refused: the later one gives a notice and is
 * left out, the trace (vorlen.out) first.
 */
package Vorlen;

import java.io.File;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

final class OutputPath {
    /** The most symbolic links followed from one path, as the system allows (ELOOP past it). */
    private static final int MAX_LINKS = 40;
    /** Where the system shows the open files of a process: links there are not files to replace. */
    private static final Path OPEN_FILES = Paths.get("/proc");
    /** How long a FIFO may go without a reader before its output is given up, in seconds. */
    static final int OPEN_WAIT = 5;
    private static final String TEMPORARY_MIDDLE = ".vorlen-";
    private static final String TEMPORARY_END = ".tmp";
    private static final long PROCESS_ID = Settings.processId();

    /** The regular files claimed so far, with the property that claimed each. */
    private static final List<Path> CLAIMED = new ArrayList<>();
    private static final List<String> CLAIMED_BY = new ArrayList<>();
    private static boolean traceClaimed;

    final String path;
    /** The program's own descriptor (1 or 2) that the path names; null where it names none. */
    final FileDescriptor standard;
    /** The file written at the end: the path, or where its links lead; null for a standard stream. */
    final File target;
    /** Whether the target is replaced whole (a regular file), not written through. */
    final boolean whole;

    private OutputPath(String path, FileDescriptor standard, File target, boolean whole) {
        this.path = path;
        this.standard = standard;
        this.target = target;
        this.whole = whole;
    }

    /**
     * Where path leads, claimed for property; an IOException where it cannot be written (a directory,
     * no permission) or another output writes the same file.
     */
    static OutputPath claim(String path, String property) throws IOException {
        OutputPath output = resolve(path);
        if (output.whole) {
            claimTarget(output, property);
        }
        return output;
    }

    private static OutputPath resolve(String path) throws IOException {
        Path followed = followLinks(new File(path).toPath().toAbsolutePath());
        if (followed.startsWith(OPEN_FILES)) {
            FileDescriptor standard = standardDescriptor(followed);
            if (standard != null) {
                return new OutputPath(path, standard, null, false);
            }
            return straightThrough(path, new File(path), null);
        }
        if (Files.exists(followed) && !Files.isRegularFile(followed, LinkOption.NOFOLLOW_LINKS)) {
            return straightThrough(path, new File(path), followed);
        }
        File target = followed.toFile();
        File directory = target.getParentFile();
        if (directory == null || !directory.isDirectory()) {
            throw new java.nio.file.NoSuchFileException(path);
        }
        // The file itself is replaced, not written: its directory decides, as for a rename.
        if (!directory.canWrite()) {
            throw new AccessDeniedException(path);
        }
        return new OutputPath(path, null, target, true);
    }

    /** The trace's file claims its place before the outputs at exit, whichever is opened first. */
    private static synchronized void claimTarget(OutputPath output, String property) throws IOException {
        if (!traceClaimed) {
            traceClaimed = true;
            String trace = Settings.property(Settings.OUT_PROPERTY);
            if (trace != null && !property.equals(Settings.OUT_PROPERTY)) {
                try {
                    claim(trace, Settings.OUT_PROPERTY);
                } catch (IOException e) {
                    // The trace reports its own failure when it opens its file.
                }
            }
        }
        Path place = output.target.toPath();
        for (int i = 0; i < CLAIMED.size(); i++) {
            if (CLAIMED.get(i).equals(place)) {
                if (CLAIMED_BY.get(i).equals(property)) {
                    return;
                }
                throw new FileSystemException(output.path, null, CLAIMED_BY.get(i) + " writes the same file");
            }
        }
        CLAIMED.add(place);
        CLAIMED_BY.add(property);
    }

    /**
     * The file that path's symbolic links lead to (the links of its directories too), or the first
     * path inside the system's view of open files that they reach.
     */
    private static Path followLinks(Path path) throws IOException {
        Path current = path;
        for (int links = 0;; links++) {
            Path directory = current.getParent() == null ? current : current.getParent().toRealPath();
            current = current.getParent() == null ? current : directory.resolve(current.getFileName());
            if (current.startsWith(OPEN_FILES) || !Files.isSymbolicLink(current)) {
                return current;
            }
            if (links == MAX_LINKS) {
                throw new FileSystemException(path.toString(), null, "Too many levels of symbolic links");
            }
            current = directory.resolve(Files.readSymbolicLink(current));
        }
    }

    /** FileDescriptor.out or .err where path is /proc/self/fd/1 or 2 (or this process's number for self). */
    private static FileDescriptor standardDescriptor(Path path) {
        if (path.getNameCount() != 4 || !path.getName(2).toString().equals("fd")) {
            return null;
        }
        String process = path.getName(1).toString();
        if (!process.equals("self") && !process.equals(Long.toString(PROCESS_ID))) {
            return null;
        }
        String descriptor = path.getName(3).toString();
        return descriptor.equals("1") ? FileDescriptor.out : descriptor.equals("2") ? FileDescriptor.err : null;
    }

    /** A pipe, a device or the like, written as it is; a directory cannot be written at all. */
    private static OutputPath straightThrough(String path, File file, Path followed) throws IOException {
        if (followed != null && Files.isDirectory(followed)) {
            throw new FileSystemException(path, null, "Is a directory");
        }
        if (!file.canWrite()) {
            throw new AccessDeniedException(path);
        }
        return new OutputPath(path, null, file, false);
    }

    /**
     * The stream that writes the output through: the program's descriptor (not to be closed: see
     * isShared), or the file opened for appending. A FIFO blocks its opening until a reader comes; after
     * OPEN_WAIT seconds without one the output is given up (the thread left waiting does not keep the
     * virtual machine from ending).
     */
    FileOutputStream openStraight() throws IOException {
        if (standard != null) {
            flushProgramStream();
            return new FileOutputStream(standard);
        }
        Opener opener = new Opener(target);
        opener.setDaemon(true);
        opener.start();
        try {
            opener.join(OPEN_WAIT * 1000L);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        return opener.opened();
    }

    /** What the program has written to the same stream goes first. */
    private void flushProgramStream() {
        if (standard == FileDescriptor.out) {
            System.out.flush();
        } else {
            System.err.flush();
        }
    }

    /** The stream written through as the program runs: a FIFO waits for its reader, as long as it takes. */
    FileOutputStream openForTrace() throws IOException {
        return standard != null ? new FileOutputStream(standard) : new FileOutputStream(target, true);
    }

    /** Whether the stream is the program's own descriptor, which stays open for the program. */
    boolean isShared() {
        return standard != null;
    }

    /**
     * A new temporary file for the target, beside it; the temporary files that earlier runs which
     * ended before renaming theirs left for the same target are removed first.
     */
    File newTemporary() throws IOException {
        removeStale();
        File temporary = new File(target.getParentFile(), temporaryPrefix() + PROCESS_ID + TEMPORARY_END);
        // One of this process's number is an earlier process's: no output of this one shares a target.
        temporary.delete();
        if (!temporary.createNewFile()) {
            throw new FileSystemException(temporary.getPath(), null, "File exists");
        }
        return temporary;
    }

    private String temporaryPrefix() {
        return "." + target.getName() + TEMPORARY_MIDDLE;
    }

    /** Removes .NAME.vorlen-PID.tmp where no process PID runs, as the system's view of processes shows. */
    void removeStale() {
        File processes = OPEN_FILES.toFile();
        if (!new File(processes, "self").exists()) {
            return;
        }
        String prefix = temporaryPrefix();
        String[] names = target.getParentFile().list();
        if (names == null) {
            return;
        }
        for (String name : names) {
            if (name.startsWith(prefix) && name.endsWith(TEMPORARY_END)) {
                String process = name.substring(prefix.length(), name.length() - TEMPORARY_END.length());
                if (isNumber(process) && !new File(processes, process).exists()) {
                    new File(target.getParentFile(), name).delete();
                }
            }
        }
    }

    private static boolean isNumber(String text) {
        if (text.isEmpty() || text.length() > 19) {
            return false;
        }
        for (int i = 0; i < text.length(); i++) {
            if (text.charAt(i) < '0' || text.charAt(i) > '9') {
                return false;
            }
        }
        return true;
    }

    /** Opens a file for appending on a thread of its own, so that a FIFO's wait for a reader has a bound. */
    private static final class Opener extends Thread {
        private final File file;
        private FileOutputStream stream;
        private IOException failure;
        private boolean given;

        Opener(File file) {
            super("vorlen-open");
            this.file = file;
        }

        @Override
        public void run() {
            FileOutputStream opened = null;
            IOException failed = null;
            try {
                opened = new FileOutputStream(file, true);
            } catch (IOException e) {
                failed = e;
            }
            synchronized (this) {
                if (given && opened != null) {
                    close(opened);
                    return;
                }
                stream = opened;
                failure = failed;
            }
        }

        /** The stream, or the failure; after the wait, what has come of the opening. */
        synchronized FileOutputStream opened() throws IOException {
            given = true;
            if (failure != null) {
                throw failure;
            }
            if (stream == null) {
                throw new FileSystemException(file.getPath(), null,
                                              "nothing opened it for reading within " + OPEN_WAIT + " seconds");
            }
            return stream;
        }

        private static void close(FileOutputStream opened) {
            try {
                opened.close();
            } catch (IOException e) {
                // Nothing was written to it.
            }
        }
    }
}
