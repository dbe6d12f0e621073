public class Counter {
    static int total;
    int count;

    public static int add(int n) {
        total += n;
        return total;
    }

    void bump() {
        count++;
        if (count > 10)
            return;
        total++;
    }

    public String toString() {
        return "Counter " + count;
    }
}
