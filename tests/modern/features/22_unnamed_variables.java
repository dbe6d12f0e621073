// release: 22
// main: modern.Unnamed
// The unnamed variable _ in locals, for, catch, try-with-resources, lambda parameters and patterns.
package modern;

import java.util.List;
import java.util.function.BiFunction;

record Box(Object content, int weight) {
}

class Unnamed {
    static int count(List<String> items) {
        int n = 0;
        for (String _ : items)
            n++;
        return n;
    }

    static int parse(String s) {
        try {
            return Integer.parseInt(s);
        } catch (NumberFormatException _) {
            return -1;
        }
    }

    static int weight(Object o) {
        return switch (o) {
            case Box(String _, int w) -> w;
            case Box(_, var w) when w > 10 -> 10;
            case Box _ -> 1;
            default -> 0;
        };
    }

    static int closeTwice() throws Exception {
        int closed = 0;
        try (AutoCloseable _ = () -> System.out.print("closed ")) {
            var _ = closed++;
            return closed;
        }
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

    public static void main(String[] args) throws Exception {
        System.out.print(score(4) + " ");
        BiFunction<Integer, Integer, Integer> first = (a, _) -> a;
        System.out.println(count(List.of("a", "b")) + " " + parse("x") + " " + weight(new Box("s", 3)) + " "
                           + weight(new Box(1, 20)) + " " + first.apply(4, 5) + " " + closeTwice());
    }
}
