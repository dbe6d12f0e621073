// Eight threads make 100 000 traced calls each, all at once; every tenth
// call throws through three traced frames to the one that catches it.
// A return leaves its call before the returned expression is evaluated, so
// a call that must nest is made before the return statement.
public class Stress extends Thread {
    int caught;

    int leaf(int i) {
        if (i % 10 == 0)
            throw new IllegalStateException("round " + i);
        return i;
    }

    int middle(int i) {
        int below = leaf(i);
        return below + 1;
    }

    int outer(int i) {
        int below = middle(i);
        return below + 1;
    }

    void guarded(int i) {
        try {
            outer(i);
        } catch (IllegalStateException e) {
            caught++;
        }
    }

    public void run() {
        for (int i = 0; i < 25000; i++)
            guarded(i);
    }

    public static void main(String args[]) {
        Stress workers[] = new Stress[8];
        for (int t = 0; t < workers.length; t++) {
            workers[t] = new Stress();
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
