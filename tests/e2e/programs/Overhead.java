// A million calls of a method that does nothing, from one caller: nearly
// all the time either is traced with is the tracer's own.
public class Overhead {
    static int made;

    static void nothing() {
    }

    static void caller(int n) {
        for (int i = 0; i < n; i++)
            nothing();
        made = made + n;
    }

    public static void main(String args[]) {
        caller(1000000);
        System.out.println(made);
    }
}
