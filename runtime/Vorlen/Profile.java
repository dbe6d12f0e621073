/*
 * The stacks of every thread, merged by frame name into one tree as the threads are retired (when they
 * end, or at exit), for the outputs written at exit: folded stacks, flame graph and summary. Its size is
 * that of the distinct stacks; the per-thread trees are dropped as they are merged.
 *
 * A node's weight is its self time (its calls' durations less those of the calls they made), in the unit
 * of the outputs: microseconds, or with the compact format calls (there the clock counts calls, so a
 * call's time is the number of calls made in it, itself included, and a stack's self time is the
 * number of its calls). A node's width is its weight with that of every node above it. Deep stacks are
 * walked with explicit lists, never by recursion. A node's left is where it starts, in weight units, from
 * the left of the root: children are laid out side by side, in the order of their names. The methods'
 * counters (the summary's) are merged by name beside the tree.
 */
package Vorlen;

import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Deque;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

final class Profile {
    private static final long NANOS_PER_MICRO = 1000;
    static final String UNIT = Settings.TIMED ? "us" : "calls";

    static final class Node {
        final String name;
        final Node parent;
        final int depth;
        private Map<String, Node> children;
        private List<Node> sorted;
        long calls;
        long self;
        long weight;
        long width;
        long left;

        /** A node of a tree: the root of one where parent is null (a flame graph's own picture). */
        Node(String name, Node parent) {
            this.name = name;
            this.parent = parent;
            this.depth = parent == null ? 0 : parent.depth + 1;
        }

        Node child(String childName) {
            if (children == null) {
                children = new HashMap<>();
            }
            Node child = children.get(childName);
            if (child == null) {
                child = new Node(childName, this);
                children.put(childName, child);
            }
            return child;
        }

        /** The children in the order of their names. */
        List<Node> children() {
            if (sorted == null) {
                sorted = children == null ? Collections.<Node>emptyList() : new ArrayList<>(new TreeMap<>(children).values());
            }
            return sorted;
        }

        /** Every node below root, root first, each before its children and those in the order of their names. */
        static List<Node> preorder(Node root) {
            List<Node> order = new ArrayList<>();
            Deque<Node> pending = new ArrayDeque<>();
            pending.push(root);
            while (!pending.isEmpty()) {
                Node node = pending.pop();
                order.add(node);
                List<Node> children = node.children();
                for (int i = children.size() - 1; i >= 0; i--) {
                    pending.push(children.get(i));
                }
            }
            return order;
        }

        /**
         * Sets each node's width (its weight with all above it) and left, from the weights of a preorder
         * list: a node's own weight first, on the left, as flame graphs draw it, then its children.
         */
        static void layOut(List<Node> order) {
            for (Node node : order) {
                node.width = 0;
            }
            for (int i = order.size() - 1; i >= 0; i--) {
                Node node = order.get(i);
                node.width += node.weight;
                if (node.parent != null) {
                    node.parent.width += node.width;
                }
            }
            for (Node node : order) {
                long left = node.left + node.weight;
                for (Node child : node.children()) {
                    child.left = left;
                    left += child.width;
                }
            }
        }
    }

    /** The stack of no calls, shown as "all" below the outermost frames. */
    private static final Node ROOT = new Node("all", null);
    private static final Map<String, FrameTable.Method> METHODS = new HashMap<>();
    private static long outermostTime;
    private static List<Node> inOrder;
    /** Each thread's own tree, by the thread's number (Settings.THREADS_APART). */
    private static final Map<Integer, Node> THREAD_ROOTS = new HashMap<>();

    private Profile() {
    }

    /** Merges the stacks and the methods' counters of a retired thread. */
    static synchronized void add(CallStack calls) {
        StackTable stacks = calls.stacks;
        Node[] merged = new Node[stacks.size() + 1];
        merged[0] = ROOT;
        Node[] apart = null;
        if (Settings.THREADS_APART) {
            apart = new Node[stacks.size() + 1];
            apart[0] = new Node("thread " + calls.label, null);
            THREAD_ROOTS.put(calls.number, apart[0]);
        }
        for (int number = 1; number <= stacks.size(); number++) {
            StackTable.Node node = stacks.node(number);
            Node into = merged[node.parent.number].child(node.frame.name());
            into.calls += node.calls;
            into.self += node.self;
            merged[number] = into;
            if (apart != null) {
                apart[number] = apart[node.parent.number].child(node.frame.name());
                apart[number].calls += node.calls;
                apart[number].self += node.self;
            }
            if (node.frame.counters != null) {
                FrameTable.Method method = method(node.frame.name());
                method.calls += node.calls;
                method.self += node.self;
                method.callTime += node.time;
                method.longest = Math.max(method.longest, node.longest);
            }
        }
        for (FrameTable.Method counters : stacks.frames.methods()) {
            FrameTable.Method into = method(counters.name);
            into.unmatched += counters.unmatched;
            into.total += counters.total;
        }
        outermostTime += calls.outermostTime;
    }

    private static FrameTable.Method method(String name) {
        FrameTable.Method method = METHODS.get(name);
        if (method == null) {
            method = new FrameTable.Method(name);
            METHODS.put(name, method);
        }
        return method;
    }

    /** Every method's counters, merged over the threads. */
    static synchronized List<FrameTable.Method> methods() {
        return new ArrayList<>(METHODS.values());
    }

    /** The time of every thread's outermost calls, each with the calls it made. */
    static synchronized long outermostTime() {
        return outermostTime;
    }

    /**
     * Every node, the root first, each before its children and those in the order of their names, with
     * weights and widths set. Called at exit, once every thread has been retired.
     */
    static synchronized List<Node> nodes() {
        if (inOrder == null) {
            inOrder = Node.preorder(ROOT);
            setWeights(inOrder);
            Node.layOut(inOrder);
        }
        return inOrder;
    }

    /**
     * The stacks of each thread on its own (Settings.THREADS_APART), in the order the threads began to
     * trace: each a list as nodes() gives, its root named by the thread.
     */
    static synchronized List<List<Node>> threads() {
        List<List<Node>> graphs = new ArrayList<>();
        for (Node root : new TreeMap<>(THREAD_ROOTS).values()) {
            List<Node> order = Node.preorder(root);
            setWeights(order);
            Node.layOut(order);
            graphs.add(order);
        }
        return graphs;
    }

    private static void setWeights(List<Node> order) {
        for (Node node : order) {
            long self = node.self;
            node.weight = Settings.TIMED ? (Math.max(self, 0) + NANOS_PER_MICRO / 2) / NANOS_PER_MICRO : self;
        }
    }
}
