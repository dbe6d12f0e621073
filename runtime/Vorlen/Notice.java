/*
 * The runtime's own messages: one line each on standard error, for an output that cannot be written and
 * for a switch it does not know. They go straight to file descriptor 2 rather than through System.err,
 * which a program may have replaced by traced code of its own: a message written while the runtime
 * holds a lock must not call back into the runtime.
 */
package Vorlen;

import java.io.FileDescriptor;
import java.io.FileNotFoundException;
import java.io.FileOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.InvalidPathException;
import java.nio.file.NoSuchFileException;

final class Notice {
    private static final FileOutputStream STANDARD_ERROR = new FileOutputStream(FileDescriptor.err);

    private Notice() {
    }

    /** "vorlen: cannot write PATH (PROPERTY): REASON": that output is given up, the program goes on. */
    static void cannotWrite(String path, String property, Throwable failure) {
        say("cannot write " + path + " (" + property + "): " + reason(failure));
    }

    static void say(String text) {
        byte[] line = ("vorlen: " + text + "\n").getBytes(StandardCharsets.UTF_8);
        synchronized (STANDARD_ERROR) {
            try {
                STANDARD_ERROR.write(line);
            } catch (IOException e) {
                // Standard error itself is gone; there is nowhere left to say it.
            }
        }
    }

    /**
     * The reason alone, as the system gave it. java.io puts it in brackets after the path
     * ("/x/y (No such file or directory)"); java.nio names it by the exception's class or its reason.
     */
    static String reason(Throwable failure) {
        String message = failure.getMessage();
        if (failure instanceof NoSuchFileException) {
            return "No such file or directory";
        }
        if (failure instanceof AccessDeniedException) {
            return "Permission denied";
        }
        if (failure instanceof InvalidPathException) {
            return ((InvalidPathException) failure).getReason();
        }
        if (failure instanceof FileSystemException && ((FileSystemException) failure).getReason() != null) {
            return ((FileSystemException) failure).getReason();
        }
        if (failure instanceof FileNotFoundException && message != null && message.endsWith(")")) {
            int open = message.lastIndexOf(" (");
            if (open >= 0) {
                return message.substring(open + 2, message.length() - 1);
            }
        }
        return message != null ? message : failure.getClass().getName();
    }
}
