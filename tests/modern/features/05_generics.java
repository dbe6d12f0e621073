// release: 5
// main: modern.Generics
// Generic classes and interfaces, bounded and recursive type parameters, wildcards, generic methods and
// constructors, arrays of generic types, and inner classes of generic classes named through their
// outer class's type arguments (Outer<String>.Inner<Integer>).
package modern;

import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;

interface Source<T> {
    T next();
}

class Box<T extends Comparable<? super T>> implements Source<T> {
    private final List<T> items = new ArrayList<T>();

    <S extends T> Box(S first) {
        items.add(first);
    }

    void add(T item) {
        items.add(item);
    }

    public T next() {
        return items.remove(0);
    }

    T largest() {
        T best = null;
        for (T item : items) {
            if (best == null || item.compareTo(best) > 0)
                best = item;
        }
        return best;
    }
}

class Outer<T> {
    final T value;

    Outer(T value) {
        this.value = value;
    }

    class Inner<U> {
        final U extra;

        Inner(U extra) {
            this.extra = extra;
        }

        String both() {
            return value + "/" + extra;
        }
    }
}

class Generics {
    static <T> int indexOf(List<? extends T> list, T wanted) {
        for (int i = 0; i < list.size(); i++) {
            if (list.get(i).equals(wanted))
                return i;
        }
        return -1;
    }

    static <T extends Comparable<T>> T max(List<T> list, int from) {
        if (from == list.size() - 1)
            return list.get(from);
        T rest = max(list, from + 1);
        return list.get(from).compareTo(rest) > 0 ? list.get(from) : rest;
    }

    static int total(List<? super Integer> sink, int n) {
        sink.add(n);
        return sink.size();
    }

    static Comparator<String> byLength() {
        return new Comparator<String>() {
            public int compare(String a, String b) {
                return a.length() - b.length();
            }
        };
    }

    @SuppressWarnings("unchecked")
    static String inner() {
        Outer<String> outer = new Outer<String>("o");
        Outer<String>.Inner<Integer> inner = outer.new Inner<Integer>(1);
        java.util.Map.Entry<String, Outer<String>.Inner<Integer>> entry = null;
        return inner.both() + (entry == null);
    }

    public static void main(String[] args) {
        System.out.print(inner() + " ");
        Box<String> box = new Box<String>("pear");
        box.add("fig");
        box.add("quince");
        List<String> words = new ArrayList<String>();
        words.add("b");
        words.add("a");
        words.add("c");
        List<String>[] lists = new List[] { words };
        List<Object> sink = new ArrayList<Object>();
        System.out.println(box.largest() + " " + box.next() + " " + indexOf(lists[0], "a") + " "
                           + max(words, 0) + " " + total(sink, 3) + " " + byLength().compare("ab", "c"));
    }
}
