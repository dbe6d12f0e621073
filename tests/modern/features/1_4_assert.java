// release: 1.4
// main: modern.Assert
// The assert statement, with and without a message; run with -ea or not, it prints the same.
package modern;

class Assert {
    static int checkedHalf(int n) {
        assert n % 2 == 0 : "odd " + n;
        return n / 2;
    }

    static int depth(int n) {
        assert n >= 0;
        if (n == 0)
            return 0;
        return 1 + depth(n - 1);
    }

    int firstNegative(int[] values) {
        for (int i = 0; i < values.length; i++) {
            assert values[i] != 0 : values[i];
            if (values[i] < 0)
                return i;
        }
        return -1;
    }

    public static void main(String[] args) {
        int[] values = { 3, 5, -2, 7 };
        System.out.println(checkedHalf(8) + " " + depth(4) + " " + new Assert().firstNegative(values));
    }
}
