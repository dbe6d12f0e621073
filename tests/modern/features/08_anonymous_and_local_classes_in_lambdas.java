// release: 8
// main: modern.ClassesInLambdas
// Anonymous and local classes declared inside lambda bodies, in a method, a field initializer and a
// nested lambda: their methods are traced under the names javac gives them, though the lambda is not.
package modern;

import java.util.function.Function;
import java.util.function.Supplier;

interface Step {
    int step(int n);
}

class ClassesInLambdas {
    static final Supplier<Step> inField = () -> new Step() {
        public int step(int n) {
            return n + 1;
        }
    };

    int offset = 10;

    Step local() {
        Function<Integer, Step> make = k -> {
            class Adder implements Step {
                public int step(int n) {
                    if (n < 0)
                        return k;
                    return n + k + offset;
                }
            }
            return new Adder();
        };
        return make.apply(2);
    }

    static Step nested() {
        Supplier<Supplier<Step>> outer = () -> () -> new Step() {
            public int step(int n) {
                Step inner = new Step() {
                    public int step(int m) {
                        return m * 3;
                    }
                };
                return inner.step(n) + 1;
            }
        };
        return outer.get().get();
    }

    static int count(int n) {
        Runnable r = () -> {
            Object o = new Object() {
                int down(int k) {
                    for (int i = k; i > 0; i--) {
                        if (i == 2)
                            return i;
                    }
                    return 0;
                }

                @Override
                public int hashCode() {
                    return down(n);
                }
            };
            System.out.print(o.hashCode() + " ");
        };
        r.run();
        return n;
    }

    public static void main(String[] args) {
        System.out.println(inField.get().step(1) + " " + new ClassesInLambdas().local().step(3) + " " + nested().step(4)
                           + " " + count(5));
    }
}
