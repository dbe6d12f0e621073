// A hot loop of calls to one small static method, timed with System.nanoTime.
// Arguments: the number of calls per run and the number of runs; prints the
// median time per call over the runs, in nanoseconds.
public class CallCost {
    static int step(int x) {
        int next = x * 31 + 7;
        return next;
    }

    public static void main(String args[]) {
        int calls = Integer.parseInt(args[0]);
        int runs = Integer.parseInt(args[1]);
        long times[] = new long[runs];
        int sink = 0;
        for (int r = 0; r < runs; r++) {
            long start = System.nanoTime();
            for (int i = 0; i < calls; i++)
                sink = step(sink + i);
            times[r] = System.nanoTime() - start;
        }
        java.util.Arrays.sort(times);
        System.out.println((double) times[runs / 2] / calls + " " + sink);
    }
}
