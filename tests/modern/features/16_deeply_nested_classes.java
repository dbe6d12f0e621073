// release: 16
// main: modern.Deep
// Classes nested many levels deep, of every kind, each level with a method: member, static, local,
// anonymous classes, records, enums and interfaces inside one another, as javac names them
// (Deep$A$B$1$1Local$1, ...).
package modern;

class Deep {
    interface Visit {
        int visit(int n);
    }

    static class A {
        class B {
            int b(int n) {
                Visit v = new Visit() {
                    public int visit(int k) {
                        class Local {
                            int local(int j) {
                                return new Visit() {
                                    public int visit(int i) {
                                        record Pair(int x, int y) {
                                            int sum() {
                                                return x + y;
                                            }
                                        }
                                        return new Pair(i, 1).sum();
                                    }
                                }.visit(j) + 1;
                            }
                        }
                        return new Local().local(k) + 1;
                    }
                };
                return v.visit(n);
            }
        }

        enum E {
            ONE {
                int e() {
                    return new Object() {
                        int inner() {
                            return 1;
                        }
                    }.inner();
                }
            };

            abstract int e();

            interface I {
                static int i(int n) {
                    if (n == 0)
                        return 0;
                    return 1 + i(n - 1);
                }
            }
        }

        static int a() {
            return new A().new B().b(1) + E.ONE.e() + E.I.i(3);
        }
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
        System.out.println(A.a());
    }
}
