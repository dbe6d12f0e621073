// The program's own standard error is a traced stream, and threads start and
// end one after another: a thread that has ended is retired when the next one
// traces, and the events that writes go to the traced stream.
class TracedErr extends java.io.PrintStream {
    TracedErr() {
        super(new java.io.FileOutputStream(java.io.FileDescriptor.err), true);
    }

    public void write(byte bytes[], int offset, int length) {
        super.write(bytes, offset, length);
    }
}

class Worker extends Thread {
    int done;

    Worker(String name) {
        super(name);
    }

    static int step(int n) {
        return n + 1;
    }

    public void run() {
        for (int i = 0; i < 100; i++) {
            done = step(done);
        }
    }
}

public class ErrThreads {
    public static void main(String args[]) {
        System.setErr(new TracedErr());
        int done = 0;
        for (int i = 0; i < 3; i++) {
            Worker worker = new Worker("w" + i);
            worker.start();
            try {
                worker.join();
            } catch (InterruptedException e) {
                return;
            }
            done += worker.done;
        }
        System.out.println("done " + done);
    }
}
