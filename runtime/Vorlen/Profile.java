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
        /** The calls made from this stack's calls (Compensation). */
        long childCalls;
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

    /**
     * What retired threads add up to: the tree merged by frame name, the methods' counters, the time of
     * the outermost calls, and each thread's own tree (Settings.THREADS_APART). The threads of one sweep
     * are merged into a part of their own without a lock, and the part into the whole under the
     * profile's lock: threads retired together take that lock once, for the size of their distinct
     * stacks, so sweeps on several threads at once do not queue on it.
     */
    static final class Part {
        /** The stack of no calls, shown as "all" below the outermost frames. */
        final Node root = new Node("all", null);
        final Map<String, FrameTable.Method> methods = new HashMap<>();
        long outermostTime;
        final Map<Integer, Node> threadRoots = new HashMap<>();
        /** The node each stack node of the thread being added went to, by number: reused from thread to thread. */
        private Node[] merged = new Node[16];

        /** Adds the stacks and the methods' counters of a retired thread. */
        void add(CallStack calls) {
            StackTable stacks = calls.stacks;
            if (merged.length <= stacks.size()) {
                merged = new Node[Math.max(2 * merged.length, stacks.size() + 1)];
            }
            Node[] merged = this.merged;
            merged[0] = root;
            Node[] apart = null;
            if (Settings.THREADS_APART) {
                apart = new Node[stacks.size() + 1];
                apart[0] = new Node("thread " + calls.label, null);
                threadRoots.put(calls.number, apart[0]);
            }
            Compensation.Counts counts = Settings.COMPENSATED ? Compensation.count(stacks) : null;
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
                if (counts != null) {
                    into.childCalls += counts.childCalls[number];
                    if (apart != null) {
                        apart[number].childCalls += counts.childCalls[number];
                    }
                }
                if (node.frame.counters != null) {
                    FrameTable.Method method = method(node.frame.name());
                    method.calls += node.calls;
                    method.self += node.self;
                    method.callTime += node.time;
                    method.longest = Math.max(method.longest, node.longest);
                    if (counts != null) {
                        Compensation.addTo(method, counts, number, node.calls);
                    }
                }
            }
            FrameTable frames = stacks.frames;
            for (int i = 0; i < frames.methodCount(); i++) {
                FrameTable.Method counters = frames.method(i);
                FrameTable.Method into = method(counters.name);
                into.unmatched += counters.unmatched;
                into.total += counters.total;
            }
            outermostTime += calls.outermostTime;
        }

        /** Adds another part: its tree node by node, by name, with an explicit list, and its counters. */
        void add(Part other) {
            Deque<Node[]> pending = new ArrayDeque<>();
            pending.push(new Node[] {other.root, root});
            while (!pending.isEmpty()) {
                Node[] pair = pending.pop();
                pair[1].calls += pair[0].calls;
                pair[1].self += pair[0].self;
                pair[1].childCalls += pair[0].childCalls;
                if (pair[0].children != null) {
                    for (Node child : pair[0].children.values()) {
                        pending.push(new Node[] {child, pair[1].child(child.name)});
                    }
                }
            }
            for (FrameTable.Method counters : other.methods.values()) {
                FrameTable.Method into = method(counters.name);
                into.calls += counters.calls;
                into.unmatched += counters.unmatched;
                into.callTime += counters.callTime;
                into.longest = Math.max(into.longest, counters.longest);
                into.self += counters.self;
                into.total += counters.total;
                if (Settings.COMPENSATED) {
                    Compensation.addUp(into, counters);
                }
            }
            outermostTime += other.outermostTime;
            threadRoots.putAll(other.threadRoots);
        }

        private FrameTable.Method method(String name) {
            FrameTable.Method method = methods.get(name);
            if (method == null) {
                method = new FrameTable.Method(name);
                methods.put(name, method);
            }
            return method;
        }
    }

    private static final Part ALL = new Part();
    /** Held while a sweep merges its part (add). */
    private static final SpinLock MERGING = new SpinLock();
    private static final Node ROOT = ALL.root;
    private static final Map<String, FrameTable.Method> METHODS = ALL.methods;
    private static final Map<Integer, Node> THREAD_ROOTS = ALL.threadRoots;
    private static List<Node> inOrder;
    private static boolean costsBounded;

    private Profile() {
    }

    /**
     * Merges what retired threads added up to in a part of their own. Sweeps wait for one another on a
     * spin lock, not on the profile's monitor: a virtual thread that waits for a monitor leaves its
     * carrier and comes back only behind the threads queued for one, and all that while its sweep holds
     * the stacks it retires, which the threads that begin meanwhile then lack.
     */
    static void add(Part part) {
        MERGING.lock();
        try {
            synchronized (Profile.class) {
                ALL.add(part);
            }
        } finally {
            MERGING.held = 0;
        }
    }

    /** Merges the stacks and the methods' counters of a retired thread. */
    static synchronized void add(CallStack calls) {
        ALL.add(calls);
    }

    /** Every method's counters, merged over the threads. */
    static synchronized List<FrameTable.Method> methods() {
        boundCosts();
        return new ArrayList<>(METHODS.values());
    }

    /** Bounds the calibrated costs by the merged stacks (Compensation.bound), once, before any output uses them. */
    private static void boundCosts() {
        if (Settings.COMPENSATED && !costsBounded) {
            costsBounded = true;
            Compensation.bound(Node.preorder(ROOT));
        }
    }

    /** The time of every thread's outermost calls, each with the calls it made. */
    static synchronized long outermostTime() {
        return ALL.outermostTime;
    }

    /**
     * Every node, the root first, each before its children and those in the order of their names, with
     * weights and widths set. Called at exit, once every thread has been retired.
     */
    static synchronized List<Node> nodes() {
        boundCosts();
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
        boundCosts();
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
            long self = Settings.COMPENSATED ? Compensation.self(node.self, node.calls, node.childCalls) : node.self;
            node.weight = Settings.TIMED ? (Math.max(self, 0) + NANOS_PER_MICRO / 2) / NANOS_PER_MICRO : self;
        }
    }
}
