// Calls of known cost, for vorlen.compensate: a million calls of an empty
// method from one caller, then a million calls of a method that spins on the
// clock for the nanoseconds given. Warms both up under another caller, then
// times each loop and prints the nanoseconds per call of the empty loop and
// of the spinning one: run untouched, the truth the traced times are held to.
public class Known {
    static long sink;

    static void empty() {
    }

    static void calls(int n) {
        for (int i = 0; i < n; i++)
            empty();
    }

    static void spin(long nanos) {
        long end = System.nanoTime() + nanos;
        while (System.nanoTime() < end)
            sink++;
    }

    static void spins(int n, long nanos) {
        for (int i = 0; i < n; i++)
            spin(nanos);
    }

    static void warmUp(int n, long nanos) {
        calls(n);
        spins(n, nanos);
    }

    public static void main(String args[]) {
        int n = 1000000;
        long nanos = Long.parseLong(args[0]);
        warmUp(n, nanos);
        long start = System.nanoTime();
        calls(n);
        long middle = System.nanoTime();
        spins(n, nanos);
        long end = System.nanoTime();
        System.out.println((middle - start) / (double) n + " " + (end - middle) / (double) n + " " + sink);
    }
}
