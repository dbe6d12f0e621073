/*
 * The frames one thread has traced: a frame is a method name with the class of the receiver, or with no
 * class where the call passes null. A frame keeps what the outputs derive from it (its printed name, its
 * JSON form), made once, and points to the counters of its method (Method), which all frames of the same
 * printed name share: the summary's figures are kept per method, as the calls happen, whatever the
 * depth of the stack. Frames are found on the hot path through the stack table's last-child link; this
 * open-addressed table, keyed by the name and the class, is the slow path. Only its own thread touches a
 * table while it runs.
 */
package Vorlen;

import java.util.HashMap;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

final class FrameTable {
    private static final int INITIAL_SLOTS = 8;

    /**
     * The summary's counters of one method (one printed frame name) on one thread. Its calls, times and
     * longest call are those of its stack nodes, summed when the thread is retired; what the nodes
     * cannot tell (how many calls are open, the time of those not made inside another) is kept here.
     */
    static final class Method {
        final String name;
        long calls;
        long unmatched;
        /** The calls' durations, each with the calls it made (for the mean). */
        long callTime;
        long longest;
        /** The calls' durations less those of the calls they made. */
        long self;
        /** The durations of the calls not made inside another open call of the same method. */
        long total;
        /** How many calls of the method are open on the thread. */
        int open;
        // What the calls made, for Compensation: calls made from them, at any depth below them, and the
        // same for the calls not made inside another of the method.
        long childCalls;
        long descendants;
        long outermostCalls;
        long outermostDescendants;

        Method(String name) {
            this.name = name;
        }
    }

    /** One method name with one receiver class (null for a static call). */
    static final class Frame {
        private static final String UNNAMED = "(unnamed)";
        /**
         * The names of the frames of each receiver class, by method, made once for all threads: a
         * program of many short threads would otherwise build the same names again in each.
         */
        private static final ClassValue<Map<String, String>> NAMES = new ClassValue<Map<String, String>>() {
            @Override
            protected Map<String, String> computeValue(Class<?> type) {
                return new ConcurrentHashMap<>();
            }
        };

        final String method;
        final Class<?> receiver;
        final int hash;
        /** The counters of the frame's printed name; null for the marker of a cut stack. */
        Method counters;
        /** The number of the name in the Chrome events (ChromeTrace.nameNumber). */
        final int chromeName;
        private final String name;

        Frame(String method, Class<?> receiver, int hash) {
            this.method = method;
            this.receiver = receiver;
            this.hash = hash;
            this.name = nameOf(method, receiver);
            this.chromeName = Settings.CHROME_EVENTS ? ChromeTrace.nameNumber(name) : 0;
        }

        /**
         * "Class.method", or the method name alone where the call passed null or the name holds a '.':
         * such a name ("shop.Cart$Line.total") is the frame's full name already, which no Java
         * identifier is, and the receiver's class is not added to it. An empty name (a return in a
         * constructor before any method) is shown as "(unnamed)". A ';' (the folded format's separator)
         * or a control character is shown as '?', so every output can hold the name as it stands.
         */
        String name() {
            return name;
        }

        static String nameOf(String method, Class<?> receiver) {
            String methodName = method == null ? "null" : method.isEmpty() ? UNNAMED : method;
            if (receiver == null || methodName.indexOf('.') >= 0) {
                return printable(methodName);
            }
            Map<String, String> names = NAMES.get(receiver);
            String name = names.get(methodName);
            if (name == null) {
                name = printable(receiver.getTypeName() + "." + methodName);
                names.put(methodName, name);
            }
            return name;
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
    private final Map<String, Method> methods = new HashMap<>();
    /** The same counters in the order they were made: read as an array, with no iterator to allocate. */
    private Method[] methodsInOrder = new Method[4];
    private int methodCount;

    /** The frame of method on receiver (null for a static call), added on its first call. */
    Frame lookup(String method, Class<?> receiver) {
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

    /** Sets every method's counters to 0. */
    void clearCounts() {
        for (int i = 0; i < methodCount; i++) {
            Method method = methodsInOrder[i];
            method.calls = 0;
            method.unmatched = 0;
            method.callTime = 0;
            method.longest = 0;
            method.self = 0;
            method.total = 0;
            method.open = 0;
        }
    }

    /** How many methods the table has counters for. */
    int methodCount() {
        return methodCount;
    }

    /** The counters of the method made i-th, from 0. */
    Method method(int i) {
        return methodsInOrder[i];
    }

    private Frame add(Frame frame) {
        Method counters = methods.get(frame.name());
        if (counters == null) {
            if (methodCount == methodsInOrder.length) {
                methodsInOrder = java.util.Arrays.copyOf(methodsInOrder, 2 * methodCount);
            }
            counters = new Method(frame.name());
            methods.put(counters.name, counters);
            methodsInOrder[methodCount++] = counters;
        }
        if (2 * (size + 1) > slots.length) {
            grow();
        }
        if (Settings.PPROF != null && frame.method != null && frame.method.indexOf('.') >= 0) {
            Pprof.fullName(frame.name());
        }
        // Everything that can fail is done: from here the frame is added whole.
        frame.counters = counters;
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

    static boolean sameName(String a, String b) {
        return a == b || (a != null && a.equals(b));
    }
}
