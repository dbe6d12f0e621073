/*
 * The profile in pprof's format (profile.proto, gzip'd), which go tool pprof, speedscope and the
 * profilers that take pprof files read. One sample per distinct stack of the merged profile (Profile),
 * its locations from the innermost frame out, and two values: the stack's self time in nanoseconds
 * ("wall") and its number of calls ("calls"); with the compact format only the calls. So a function's
 * flat value is the summary's self column and its cumulative one the summary's total, to the
 * nanosecond, wherever no stack is deeper than the stacks kept whole (StackTable.DEEPEST).
 *
 * Each frame name is one function and one location (no addresses: there is no binary to map). A
 * function's file is known only for a full name that the exact form passes ("shop.Cart$Line.total"),
 * which names the declaring class: the file its class file was compiled from (SourceFiles). A name
 * made from the receiver's class says nothing of where the method is declared, and its file is left
 * empty.
 *
 * The encoding is written here, field by field: varints and length-delimited fields, as the protocol
 * buffers' wire format has them.
 */
package Vorlen;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.zip.GZIPOutputStream;

final class Pprof {
    // Field numbers of profile.proto.
    private static final int PROFILE_SAMPLE_TYPE = 1;
    private static final int PROFILE_SAMPLE = 2;
    private static final int PROFILE_LOCATION = 4;
    private static final int PROFILE_FUNCTION = 5;
    private static final int PROFILE_STRING_TABLE = 6;
    private static final int PROFILE_PERIOD_TYPE = 11;
    private static final int PROFILE_PERIOD = 12;
    private static final int PROFILE_DEFAULT_SAMPLE_TYPE = 14;
    private static final int VALUE_TYPE_TYPE = 1;
    private static final int VALUE_TYPE_UNIT = 2;
    private static final int SAMPLE_LOCATION_ID = 1;
    private static final int SAMPLE_VALUE = 2;
    private static final int LOCATION_ID = 1;
    private static final int LOCATION_LINE = 4;
    private static final int LINE_FUNCTION_ID = 1;
    private static final int FUNCTION_ID = 1;
    private static final int FUNCTION_NAME = 2;
    private static final int FUNCTION_SYSTEM_NAME = 3;
    private static final int FUNCTION_FILENAME = 4;

    private static final int VARINT = 0;
    private static final int LENGTH_DELIMITED = 2;

    /** The frame names that are full names, as the exact form passes them: every thread adds its own. */
    private static final Set<String> FULL_NAMES = Collections.newSetFromMap(new ConcurrentHashMap<String, Boolean>());

    private Pprof() {
    }

    /** Marks a frame name as a full name (the class and the method), whose source file can be known. */
    static void fullName(String name) {
        if (!FULL_NAMES.contains(name)) {
            FULL_NAMES.add(name);
        }
    }

    static void write(OutputStream out) throws IOException {
        GZIPOutputStream zipped = new GZIPOutputStream(out, 1 << 16);
        Message profile = profile(Profile.nodes());
        zipped.write(profile.bytes, 0, profile.length);
        zipped.finish();
    }

    /** The profile of the merged stacks, nodes in preorder with the root first. */
    static Message profile(List<Profile.Node> nodes) {
        Strings strings = new Strings();
        Message profile = new Message();
        if (Settings.TIMED) {
            profile.message(PROFILE_SAMPLE_TYPE, valueType(strings, "wall", "nanoseconds"));
        }
        profile.message(PROFILE_SAMPLE_TYPE, valueType(strings, "calls", "count"));
        Map<String, Integer> functions = new HashMap<>();
        Map<Profile.Node, long[]> stacks = new HashMap<>();
        for (Profile.Node node : nodes) {
            if (node.parent == null) {
                continue;
            }
            Integer id = functions.get(node.name);
            if (id == null) {
                id = functions.size() + 1;
                functions.put(node.name, id);
                profile.message(PROFILE_FUNCTION, function(strings, id, node));
                profile.message(PROFILE_LOCATION, location(id));
            }
            long[] stack = stackOf(stacks.get(node.parent), id);
            stacks.put(node, stack);
            if (node.calls != 0 || node.self != 0) {
                profile.message(PROFILE_SAMPLE, sample(stack, node));
            }
        }
        if (Settings.TIMED) {
            profile.message(PROFILE_PERIOD_TYPE, valueType(strings, "wall", "nanoseconds"));
            profile.varint(PROFILE_PERIOD, 1);
            profile.varint(PROFILE_DEFAULT_SAMPLE_TYPE, strings.index("wall"));
        }
        for (String string : strings.inOrder) {
            profile.string(PROFILE_STRING_TABLE, string);
        }
        return profile;
    }

