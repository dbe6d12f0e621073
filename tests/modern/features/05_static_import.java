// release: 5
// main: modern.StaticImport
// Single and on-demand static imports of methods, fields and a nested type.
package modern;

import static java.lang.Math.max;
import static java.lang.Math.*;
import static java.util.Map.Entry;

import java.util.AbstractMap;

class StaticImport {
    static int clamp(int n, int limit) {
        if (n > limit)
            return limit;
        return max(n, 0);
    }

    static double hypot2(double a, double b) {
        return sqrt(a * a + b * b) + PI * 0;
    }

    static String key(Entry<String, Integer> entry) {
        return entry.getKey();
    }

    public static void main(String[] args) {
        Entry<String, Integer> e = new AbstractMap.SimpleEntry<String, Integer>("k", 1);
        System.out.println(clamp(12, 10) + " " + hypot2(3, 4) + " " + key(e));
    }
}
