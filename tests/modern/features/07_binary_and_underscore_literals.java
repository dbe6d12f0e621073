// release: 7
// main: modern.Literals
// Binary literals and underscores between digits in every kind of number.
package modern;

class Literals {
    static long[] values() {
        return new long[] { 0b1010, 0B1111_0000, 1_000_000, 0x7fff_ffffL, 0_17, 1__2L };
    }

    static double[] reals() {
        return new double[] { 3.141_592, 1_0.5e1_0, 0x1.8_0p1, 6_0f };
    }

    static int bits(long n) {
        if (n == 0b0)
            return 0;
        return (int) (n & 0b1) + bits(n >>> 1);
    }

    public static void main(String[] args) {
        long sum = 0;
        for (long v : values())
            sum += v;
        System.out.println(sum + " " + bits(0b1011_0111) + " " + reals()[1]);
    }
}
