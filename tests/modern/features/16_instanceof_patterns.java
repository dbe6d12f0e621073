// release: 16
// main: modern.InstanceofPatterns
// instanceof with a binding variable, final bindings, bindings in && and in a negated if, and a generic
// pattern type.
package modern;

import java.util.List;

class InstanceofPatterns {
    static int length(Object o) {
        if (o instanceof String s && !s.isEmpty())
            return s.length();
        if (!(o instanceof final Integer i))
            return -1;
        return i;
    }

    static int firstSize(List<?> items) {
        for (Object item : items) {
            if (item instanceof List<?> inner)
                return inner.size() + firstSize(inner);
        }
        return 0;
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
        System.out.println(length("four") + " " + length(7) + " " + length(2.0) + " "
                           + firstSize(List.of("a", List.of(List.of(1), 2))));
    }
}
