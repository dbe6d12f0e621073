// release: 10
// main: modern.Var
// earlier releases: parse it
// var for local variables, in for and enhanced for, in try-with-resources, with an anonymous class and a
// diamond; var is still a name for variables, fields and methods.
package modern;

import java.io.StringReader;
import java.util.ArrayList;
import java.util.HashMap;

class Var {
    static int var = 3;

    static int var(int n) {
        var total = 0;
        for (var i = 0; i < n; i++)
            total += i;
        return total;
    }

    static String longest(ArrayList<String> words) {
        var best = "";
        for (var w : words) {
            if (w.length() > 5)
                return w;
            if (w.length() > best.length())
                best = w;
        }
        return best;
    }

    static int read() throws Exception {
        try (var reader = new StringReader("abc")) {
            var count = 0;
            while (reader.read() >= 0)
                count++;
            return count;
        }
    }

    static int doubled(int n) {
        java.util.function.IntUnaryOperator twice = k -> {
            if (k == 0)
                return 0;
            return 2 + doubled(k - 1);
        };
        return twice.applyAsInt(n);
    }

    public static void main(String[] args) throws Exception {
        System.out.print(doubled(4) + " ");
        var words = new ArrayList<String>();
        words.add("ab");
        words.add("abcd");
        var map = new HashMap<String, Integer>();
        map.put("k", var);
        var thing = new Object() {
            int twice(int n) {
                return 2 * n;
            }
        };
        int var = 7;
        System.out.println(var(4) + " " + longest(words) + " " + read() + " " + map.get("k") + " " + thing.twice(var));
    }
}
