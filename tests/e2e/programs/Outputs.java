// Calls made in the ways that the outputs must survive, by the first
// argument: "name" traces on a thread whose name holds line ends; "print"
// prints a line between traced calls and ends by an uncaught exception;
// "exit" ends by System.exit(3); "halt" by Runtime.halt(0) with no exit at
// all; "many" makes a million calls.
public class Outputs extends Thread {
    static int step(int n) {
        return n + 1;
    }

    static int steps(int count) {
        int sum = 0;
        for (int i = 0; i < count; i++)
            sum = step(sum);
        return sum;
    }

    public void run() {
        System.out.println("thread " + steps(3));
    }

    static void named() {
        Outputs thread = new Outputs();
        thread.setName("line\nend\r\t\\");
        thread.start();
        try {
            thread.join();
        } catch (InterruptedException e) {
            System.out.println("interrupted");
        }
    }

    static void print() {
        for (int i = 0; i < 20; i++)
            System.out.println("line " + steps(i));
        if (steps(1) == 1)
            throw new IllegalStateException("the program's own failure");
    }

    public static void main(String args[]) {
        String how = args[0];
        if (how.equals("name"))
            named();
        if (how.equals("print"))
            print();
        if (how.equals("exit")) {
            System.out.println("exit " + steps(5));
            System.exit(3);
        }
        if (how.equals("halt")) {
            System.out.println("halt " + steps(5));
            Runtime.getRuntime().halt(0);
        }
        if (how.equals("many"))
            System.out.println("many " + steps(1000000));
    }
}
