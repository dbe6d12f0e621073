// switch arms that return, labelled loops left with break and continue,
// returns nested in loops and in a try, and methods whose last statement is
// a return (their bodies end without a leave call after the return). In
// parse the leave call runs before Integer.parseInt: when that throws, the
// catch's return makes a second leave, which the runtime marks unmatched.
public class Search {
    static int grid[][] = {{3, 1, 4}, {1, 5, 9}, {2, 6, 5}};

    static String describe(int n) {
        switch (n) {
        case 1:
            return "one";
        case 2:
        case 3:
            return "few";
        default:
            if (n > 8)
                return "many";
        }
        return "some";
    }

    static int find(int target) {
        int found = -1;
        outer:
        for (int row = 0; row < grid.length; row++) {
            for (int col = 0; col < grid[row].length; col++) {
                if (grid[row][col] > 8)
                    continue outer;
                if (grid[row][col] == target) {
                    found = row * 10 + col;
                    break outer;
                }
            }
        }
        return found;
    }

    static int firstAbove(int limit) {
        for (int row = 0; row < grid.length; row++) {
            int col = 0;
            while (col < grid[row].length) {
                if (grid[row][col] > limit) {
                    return grid[row][col];
                }
                col++;
            }
        }
        return -1;
    }

    static int sign(int n) {
        if (n < 0) return -1;
        else if (n == 0) return 0;
        else return 1;
    }

    static int parse(String s) {
        try {
            return Integer.parseInt(s);
        } catch (NumberFormatException e) {
            return -1;
        }
    }

    public static void main(String args[]) {
        System.out.println(describe(1) + " " + describe(3) + " " + describe(9) + " " + describe(7));
        System.out.println("find 6 at " + find(6) + ", find 7 at " + find(7));
        System.out.println("first above 4: " + firstAbove(4) + ", above 9: " + firstAbove(9));
        System.out.println("signs " + sign(-5) + " " + sign(0) + " " + sign(5));
        System.out.println("parsed " + parse("42") + " " + parse("x"));
    }
}
