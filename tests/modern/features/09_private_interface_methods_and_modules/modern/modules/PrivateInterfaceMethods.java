// release: 9
// main: modern.modules.PrivateInterfaceMethods
// Private and private static interface methods (the static ones pass null) called from default and
// static methods, in a class of the module beside.
package modern.modules;

import java.util.function.Supplier;

interface Rules {
    int limit();

    default int clamp(int n) {
        if (n > limit())
            return limit();
        return positive(n);
    }

    private int positive(int n) {
        return n < 0 ? 0 : n;
    }

    static int sumAll(int... values) {
        return sum(values, 0);
    }

    private static int sum(int[] values, int from) {
        if (from == values.length)
            return 0;
        return values[from] + sum(values, from + 1);
    }
}

public class PrivateInterfaceMethods implements Rules {
    public int limit() {
        return 10;
    }

    public static class Maker implements Supplier<Object> {
        public Object get() {
            return new PrivateInterfaceMethods();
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

    public static void main(String[] args) {
        System.out.print(doubled(4) + " ");
        Rules r = new PrivateInterfaceMethods();
        System.out.println(r.clamp(12) + " " + r.clamp(-3) + " " + Rules.sumAll(1, 2, 3) + " "
                           + (new Maker().get() instanceof Rules));
    }
}
