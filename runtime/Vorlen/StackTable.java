/*
 * The distinct call stacks of one thread, as a tree of nodes with counters: a node is a frame called from
 * the stack of its parent node, and holds the number of calls made there and their self time (their
 * durations less those of the calls they made). The tree grows by one node for each stack never seen
 * before and never for a call on a known one, so its size follows the number of distinct stacks, not the
 * number of calls. Nodes are numbered in the order they are made, so a parent always has a smaller
 * number than its children.
 *
 * A stack deeper than DEEPEST frames is cut: it keeps its OUTER_KEPT outermost frames, one marker frame
 * ("…") and its INNER_KEPT innermost frames, so every call still has a node of its own whose frame is
 * its own, and the outputs stay linear in the depth. A cut stack's node is not a child of its caller's
 * node (the kept inner frames slide by one); the link from the caller's node to it is kept apart.
 *
 * A child is found by the last child a node was asked for, then through one open-addressed array keyed
 * by the parent and the frame; the frame itself by the identity of the method string and the class.
 */
package Vorlen;

import java.util.Arrays;

final class StackTable {
    /**
     * The deepest stack kept whole. A folded line grows with its depth and a recursion n calls deep has n
     * stacks, so an unbounded depth would make the outputs quadratic in it.
     */
    static final int DEEPEST = 256;
    static final int OUTER_KEPT = 128;
    static final int INNER_KEPT = DEEPEST - OUTER_KEPT - 1;
    /** The frame that stands for the frames left out of a cut stack. */
    static final FrameTable.Frame MARKER = new FrameTable.Frame("\u2026", null, 0x2026);
    private static final int INITIAL_SLOTS = 8;

    static final class Node {
        final Node parent;
        final FrameTable.Frame frame;
        final int number;
        final int hash;
        /** The frame's method's counters (null for the root and the marker). */
        final FrameTable.Method counters;
        /** The child or cut stack last found from this node: most calls repeat the one before. */
        Node lastChild;
        long calls;
        /** The calls' durations less those of the calls they made. */
        long self;
        /** The calls' durations, each with the calls it made, and the longest of them. */
        long time;
        long longest;

        Node(Node parent, FrameTable.Frame frame, int number, int hash) {
            this.parent = parent;
            this.frame = frame;
            this.number = number;
            this.hash = hash;
            this.counters = frame == null ? null : frame.counters;
        }
    }

    /** A link from the node of a call at depth DEEPEST or more to the cut stack of a call it makes. */
    private static final class Link {
        final Node from;
        final FrameTable.Frame frame;
        final Node to;
        final int hash;

        Link(Node from, FrameTable.Frame frame, Node to, int hash) {
            this.from = from;
            this.frame = frame;
            this.to = to;
            this.hash = hash;
        }
    }

    /** The stack of no calls: the parent of every outermost call. */
    final Node root = new Node(null, null, 0, 0);
    final FrameTable frames = new FrameTable();
    private Node[] slots = new Node[INITIAL_SLOTS];
    private Node[] inOrder = initialOrder(root);
    private int size;
    /** Made at the first cut stack. */
    private Link[] links;
    private int linkCount;

    /**
     * The node of a call of method on receiver made at depth from the call whose node is caller (the
     * root at depth 0); nodes holds the numbers of the nodes of the open calls below it.
     */
    Node enter(Node caller, String method, Class<?> receiver, int depth, int[] nodes) {
        Node last = caller.lastChild;
        if (last != null && last.frame.method == method && last.frame.receiver == receiver) {
            return last;
        }
        return enterNew(caller, method, receiver, depth, nodes);
    }

    /** enter where the caller's last child is another: kept apart so that enter stays small enough to inline. */
    private Node enterNew(Node caller, String method, Class<?> receiver, int depth, int[] nodes) {
        FrameTable.Frame frame = frames.lookup(method, receiver);
        Node node = depth < DEEPEST ? child(caller, frame) : cutStack(caller, frame, depth, nodes);
        caller.lastChild = node;
        return node;
    }

    int size() {
        return size;
    }

    /** Sets every node's and method's counts to 0; the nodes and frames stay, for the next thread. */
    void clearCounts() {
        for (int number = 1; number <= size; number++) {
            Node node = inOrder[number];
            node.calls = 0;
            node.self = 0;
            node.time = 0;
            node.longest = 0;
        }
        frames.clearCounts();
    }

    /**
     * The nodes by number, as they are now: later nodes go to this array or, once it is full, to a
     * larger copy, so the array stays right for every node made so far.
     */
    Node[] nodes() {
        return inOrder;
    }

    /** The node numbered number (1 to size(); 0 is the root). */
    Node node(int number) {
        return inOrder[number];
    }

    /** The node of frame called from parent, made on its first call. */
    private Node child(Node parent, FrameTable.Frame frame) {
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

    /** The node of a call of frame at depth (DEEPEST or more): the outer frames, the marker, the inner ones. */
    private Node cutStack(Node caller, FrameTable.Frame frame, int depth, int[] nodes) {
        int hash = ~(caller.number * 31 + frame.hash);
        if (links == null) {
            links = new Link[INITIAL_SLOTS];
        }
        int mask = links.length - 1;
        for (int i = FrameTable.spread(hash) & mask;; i = (i + 1) & mask) {
            Link link = links[i];
            if (link == null) {
                break;
            }
            if (link.from == caller && link.frame == frame) {
                return link.to;
            }
        }
        Node node = child(node(nodes[OUTER_KEPT - 1]), MARKER);
        for (int d = depth - INNER_KEPT + 1; d < depth; d++) {
            node = child(node, node(nodes[d]).frame);
        }
        node = child(node, frame);
        addLink(new Link(caller, frame, node, hash));
        return node;
    }

    private Node add(Node node) {
        if (2 * (size + 1) > slots.length) {
            slots = rehashed(slots);
        }
        if (size + 1 == inOrder.length) {
            inOrder = Arrays.copyOf(inOrder, inOrder.length * 2);
        }
        insert(slots, node, node.hash);
        inOrder[++size] = node;
        return node;
    }

    private void addLink(Link link) {
        if (2 * (linkCount + 1) > links.length) {
            Link[] larger = new Link[links.length * 2];
            for (Link old : links) {
                if (old != null) {
                    insert(larger, old, old.hash);
                }
            }
            links = larger;
        }
        insert(links, link, link.hash);
        linkCount++;
    }

    private static Node[] initialOrder(Node root) {
        Node[] order = new Node[INITIAL_SLOTS];
        order[0] = root;
        return order;
    }

    private static Node[] rehashed(Node[] table) {
        Node[] larger = new Node[table.length * 2];
        for (Node node : table) {
            if (node != null) {
                insert(larger, node, node.hash);
            }
        }
        return larger;
    }

    private static <T> void insert(T[] table, T entry, int hash) {
        int mask = table.length - 1;
        int i = FrameTable.spread(hash) & mask;
        while (table[i] != null) {
            i = (i + 1) & mask;
        }
        table[i] = entry;
    }
}
