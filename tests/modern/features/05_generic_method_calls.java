// release: 5
// main: modern.GenericCalls
// Calls with explicit type arguments on a class, this, super, an expression and a new object; generic
// constructors called with type arguments; beside comparisons a < b, c > d that are not type arguments.
package modern;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

class Base {
    <T> List<T> listOf(T item) {
        List<T> list = new ArrayList<T>();
        list.add(item);
        return list;
    }
}

class Holder {
    final Object value;

    <T extends Number> Holder(T value) {
        this.value = value;
    }
}

class GenericCalls extends Base {
    static <K, V> V pick(K key, V value) {
        return value;
    }

    <T> List<T> listOf(T item) {
        List<T> list = super.<T>listOf(item);
        list.add(item);
        return list;
    }

    int sizes() {
        return this.<String>listOf("a").size() + GenericCalls.<Integer, String>pick(1, "bc").length();
    }

    static int fib(int n) {
        if (n < 2)
            return n;
        return fib(n - 1) + fib(n - 2);
    }

    static boolean compare(int a, int b, int c, int d) {
        return a < b == c > d;
    }

    public static void main(String[] args) {
        GenericCalls g = new GenericCalls();
        List<String> empty = Collections.<String>emptyList();
        Holder h = new <Integer>Holder(fib(7));
        System.out.println(g.sizes() + " " + empty.size() + " " + h.value + " " + compare(1, 2, 3, 4) + " "
                           + g.<Long>listOf(5L).get(1));
    }
}
