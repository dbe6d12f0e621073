// A million calls of methods that do nothing, each of ten called from a
// caller of its own: nearly all the time either is traced with is the
// tracer's own. Ten pairs, so that a wait for the processor, which lands in
// one call, lands in one pair. Prints the share of a processor the calls had.
public class Overhead {
    static final int CALLS = 100000;
    static int made;

    static void nothing0() {
    }

    static void caller0() {
        for (int i = 0; i < CALLS; i++)
            nothing0();
        made = made + CALLS;
    }

    static void nothing1() {
    }

    static void caller1() {
        for (int i = 0; i < CALLS; i++)
            nothing1();
        made = made + CALLS;
    }

    static void nothing2() {
    }

    static void caller2() {
        for (int i = 0; i < CALLS; i++)
            nothing2();
        made = made + CALLS;
    }

    static void nothing3() {
    }

    static void caller3() {
        for (int i = 0; i < CALLS; i++)
            nothing3();
        made = made + CALLS;
    }

    static void nothing4() {
    }

    static void caller4() {
        for (int i = 0; i < CALLS; i++)
            nothing4();
        made = made + CALLS;
    }

    static void nothing5() {
    }

    static void caller5() {
        for (int i = 0; i < CALLS; i++)
            nothing5();
        made = made + CALLS;
    }

    static void nothing6() {
    }

    static void caller6() {
        for (int i = 0; i < CALLS; i++)
            nothing6();
        made = made + CALLS;
    }

    static void nothing7() {
    }

    static void caller7() {
        for (int i = 0; i < CALLS; i++)
            nothing7();
        made = made + CALLS;
    }

    static void nothing8() {
    }

    static void caller8() {
        for (int i = 0; i < CALLS; i++)
            nothing8();
        made = made + CALLS;
    }

    static void nothing9() {
    }

    static void caller9() {
        for (int i = 0; i < CALLS; i++)
            nothing9();
        made = made + CALLS;
    }

    public static void main(String args[]) {
        java.lang.management.ThreadMXBean clock = java.lang.management.ManagementFactory.getThreadMXBean();
        long cpuStart = clock.getCurrentThreadCpuTime();
        long start = System.nanoTime();
        caller0();
        caller1();
        caller2();
        caller3();
        caller4();
        caller5();
        caller6();
        caller7();
        caller8();
        caller9();
        long elapsed = System.nanoTime() - start;
        long cpu = clock.getCurrentThreadCpuTime() - cpuStart;
        System.out.println(made + " calls, " + (100 * cpu / elapsed) + "% of a processor");
    }
}
