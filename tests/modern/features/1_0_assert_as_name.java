// release: 1.0
// last release: 1.3
// main: modern.AssertAsName
// assert as the name of a method and a variable, as test code before Java 1.4 wrote it.
package modern;

class AssertAsName {
    static int failures;

    static boolean assert(boolean condition) {
        if (condition)
            return true;
        failures++;
        return false;
    }

    public static void main(String args[]) {
        boolean assert = assert(1 + 1 == 2);
        assert(2 + 2 == 5);
        System.out.println(assert + " " + failures);
    }
}
