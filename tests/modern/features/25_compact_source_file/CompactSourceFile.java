// release: 25
// main: CompactSourceFile
// A compact source file: fields and methods outside any class (its class is implicit, named for the
// file), an instance main without parameters, a nested record, and IO.println.
final String greeting = "hello";
static int calls;

int fib(int n) {
    calls++;
    if (n < 2)
        return n;
    return fib(n - 1) + fib(n - 2);
}

static int firstEven(int... values) {
    for (int v : values) {
        if (v % 2 == 0)
            return v;
    }
    return -1;
}

record Pair(int a, int b) {
    int sum() {
        return a + b;
    }
}

int score(int n) {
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

void main() {
    IO.print(score(4) + " ");
    IO.println(greeting + " " + fib(6) + " " + firstEven(3, 5, 8) + " " + new Pair(1, 2).sum() + " " + calls);
}
