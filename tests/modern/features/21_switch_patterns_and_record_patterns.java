// release: 21
// main: modern.Patterns
// Type patterns in switch, guards with when, case null and case null, default, record patterns nested
// and with var, a generic record pattern, record patterns in instanceof, qualified enum constants as
// labels, exhaustive switches over a sealed hierarchy.
package modern;

sealed interface Expr permits Num, Add, Mul, Neg {
}

record Num(int value) implements Expr {
}

record Add(Expr left, Expr right) implements Expr {
}

record Mul(Expr left, Expr right) implements Expr {
}

record Neg(Expr inner) implements Expr {
}

record Box<T>(T content) {
}

enum Coin { HEADS, TAILS }

class Patterns {
    static int eval(Expr e) {
        return switch (e) {
            case Num n -> n.value();
            case Add(Num(var a), Num(int b)) -> a + b;
            case Add(Expr l, Expr r) -> eval(l) + eval(r);
            case Mul(Expr l, Expr r) when eval(l) == 0 -> 0;
            case Mul(var l, var r) -> {
                int left = eval(l);
                yield left * eval(r);
            }
            case Neg(Neg(var inner)) -> eval(inner);
            case Neg neg -> -eval(neg.inner());
        };
    }

    static String describe(Object o) {
        switch (o) {
            case null -> {
                return "null";
            }
            case String s when s.length() > 3 -> {
                return "long " + s;
            }
            case String s -> {
                return "short " + s;
            }
            case Integer i -> {
                return "int " + i;
            }
            default -> {
                return "other";
            }
        }
    }

    static int orZero(Object o) {
        return switch (o) {
            case Integer i when i > 0 -> i;
            case null, default -> 0;
        };
    }

    static boolean isPair(Object o) {
        if (o instanceof Add(Num(var a), var right) && a > 0)
            return right instanceof Num;
        return false;
    }

    static int opened(Box<?> box) {
        return switch (box) {
            case Box<?>(String s) -> s.length();
            case Box<?>(Box<?>(var inner)) -> 1 + opened(new Box<>(inner));
            case Box<?> other -> 0;
        };
    }

    static int side(Object o) {
        return switch (o) {
            case Coin.HEADS -> 1;
            case Coin.TAILS -> 2;
            default -> 0;
        };
    }

    public static void main(String[] args) {
        System.out.print(opened(new Box<>(new Box<>("four"))) + " " + side(Coin.TAILS) + " ");
        Expr e = new Add(new Mul(new Num(2), new Num(3)), new Neg(new Neg(new Num(4))));
        System.out.println(eval(e) + " " + eval(new Add(new Num(1), new Num(2))) + " " + describe(null) + " "
                           + describe("hello") + " " + describe(5) + " " + orZero(null) + " " + orZero(3) + " "
                           + isPair(new Add(new Num(1), new Num(2))));
    }
}
