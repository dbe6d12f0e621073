/*
 * Two runs compared: the differential flame graph of two folded-stack files (vorlen.folded, or any file
 * in that format), the command vorlen-diff. The graph is drawn as the flame graph is (FlameGraph, with
 * its zoom, search and details line), with the widths of the second run, AFTER. A frame's colour is
 * the change of its self weight from BEFORE to AFTER: red where it grew, blue where it shrank, white
 * where it stayed, the stronger the larger the change; full colour is the largest change of one
 * frame, which the subtitle states. Above the graph, a table of the methods whose self weight changed
 * most, largest change first, with their totals (each method's weight with the calls it made, counted
 * once per stack, so a recursive call is counted once). A stack deeper than the flame graph draws is
 * drawn cut as it draws it; the table counts every frame.
 *
 *   vorlen-diff [--table] BEFORE AFTER
 *
 * writes the SVG file to standard output; with --table, the table of every method instead, as text.
 * A line that is not "frame;frame;... WEIGHT" is reported as PATH:LINE:1: error: TEXT, exit status 2;
 * a usage error gives exit status 2 too.
 */
package Vorlen;

import java.io.BufferedReader;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

public final class FlameDiff {
    private static final int FAILURE = 2;
    private static final String USAGE = "usage: vorlen-diff [--table] BEFORE.folded AFTER.folded";
    private static final String HELP = USAGE + "\n"
        + "Compares two runs' folded stacks (vorlen.folded): writes the differential flame graph, an SVG file,\n"
        + "to standard output, with the widths of AFTER, frames red where their self weight grew from BEFORE\n"
        + "and blue where it shrank, and above it the methods whose self weight changed most.\n"
        + "  --table    write the table of every method instead, as text\n"
        + "  --help     show this help and exit\n"
        + "  --version  show the version and exit\n"
        + "Exit status: 0 written, 2 a usage error, an input that cannot be read or is not folded stacks,\n"
        + "or standard output that cannot be written.\n";
    /** The name of the frame that stands for those a cut stack leaves out, as in the runtime's stacks. */
    private static final String MARKER = "\u2026";
    /** The rows of the table drawn above the graph. */
    static final int DRAWN_ROWS = 10;
    private static final int ROW_HEIGHT = 16;
    /** The x of each column's right edge (the method's column: its left edge). */
    private static final int[] COLUMN_ENDS = {110, 210, 310, 420, 530, 640};
    private static final int METHOD_COLUMN = 660;
    private static final String[] HEADER = {"self before", "self after", "change", "change %", "total before",
                                            "total after", "method"};

    /** One method's weights in the two runs. */
    static final class Row {
        final String name;
        long selfBefore;
        long selfAfter;
        long totalBefore;
        long totalAfter;

        Row(String name) {
            this.name = name;
        }

        long change() {
            return selfAfter - selfBefore;
        }

        String[] cells() {
            String share = selfBefore == 0 ? (selfAfter == 0 ? "0.00%" : "new")
                                           : FlameGraph.format("%+.2f%%", 100.0 * change() / selfBefore);
            return new String[] {Long.toString(selfBefore), Long.toString(selfAfter), change() == 0 ? "0" : FlameGraph.format("%+d", change()),
                                 share, Long.toString(totalBefore), Long.toString(totalAfter), name};
        }
    }

    /** A malformed line of an input. */
    static final class BadInput extends Exception {
        private static final long serialVersionUID = 1L;

        BadInput(String message) {
            super(message);
        }
    }

    private FlameDiff() {
    }

    public static void main(String[] args) {
        List<String> files = new ArrayList<>();
        boolean table = false;
        boolean options = true;
        for (String arg : args) {
            if (options && arg.equals("--help")) {
                System.out.print(HELP);
                return;
            }
            if (options && arg.equals("--version")) {
                System.out.println("vorlen-diff " + System.getProperty("vorlen.diff.version", "(unknown version)"));
                return;
            }
            if (options && arg.equals("--table")) {
                table = true;
            } else if (options && arg.equals("--")) {
                options = false;
            } else if (options && arg.startsWith("-") && arg.length() > 1) {
                usageError("unknown option '" + arg + "'");
            } else {
                files.add(arg);
            }
        }
        if (files.size() != 2) {
            usageError("needs BEFORE and AFTER");
        }
        try {
            Map<List<String>, Long> before = read(files.get(0));
            Map<List<String>, Long> after = read(files.get(1));
            PrintStream out = new PrintStream(new java.io.FileOutputStream(java.io.FileDescriptor.out), false, "UTF-8");
            List<Row> rows = rows(before, after);
            if (table) {
                out.print(textTable(rows));
            } else {
                Bytes svg = svg(before, after, rows, new java.io.File(files.get(0)).getName(),
                                new java.io.File(files.get(1)).getName());
                out.write(svg.array(), 0, svg.length());
            }
            out.flush();
            if (out.checkError()) {
                fail("vorlen-diff: cannot write standard output");
            }
        } catch (BadInput e) {
            fail(e.getMessage());
        } catch (IOException e) {
            fail("vorlen-diff: " + Notice.reason(e));
        }
    }