    /** The locations of a node's stack, the innermost first: its own, then its caller's. */
    private static long[] stackOf(long[] caller, int id) {
        int callers = caller == null ? 0 : caller.length;
        long[] stack = new long[callers + 1];
        stack[0] = id;
        if (caller != null) {
            System.arraycopy(caller, 0, stack, 1, callers);
        }
        return stack;
    }

    private static Message valueType(Strings strings, String type, String unit) {
        Message valueType = new Message();
        valueType.varint(VALUE_TYPE_TYPE, strings.index(type));
        valueType.varint(VALUE_TYPE_UNIT, strings.index(unit));
        return valueType;
    }

    private static Message function(Strings strings, int id, Profile.Node node) {
        Message function = new Message();
        function.varint(FUNCTION_ID, id);
        function.varint(FUNCTION_NAME, strings.index(node.name));
        function.varint(FUNCTION_SYSTEM_NAME, strings.index(node.name));
        String file = FULL_NAMES.contains(node.name) ? SourceFiles.of(node.name) : null;
        if (file != null) {
            function.varint(FUNCTION_FILENAME, strings.index(file));
        }
        return function;
    }

    private static Message location(int id) {
        Message line = new Message();
        line.varint(LINE_FUNCTION_ID, id);
        Message location = new Message();
        location.varint(LOCATION_ID, id);
        location.message(LOCATION_LINE, line);
        return location;
    }

    private static Message sample(long[] stack, Profile.Node node) {
        Message sample = new Message();
        sample.packed(SAMPLE_LOCATION_ID, stack);
        sample.packed(SAMPLE_VALUE, Settings.TIMED ? new long[] {node.self, node.calls} : new long[] {node.calls});
        return sample;
    }

    /** The string table: index 0 is the empty string, as the format wants. */
    private static final class Strings {
        final List<String> inOrder = new java.util.ArrayList<>();
        final Map<String, Integer> indices = new HashMap<>();

        Strings() {
            index("");
        }

        int index(String string) {
            Integer index = indices.get(string);
            if (index == null) {
                index = inOrder.size();
                inOrder.add(string);
                indices.put(string, index);
            }
            return index;
        }
    }

    /** One message of the wire format, as it is written. */
    static final class Message {
        byte[] bytes = new byte[64];
        int length;

        void varint(int field, long value) {
            key(field, VARINT);
            rawVarint(value);
        }

        void string(int field, String value) {
            byte[] utf8 = value.getBytes(StandardCharsets.UTF_8);
            key(field, LENGTH_DELIMITED);
            rawVarint(utf8.length);
            raw(utf8, utf8.length);
        }

        void message(int field, Message value) {
            key(field, LENGTH_DELIMITED);
            rawVarint(value.length);
            raw(value.bytes, value.length);
        }

        /** A repeated number field, packed: one length, then the varints. */
        void packed(int field, long[] values) {
            Message packed = new Message();
            for (long value : values) {
                packed.rawVarint(value);
            }
            message(field, packed);
        }

        private void key(int field, int wireType) {
            rawVarint((long) field << 3 | wireType);
        }

        /** Seven bits a byte, the lowest first; a negative number takes ten bytes, as int64 does. */
        private void rawVarint(long value) {
            room(10);
            long rest = value;
            while ((rest & ~0x7FL) != 0) {
                bytes[length++] = (byte) (rest & 0x7F | 0x80);
                rest >>>= 7;
            }
            bytes[length++] = (byte) rest;
        }

        private void raw(byte[] more, int count) {
            room(count);
            System.arraycopy(more, 0, bytes, length, count);
            length += count;
        }

        private void room(int count) {
            if (bytes.length - length < count) {
                bytes = java.util.Arrays.copyOf(bytes, Math.max(bytes.length * 2, length + count));
            }
        }
    }
}
