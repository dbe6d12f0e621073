// Two traced calls, main and one more: what a run costs before its calls do.
public class Startup {
    static int twice(int n) {
        return n * 2;
    }

    public static void main(String args[]) {
        System.out.println(twice(21));
    }
}
