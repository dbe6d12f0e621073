// Ten million traced calls over 251 distinct stacks (main and 1 to 250
// nested calls of down): the outputs written at exit keep one entry per
// stack, so a small heap holds them.
public class Many {
    static int down(int n) {
        int below = 0;
        if (n > 0)
            below = down(n - 1);
        return below + 1;
    }

    public static void main(String args[]) {
        long sum = 0;
        for (int i = 0; i < 79750; i++)
            sum += down(i % 250);
        System.out.println("sum " + sum);
    }
}
