/*
 * Which calls are traced: vorlen.include and vorlen.exclude, each a comma-separated list of patterns over
 * frame names, the names the outputs show (FrameTable.Frame.name: "Class.method" after the receiver's
 * class, the method name alone for a static call of the default form, the full name the exact form
 * passes). A name is traced when vorlen.include is not given or one of its patterns matches it, and
 * then only when none of vorlen.exclude matches it. A pattern matches the whole name:
 *
 *   *     any run of characters but '.', the empty run included
 *   **    any run of characters, '.' included
 *   **.   at the start, also nothing at all: "**.get" matches "get" as well as "shop.Cart.get"
 *
 * and every other character stands for itself ('$' of a nested class's name included). Blanks around a
 * pattern are dropped. An empty pattern, three stars in a row, or a character no pattern may hold (a
 * control character, ';', or the '?', '[', ']', '{', '}' of other glob syntaxes) gets a notice at start
 * and is left out; a list left with no pattern counts as not given.
 *
 * The decision is made once per frame (method string and receiver class), the first time any thread
 * calls it, and kept in one open-addressed table that every thread reads without a lock, before the
 * clock is read and before the thread's stack is found: an excluded call costs its enter and its leave
 * one probe of that table and nothing else. It is not traced at all, so the calls it makes nest under
 * the nearest traced call in every output, and its time is that caller's own. Entries are added under
 * the class's lock; one whose fields are final is seen whole by a thread that finds it, and a thread
 * that misses it decides again under the lock. The method strings the instrumented code passes are
 * constants, so an entry is found by their identity first.
 */
package Vorlen;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

final class Filter {
    static final String INCLUDE_PROPERTY = "vorlen.include";
    static final String EXCLUDE_PROPERTY = "vorlen.exclude";
    // A compiled pattern holds these in place of its stars: no printed frame name holds a control character.
    private static final char RUN = '\u0001';
    private static final char ANY_RUN = '\u0002';
    private static final String NOT_PATTERN_CHARACTERS = ";?[]{}";
    private static final int INITIAL_SLOTS = 64;

    /** One frame's decision. */
    private static final class Entry {
        final String method;
        final Class<?> receiver;
        final int hash;
        final boolean traced;

        Entry(String method, Class<?> receiver, int hash, boolean traced) {
            this.method = method;
            this.receiver = receiver;
            this.hash = hash;
            this.traced = traced;
        }
    }

    private static final List<String> INCLUDE = patterns(INCLUDE_PROPERTY);
    private static final List<String> EXCLUDE = patterns(EXCLUDE_PROPERTY);
    /** Whether any pattern was given: without one, no call asks the table. */
    static final boolean ACTIVE = !INCLUDE.isEmpty() || !EXCLUDE.isEmpty();

    /**
     * Not volatile, so that the compiler may keep what it read of the table across the enter and the
     * leave it has inlined: a thread that reads an older table, or misses an entry another thread has
     * just added, only decides again under the lock (decide). Entries are never removed or moved.
     */
    private static Entry[] slots = new Entry[INITIAL_SLOTS];
    private static int size;
    /** The decisions by frame name, for frames of one name with other receivers or strings. */
    private static final Map<String, Boolean> BY_NAME = new HashMap<>();

    private Filter() {
    }

    /** Whether the call of method on self (null for a static call) is left untraced. */
    static boolean skips(String method, Object self) {
        Class<?> receiver = self == null ? null : self.getClass();
        int hash = hash(method, receiver);
        Entry[] table = slots;
        int mask = table.length - 1;
        for (int i = FrameTable.spread(hash) & mask;; i = (i + 1) & mask) {
            Entry entry = table[i];
            if (entry == null) {
                return !decide(method, receiver, hash);
            }
            if (entry.method == method && entry.receiver == receiver
                || entry.receiver == receiver && entry.hash == hash && FrameTable.sameName(entry.method, method)) {
                return !entry.traced;
            }
        }
    }

    private static int hash(String method, Class<?> receiver) {
        return (method == null ? 0 : method.hashCode()) * 31 + System.identityHashCode(receiver);
    }

    /** Whether the frame is traced, decided now and added to the table unless another thread has. */
    private static synchronized boolean decide(String method, Class<?> receiver, int hash) {
        Entry[] table = slots;
        int mask = table.length - 1;
        int i = FrameTable.spread(hash) & mask;
        for (Entry entry = table[i]; entry != null; entry = table[i]) {
            if (entry.receiver == receiver && entry.hash == hash && FrameTable.sameName(entry.method, method)) {
                return entry.traced;
            }
            i = (i + 1) & mask;
        }
        String name = FrameTable.Frame.nameOf(method, receiver);
        Boolean known = BY_NAME.get(name);
        boolean traced = known != null ? known : traces(name);
        BY_NAME.put(name, traced);
        if (2 * (size + 1) > table.length) {
            table = larger(table);
        }
        insert(table, new Entry(method, receiver, hash, traced));
        size++;
        slots = table;
        return traced;
    }

