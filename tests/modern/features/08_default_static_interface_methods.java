// release: 8
// main: modern.InterfaceMethods
// Default and static methods in interfaces (static ones pass null), a default method calling a static
// one and an abstract one, X.super.m() between two defaults, and a functional interface.
package modern;

interface Shape {
    double area();

    default String describe() {
        return name() + " of " + area();
    }

    default String name() {
        return "shape";
    }

    static Shape square(double side) {
        return () -> side * side;
    }

    static double total(Shape... shapes) {
        double sum = 0;
        for (Shape s : shapes) {
            if (s == null)
                return -1;
            sum += s.area();
        }
        return sum;
    }
}

interface Labelled {
    default String name() {
        return "labelled";
    }
}

@FunctionalInterface
interface Counter {
    int count(int n);

    default int countTwice(int n) {
        return count(count(n));
    }
}

class InterfaceMethods implements Shape, Labelled {
    public double area() {
        return 2.0;
    }

    public String name() {
        return Shape.super.name() + "/" + Labelled.super.name();
    }

    public static void main(String[] args) {
        Counter down = n -> n > 0 ? n - 1 : 0;
        System.out.println(new InterfaceMethods().describe() + " " + Shape.total(Shape.square(3), new InterfaceMethods())
                           + " " + down.countTwice(5));
    }
}
