// release: 11
// main: modern.VarLambdas
// var for the parameters of lambdas, with modifiers and annotations.
package modern;

import java.util.function.BiFunction;
import java.util.function.Function;

class VarLambdas {
    static int apply(BiFunction<Integer, Integer, Integer> f) {
        return f.apply(6, 7);
    }

    static int count(String s) {
        Function<String, Integer> vowels = (final var text) -> {
            int n = 0;
            for (char c : text.toCharArray()) {
                if (c == '!')
                    return -1;
                if ("aeiou".indexOf(c) >= 0)
                    n++;
            }
            return n;
        };
        return vowels.apply(s);
    }

    public static void main(String[] args) {
        System.out.println(apply((var a, @Deprecated var b) -> a * b) + " " + count("education") + " " + count("hey!"));
    }
}
