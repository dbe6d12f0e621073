/*
 * The distinct call stacks of one thread, as a tree of nodes with counters: a node is a frame called from
 * the stack of its parent node, and holds the number of calls made there and the time they took. The
 * tree grows by one node for each stack never seen before and never for a call on a known one, so its
 * size follows the number of distinct stacks, not the number of calls. A child is found through one
 * open-addressed array keyed by the parent and the frame. Nodes are numbered in the order they are made,
 * so a parent always has a smaller number than its children.
 */
package Vorlen;

import java.util.Arrays;

final class StackTable {
    /**
     * The deepest stack kept. A folded line grows with its depth and a recursion n calls deep has n
     * stacks, so an unbounded depth would make the outputs quadratic in it; the calls made deeper are
     * counted apart and their time stays with the frame at this depth.
     */
    static final int DEEPEST = 256;
    private static final int INITIAL_SLOTS = 64;

    static final class Node {
        final Node parent;
        final FrameTable.Frame frame;
        final int number;
        final int hash;
        long calls;
        /** The sum of the calls' durations, each with the calls it made. */
        long time;
        long longest;

        Node(Node parent, FrameTable.Frame frame, int number, int hash) {
            this.parent = parent;
            this.frame = frame;
            this.number = number;
            this.hash = hash;
        }

        /** Counts one finished call of this stack that lasted duration. */
        void addCall(long duration) {
            time += duration;
            if (duration > longest) {
                longest = duration;
            }
        }
    }

    /** The stack of no calls: the parent of every outermost call. */
    final Node root = new Node(null, null, 0, 0);
    private Node[] slots = new Node[INITIAL_SLOTS];
    private Node[] inOrder = new Node[INITIAL_SLOTS];
    private int size;

    /** The node of frame called from parent, made on its first call. */
    Node child(Node parent, FrameTable.Frame frame) {
        int hash = parent.number * 31 + frame.hash;
        int mask = slots.length - 1;
        for (int i = FrameTable.spread(hash) & mask;; i = (i + 1) & mask) {
            Node node = slots[i];
            if (node == null) {
                return add(new Node(parent, frame, size + 1, hash));
            }
            if (node.parent == parent && node.frame == frame) {
                return node;
            }
        }
    }

    int size() {
        return size;
    }

    /** The node numbered number (1 to size()). */
    Node node(int number) {
        return inOrder[number - 1];
    }

    private Node add(Node node) {
        if (2 * (size + 1) > slots.length) {
            grow();
        }
        if (size == inOrder.length) {
            inOrder = Arrays.copyOf(inOrder, size * 2);
        }
        insert(slots, node);
        inOrder[size++] = node;
        return node;
    }

    private void grow() {
        Node[] larger = new Node[slots.length * 2];
        for (Node node : slots) {
            if (node != null) {
                insert(larger, node);
            }
        }
        slots = larger;
    }

    private static void insert(Node[] table, Node node) {
        int mask = table.length - 1;
        int i = FrameTable.spread(node.hash) & mask;
        while (table[i] != null) {
            i = (i + 1) & mask;
        }
        table[i] = node;
    }
}
