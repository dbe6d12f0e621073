// release: 25
// main: modern.ModuleImports
// import module: every package a module exports, beside ordinary and static imports.
package modern;

import module java.base;
import module java.logging;

import static java.lang.Math.max;

class ModuleImports {
    static int longest(List<String> words) {
        int best = 0;
        for (String w : words)
            best = max(best, w.length());
        return best;
    }

    static String level(int n) {
        Level level = n > 0 ? Level.INFO : Level.OFF;
        return level.getName();
    }

    static int countDown(int n) {
        if (n == 0)
            return 0;
        return 1 + countDown(n - 1);
    }

    static int score(int n) {
        java.util.function.IntUnaryOperator grade = k -> {
            int points = switch (k % 3) {
                case 0 -> 0;
                case 1 -> {
                    if (k > 10)
                        yield 10;
                    yield 1;
                }
                default -> score(k - 1) + 2;
            };
            return points;
        };
        return grade.applyAsInt(n);
    }

    public static void main(String[] args) {
        System.out.print(score(4) + " ");
        Map<String, Integer> map = new HashMap<>();
        map.put("k", countDown(3));
        System.out.println(longest(List.of("a", "abc")) + " " + level(1) + " " + map);
    }
}
