// The notes of the diagnostics channel.
//
// A note is a row of note_table: its text, the dialects it holds for, and the
// test that tells it applies. The first row that applies gives the note. The
// tests look at what the filter knows when it reports, and at nothing kept
// for the purpose on the way, so a run without the channel pays nothing:
//   - the report's kind and the token named;
//   - the input still held in memory ([input_kept_from, input_limit): the
//     whole input up to the end of the current block while it is shorter
//     than a block, else at least the last 512 bytes before the token), cut
//     into rough tokens (names, numbers, literals, one-byte punctuation;
//     comments and blanks skipped) around the token named, up to the end of
//     the block after it;
//   - the parser's stack: each `{` on it is an open class body (the terminals
//     below it, past the nonterminals, are a name and `class` or `interface`)
//     or an open block. The braces that enclose the token are exactly these,
//     however far back they were read.
#include "driver/notes.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "driver/input.h"
#include "driver/options.h"
#include "driver/output.h"
#include "parser/parser.h"
#include "scanner/scanner.h"
#include "scanner/token_queue.h"
#include "tokens.h"

namespace {

// Dialects as bits, for the table.
constexpr unsigned java_1_0 = 1u << static_cast<unsigned>(dialect_id::java_1_0);
constexpr unsigned java_1_1 = 1u << static_cast<unsigned>(dialect_id::java_1_1);
constexpr unsigned every_dialect = (1u << dialect_count) - 1;
// The dialects of Java 1.0 and 1.1, whose limits the later releases lift.
constexpr unsigned early_dialects = java_1_0 | java_1_1;
constexpr unsigned java_25 = 1u << static_cast<unsigned>(dialect_id::java_25);

// The release from which `_` is a keyword.
constexpr int underscore_keyword_release = 9;

constexpr std::size_t tokens_before = 64;  // rough tokens kept before the one named
constexpr std::size_t tokens_after = 8;    // and from it on

// What a test may look at.
struct report_context {
    report_kind kind;
    std::string_view token;  // the text named (empty at end of input)
    // Rough tokens: [0, before) ahead of the token named, [before, count) from it on.
    std::string_view tokens[tokens_before + tokens_after];
    std::size_t before = 0;
    std::size_t count = 0;
    bool located = false;           // the token was found in the held input
    const unsigned char *at = nullptr;   // its first byte there
    char innermost_brace = 0;       // 'C' a class body, 'B' a block, 0 none
    bool in_block = false;          // some enclosing brace is a block

