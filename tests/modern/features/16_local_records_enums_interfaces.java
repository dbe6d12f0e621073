// release: 16
// main: modern.LocalTypes
// Records, enums and interfaces declared in method bodies (and a static method in an inner class), named
// by javac as LocalTypes$1Name.
package modern;

class LocalTypes {
    class Inner {
        static int shared(int n) {
            return n + 100;
        }
    }

    static int area(int w, int h) {
        record Rect(int w, int h) {
            int area() {
                return w * h;
            }

            static Rect square(int side) {
                return new Rect(side, side);
            }
        }
        return new Rect(w, h).area() + Rect.square(1).area();
    }

    int level(int n) {
        enum Level {
            LOW, HIGH;

            static Level of(int n) {
                for (Level l : values()) {
                    if (n < 10 && l == LOW)
                        return l;
                }
                return HIGH;
            }
        }
        return Level.of(n).ordinal();
    }

    static String shout(String s) {
        interface Shout {
            String shout(String s);

            default String twice(String s) {
                return shout(s) + shout(s);
            }
        }
        Shout loud = String::toUpperCase;
        return loud.twice(s);
    }

    static int again() {
        record Rect(int side) {
            int perimeter() {
                return 4 * side;
            }
        }
        return new Rect(2).perimeter();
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
        System.out.println(area(2, 3) + " " + new LocalTypes().level(20) + " " + shout("a") + " " + again() + " "
                           + Inner.shared(1));
    }
}
