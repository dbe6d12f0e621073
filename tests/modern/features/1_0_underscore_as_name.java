// release: 1.0
// last release: 8
// main: modern.UnderscoreAsName
// _ as the name of a variable and a method: a name until 8, a keyword from 9 on.
package modern;

class UnderscoreAsName {
    static int _(int n) {
        if (n <= 1)
            return 1;
        return n * _(n - 1);
    }

    public static void main(String args[]) {
        int _ = 4;
        System.out.println(_(_));
    }
}
