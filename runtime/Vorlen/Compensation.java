/*
 * Times less the runtime's own cost (vorlen.compensate=on). A traced call's measured duration holds
 * Calibration.inside of the runtime's work, and each traced call it makes adds Calibration.outside to
 * its own time, besides that call's duration; so a call that made k traced calls, d of them at any
 * depth below it, measured
 *
 *   self  = its own work + inside + k * outside
 *   time  = its work with that of the calls below it + inside * (1 + d) + outside * d
 *
 * and both are taken out, the calibrated costs bounded first by what the program's calls measured
 * (bound), so that no stack of many calls comes out below 0. As they are linear in the counts, the counts are summed as the threads are
 * merged (count, then Profile.add) and the costs applied once the calibration is done, as the outputs
 * are written. A figure that comes out below 0 (the noise of a call that does next to nothing) is shown
 * as 0, so the whole of the traced time is the sum of the methods' own times, and a method's total is
 * never less than its self. The longest call is shown as measured: how many calls it made is not kept.
 */
package Vorlen;

import java.util.List;

final class Compensation {
    /** The calls of a stack whose own time bounds the calibrated costs (bound). */
    static final long LEAST_CALLS = 1000;

    /** What one thread's stack nodes made, by node number. */
    static final class Counts {
        /** The calls made from each node's calls, and those at any depth below them. */
        final long[] childCalls;
        final long[] descendants;
        /** Whether no caller of the node, at any depth, is a frame of its method. */
        final boolean[] outermost;

        Counts(int size) {
            childCalls = new long[size + 1];
            descendants = new long[size + 1];
            outermost = new boolean[size + 1];
        }
    }

    private Compensation() {
    }

    /** The counts of one thread's nodes; a parent always has a smaller number than its children. */
    static Counts count(StackTable stacks) {
        int size = stacks.size();
        Counts counts = new Counts(size);
        for (int number = size; number >= 1; number--) {
            StackTable.Node node = stacks.node(number);
            int parent = node.parent.number;
            counts.childCalls[parent] += node.calls;
            counts.descendants[parent] += counts.descendants[number] + node.calls;
        }
        for (int number = 1; number <= size; number++) {
            StackTable.Node node = stacks.node(number);
            counts.outermost[number] = !calledInside(node);
        }
        return counts;
    }

    /** Whether a caller of the node, at any depth, has the node's method. */
    private static boolean calledInside(StackTable.Node node) {
        for (StackTable.Node caller = node.parent; caller.number != 0; caller = caller.parent) {
            if (caller.counters == node.counters) {
                return true;
            }
        }
        return false;
    }

    /** Adds the counts of the thread's node numbered number to its method's. */
    static void addTo(FrameTable.Method method, Counts counts, int number, long calls) {
        method.childCalls += counts.childCalls[number];
        method.descendants += counts.descendants[number];
        if (counts.outermost[number]) {
            method.outermostCalls += calls;
            method.outermostDescendants += counts.descendants[number];
        }
    }

    /**
     * Lowers the calibrated costs to what the program's own calls allow, over the merged stacks: a
     * stack of LEAST_CALLS calls or more that made no traced call measured at least inside per call,
     * and one whose calls made that many at least inside per call and outside per call made. A
     * calibration above that was made on slower code than the program's (the compiler had not caught
     * up with it on a busy machine).
     */
    static void bound(List<Profile.Node> nodes) {
        for (Profile.Node node : nodes) {
            if (node.parent != null && node.childCalls == 0 && node.calls >= LEAST_CALLS) {
                Calibration.inside = Math.min(Calibration.inside, (double) node.self / node.calls);
            }
        }
        for (Profile.Node node : nodes) {
            if (node.parent != null && node.childCalls >= LEAST_CALLS) {
                double left = Math.max(0, node.self - Calibration.inside * node.calls);
                Calibration.outside = Math.min(Calibration.outside, left / node.childCalls);
            }
        }
    }

    /** Adds the counts of a method merged over some threads to those of the same method over others. */
    static void addUp(FrameTable.Method into, FrameTable.Method method) {
        into.childCalls += method.childCalls;
        into.descendants += method.descendants;
        into.outermostCalls += method.outermostCalls;
        into.outermostDescendants += method.outermostDescendants;
    }

    /** A node's own time, calls calls that made childCalls calls, less the runtime's cost. */
    static long self(long self, long calls, long childCalls) {
        return less(self, calls * Calibration.inside + childCalls * Calibration.outside);
    }

    /** The time of calls calls that made descendants calls below them, less the runtime's cost. */
    static long time(long time, long calls, long descendants) {
        return less(time, (calls + descendants) * Calibration.inside + descendants * Calibration.outside);
    }

    private static long less(long measured, double cost) {
        return Math.max(0, Math.round(measured - cost));
    }
}
