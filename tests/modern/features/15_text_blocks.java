// release: 15
// main: modern.TextBlocks
// Text blocks: indentation stripped, escapes, \<line end> and \s, quotes and """ inside, an empty one,
// one ending on the closing line, and one with what looks like code and comments inside.
package modern;

class TextBlocks {
    static String html() {
        return """
            <p class="x">
              "quoted" and \"""triple\"""
            </p>
            """;
    }

    static String joined() {
        return """
            one \
            line\s
            tab\there""";
    }

    static String notCode() {
        String s = """
            void f() { return; } // not a comment
            /* nor this */ "" \\ end
            """;
        return s.strip();
    }

    static int lines(String text, int from) {
        int i = text.indexOf('\n', from);
        if (i < 0)
            return 0;
        return 1 + lines(text, i + 1);
    }

    public static void main(String[] args) {
        String empty = """
            """;
        System.out.println(lines(html(), 0) + " [" + joined() + "] " + notCode().length() + " " + empty.isEmpty());
    }
}