    // The rough token `relative` places from the one named, or "".
    std::string_view near(std::ptrdiff_t relative) const {
        std::ptrdiff_t k = static_cast<std::ptrdiff_t>(before) + relative;
        return k >= 0 && k < static_cast<std::ptrdiff_t>(count) ? tokens[k] : std::string_view();
    }
};

// --- rough tokens of the held input ---

bool is_name_byte(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_' || byte == '$' || byte >= 0x80;
}

bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

bool is_name(std::string_view word) {
    return !word.empty() && !is_digit(static_cast<unsigned char>(word[0])) &&
           is_name_byte(static_cast<unsigned char>(word[0]));
}

bool is_primitive(std::string_view word) {
    for (std::string_view type : {"boolean", "byte", "char", "short", "int", "long", "float", "double", "void"})
        if (word == type) return true;
    return false;
}

bool is_class_modifier(std::string_view word) {
    for (std::string_view modifier : {"public", "final", "abstract", "static", "private", "protected", "strictfp"})
        if (word == modifier) return true;
    return false;
}

// The end of the rough token at `at`: a literal, a name, a number, or one byte.
const unsigned char *rough_token_end(const unsigned char *at, const unsigned char *end) {
    unsigned char first = *at;
    if (first == '"' || first == '\'') {
        const unsigned char *k = at + 1;
        while (k < end && *k != first && *k != '\n') k += *k == '\\' ? 2 : 1;
        return k < end ? k + 1 : end;
    }
    bool number = is_digit(first) || (first == '.' && at + 1 < end && is_digit(at[1]));
    if (!number && !is_name_byte(first)) return at + 1;
    const unsigned char *k = at + 1;
    while (k < end && (is_name_byte(*k) || (number && *k == '.'))) ++k;
    return k;
}

const unsigned char *skip_blanks_and_comments(const unsigned char *at, const unsigned char *end) {
    while (at < end) {
        if (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == '\f') {
            ++at;
        } else if (end - at >= 2 && at[0] == '/' && at[1] == '/') {
            auto *line_end = static_cast<const unsigned char *>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            if (line_end == nullptr) return at;  // the filter stops here: its bytes stay tokens
            at = line_end;
        } else if (end - at >= 2 && at[0] == '/' && at[1] == '*') {
            const unsigned char *k = at + 2;
            while (k + 1 < end && !(k[0] == '*' && k[1] == '/')) ++k;
            at = k + 1 < end ? k + 2 : end;
        } else {
            break;
        }
    }
    return at;
}

std::string_view view(const unsigned char *from, const unsigned char *to) {
    return {reinterpret_cast<const char *>(from), static_cast<std::size_t>(to - from)};
}

// Where the token named begins in the held input, or nullptr: it is the
// last match echoed, so it ends at echo_end.
const unsigned char *locate_token(std::string_view token) {
    const unsigned char *end = echo_end;
    if (end == nullptr || end < input_kept_from || end > input_limit ||
        static_cast<std::size_t>(end - input_kept_from) < token.size())
        return nullptr;
    const unsigned char *start = end - token.size();
    return std::memcmp(start, token.data(), token.size()) == 0 ? start : nullptr;
}

// The rough tokens before the token named (the last tokens_before of them)
// and from it on. The held input is cut from its start when that is the
// input's start, else from its first line start, so that a token cut in two
// by the edge is not taken.
void cut_tokens(report_context &context) {
    const unsigned char *from = input_kept_from;
    if (!input_held_from_start()) {
        auto *line_end = static_cast<const unsigned char *>(
            std::memchr(from, '\n', static_cast<std::size_t>(context.at - from)));
        from = line_end != nullptr ? line_end + 1 : context.at;
    }
    std::string_view ring[tokens_before];
    std::size_t seen = 0;
    for (from = skip_blanks_and_comments(from, context.at); from < context.at;
         from = skip_blanks_and_comments(from, context.at)) {
        const unsigned char *end = rough_token_end(from, context.at);
        ring[seen++ % tokens_before] = view(from, end);
        from = end;
    }
    std::size_t kept = seen < tokens_before ? seen : tokens_before;
    for (std::size_t i = 0; i < kept; ++i) context.tokens[i] = ring[(seen - kept + i) % tokens_before];
    context.before = context.count = kept;
    const unsigned char *limit = input_limit;
    for (from = context.at; from < limit && context.count < tokens_before + tokens_after;
         from = skip_blanks_and_comments(from, limit)) {
        const unsigned char *end = rough_token_end(from, limit);
        context.tokens[context.count++] = view(from, end);
        from = end;
    }
}

// --- the braces open on the parser's stack ---

// The `{` at `index` opens a class body when the first two terminals below
// it (past the nonterminals of an extends or implements clause) are `class`
// or `interface` and a name.
bool opens_class_body(const parse_failure &parse, int index) {
    int terminals[2];
    int found = 0;
    for (int k = index - 1; k > 0 && found < 2; --k) {
        int symbol = parse.accessing_symbols[parse.states[k]];
        if (symbol >= 0) terminals[found++] = symbol;
    }
    return found == 2 && terminals[0] == TK_IDENTIFIER && (terminals[1] == TK_CLASS || terminals[1] == TK_INTERFACE);
}

void read_braces(report_context &context) {
    const parse_failure &parse = parse_failure_point;
    for (int k = 1; k < parse.depth; ++k) {
        if (parse.accessing_symbols[parse.states[k]] != TK_LBRACE) continue;
        context.innermost_brace = opens_class_body(parse, k) ? 'C' : 'B';
        context.in_block = context.in_block || context.innermost_brace == 'B';
    }
}

// --- the tests of the rows ---

std::ptrdiff_t name_start(const report_context &c, std::ptrdiff_t last) {
    std::ptrdiff_t k = last;
    while (c.near(k - 1) == "." && is_name(c.near(k - 2))) k -= 2;
    return k;
}

std::ptrdiff_t matching_open(const report_context &c, std::ptrdiff_t close) {
    int depth = 0;
    for (std::ptrdiff_t k = close; static_cast<std::ptrdiff_t>(c.before) + k >= 0; --k) {
        if (c.near(k) == ")") ++depth;
        if (c.near(k) == "(" && --depth == 0) return k;
    }
    return close;
}

bool syntax(const report_context &c) { return c.kind == report_kind::syntax_error; }
bool word_is(const report_context &c, std::string_view word) { return syntax(c) && c.token == word; }
bool type_word(const report_context &c) { return word_is(c, "class") || word_is(c, "interface"); }

bool too_long(const report_context &c) { return c.kind == report_kind::too_long; }

bool annotation(const report_context &c) { return c.kind == report_kind::unexpected_character && c.token == "@"; }

//   \u0041 outside a string or character literal: the character reported is
//   the backslash, still in the block with what follows it.
bool unicode_escape(const report_context &c) {
    return c.kind == report_kind::unexpected_character && c.token == "\\" && token_start + 1 < input_limit &&
           token_start[1] == 'u';
}

// The `@` of an annotation is reported with its note and dropped; what is
// left of the annotation is read as code, and the parser stops inside it or
// at the token after it (the token named is at 0):
//   @Deprecated class   @Override public   @A("x") int   @A(x = 1)
bool follows_annotation(const report_context &c) {
    if (!syntax(c)) return false;
    std::ptrdiff_t at = -1;
    while (static_cast<std::ptrdiff_t>(c.before) + at >= 0 && c.near(at) != "@") --at;
    if (c.near(at) != "@") return false;
    std::ptrdiff_t k = at + 1;  // the annotation's name, then its arguments
    if (k == 0) return true;
    if (!is_name(c.near(k))) return false;
    while (c.near(k + 1) == "." && is_name(c.near(k + 2)) && k + 1 < 0) k += 2;
    if (k + 1 >= 0 || c.near(k + 1) != "(") return k + 1 >= 0;
    int depth = 0;
    for (std::ptrdiff_t j = k + 1; j < 0; ++j) {
        if (c.near(j) == "(") ++depth;
        if (c.near(j) == ")" && --depth == 0) return j + 1 == 0;
    }
    return true;  // the parser stopped inside the arguments
}

// The filter reads a NUL as the end of its input: the parse ends early.
bool nul_byte(const report_context &c) { return syntax(c) && c.token.empty() && !input_at_end(); }

//   ... // a comment on the last line, without a line end
bool last_line_comment(const report_context &c) {
    if (!word_is(c, "/") || !c.located || !input_all_read()) return false;
    std::size_t rest = static_cast<std::size_t>(input_limit - c.at);
    return rest >= 2 && c.at[1] == '/' && std::memchr(c.at, '\n', rest) == nullptr;
}

//   2f   100D   (but not 2.5f, 1e3f or 0x1F, which the filter takes)
bool float_suffix(const report_context &c) {
    if (!(word_is(c, "f") || word_is(c, "F") || word_is(c, "d") || word_is(c, "D")) || !c.located) return false;
    const unsigned char *start = c.at;
    while (start > input_kept_from && is_digit(start[-1])) --start;
    if (start == c.at) return false;
    if (start == input_kept_from) return input_held_from_start();
    return !is_name_byte(start[-1]) && start[-1] != '.';
}

bool throws_clause(const report_context &c) { return word_is(c, "throws"); }

//   volatile int x;   private volatile Foo x;   (volatile is read as the type's name)
bool volatile_modifier(const report_context &c) {
    return syntax(c) && c.innermost_brace == 'C' &&
           (c.near(-1) == "volatile" || (c.near(-2) == "volatile" && is_name(c.near(-1))));
}

//   Foo.class   int.class   int[].class
bool class_literal(const report_context &c) {
    if (!syntax(c)) return false;
    if (type_word(c) && c.near(-1) == ".") return true;
    std::ptrdiff_t k = is_primitive(c.near(0)) ? 1 : 0;
    while (c.near(k) == "[" && c.near(k + 1) == "]") k += 2;
    return c.near(k) == "." && c.near(k + 1) == "class";
}

bool nested_class(const report_context &c) { return type_word(c) && c.innermost_brace == 'C'; }

bool local_class(const report_context &c) { return type_word(c) && c.innermost_brace != 'C' && c.in_block; }

//   public static class A     static class A
bool class_modifiers(const report_context &c) {
    return syntax(c) && c.innermost_brace == 0 && (type_word(c) || is_class_modifier(c.token));
}

//   o instanceof int[]     o instanceof String[]
bool instanceof_array(const report_context &c) {
    if (!syntax(c)) return false;
    if (is_primitive(c.token) && c.near(-1) == "instanceof") return true;
    return c.token == "[" && is_name(c.near(-1)) && c.near(name_start(c, -1) - 1) == "instanceof";
}

//   void f(String[] args)
bool parameter_brackets(const report_context &c) {
    if (!word_is(c, "[") || !is_name(c.near(-1)) || c.innermost_brace != 'C') return false;
    std::string_view before = c.near(name_start(c, -1) - 1);
    return before == "(" || before == ",";
}

//   new Object() {
bool anonymous_class(const report_context &c) {
    if (!word_is(c, "{") || c.near(-1) != ")") return false;
    std::ptrdiff_t open = matching_open(c, -1);
    return is_name(c.near(open - 1)) && c.near(name_start(c, open - 1) - 1) == "new";
}

//   new int[] {1}
bool array_initializer(const report_context &c) {
    if (!word_is(c, "{") || c.near(-1) != "]") return false;
    std::ptrdiff_t k = -1;
    while (c.near(k) == "]" && c.near(k - 1) == "[") k -= 2;
    return (is_name(c.near(k)) || is_primitive(c.near(k))) && c.near(name_start(c, k) - 1) == "new";
}

//   interface I extends J, K
bool interface_extends(const report_context &c) {
    if (!word_is(c, ",")) return false;
    std::ptrdiff_t start = name_start(c, -1);
    return c.near(start - 1) == "extends" && is_name(c.near(start - 2)) && c.near(start - 3) == "interface";
}

//   List<String>     and, where the early dialects read it as an expression,
//   List<String> xs = null;    (at the "=")
bool generics(const report_context &c) {
    if (word_is(c, "<") && is_name(c.near(-1))) return true;
    if (!syntax(c) || !is_name(c.near(-1)) || c.near(-2) != ">") return false;
    int depth = 0;
    for (std::ptrdiff_t k = -2; static_cast<std::ptrdiff_t>(c.before) + k >= 0; --k) {
        std::string_view word = c.near(k);
        if (word == ">") ++depth;
        if (word == "<" && --depth == 0) return is_name(c.near(k - 1));
        if (word == ";" || word == "{" || word == "}" || word == "(" || word == "=") return false;
    }
    return false;
}

//   for (int x : a)
bool enhanced_for(const report_context &c) {
    if (!word_is(c, ":")) return false;
    for (std::ptrdiff_t k = -1; static_cast<std::ptrdiff_t>(c.before) + k >= 0; --k) {
        std::string_view word = c.near(k);
        if (word == ";" || word == "{" || word == "}") return false;
        if (word == "(") return c.near(k - 1) == "for";
    }
    return false;
}

//   g(_)   int x = _;   int _;   (the word was taken for its keyword, which
//   nothing after it fits: from 9 on `_` names only unnamed variables)
bool after_underscore(const report_context &c) {
    return syntax(c) && options.release >= underscore_keyword_release && c.near(-1) == "_";
}

struct note_row {
    const char *text;
    unsigned dialects;
    bool (*applies)(const report_context &);
};

// In the order they are tried. A dialect that lifts a limit drops its row.
constexpr note_row note_table[] = {
    {"a token, string literal or // comment longer than 512 bytes: --dialect=1.2 or later reads up to 128 KiB "
     "in one; or split the string with +, or break the line",
     early_dialects, too_long},
    {"the dialect has no annotations: --dialect=5 or later reads them; or remove them", early_dialects, annotation},
    {"this error follows from the annotation before it, whose '@' was dropped: --dialect=5 or later reads "
     "annotations; or remove the annotation",
     early_dialects, follows_annotation},
    {"vorlen reads a NUL byte as the end of its input: remove it", every_dialect, nul_byte},
    {"vorlen does not translate \\u escapes outside string and character literals: write the character itself",
     java_25, unicode_escape},
    {"a // comment needs a line end after it, and this one is on the last line: --dialect=1.1 reads it; or end "
     "the file with a line end",
     java_1_0, last_line_comment},
    {"a float or double literal needs a point or an exponent before its suffix: --dialect=1.1 reads 2f; or write "
     "2.0f or 100.0, not 2f or 100D",
     java_1_0, float_suffix},
    {"the dialect has no throws clause: --dialect=1.1 reads it; or throw unchecked exceptions, or catch a checked "
     "one and throw it again wrapped in a RuntimeException",
     java_1_0, throws_clause},
    {"the dialect reads volatile as a name, not a modifier: --dialect=1.1 reads it as one; or drop it", java_1_0,
     volatile_modifier},
    {"the dialect has no class literals (Foo.class): --dialect=1.1 reads them; or call getClass() on an instance "
     "(for an array type new String[0].getClass()), or use Class.forName",
     java_1_0, class_literal},
    {"the dialect has no nested classes: --dialect=1.1 reads them; or make it a top-level class of the same file, "
     "without public",
     java_1_0, nested_class},
    {"the dialect has no local classes: --dialect=1.1 reads them; or make it a top-level class of the same file "
     "and pass it what it needs through its constructor",
     java_1_0, local_class},
    {"class modifiers are one of none, final, public, public final, final public, abstract, public abstract: "
     "--dialect=1.1 reads any; or reorder or drop the others",
     java_1_0, class_modifiers},
    {"instanceof takes no array type: --dialect=1.1 reads it; or test with the class of an array, as in "
     "new String[0].getClass().isInstance(o)",
     java_1_0, instanceof_array},
    {"a parameter's array brackets go after its name: --dialect=1.1 reads String[] args; or write String args[]",
     java_1_0, parameter_brackets},
    {"the dialect has no anonymous classes: --dialect=1.1 reads them; or write a named top-level class of the "
     "same file and pass it what it needs through its constructor",
     java_1_0, anonymous_class},
    {"no array initializer after new: --dialect=1.1 reads it; or write int a[] = {1}; instead of new int[] {1}",
     java_1_0, array_initializer},
    {"an interface extends at most one interface: --dialect=1.1 reads more; or chain them, each extending the next",
     java_1_0, interface_extends},
    {"the dialect has no generic types: --dialect=5 or later reads them; or use the raw type and a cast",
     early_dialects, generics},
    {"the dialect has no enhanced for: --dialect=5 or later reads it; or loop over an index", early_dialects,
     enhanced_for},
    {"the word _ is a keyword from --dialect=9 on: --dialect=8 reads it as a name; or rename it", java_25,
     after_underscore},
};

}  // namespace

