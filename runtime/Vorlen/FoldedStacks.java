/*
 * The folded-stack format that flamegraph.pl, inferno and speedscope read: one line per distinct stack,
 * the frames from the outermost joined by ';', a space, and the stack's weight (its self time in
 * microseconds, or with the compact format its number of calls):
 *
 *   main;Counter.bump 12
 *
 * Stacks come in the order of their frames' names, each after the stack it grew from, and a stack whose
 * weight rounds to 0 is left out. The line is built on the one before it: the frames they share stay.
 */
package Vorlen;

import java.io.IOException;
import java.io.OutputStream;
import java.util.List;

final class FoldedStacks {
    private static final int CHUNK = 1 << 16;

    private FoldedStacks() {
    }

    static void write(OutputStream out) throws IOException {
        List<Profile.Node> nodes = Profile.nodes();
        Bytes text = new Bytes();
        Bytes path = new Bytes();
        int[] pathEnds = new int[16];
        for (Profile.Node node : nodes) {
            if (node.parent == null) {
                continue;
            }
            if (node.depth >= pathEnds.length) {
                pathEnds = java.util.Arrays.copyOf(pathEnds, pathEnds.length * 2);
            }
            path.truncate(node.depth == 1 ? 0 : pathEnds[node.depth - 1]);
            if (node.depth > 1) {
                path.appendByte(';');
            }
            path.appendUtf8(node.name);
            pathEnds[node.depth] = path.length();
            if (node.weight > 0) {
                text.appendBytes(path.array(), 0, path.length());
                text.appendByte(' ');
                text.appendDecimal(node.weight);
                text.appendByte('\n');
                if (text.length() >= CHUNK) {
                    out.write(text.array(), 0, text.length());
                    text.clear();
                }
            }
        }
        out.write(text.array(), 0, text.length());
    }
}
