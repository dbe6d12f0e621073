// Two traced calls and nothing else: a run's wall time is the fixed cost of
// the virtual machine and of the runtime.
public class Brief {
    static int twice(int n) {
        return n * 2;
    }

    public static void main(String args[]) {
        System.out.println(twice(1) + twice(2));
    }
}
