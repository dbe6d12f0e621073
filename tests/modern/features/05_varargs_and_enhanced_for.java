// release: 5
// main: modern.Varargs
// Variable arity methods and constructors, final varargs, the enhanced for over arrays and Iterables.
package modern;

import java.util.Arrays;
import java.util.Iterator;
import java.util.List;

class Range implements Iterable<Integer> {
    private final int from, to;

    Range(int from, int to) {
        this.from = from;
        this.to = to;
    }

    public Iterator<Integer> iterator() {
        return new Iterator<Integer>() {
            int next = from;

            public boolean hasNext() {
                return next < to;
            }

            public Integer next() {
                return next++;
            }

            public void remove() {
                throw new UnsupportedOperationException();
            }
        };
    }
}

class Varargs {
    final String[] names;

    Varargs(String... names) {
        this.names = names;
    }

    static int sum(int... values) {
        int total = 0;
        for (int v : values)
            total += v;
        return total;
    }

    static String first(final String separator, Object... parts) {
        for (final Object part : parts) {
            if (part != null)
                return separator + part;
        }
        return separator;
    }

    static int count(Iterable<Integer> numbers, int limit) {
        int n = 0;
        for (Integer i : numbers) {
            if (i >= limit)
                return n;
            n++;
        }
        return n;
    }

    public static void main(String... args) {
        List<String> list = Arrays.asList("x", "y");
        int[][] grid = { { 1, 2 }, { 3 } };
        int cells = 0;
        for (int[] row : grid)
            for (int cell : row)
                cells += cell;
        System.out.println(sum() + " " + sum(1, 2, 3) + " " + first("-", null, "b") + " " + count(new Range(0, 9), 4)
                           + " " + new Varargs("p", "q").names.length + " " + list.size() + " " + cells);
    }
}
