// release: 5
// main: modern.GenericCasts
// Casts to parameterized, wildcard, nested and array generic types, and to a type variable, beside
// parenthesized expressions that are not casts: (a) < b, (a) - b, (List) x.
package modern;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

class GenericCasts {
    @SuppressWarnings("unchecked")
    static <T> T as(Object o) {
        return (T) o;
    }

    @SuppressWarnings({ "unchecked", "rawtypes" })
    static int lengths(Object o) {
        List<String> strings = (List<String>) o;
        List<? extends CharSequence> chars = (List<? extends CharSequence>) (List) strings;
        int total = 0;
        for (CharSequence s : chars) {
            if (s.length() == 0)
                return -1;
            total += s.length();
        }
        return total;
    }

    @SuppressWarnings("unchecked")
    static String firstKey(Object o) {
        Map.Entry<String, List<Integer>>[] none = (Map.Entry<String, List<Integer>>[]) new Map.Entry[0];
        return ((TreeMap<String, List<Integer>>) o).firstKey() + none.length;
    }

    static int compare(int a, int b) {
        boolean less = (a) < b;
        int diff = (a) - b;
        return less ? diff : (int) +diff;
    }

    public static void main(String[] args) {
        List<String> words = new ArrayList<String>();
        words.add("ab");
        words.add("cde");
        TreeMap<String, List<Integer>> map = new TreeMap<String, List<Integer>>();
        map.put("k", null);
        String s = GenericCasts.<String>as("cast");
        System.out.println(lengths(words) + " " + firstKey(map) + " " + compare(2, 5) + " " + s);
    }
}
