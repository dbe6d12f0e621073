// release: 5
// main: modern.Enums
// Enums with fields, constructors, constant bodies that override methods (each its own class, Enums$Op$1,
// ...), an abstract method, a nested enum in an interface, an enum with no constants, and switch over an
// enum.
package modern;

interface Named {
    enum Kind { SMALL, LARGE }

    String label();
}

class Enums {
    enum Op implements Named {
        PLUS("+") {
            int apply(int a, int b) {
                return a + b;
            }
        },
        TIMES("*") {
            int apply(int a, int b) {
                if (a == 0)
                    return 0;
                return b + TIMES.apply(a - 1, b);
            }

            public String label() {
                return "times";
            }
        },
        MINUS("-") {
            int apply(int a, int b) {
                return a - b;
            }
        };

        private final String symbol;

        Op(String symbol) {
            this.symbol = symbol;
        }

        abstract int apply(int a, int b);

        public String label() {
            return symbol;
        }

        static Op bySymbol(String symbol) {
            for (Op op : values()) {
                if (op.symbol.equals(symbol))
                    return op;
            }
            return null;
        }
    }

    enum Nothing {
        ;

        static int count() {
            return values().length;
        }
    }

    static Named.Kind size(int n) {
        switch (n > 10 ? Named.Kind.LARGE : Named.Kind.SMALL) {
        case LARGE:
            return Named.Kind.LARGE;
        default:
            return Named.Kind.SMALL;
        }
    }

    public static void main(String[] args) {
        StringBuilder out = new StringBuilder();
        for (Op op : Op.values())
            out.append(op.label()).append(op.apply(3, 4)).append(' ');
        System.out.println(out + "" + Nothing.count() + " " + Op.bySymbol("-").name() + " " + size(12) + " " + Op.valueOf("PLUS").ordinal());
    }
}
