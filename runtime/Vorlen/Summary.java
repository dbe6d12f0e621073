/*
 * The per-method table, aligned for a terminal, one row per frame name, sorted by self time (then by
 * calls, then by name), and a last row "all" for the whole of the traced time:
 *
 *   calls  unmatched  total us  self us  mean us  max us   share  method
 *
 * total is the time in the method's calls with the calls they made, counting a recursive call inside
 * another call of the same method only once; self leaves out the calls made; mean and max are those of
 * a single call; share is the self time's share of all traced time. unmatched counts the leaves that
 * closed no call. With the compact format every time is a number of calls (Profile). A last line
 * says how many calls were made deeper than the deepest stack kept, when there were any.
 */
package Vorlen;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;

final class Summary {
    private static final double NANOS_PER_MICRO = 1000.0;

    /** One method's row. */
    private static final class Row {
        final String name;
        long calls;
        long unmatched;
        long total;
        long self;
        long callTime;
        long longest;

        Row(String name) {
            this.name = name;
        }
    }

    private Summary() {
    }

    static void write(OutputStream out) throws IOException {
        Map<String, Row> rows = new HashMap<>();
        Row all = new Row("all");
        addStacks(rows, all);
        for (Map.Entry<String, Long> unmatched : Profile.unmatched().entrySet()) {
            row(rows, unmatched.getKey()).unmatched += unmatched.getValue();
            all.unmatched += unmatched.getValue();
        }
        List<Row> sorted = new ArrayList<>(rows.values());
        sorted.sort((a, b) -> a.self != b.self ? Long.compare(b.self, a.self)
                              : a.calls != b.calls ? Long.compare(b.calls, a.calls) : a.name.compareTo(b.name));
        sorted.add(all);
        out.write(table(sorted, all.self).getBytes(StandardCharsets.UTF_8));
        long deeper = Profile.deeperCalls();
        if (deeper > 0) {
            out.write(String.format(Locale.ROOT, "%d calls deeper than %d frames are counted in the frame they were called from\n",
                                    deeper, StackTable.DEEPEST).getBytes(StandardCharsets.UTF_8));
        }
    }

    /** Adds every stack to the row of its frame name; all gets the outermost calls' time. */
    private static void addStacks(Map<String, Row> rows, Row all) {
        List<Profile.Node> path = new ArrayList<>();
        Map<String, Integer> onPath = new HashMap<>();
        for (Profile.Node node : Profile.nodes()) {
            if (node.parent == null) {
                continue;
            }
            while (path.size() >= node.depth) {
                Profile.Node left = path.remove(path.size() - 1);
                onPath.put(left.name, onPath.get(left.name) - 1);
            }
            Row row = row(rows, node.name);
            long self = node.time;
            for (Profile.Node child : node.children()) {
                self -= child.time;
            }
            row.calls += node.calls;
            row.self += self;
            row.callTime += node.time;
            row.longest = Math.max(row.longest, node.longest);
            Integer outer = onPath.get(node.name);
            if (outer == null || outer == 0) {
                row.total += node.time;
            }
            if (node.depth == 1) {
                all.total += node.time;
            }
            all.calls += node.calls;
            path.add(node);
            onPath.put(node.name, outer == null ? 1 : outer + 1);
        }
        all.self = all.total;
    }

    private static String table(List<Row> rows, long allTime) {
        String unit = " " + Profile.UNIT;
        String[] header = {"calls", "unmatched", "total" + unit, "self" + unit, "mean" + unit, "max" + unit, "share", "method"};
        List<String[]> lines = new ArrayList<>();
        lines.add(header);
        for (Row row : rows) {
            boolean isAll = row == rows.get(rows.size() - 1);
            lines.add(new String[] {
                Long.toString(row.calls), Long.toString(row.unmatched), time(row.total), time(row.self),
                isAll || row.calls == 0 ? "-" : mean(row.callTime, row.calls), isAll ? "-" : time(row.longest),
                String.format(Locale.ROOT, "%.2f%%", allTime == 0 ? 0.0 : 100.0 * row.self / allTime), row.name});
        }
        return aligned(lines);
    }

    /** Every column right-aligned to its widest entry, two spaces apart; the last (the name) as it is. */
    private static String aligned(List<String[]> lines) {
        int columns = lines.get(0).length;
        int[] widths = new int[columns];
        for (String[] line : lines) {
            for (int c = 0; c < columns - 1; c++) {
                widths[c] = Math.max(widths[c], line[c].length());
            }
        }
        StringBuilder text = new StringBuilder();
        for (String[] line : lines) {
            for (int c = 0; c < columns - 1; c++) {
                for (int pad = line[c].length(); pad < widths[c]; pad++) {
                    text.append(' ');
                }
                text.append(line[c]).append("  ");
            }
            text.append(line[columns - 1]).append('\n');
        }
        return text.toString();
    }

    private static String time(long value) {
        return Settings.TIMED ? String.format(Locale.ROOT, "%.3f", value / NANOS_PER_MICRO) : Long.toString(value);
    }

    private static String mean(long time, long calls) {
        double mean = (double) time / calls;
        return String.format(Locale.ROOT, "%.3f", Settings.TIMED ? mean / NANOS_PER_MICRO : mean);
    }

    private static Row row(Map<String, Row> rows, String name) {
        Row row = rows.get(name);
        if (row == null) {
            row = new Row(name);
            rows.put(name, row);
        }
        return row;
    }
}
