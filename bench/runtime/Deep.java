// A recursion DEPTH calls deep (1100 unless given) from main and back, 4 000 times: a program that is
// often deep, whose depth falls far from a peak past 1024 on every return, where the exact form's
// runtime checks its open calls against the stack. Warms up, then prints the calls made and the
// nanoseconds they took.
public class Deep {
    static long calls;

    static int up(int n, int top) {
        calls++;
        if (n >= top)
            return n;
        return up(n + 1, top);
    }

    public static void main(String args[]) {
        int top = args.length > 0 ? Integer.parseInt(args[0]) : 1100;
        int sink = 0;
        for (int i = 0; i < 400; i++)
            sink += up(0, top);
        calls = 0;
        long start = System.nanoTime();
        for (int i = 0; i < 4000; i++)
            sink += up(0, top);
        long elapsed = System.nanoTime() - start;
        System.out.println(calls + " " + elapsed + " " + sink);
    }
}
