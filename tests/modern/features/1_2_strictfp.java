// release: 1.2
// main: modern.Strictfp
// strictfp on a class, an interface and a method; a word javac 17 and later still accept, with a warning.
package modern;

strictfp interface Scaled {
    double scale(double x);
}

strictfp class Strictfp implements Scaled {
    public double scale(double x) {
        return x * 0.5;
    }

    static strictfp double power(double base, int exponent) {
        if (exponent == 0)
            return 1.0;
        return base * power(base, exponent - 1);
    }

    strictfp double firstAbove(double[] values, double limit) {
        for (int i = 0; i < values.length; i++) {
            if (values[i] > limit)
                return values[i];
        }
        return -1.0;
    }

    public static void main(String[] args) {
        Strictfp s = new Strictfp();
        double[] values = { 0.25, 1.5, 3.0 };
        System.out.println(s.scale(power(2.0, 3)) + " " + s.firstAbove(values, 1.0));
    }
}
