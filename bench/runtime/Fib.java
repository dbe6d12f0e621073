// fib(30) by plain recursion: 2 692 537 calls of one small static method (or
// fib(N) for an argument N). Warms up with fib(25), then times fib(30) and
// prints the calls made and the nanoseconds they took.
public class Fib {
    static long calls;

    static int fib(int n) {
        calls++;
        if (n < 2)
            return n;
        return fib(n - 1) + fib(n - 2);
    }

    public static void main(String args[]) {
        int sink = fib(25);
        calls = 0;
        long start = System.nanoTime();
        sink += fib(args.length > 0 ? Integer.parseInt(args[0]) : 30);
        long elapsed = System.nanoTime() - start;
        System.out.println(calls + " " + elapsed + " " + sink);
    }
}
