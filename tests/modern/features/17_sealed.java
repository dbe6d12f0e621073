// release: 17
// main: modern.Sealed
// Sealed classes and interfaces with permits, final, non-sealed and record subtypes, a sealed hierarchy
// with the subtypes in the same file and no permits clause; sealed and permits still names.
package modern;

sealed interface Shape permits Circle, Square, Other {
    double area();
}

record Circle(double r) implements Shape {
    public double area() {
        return 3 * r * r;
    }
}

final class Square implements Shape {
    final double side;

    Square(double side) {
        this.side = side;
    }

    public double area() {
        return side * side;
    }
}

non-sealed class Other implements Shape {
    public double area() {
        return 0;
    }
}

abstract sealed class Node {
    abstract int depth();
}

final class Leaf extends Node {
    int depth() {
        return 0;
    }
}

final class Branch extends Node {
    final Node child;

    Branch(Node child) {
        this.child = child;
    }

    int depth() {
        return 1 + child.depth();
    }
}

class Sealed {
    static double total(Shape... shapes) {
        double sum = 0;
        for (Shape s : shapes)
            sum += s.area();
        return sum;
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
        int sealed = 1, permits = 2;
        Other other = new Other() {
            public double area() {
                return 1;
            }
        };
        System.out.println(total(new Circle(1), new Square(2), other) + " " + new Branch(new Branch(new Leaf())).depth()
                           + " " + (sealed + permits));
    }
}
