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

    static int score(int n) {
        java.util.function.IntUnaryOperator grade = k -> {
            int points = switch (k % 3) {
                case 0 -> 0;
                case 1 -> {
                    if (k > 10)
                        yield 10;
                    yield 1;
                }
                default -> score(k - 1) + 2;
            };
            return points;
        };
        return grade.applyAsInt(n);
    }

    public static void main(String[] args) {
        System.out.print(score(4) + " ");
        String empty = """
            """;
        System.out.println(lines(html(), 0) + " [" + joined() + "] " + notCode().length() + " " + empty.isEmpty());
    }
}
