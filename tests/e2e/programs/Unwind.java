// Calls left by an exception are closed by the next leave of a call that
// encloses them. A leave that matches no open call (a return inside a
// constructor) is marked unmatched and changes no depth, also at depth 0,
// while the class is initialised before main is entered. The leave call of
// a return runs before the return's expression: the recursive call in fail
// is traced after fail's own leave, at the same depth.
class Probe {
    String label;

    Probe(String l) {
        label = l;
        if (l.length() == 0)
            return;
        label = "[" + l + "]";
    }
}

public class Unwind {
    static Probe early = new Probe("");

    static int fail(int n) {
        if (n == 0)
            throw new IllegalStateException("bottom");
        return fail(n - 1) + 1;
    }

    static void attempt(int n) {
        try {
            System.out.println("result " + fail(n));
        } catch (IllegalStateException e) {
            System.out.println("caught " + e.getMessage());
        }
    }

    public static void main(String args[]) {
        attempt(2);
        attempt(1);
        System.out.println(new Probe("").label.length() + " " + new Probe("x").label);
    }
}
