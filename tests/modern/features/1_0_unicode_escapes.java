// release: 1.0
// main: modern.UnicodeEscapes
// Unicode escapes where real code has them: in string and character literals (one with several u's)
// and in a comment (\u0041 is an A), beside "\\u0041", a backslash and u0041, which is none.
package modern;

class UnicodeEscapes {
    static String word() {
        return "\u0048\u0069 caf\u00e9 \uuu0021";
    }

    static int quotes() {
        char letter = '\u0041';
        String notEscape = "\\u0041";
        return letter + notEscape.length();
    }

    static int count(String s, char wanted) {
        int n = 0;
        for (int i = 0; i < s.length(); i++) {
            if (s.charAt(i) == '\u0007')
                return -1;
            if (s.charAt(i) == wanted)
                n++;
        }
        return n;
    }

    public static void main(String args[]) {
        System.out.println(word().length() + " " + quotes() + " " + count(word(), '\u0069'));
    }
}
