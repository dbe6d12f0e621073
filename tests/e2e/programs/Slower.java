// One method made slower: compute sleeps for as many milliseconds as the
// first argument says, on top of the same work as the others. Run twice,
// with 0 and then with more, only compute's own time grows.
public class Slower {
    static int work(int rounds) {
        int sum = 0;
        for (int i = 0; i < rounds; i++)
            sum = sum * 31 + i;
        return sum;
    }

    static int parse() {
        return work(200000);
    }

    static int compute(int pause) {
        try {
            Thread.sleep(pause);
        } catch (InterruptedException e) {
            System.out.println("interrupted");
        }
        return work(200000);
    }

    static int report() {
        return work(200000);
    }

    public static void main(String args[]) {
        int pause = Integer.parseInt(args[0]);
        int sum = 0;
        for (int i = 0; i < 5; i++)
            sum += parse() + compute(pause) + report();
        System.out.println("done " + sum);
    }
}
