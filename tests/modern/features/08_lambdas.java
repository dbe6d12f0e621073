// release: 8
// main: modern.Lambdas
// Lambdas of every shape: no, one and several parameters, with and without types, expression and block
// bodies, returns inside a block body (they return from the lambda), nested lambdas, a lambda in a field,
// a cast lambda, lambdas as the branches of ?:, and calls to traced methods made from lambdas.
package modern;

import java.util.Arrays;
import java.util.List;
import java.util.function.BiFunction;
import java.util.function.Function;
import java.util.function.IntBinaryOperator;
import java.util.function.Supplier;

class Lambdas {
    static final Function<Integer, Integer> square = x -> x * x;

    static int twice(int n) {
        return 2 * n;
    }

    static int firstOver(List<Integer> list, int limit) {
        Function<Integer, Integer> find = (Integer bound) -> {
            for (int v : list) {
                if (v > bound)
                    return v;
            }
            return -1;
        };
        return find.apply(limit);
    }

    static int apply(IntBinaryOperator op, int a, int b) {
        return op.applyAsInt(a, b);
    }

    int fact(int n) {
        Function<Integer, Integer> step = k -> {
            if (k <= 1)
                return 1;
            return k * fact(k - 1);
        };
        return step.apply(n);
    }

    static Supplier<Function<Integer, Integer>> curried(int add) {
        return () -> x -> twice(x) + add;
    }

    @SuppressWarnings("unchecked")
    static int chosen(boolean up, int n) {
        Function<Integer, Integer> step = up ? x -> x + 1 : (x) -> { return x - 1; };
        Object cast = (Function<Integer, Integer>) x -> twice(x);
        return step.apply(n) + ((Function<Integer, Integer>) cast).apply(n);
    }

    public static void main(String[] args) {
        System.out.print(chosen(true, 3) + " " + chosen(false, 3) + " ");
        BiFunction<Integer, Integer, Integer> plus = (a, b) -> a + b;
        Runnable hello = () -> System.out.print("run ");
        hello.run();
        List<Integer> list = Arrays.asList(1, 5, 9);
        System.out.println(square.apply(3) + " " + plus.apply(2, 3) + " " + firstOver(list, 4) + " "
                           + apply((int a, int b) -> { return twice(a) - b; }, 5, 1) + " " + new Lambdas().fact(5)
                           + " " + curried(1).get().apply(4));
    }
}