    /** Whether a frame of this name is traced: included (by default), then not excluded. */
    static boolean traces(String name) {
        return (INCLUDE.isEmpty() || anyMatches(INCLUDE, name)) && !anyMatches(EXCLUDE, name);
    }

    private static boolean anyMatches(List<String> patterns, String name) {
        for (String pattern : patterns) {
            if (matches(pattern, name)) {
                return true;
            }
        }
        return false;
    }

    /** Whether the compiled pattern matches the whole name; a leading "**." may also match nothing. */
    static boolean matches(String pattern, String name) {
        return matchesFrom(pattern, 0, name)
               || (pattern.length() >= 2 && pattern.charAt(0) == ANY_RUN && pattern.charAt(1) == '.'
                   && matchesFrom(pattern, 2, name));
    }

    /**
     * Whether pattern from index first matches the whole name. at[j] tells whether the pattern read so
     * far matches the first j characters of the name: each element of the pattern makes the next such
     * row from the last, so the time is that of the pattern's length by the name's, however many stars.
     */
    private static boolean matchesFrom(String pattern, int first, String name) {
        int length = name.length();
        boolean[] at = new boolean[length + 1];
        boolean[] next = new boolean[length + 1];
        at[0] = true;
        for (int p = first; p < pattern.length(); p++) {
            char element = pattern.charAt(p);
            boolean any = false;
            for (int j = 0; j <= length; j++) {
                boolean reached;
                if (element == ANY_RUN) {
                    reached = at[j] || (j > 0 && next[j - 1]);
                } else if (element == RUN) {
                    reached = at[j] || (j > 0 && next[j - 1] && name.charAt(j - 1) != '.');
                } else {
                    reached = j > 0 && at[j - 1] && name.charAt(j - 1) == element;
                }
                next[j] = reached;
                any |= reached;
            }
            if (!any) {
                return false;
            }
            boolean[] row = at;
            at = next;
            next = row;
        }
        return at[length];
    }

    /** The property's patterns, compiled; each bad one gets a notice and is left out. */
    private static List<String> patterns(String property) {
        List<String> compiled = new ArrayList<>();
        String value = Settings.property(property);
        if (value == null) {
            return compiled;
        }
        for (String text : value.split(",", -1)) {
            String pattern = text.trim();
            String fault = fault(pattern);
            if (fault == null) {
                compiled.add(compile(pattern));
            } else if (pattern.isEmpty()) {
                Notice.say("empty pattern in " + property + "=" + value + " (two commas in a row, or one at an end);"
                           + " it is left out");
            } else {
                Notice.say("bad pattern \"" + pattern + "\" in " + property + " (" + fault
                           + "; * is any run of characters but '.', ** any run); it is left out");
            }
        }
        return compiled;
    }

    /** What is wrong with a pattern, or null when nothing is. */
    static String fault(String pattern) {
        if (pattern.isEmpty()) {
            return "it is empty";
        }
        if (pattern.contains("***")) {
            return "three stars in a row";
        }
        for (int i = 0; i < pattern.length(); i++) {
            char c = pattern.charAt(i);
            if (c < 0x20 || c == 0x7F) {
                return "it holds a control character";
            }
            if (NOT_PATTERN_CHARACTERS.indexOf(c) >= 0) {
                return "'" + c + "' is no pattern character";
            }
        }
        return null;
    }

    /** The pattern with "**" as ANY_RUN and "*" as RUN. */
    static String compile(String pattern) {
        StringBuilder compiled = new StringBuilder(pattern.length());
        for (int i = 0; i < pattern.length(); i++) {
            char c = pattern.charAt(i);
            if (c != '*') {
                compiled.append(c);
            } else if (i + 1 < pattern.length() && pattern.charAt(i + 1) == '*') {
                compiled.append(ANY_RUN);
                i++;
            } else {
                compiled.append(RUN);
            }
        }
        return compiled.toString();
    }

    private static Entry[] larger(Entry[] table) {
        Entry[] larger = new Entry[table.length * 2];
        for (Entry entry : table) {
            if (entry != null) {
                insert(larger, entry);
            }
        }
        return larger;
    }

    private static void insert(Entry[] table, Entry entry) {
        int mask = table.length - 1;
        int i = FrameTable.spread(entry.hash) & mask;
        while (table[i] != null) {
            i = (i + 1) & mask;
        }
        table[i] = entry;
    }
}
