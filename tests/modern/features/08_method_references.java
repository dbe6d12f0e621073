// release: 8
// main: modern.MethodRefs
// Method references of every kind: static, bound, unbound, super::, this::, constructor, array
// constructor, with explicit type arguments after ::, and on a parameterized type (a < before ::).
package modern;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.BiFunction;
import java.util.function.Function;
import java.util.function.IntFunction;
import java.util.function.Supplier;

class Greeter {
    String greet(String name) {
        return "hello " + name;
    }
}

class MethodRefs extends Greeter {
    static int length(String s) {
        return s.length();
    }

    static <T> List<T> listOf(T item) {
        List<T> list = new ArrayList<>();
        list.add(item);
        return list;
    }

    String greet(String name) {
        Function<String, String> parent = super::greet;
        return parent.apply(name).toUpperCase();
    }

    int count(List<String> words) {
        Function<String, String> mine = this::greet;
        int n = 0;
        for (String w : words) {
            if (mine.apply(w).isEmpty())
                return -1;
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

    static int generic(List<String> words) {
        Function<List<String>, Integer> size = List<String>::size;
        Supplier<ArrayList<String>> fresh = ArrayList<String>::new;
        Function<java.util.Map.Entry<String, Integer>, String> key = java.util.Map.Entry<String, Integer>::getKey;
        ArrayList<String> copy = fresh.get();
        copy.addAll(words);
        return size.apply(copy) + key.apply(new java.util.AbstractMap.SimpleEntry<>("k", 1)).length();
    }

    public static void main(String[] args) {
        System.out.print(generic(Arrays.asList("a", "b")) + " ");
        System.out.print(doubled(4) + " ");
        Function<String, Integer> f = MethodRefs::length;
        Function<String, String> upper = String::toUpperCase;
        Supplier<List<String>> make = ArrayList::new;
        IntFunction<int[]> array = int[]::new;
        Function<String, List<String>> generic = MethodRefs::<String>listOf;
        BiFunction<Greeter, String, String> unbound = Greeter::greet;
        Function<String, String> bound = new MethodRefs()::greet;
        List<String> words = make.get();
        words.addAll(Arrays.asList("a", "bb"));
        System.out.println(f.apply("four") + " " + upper.apply("x") + " " + array.apply(3).length + " "
                           + generic.apply("g") + " " + unbound.apply(new Greeter(), "u") + " " + bound.apply("b")
                           + " " + new MethodRefs().count(words));
    }
}
