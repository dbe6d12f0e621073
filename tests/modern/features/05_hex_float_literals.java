// release: 5
// main: modern.HexFloats
// Hexadecimal floating point literals, with and without a fraction, exponent signs and suffixes.
package modern;

class HexFloats {
    static double[] values() {
        return new double[] { 0x1p3, 0x1.8p1, 0X.8P-1, 0xAp0d, 0x1.0P+2D };
    }

    static float half() {
        return 0x1p-1f + 0x0.0p0F;
    }

    static double sum(double[] values, int from) {
        if (from == values.length)
            return 0;
        return values[from] + sum(values, from + 1);
    }

    public static void main(String[] args) {
        System.out.println(sum(values(), 0) + " " + half());
    }
}
