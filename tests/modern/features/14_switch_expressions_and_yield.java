// release: 14
// main: modern.SwitchExpressions
// Switch expressions with arrow labels and with colon labels, several constants per label, blocks that
// yield (yield is not a return), a switch statement with arrows, a switch expression inside a lambda,
// and yield still a name where it is not a statement.
package modern;

import java.util.function.IntFunction;

class SwitchExpressions {
    enum Day { MON, TUE, SAT, SUN }

    static int yield = 1;

    static int letters(Day day) {
        return switch (day) {
            case MON, TUE -> 3;
            case SAT, SUN -> {
                int n = day.name().length();
                yield n * 2;
            }
        };
    }

    static String kind(int n) {
        String s = switch (n % 3) {
            case 0:
                yield "zero";
            case 1: {
                if (n > 10)
                    yield "big one";
                yield "one";
            }
            default:
                yield "two";
        };
        return s;
    }

    static int checked(int n) {
        return switch (n) {
            case 0 -> throw new IllegalArgumentException("zero");
            case 1, 2 -> n;
            default -> {
                if (n < 0)
                    throw new IllegalArgumentException("negative");
                yield checked(n - 2) + 1;
            }
        };
    }

    static int steps(int n) {
        for (int i = 0; ; i++) {
            switch (n) {
                case 1 -> {
                    return i;
                }
                default -> n = n % 2 == 0 ? n / 2 : 3 * n + 1;
            }
        }
    }

    static int nested(int a, int b) {
        IntFunction<Integer> f = x -> switch (x) {
            case 0 -> 0;
            default -> {
                int inner = switch (b) {
                    case 0 -> 1;
                    default -> {
                        yield nested(x - 1, b - 1) + 1;
                    }
                };
                yield inner;
            }
        };
        return f.apply(a);
    }

    public static void main(String[] args) {
        int yield = SwitchExpressions.yield + checked(5);
        System.out.println(letters(Day.SUN) + " " + kind(13) + " " + kind(2) + " " + steps(6) + " " + nested(3, 3)
                           + " " + yield);
    }
}
