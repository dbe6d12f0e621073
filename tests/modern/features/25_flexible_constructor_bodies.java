// release: 25
// main: modern.FlexibleConstructors
// earlier releases: parse it
// Statements before super(...) and this(...) in constructors: checks, locals and field assignments before
// the explicit constructor call. No constructor is traced; the methods they call are.
package modern;

class Base {
    final int size;

    Base(int size) {
        this.size = size;
    }

    int size() {
        return size;
    }
}

class FlexibleConstructors extends Base {
    private final String label;

    FlexibleConstructors(int size, String label) {
        if (size < 0)
            throw new IllegalArgumentException("size");
        int checked = clamp(size);
        this.label = label;
        super(checked);
    }

    FlexibleConstructors(String label) {
        var parts = label.split(":");
        this(Integer.parseInt(parts[1]), parts[0]);
    }

    static int clamp(int n) {
        if (n > 100)
            return 100;
        return n;
    }

    String describe() {
        return label + "=" + size();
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
        System.out.println(new FlexibleConstructors(500, "big").describe() + " " + new FlexibleConstructors("x:7").describe());
    }
}
