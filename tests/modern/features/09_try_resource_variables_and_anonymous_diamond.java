// release: 9
// main: modern.ResourceVariables
// try-with-resources over effectively final variables and fields, the diamond with an anonymous class,
// and @SafeVarargs on a private method.
package modern;

import java.util.ArrayList;
import java.util.List;

class Shut implements AutoCloseable {
    static final List<String> log = new ArrayList<>();
    final String name;

    Shut(String name) {
        this.name = name;
    }

    public void close() {
        log.add(name);
    }
}

abstract class Maker<T> {
    abstract T make(int n);
}

class ResourceVariables {
    final Shut field = new Shut("field");

    String use() {
        Shut local = new Shut("local");
        try (local; this.field) {
            return local.name + field.name;
        }
    }

    @SafeVarargs
    private static <T> int count(T... items) {
        int n = 0;
        for (T item : items) {
            if (item == null)
                return n;
            n++;
        }
        return n;
    }

    static int doubled(int n) {
        java.util.function.IntUnaryOperator twice = k -> {
            if (k == 0)
                return 0;
            return 2 + doubled(k - 1);
        };
        return twice.applyAsInt(n);
    }

    public static void main(String[] args) {
        System.out.print(doubled(4) + " ");
        Maker<String> stars = new Maker<>() {
            String make(int n) {
                if (n == 0)
                    return "";
                return "*" + make(n - 1);
            }
        };
        System.out.println(new ResourceVariables().use() + " " + Shut.log + " " + stars.make(3) + " "
                           + count("a", "b", null, "c"));
    }
}