    private static void usageError(String text) {
        System.err.println("vorlen-diff: " + text);
        System.err.println(USAGE);
        System.exit(FAILURE);
    }

    private static void fail(String text) {
        System.err.println(text);
        System.exit(FAILURE);
    }

    /** {stack from the outermost frame: weight} of a folded-stack file; a stack given twice is added up. */
    static Map<List<String>, Long> read(String path) throws IOException, BadInput {
        Map<List<String>, Long> stacks = new HashMap<>();
        try (BufferedReader in = new BufferedReader(new InputStreamReader(new FileInputStream(path),
                                                                          StandardCharsets.UTF_8))) {
            int number = 0;
            for (String line = in.readLine(); line != null; line = in.readLine()) {
                number++;
                if (line.isEmpty()) {
                    continue;
                }
                int space = line.lastIndexOf(' ');
                long weight = space > 0 ? weight(line.substring(space + 1)) : -1;
                if (weight < 0) {
                    throw new BadInput(path + ":" + number + ":1: error: not a folded stack (frame;frame;... WEIGHT)");
                }
                List<String> stack = new ArrayList<>();
                Collections.addAll(stack, line.substring(0, space).split(";", -1));
                Long known = stacks.get(stack);
                stacks.put(stack, known == null ? weight : known + weight);
            }
        } catch (java.io.FileNotFoundException e) {
            throw new BadInput("vorlen-diff: " + path + ": " + Notice.reason(e));
        }
        return stacks;
    }

