/*
 * The per-method table, aligned for a terminal, one row per frame name, sorted by self time (then by
 * calls, then by name), and a last row "all" for the whole of the traced time:
 *
 *   calls  unmatched  total us  self us  mean us  max us   share  method
 *
 * total is the time in the method's calls with the calls they made, counting a recursive call inside
 * another call of the same method only once; self leaves out the calls made; mean and max are those of
 * a single call; share is the self time's share of all traced time. unmatched counts the leaves that
 * closed no call. With the compact format every time is a number of calls (Profile). The figures are
 * the methods' own counters, kept as the calls happen (FrameTable.Method), so they are exact at any
 * depth, whatever the stacks kept for the other outputs.
 *
 * The figures are formatted with integers, rounded half up as String.format's "%.3f" rounds them, but
 * without the formatter, its regular expressions and the locale's data: a short program would pay
 * for loading those at every exit.
 *
 * With vorlen.compensate=on, total, self and mean are less the runtime's own cost (Compensation), the
 * measured total and self follow as "raw total" and "raw self", and a line after the table gives the
 * cost per call that was taken out.
 */
package Vorlen;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

final class Summary {
    private static final long NANOS_PER_MICRO = 1000;

    /**
     * One method's row, in the table's order: by self time, then calls, then name. The row is its own
     * order, as a comparator would be one class more to load at exit.
     */
    private static final class Row implements Comparable<Row> {
        final String name;
        long calls;
        long unmatched;
        long total;
        long self;
        long callTime;
        long longest;
        /** total and self as measured, where the others are compensated. */
        long rawTotal;
        long rawSelf;

        Row(String name) {
            this.name = name;
        }

        @Override
        public int compareTo(Row other) {
            return self != other.self ? Long.compare(other.self, self)
                   : calls != other.calls ? Long.compare(other.calls, calls) : name.compareTo(other.name);
        }
    }

    private Summary() {
    }

    static void write(OutputStream out) throws IOException {
        List<Row> rows = new ArrayList<>();
        Row all = new Row("all");
        for (FrameTable.Method method : Profile.methods()) {
            Row row = new Row(method.name);
            row.calls = method.calls;
            row.unmatched = method.unmatched;
            row.total = method.total;
            row.self = method.self;
            row.callTime = method.callTime;
            row.longest = method.longest;
            if (Settings.COMPENSATED) {
                compensate(row, method);
            }
            rows.add(row);
            all.calls += row.calls;
            all.unmatched += row.unmatched;
        }
        all.total = Profile.outermostTime();
        all.rawTotal = all.total;
        all.rawSelf = all.total;
        if (Settings.COMPENSATED) {
            all.total = 0;
            for (Row row : rows) {
                all.total += row.self;
            }
        }
        all.self = all.total;
        rows.sort(null);
        rows.add(all);
        String text = table(rows, all.self);
        if (Settings.COMPENSATED) {
            text += "the runtime's cost, taken out but in the raw columns: " + tenths(Calibration.inside)
                    + " ns of each call's own time, " + tenths(Calibration.outside) + " ns of its caller's (measured at exit)\n";
        }
        out.write(text.getBytes(StandardCharsets.UTF_8));
    }

    /** The row's times less the runtime's cost (Compensation), the measured total and self kept apart. */
    private static void compensate(Row row, FrameTable.Method method) {
        row.rawTotal = row.total;
        row.rawSelf = row.self;
        row.total = Compensation.time(method.total, method.outermostCalls, method.outermostDescendants);
        row.self = Compensation.self(method.self, method.calls, method.childCalls);
        row.total = Math.max(row.total, row.self);
        row.callTime = Compensation.time(method.callTime, method.calls, method.descendants);
    }

    private static String table(List<Row> rows, long allTime) {
        String unit = " " + Profile.UNIT;
        List<String> header = new ArrayList<>(Arrays.asList(
            "calls", "unmatched", "total" + unit, "self" + unit, "mean" + unit, "max" + unit, "share"));
        if (Settings.COMPENSATED) {
            header.addAll(Arrays.asList("raw total" + unit, "raw self" + unit));
        }
        header.add("method");
        List<String[]> lines = new ArrayList<>();
        lines.add(header.toArray(new String[0]));
        for (Row row : rows) {
            boolean isAll = row == rows.get(rows.size() - 1);
            List<String> cells = new ArrayList<>(Arrays.asList(
                Long.toString(row.calls), Long.toString(row.unmatched), time(row.total), time(row.self),
                isAll || row.calls == 0 ? "-" : mean(row.callTime, row.calls), isAll ? "-" : time(row.longest),
                (allTime == 0 ? "0.00" : decimal(100 * row.self, allTime, 2)) + "%"));
            if (Settings.COMPENSATED) {
                cells.addAll(Arrays.asList(time(row.rawTotal), time(row.rawSelf)));
            }
            cells.add(row.name);
            lines.add(cells.toArray(new String[0]));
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
        return Settings.TIMED ? decimal(value, NANOS_PER_MICRO, 3) : Long.toString(value);
    }

    /** A cost in nanoseconds, to a tenth. */
    private static String tenths(double nanos) {
        return decimal(Math.round(nanos * 10), 10, 1);
    }

    private static String mean(long time, long calls) {
        return decimal(time, Settings.TIMED ? calls * NANOS_PER_MICRO : calls, 3);
    }

    /** numerator / denominator (above 0) with places decimals, rounded half up: "%.3f" of the quotient. */
    static String decimal(long numerator, long denominator, int places) {
        long scale = 1;
        for (int i = 0; i < places; i++) {
            scale *= 10;
        }
        long magnitude = Math.abs(numerator);
        long whole = magnitude / denominator;
        long fraction = ((magnitude % denominator) * scale * 2 + denominator) / (2 * denominator);
        if (fraction == scale) {
            whole++;
            fraction = 0;
        }
        StringBuilder text = new StringBuilder();
        if (numerator < 0) {
            text.append('-');
        }
        text.append(whole).append('.');
        String digits = Long.toString(fraction);
        for (int pad = digits.length(); pad < places; pad++) {
            text.append('0');
        }
        return text.append(digits).toString();
    }
}
