// release: 16
// main: modern.Records
// Records with compact constructors and one more constructor that returns early (none of them traced),
// an accessor written out, static and instance methods, a generic record implementing an interface, a
// nested record, a record with a varargs and an annotated component and a body of static members
// only, and record still a name for variables and methods.
package modern;

import java.util.List;

interface Sized {
    int size();
}

record Point(int x, int y) {
    static int created;

    Point {
        if (x < 0)
            throw new IllegalArgumentException("x");
        created++;
    }

    Point(int both) {
        this(both, both);
        if (both > 0)
            return;
        created += 10;
    }

    public int x() {
        return x;
    }

    static Point origin() {
        return new Point(0, 0);
    }

    int distance(Point other) {
        return Math.abs(x - other.x) + Math.abs(y - other.y);
    }
}

record Pair<A, B>(A first, B second) implements Sized {
    public Pair {
        if (first == null)
            throw new NullPointerException("first");
    }

    public int size() {
        return second == null ? 1 : 2;
    }
}

record Tags(@Deprecated String name, int... counts) {
    static final Tags NONE = new Tags("none");

    static int total(Tags tags) {
        int sum = 0;
        for (int c : tags.counts())
            sum += c;
        return sum;
    }
}

class Records {
    record Range(int lo, int hi) {
        int count(List<Integer> values) {
            int n = 0;
            for (int v : values) {
                if (v > hi)
                    return n;
                if (v >= lo)
                    n++;
            }
            return n;
        }
    }

    static int record(int n) {
        int record = n;
        return record * 2;
    }

    static int score(int n) {
        java.util.function.IntUnaryOperator grade = k -> {
            int points = switch (k % 3) {
                case 0 -> 0;
                case 1 -> {
                    if (k > 10)
                        yield 10;
                    yield 1;
                }
                default -> score(k - 1) + 2;
            };
            return points;
        };
        return grade.applyAsInt(n);
    }

    public static void main(String[] args) {
        System.out.print(score(4) + " ");
        System.out.print(Tags.total(new Tags("t", 1, 2, 3)) + Tags.total(Tags.NONE) + " ");
        Point p = new Point(3, 4);
        Pair<String, Point> pair = new Pair<>("p", p);
        System.out.println(p.distance(Point.origin()) + " " + new Point(2).y() + " " + pair.size() + " "
                           + new Range(2, 5).count(List.of(1, 2, 3, 9)) + " " + record(4) + " " + Point.created + " "
                           + p + " " + pair.equals(new Pair<>("p", p)));
    }
}