    /** The decimal weight, or -1 where the text is not one. */
    private static long weight(String text) {
        if (text.isEmpty() || text.length() > 18) {
            return -1;
        }
        long value = 0;
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c < '0' || c > '9') {
                return -1;
            }
            value = value * 10 + (c - '0');
        }
        return value;
    }

    /** Every method of either run, the largest change of self weight first, then by name. */
    static List<Row> rows(Map<List<String>, Long> before, Map<List<String>, Long> after) {
        Map<String, Row> rows = new HashMap<>();
        add(rows, before, false);
        add(rows, after, true);
        List<Row> sorted = new ArrayList<>(rows.values());
        sorted.sort((a, b) -> Math.abs(a.change()) != Math.abs(b.change())
                              ? Long.compare(Math.abs(b.change()), Math.abs(a.change())) : a.name.compareTo(b.name));
        return sorted;
    }

    private static void add(Map<String, Row> rows, Map<List<String>, Long> stacks, boolean isAfter) {
        for (Map.Entry<List<String>, Long> entry : stacks.entrySet()) {
            List<String> stack = entry.getKey();
            long weight = entry.getValue();
            Set<String> counted = new HashSet<>();
            for (int i = 0; i < stack.size(); i++) {
                Row row = rows.computeIfAbsent(stack.get(i), Row::new);
                boolean leaf = i == stack.size() - 1;
                boolean first = counted.add(row.name);
                if (isAfter) {
                    row.selfAfter += leaf ? weight : 0;
                    row.totalAfter += first ? weight : 0;
                } else {
                    row.selfBefore += leaf ? weight : 0;
                    row.totalBefore += first ? weight : 0;
                }
            }
        }
    }

    /** The table of every method, columns right-aligned, two spaces apart, the method last. */
    static String textTable(List<Row> rows) {
        List<String[]> lines = new ArrayList<>();
        lines.add(HEADER);
        for (Row row : rows) {
            lines.add(row.cells());
        }
        int[] widths = new int[HEADER.length];
        for (String[] line : lines) {
            for (int c = 0; c < HEADER.length - 1; c++) {
                widths[c] = Math.max(widths[c], line[c].length());
            }
        }
        StringBuilder text = new StringBuilder();
        for (String[] line : lines) {
            for (int c = 0; c < HEADER.length - 1; c++) {
                for (int pad = line[c].length(); pad < widths[c]; pad++) {
                    text.append(' ');
                }
                text.append(line[c]).append("  ");
            }
            text.append(line[HEADER.length - 1]).append('\n');
        }
        return text.toString();
    }

    /** The differential flame graph with the table of the largest changes above it. */
    static Bytes svg(Map<List<String>, Long> before, Map<List<String>, Long> after, List<Row> rows, String beforeName,
                     String afterName) {
        Profile.Node root = new Profile.Node("all", null);
        Map<Profile.Node, Long> beforeWeights = new HashMap<>();
        for (Map.Entry<List<String>, Long> entry : after.entrySet()) {
            nodeOf(root, drawn(entry.getKey())).weight += entry.getValue();
        }
        for (Map.Entry<List<String>, Long> entry : before.entrySet()) {
            Profile.Node node = nodeOf(root, drawn(entry.getKey()));
            Long known = beforeWeights.get(node);
            beforeWeights.put(node, (known == null ? 0 : known) + entry.getValue());
        }
        List<Profile.Node> order = Profile.Node.preorder(root);
        Profile.Node.layOut(order);
        long largest = 0;
        for (Profile.Node node : order) {
            largest = Math.max(largest, Math.abs(node.weight - weightOf(beforeWeights, node)));
        }
        String subtitle = "width: weight in " + afterName + "; self weight red where more than in " + beforeName
                          + ", blue where less, full colour at a change of " + largest;
        Bytes table = drawnTable(rows);
        int tableHeight = (Math.min(rows.size(), DRAWN_ROWS) + 2) * ROW_HEIGHT;
        return FlameGraph.draw(Collections.singletonList(order), "Differential flame graph: " + beforeName + " to "
                               + afterName, subtitle, table, tableHeight, new ChangeStyle(beforeWeights, largest));
    }

    /**
     * The stack as the flame graph draws it: one deeper than FlameGraph.PICTURE_DEPTH frames cut to its
     * outer frames, the marker and its inner ones, so a deep recursion stays a picture of a screen or two.
     */
    private static List<String> drawn(List<String> stack) {
        if (stack.size() <= FlameGraph.PICTURE_DEPTH) {
            return stack;
        }
        List<String> cut = new ArrayList<>(stack.subList(0, FlameGraph.PICTURE_OUTER));
        cut.add(MARKER);
        cut.addAll(stack.subList(stack.size() - FlameGraph.PICTURE_INNER, stack.size()));
        return cut;
    }

    private static Profile.Node nodeOf(Profile.Node root, List<String> stack) {
        Profile.Node node = root;
        for (String frame : stack) {
            node = node.child(frame);
        }
        return node;
    }

    private static long weightOf(Map<Profile.Node, Long> weights, Profile.Node node) {
        Long weight = weights.get(node);
        return weight == null ? 0 : weight;
    }

    /** The first DRAWN_ROWS rows as SVG text, from y = TOP_PAD: numbers right-aligned, the method left. */
    private static Bytes drawnTable(List<Row> rows) {
        Bytes svg = new Bytes();
        svg.appendAscii("<g class=\"table\">\n");
        appendRow(svg, HEADER, FlameGraph.TOP_PAD + ROW_HEIGHT - 4);
        for (int r = 0; r < Math.min(rows.size(), DRAWN_ROWS); r++) {
            appendRow(svg, rows.get(r).cells(), FlameGraph.TOP_PAD + (r + 2) * ROW_HEIGHT - 4);
        }
        svg.appendAscii("</g>\n");
        return svg;
    }

    private static void appendRow(Bytes svg, String[] cells, int y) {
        for (int c = 0; c < cells.length; c++) {
            boolean method = c == cells.length - 1;
            svg.appendAscii(FlameGraph.format("<text class=\"%s\" x=\"%d\" y=\"%d\">", method ? "cell" : "cell end",
                                              method ? METHOD_COLUMN : COLUMN_ENDS[c], y));
            svg.appendXml(cells[c]);
            svg.appendAscii("</text>");
        }
        svg.appendAscii("\n");
    }

    /** A frame's figures in both runs, and its colour by the change of its self weight. */
    private static final class ChangeStyle implements FlameGraph.Style {
        private final Map<Profile.Node, Long> before;
        private final long largest;

        ChangeStyle(Map<Profile.Node, Long> before, long largest) {
            this.before = before;
            this.largest = largest;
        }

        @Override
        public String figures(Profile.Node node, double share) {
            if (node.parent == null) {
                long was = 0;
                for (long weight : before.values()) {
                    was += weight;
                }
                return FlameGraph.format("%d, %.2f%%; was %d, change %+d", node.width, share, was, node.width - was);
            }
            long was = weightOf(before, node);
            return FlameGraph.format("%d, %.2f%%; self %d, was %d, change %+d", node.width, share, node.weight, was,
                                     node.weight - was);
        }

        @Override
        public String fill(Profile.Node node) {
            long change = node.weight - weightOf(before, node);
            if (node.parent == null || largest == 0 || change == 0) {
                return "rgb(255,255,255)";
            }
            int faded = (int) Math.round(230.0 * (1.0 - (double) Math.abs(change) / largest));
            return change > 0 ? "rgb(255," + faded + "," + faded + ")" : "rgb(" + faded + "," + faded + ",255)";
        }
    }
}
