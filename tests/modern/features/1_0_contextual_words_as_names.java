// release: 1.0
// main: modern.ContextualWords
// The words that are keywords only in some places are names everywhere else, in every release: the
// words of a module declaration, var, yield, record, sealed, permits, when, and non-sealed, which here
// is a subtraction.
package modern;

class ContextualWords {
    static int module = 1, open = 2, requires = 3, transitive = 4, exports = 5, opens = 6, to = 7, uses = 8;
    static int provides = 9, with = 10;

    static int record(int permits) {
        int sealed = 3, non = 10;
        if (permits > 0)
            return non-sealed + permits;
        return non - sealed;
    }

    static int when(int var) {
        int yield = var;
        yield = yield + 1;
        while (yield > 10) {
            if (yield % 7 == 0)
                return yield;
            yield--;
        }
        return when(yield * 2);
    }

    public static void main(String args[]) {
        int record = record(2), sealed = record(0);
        System.out.println(module + open + requires + transitive + exports + opens + to + uses + provides + with
                           + " " + record + " " + sealed + " " + when(3));
    }
}
