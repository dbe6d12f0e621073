/*
 * The frames one thread has traced: a frame is a method name with the class of the receiver, or with no
 * class where the call passes null. A thread looks its frames up here on every call, so the table is an
 * open-addressed array keyed by the name and the class, and a frame keeps what the outputs derive from
 * it (its printed name, its JSON form), made once. Only its own thread touches a table while it runs.
 */
package Vorlen;

final class FrameTable {
    private static final int INITIAL_SLOTS = 64;

    /** One method name with one receiver class (null for a static call). */
    static final class Frame {
        private static final String UNNAMED = "(unnamed)";

        final String method;
        final Class<?> receiver;
        final int hash;
        long unmatchedLeaves;
        private String name;
        private byte[] json;

        Frame(String method, Class<?> receiver, int hash) {
            this.method = method;
            this.receiver = receiver;
            this.hash = hash;
        }

        /**
         * "Class.method", or the method name alone where the call passed null: the runtime cannot learn
         * the calling class cheaply. An empty name (a return in a constructor before any method) is shown
         * as "(unnamed)". A ';' (the folded format's separator) or a control character in
         * either part is shown as '?', so every output can hold the name as it stands.
         */
        String name() {
            if (name == null) {
                String methodName = method == null ? "null" : method.isEmpty() ? UNNAMED : method;
                name = printable(receiver == null ? methodName : receiver.getTypeName() + "." + methodName);
            }
            return name;
        }

        /** The name as a JSON string literal, in UTF-8. */
        byte[] json() {
            if (json == null) {
                Bytes text = new Bytes();
                text.appendJsonString(name());
                json = java.util.Arrays.copyOf(text.array(), text.length());
            }
            return json;
        }

        private static String printable(String text) {
            StringBuilder shown = null;
            for (int i = 0; i < text.length(); i++) {
                char c = text.charAt(i);
                if (c == ';' || c < 0x20 || c == 0x7F) {
                    if (shown == null) {
                        shown = new StringBuilder(text);
                    }
                    shown.setCharAt(i, '?');
                }
            }
            return shown == null ? text : shown.toString();
        }
    }

    private Frame[] slots = new Frame[INITIAL_SLOTS];
    private int size;

    /** The frame of method on self's class, added on its first call. */
    Frame lookup(String method, Object self) {
        Class<?> receiver = self == null ? null : self.getClass();
        int hash = (method == null ? 0 : method.hashCode()) * 31 + System.identityHashCode(receiver);
        int mask = slots.length - 1;
        for (int i = spread(hash) & mask;; i = (i + 1) & mask) {
            Frame frame = slots[i];
            if (frame == null) {
                return add(new Frame(method, receiver, hash));
            }
            if (frame.receiver == receiver && frame.hash == hash && sameName(frame.method, method)) {
                return frame;
            }
        }
    }

    /** Every frame of the table, in no particular order. */
    Frame[] frames() {
        Frame[] all = new Frame[size];
        int n = 0;
        for (Frame frame : slots) {
            if (frame != null) {
                all[n++] = frame;
            }
        }
        return all;
    }

    private Frame add(Frame frame) {
        if (2 * (size + 1) > slots.length) {
            grow();
        }
        insert(slots, frame);
        size++;
        return frame;
    }

    private void grow() {
        Frame[] larger = new Frame[slots.length * 2];
        for (Frame frame : slots) {
            if (frame != null) {
                insert(larger, frame);
            }
        }
        slots = larger;
    }

    private static void insert(Frame[] table, Frame frame) {
        int mask = table.length - 1;
        int i = spread(frame.hash) & mask;
        while (table[i] != null) {
            i = (i + 1) & mask;
        }
        table[i] = frame;
    }

    static int spread(int hash) {
        int h = hash * 0x9E3779B9;
        return h ^ (h >>> 16);
    }

    private static boolean sameName(String a, String b) {
        return a == b || (a != null && a.equals(b));
    }
}
