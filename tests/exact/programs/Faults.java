// Each method shows a place where the default insertion is not exact: a
// caught exception in a loop, a recursive return expression, bodies that
// cannot complete normally, a static field before an instance method, and an
// inherited method called on a subclass.
package exact.faults;

class Base {
    int calls;

    int bench(int n) {
        calls++;
        return n * 2;
    }
}

class Sub extends Base {
    int own() { return bench(1) + 1; }
}

class Worker {
    static int failures;
    int done;

    void work(int i) {
        if (i % 3 == 0)
            throw new IllegalStateException("fail " + i);
        done++;
    }

    static int fib(int n) {
        if (n < 2)
            return n;
        return fib(n - 1) + fib(n - 2);
    }

    int always() { throw new RuntimeException("always"); }

    int untilFive() {
        while (true) {
            done++;
            if (done >= 5)
                return done;
        }
    }

    int divide(int by) {
        try {
            return 100 / by;
        } catch (ArithmeticException e) {
            throw new IllegalArgumentException("divide by " + by);
        }
    }

    Worker() { if (failures > 0) return; }

    public String toString() { return "worker " + done; }
}

public class Faults {
    static int caught;

    public static void main(String args[]) {
        Worker w = new Worker();
        for (int i = 0; i < 6; i++) {
            try {
                w.work(i);
            } catch (IllegalStateException e) {
                Worker.failures++;
            }
        }
        System.out.println("failures " + Worker.failures + ", done " + w.done);
        System.out.println("fib " + Worker.fib(6));
        try {
            w.always();
        } catch (RuntimeException e) {
            caught++;
        }
        System.out.println("until five " + w.untilFive());
        System.out.println("divide " + w.divide(4));
        try {
            w.divide(0);
        } catch (IllegalArgumentException e) {
            caught++;
        }
        Sub s = new Sub();
        System.out.println("bench " + s.bench(3) + ", own " + s.own() + ", calls " + s.calls);
        System.out.println("caught " + caught + ", " + w);
    }
}
