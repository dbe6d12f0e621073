// Fib.java as the instrumenter's exact form writes it: each body in try and
// finally, the leave in the finally, the frame named by its class. Kept here
// as text so that the cost of an exact call is measured on any build.
public class Fib {
    static long calls;

    static int fib(int n) {Vorlen.Vorlen.enter("Fib.fib", null);try{
        calls++;
        if (n < 2)
            return n;
        return fib(n - 1) + fib(n - 2);
    }finally{Vorlen.Vorlen.leave("Fib.fib", null);}}

    public static void main(String args[]) {Vorlen.Vorlen.enter("Fib.main", null);try{
        int sink = fib(25);
        calls = 0;
        long start = System.nanoTime();
        sink += fib(30);
        long elapsed = System.nanoTime() - start;
        System.out.println(calls + " " + elapsed + " " + sink);
    }finally{Vorlen.Vorlen.leave("Fib.main", null);}}
}
