// Java 1.1 classes inside classes, each with the binary name javac gives it:
// member classes joined with $, anonymous classes numbered per innermost
// enclosing class in the order of their bodies' opening braces (one in the
// arguments of another first, one in dead code too), local classes numbered
// per enclosing class and name.
package exact.nested;

interface Visitor {
    void visit(int n);
}

class Wrapper implements Visitor {
    Visitor inner;

    Wrapper(Visitor inner) { this.inner = inner; }

    public void visit(int n) { inner.visit(n + 1); }
}

public class Nested {
    static int total;

    static Visitor shared = new Visitor() {
        public void visit(int n) { total += n; }
    };

    class Member {
        int twice(int n) { return 2 * n; }

        class Deeper {
            int thrice(int n) { return 3 * n; }
        }
    }

    static class Counter implements Visitor {
        int count;

        public void visit(int n) { count += n; }

        static Counter fresh() { return new Counter(); }
    }

    Visitor first() {
        return new Visitor() {
            public void visit(int n) {
                Visitor inner = new Visitor() {
                    public void visit(int m) { total += 10 * m; }
                };
                inner.visit(n);
            }
        };
    }

    Visitor second() {
        class Local implements Visitor {
            public void visit(int n) { total -= n; }
        }
        if (false) {
            Object dead = new Object() { };
        }
        return new Local();
    }

    Visitor third() {
        class Local implements Visitor {
            public void visit(int n) { total += 100 * n; }
        }
        return new Wrapper(new Visitor() {
            public void visit(int n) { new Local().visit(n); }
        }) {
            public void visit(int n) { super.visit(n * 2); }
        };
    }

    public static void main(String[] args) throws Exception {
        Nested outer = new Nested();
        shared.visit(1);
        outer.first().visit(2);
        outer.second().visit(3);
        outer.third().visit(4);
        Nested.Member member = outer.new Member();
        Nested.Member.Deeper deeper = member.new Deeper();
        Counter counter = Counter.fresh();
        counter.visit(member.twice(5) + deeper.thrice(6));
        System.out.println("total " + total + ", count " + counter.count);
    }
}