// "lambda expressions need --dialect=8 or later": a construct that a later
// release added, refused by the release being read (1.2 to 1.4 are
// releases 2 to 4).
static const char *release_note(const parse_failure &failure) {
    static char text[160];
    int release = failure.construct_release;
    std::snprintf(text, sizeof text, "%s need --dialect=%s%d or later", failure.construct, release < 5 ? "1." : "",
                  release);
    return text;
}

// "the word enum is a keyword from --dialect=5 on, and a name before".
static const char *word_note(const parse_failure &failure) {
    static char text[192];
    int release = failure.word_release;
    std::snprintf(text, sizeof text, "the word %s is a keyword from --dialect=%s%d on, and a name before",
                  failure.word, release < 5 ? "1." : "", release);
    return text;
}

// "the word assert is a keyword from --dialect=1.4 on: --dialect=1.3 reads it as a name".
static const char *keyword_note(const parse_failure &failure) {
    static char text[192];
    int release = failure.keyword_release;
    int before = release - 1;
    std::snprintf(text, sizeof text,
                  "the word %s is a keyword from --dialect=%s%d on: --dialect=%s%d reads it as a name; or rename it",
                  scanned_text(), release < 5 ? "1." : "", release, before < 5 ? "1." : "", before);
    return text;
}

const char *dialect_note(report_kind kind) {
    if (kind == report_kind::syntax_error && parse_failure_point.construct != nullptr)
        return release_note(parse_failure_point);
    if (kind == report_kind::syntax_error && parse_failure_point.word_release > 0)
        return word_note(parse_failure_point);
    if (kind == report_kind::syntax_error && parse_failure_point.keyword_release > 0)
        return keyword_note(parse_failure_point);
    report_context context;
    context.kind = kind;
    context.token = scanned_text();
    if (kind == report_kind::syntax_error) {
        context.at = locate_token(context.token);
        context.located = context.at != nullptr;
        if (context.located) cut_tokens(context);
        read_braces(context);
    }
    unsigned dialect = 1u << static_cast<unsigned>(options.dialect);
    for (const note_row &row : note_table) {
        if ((row.dialects & dialect) != 0 && row.applies(context)) return row.text;
    }
    return nullptr;
}
