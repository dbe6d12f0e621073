// A call-heavy program of many small methods on several classes: a binary
// search tree of boxed keys (insert and look up by recursion), shapes behind
// an interface (virtual calls), and a string scanner; about 3.7 million
// traced calls. Warms up once, then times one round and prints the calls made
// and the nanoseconds they took.
interface Shape {
    double area();

    Shape scaled(double by);
}

class Square implements Shape {
    final double side;

    Square(double side) {
        this.side = side;
    }

    public double area() {
        Calls.calls++;
        return side * side;
    }

    public Shape scaled(double by) {
        Calls.calls++;
        return new Square(side * by);
    }
}

class Circle implements Shape {
    final double radius;

    Circle(double radius) {
        this.radius = radius;
    }

    public double area() {
        Calls.calls++;
        return 3.14159 * radius * radius;
    }

    public Shape scaled(double by) {
        Calls.calls++;
        return new Circle(radius * by);
    }
}

class Tree {
    Tree left, right;
    final int key;

    Tree(int key) {
        this.key = key;
    }

    void insert(int k) {
        Calls.calls++;
        if (k < key) {
            if (left == null)
                left = new Tree(k);
            else
                left.insert(k);
        } else if (right == null) {
            right = new Tree(k);
        } else {
            right.insert(k);
        }
    }

    boolean contains(int k) {
        Calls.calls++;
        if (k == key)
            return true;
        Tree next = k < key ? left : right;
        if (next == null)
            return false;
        boolean found = next.contains(k);
        return found;
    }
}

class Scanner {
    final String text;
    int at;

    Scanner(String text) {
        this.text = text;
    }

    boolean isDigit(char c) {
        Calls.calls++;
        return c >= '0' && c <= '9';
    }

    int number() {
        Calls.calls++;
        int value = 0;
        while (at < text.length() && isDigit(text.charAt(at)))
            value = value * 10 + text.charAt(at++) - '0';
        return value;
    }

    int sum() {
        Calls.calls++;
        int total = 0;
        while (at < text.length()) {
            total += number();
            at++;
        }
        return total;
    }
}

public class Calls {
    static long calls;

    static int pseudoRandom(int i) {
        calls++;
        return (i * 1103515245 + 12345) >>> 8 & 0xFFFFF;
    }

    static double shapes(int n) {
        calls++;
        double sum = 0;
        for (int i = 0; i < n; i++) {
            Shape shape = i % 3 == 0 ? new Circle(i % 7) : new Square(i % 5);
            sum += shape.scaled(1.5).area();
        }
        return sum;
    }

    static int tree(int n) {
        calls++;
        Tree root = new Tree(pseudoRandom(0));
        for (int i = 1; i < n; i++)
            root.insert(pseudoRandom(i));
        int found = 0;
        for (int i = 0; i < n; i++)
            if (root.contains(pseudoRandom(i * 2)))
                found++;
        return found;
    }

    static int scan(int n) {
        calls++;
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < n; i++)
            text.append(i).append(',');
        return new Scanner(text.toString()).sum();
    }

    static double round() {
        calls++;
        return shapes(400000) + tree(40000) + scan(100000);
    }

    public static void main(String args[]) {
        double sink = round();
        calls = 0;
        long start = System.nanoTime();
        sink += round();
        long elapsed = System.nanoTime() - start;
        System.out.println(calls + " " + elapsed + " " + sink);
    }
}
