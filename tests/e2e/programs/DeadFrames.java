// Eight threads run 5 000 rounds each; every tenth round the call of risky
// throws, and the loop that catches the exception is the thread's run, which
// stays open: each thrown call of risky is a frame that no leave closes, so
// the calls that follow are traced ever deeper, 500 frames deep at the end.
public class DeadFrames extends Thread {
    int caught;

    static int depth(int i) {
        return i + 1;
    }

    int risky(int i) {
        int sum = depth(i) + depth(i + 1);
        sum = sum + depth(i + 2) + depth(i + 3);
        if (i % 10 == 0)
            throw new IllegalStateException("round " + i);
        return sum;
    }

    public void run() {
        for (int i = 0; i < 5000; i++) {
            try {
                risky(i);
            } catch (IllegalStateException e) {
                caught++;
            }
        }
    }

    public static void main(String args[]) {
        DeadFrames workers[] = new DeadFrames[8];
        for (int t = 0; t < workers.length; t++) {
            workers[t] = new DeadFrames();
            workers[t].start();
        }
        int caught = 0;
        for (int t = 0; t < workers.length; t++) {
            try {
                workers[t].join();
            } catch (InterruptedException e) {
                System.out.println("interrupted");
            }
            caught += workers[t].caught;
        }
        System.out.println("caught " + caught);
    }
}
