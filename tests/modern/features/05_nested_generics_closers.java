// release: 5
// main: modern.Closers
// Type arguments closed by >, >> and >>> (and one more > after them) in every place a type stands: fields,
// parameters, results, casts, instanceof, new, extends, bounds and explicit type arguments; beside
// shift operators that must stay shifts.
package modern;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

class Layers<A, B extends List<List<A>>> extends HashMap<String, Map<String, List<A>>> {
    B inner;

    List<Map<String, List<A>>> all() {
        return new ArrayList<Map<String, List<A>>>(values());
    }
}

class Closers {
    static Map<String, List<Map<Integer, List<String>>>> deep = new HashMap<String, List<Map<Integer, List<String>>>>();

    static List<List<List<String>>> cube(int n) {
        List<List<List<String>>> out = new ArrayList<List<List<String>>>();
        for (int i = 0; i < n; i++)
            out.add(new ArrayList<List<String>>());
        return out;
    }

    static <T extends Comparable<? super T>> int shifts(int x, List<List<T>> unused) {
        int a = x >> 1, b = x >>> 2, c = x << 3;
        a >>= 1;
        b >>>= 1;
        if (a > b >> 1 && b >>> 1 < c)
            return a + b + c;
        return a > b ? a : b;
    }

    @SuppressWarnings("unchecked")
    static int size(Object o) {
        if (o instanceof Map<?, ?>)
            return ((Map<String, List<Map<Integer, List<String>>>>) o).size();
        return ((List<List<List<String>>>) o).size();
    }

    static int depth(List<?> list) {
        if (list.isEmpty() || !(list.get(0) instanceof List<?>))
            return 1;
        return 1 + depth((List<?>) list.get(0));
    }

    public static void main(String[] args) {
        List<List<List<String>>> c = cube(2);
        c.get(0).add(new ArrayList<String>());
        Layers<String, List<List<String>>> layers = new Layers<String, List<List<String>>>();
        System.out.println(size(c) + " " + size(deep) + " " + depth(c) + " " + shifts(64, null) + " "
                           + layers.all().size() + " " + Closers.<String>shifts(8, new ArrayList<List<String>>()));
    }
}
