// The limit of the dialect that a rejection shows, told by the token the
// filter named and its context in the input.
//
// The input is cut into rough tokens (names, numbers, literals, one-byte
// punctuation; comments and blanks skipped) and braces are tracked as class
// bodies or blocks, which is enough to tell `class` in a class body (a
// nested class) from `class` in a method (a local class) or after `.` (a
// class literal). Each rule below looks at the offending token and its
// neighbours; the first that matches gives the note, with the workaround the
// README names.
#include <string_view>

#include "tree/tree.hpp"

namespace tree {
namespace {

// Picks the workaround note for one rejection. limit_note decides by the kind first, then by the
// raw bytes at the offset (a NUL, a last comment, a float suffix), and only then builds a Context.
// The Context cuts the whole input into tokens, finds the offending one and replays the braces
// before it; its note() then tries the rules in order. Rules address tokens relative to the
// offending one: 0 is the token itself, -1 the one before it. Where no rule matches, the answer is
// an empty string.
constexpr const char* note_throws =
    "the dialect has no throws clause: throw unchecked exceptions, or catch a checked one and throw it "
    "again wrapped in a RuntimeException";
constexpr const char* note_parameter_brackets =
    "a parameter's array brackets go after its name: write String args[], not String[] args";
constexpr const char* note_nested_class =
    "the dialect has no nested classes: make it a top-level class of the same file, without public";
constexpr const char* note_local_class =
    "the dialect has no local classes: make it a top-level class of the same file and pass it what it "
    "needs through its constructor";
constexpr const char* note_anonymous_class =
    "the dialect has no anonymous classes: write a named top-level class of the same file and pass it "
    "what it needs through its constructor";
constexpr const char* note_class_literal =
    "the dialect has no class literals (Foo.class): call getClass() on an instance (for an array type "
    "new String[0].getClass()), or use Class.forName";
constexpr const char* note_interface_extends =
    "an interface extends at most one interface: chain them, each extending the next";
constexpr const char* note_class_modifiers =
    "class modifiers are one of none, final, public, public final, final public, abstract, public "
    "abstract: reorder or drop the others";
constexpr const char* note_last_line_comment =
    "a // comment needs a line end after it, and this one is on the last line: end the file with a line end";
constexpr const char* note_float_suffix =
    "a float or double literal needs a point or an exponent before its suffix: write 2.0f or 100.0, "
    "not 2f or 100D";
constexpr const char* note_instanceof_array =
    "instanceof takes no array type: test with the class of an array, as in "
    "new String[0].getClass().isInstance(o)";
constexpr const char* note_generics = "the dialect is Java 1.0 and has no generic types: use the raw type and a cast";
constexpr const char* note_annotation = "the dialect is Java 1.0 and has no annotations: remove them";
constexpr const char* note_enhanced_for = "the dialect is Java 1.0 and has no enhanced for: loop over an index";
constexpr const char* note_array_initializer =
    "no array initializer after new: write int a[] = {1}; instead of new int[] {1}";
constexpr const char* note_too_long =
    "a token, string literal or // comment longer than 512 bytes: split the string with +, or break the line";
constexpr const char* note_nul_byte = "vorlen reads a NUL byte as the end of its input: remove it";

// The text is a view into the input, not a copy, so the input string must outlive its tokens. The
// offset is a byte index, comparable with the diagnostic's.
struct Token {
    std::size_t offset;
    std::string_view text;
};

// Bytes from 0x80 up count as name bytes, which keeps a name with UTF-8 letters in one token. The
// parameter is unsigned because a plain char may be signed, and such bytes would then compare as
// negative.
bool is_name_byte(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_' || byte == '$' || byte >= 0x80;
}

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

// The end of a comment, literal, name or number starting at `at`, or at+1.
std::size_t token_end(const std::string& text, std::size_t at) {
    char first = text[at];
    if (first == '"' || first == '\'') {
        // A backslash takes the next byte with it, so in "a\"b" the scan goes 1, 2, 4, 5 and ends
        // at the last quote, not the escaped one. A line end also stops an unclosed literal, which
        // keeps it from swallowing the rest of the input. The step of 2 can pass the end of the
        // text, hence the bound on the result.
        std::size_t k = at + 1;
        while (k < text.size() && text[k] != first && text[k] != '\n') k += text[k] == '\\' ? 2 : 1;
        return k < text.size() ? k + 1 : text.size();
    }
    // A point belongs to a number but not to a name: 2.5f and .5 are one token each, while a.b is
    // three, which name_start relies on.
    bool number = is_digit(first) || (first == '.' && at + 1 < text.size() && is_digit(text[at + 1]));
    if (!number && !is_name_byte(static_cast<unsigned char>(first))) return at + 1;
    std::size_t k = at + 1;
    while (k < text.size() && (is_name_byte(static_cast<unsigned char>(text[k])) || (number && text[k] == '.'))) ++k;
    return k;
}

std::size_t skip_blanks_and_comments(const std::string& text, std::size_t at) {
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r' || text[at] == '\f') {
            ++at;
        } else if (text.compare(at, 2, "//") == 0) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) return at;     // the filter stops here: keep it as tokens
            // Stops on the line end itself, which the next round skips as a blank.
            at = end;
        } else if (text.compare(at, 2, "/*") == 0) {
            std::size_t end = text.find("*/", at + 2);
            at = end == std::string::npos ? text.size() : end + 2;
        } else {
            break;
        }
    }
    return at;
}

// The loop ends because token_end returns at least at + 1, even for a byte it does not know.
std::vector<Token> tokens_of(const std::string& text) {
    std::vector<Token> tokens;
    for (std::size_t at = skip_blanks_and_comments(text, 0); at < text.size();
         at = skip_blanks_and_comments(text, at)) {
        std::size_t end = token_end(text, at);
        tokens.push_back({at, std::string_view(text).substr(at, end - at)});
        at = end;
    }
    return tokens;
}

// void is in the list because void.class is a class literal too.
bool is_primitive(std::string_view word) {
    for (std::string_view type : {"boolean", "byte", "char", "short", "int", "long", "float", "double", "void"}) {
        if (word == type) return true;
    }
    return false;
}

// Holds more words than the class modifiers note allows: static or private must be dropped, while
// public, final or abstract can be rejected for their order alone.
bool is_class_modifier(std::string_view word) {
    for (std::string_view modifier : {"public", "final", "abstract", "static", "private", "protected", "strictfp"}) {
        if (word == modifier) return true;
    }
    return false;
}

// Purely lexical, so keywords such as int or new pass as names; note_at_bracket needs this to
// match int[] a as well as String[] args. An empty view, which token() gives outside the input, is
// no name.
bool is_name(std::string_view word) {
    return !word.empty() && !is_digit(word[0]) && is_name_byte(static_cast<unsigned char>(word[0]));
}

// The context of the offending token: its neighbours and what encloses it.
class Context {
public:
    Context(const std::string& text, std::size_t offset);
    const char* note() const;

private:
    std::string_view token(std::ptrdiff_t relative) const;
    std::ptrdiff_t name_start(std::ptrdiff_t last) const;
    std::ptrdiff_t matching_open(std::ptrdiff_t close) const;
    // Only the innermost brace counts: inside a method of a class the stack is CB, and this is
    // false.
    bool in_class_body() const { return !braces_.empty() && braces_.back() == 'C'; }
    bool in_block() const;
    bool class_literal() const;
    bool in_interface_header() const;
    bool in_for_header() const;
    const char* note_at_open_brace() const;
    const char* note_at_bracket() const;

    // Views into the text given to the constructor, which must therefore live as long as this
    // object.
    std::vector<Token> tokens_;
    std::ptrdiff_t at_ = 0;         // index of the offending token
    std::string braces_;            // open braces outward in: C class body, B block
};

// The offending token is the last one that starts at or before the offset, so an offset in the
// middle of a token still finds it. With no tokens at all the index stays 0 and token(0) is empty.
Context::Context(const std::string& text, std::size_t offset) : tokens_(tokens_of(text)) {
    while (at_ + 1 < static_cast<std::ptrdiff_t>(tokens_.size()) && tokens_[at_ + 1].offset <= offset) ++at_;
    bool type_header = false;
    // Stops before the offending token: when that is itself a brace, it must not count as part of
    // its own context.
    for (std::ptrdiff_t k = 0; k < at_; ++k) {
        std::string_view word = tokens_[k].text;
        // The relative index k - at_ - 1 is the token before k. A class after a point is a class
        // literal and opens no body; without the test, the next brace would be marked as a class
        // body.
        if ((word == "class" || word == "interface") && token(k - at_ - 1) != ".") type_header = true;
        if (word == "{") {
            // The first brace after a class or interface keyword opens its body, whatever names
            // stand between; any other brace is a block. For class A { void f() { the stack
            // becomes CB.
            braces_ += type_header ? 'C' : 'B';
            type_header = false;
        } else if (word == "}" && !braces_.empty()) {
            braces_.pop_back();
        }
    }
}

// The token `relative` places from the offending one, or "".
std::string_view Context::token(std::ptrdiff_t relative) const {
    std::ptrdiff_t k = at_ + relative;
    return k >= 0 && k < static_cast<std::ptrdiff_t>(tokens_.size()) ? tokens_[k].text : std::string_view();
}

// The first token of a dotted name `a.b.c` that ends at `last` (relative).
std::ptrdiff_t Context::name_start(std::ptrdiff_t last) const {
    std::ptrdiff_t k = last;
    while (token(k - 1) == "." && is_name(token(k - 2))) k -= 2;
    return k;
}

// The index given must be that of a closing parenthesis, which brings the depth to 1; inner pairs
// cancel out on the way back. If the opening one is not found, the index comes back unchanged.
std::ptrdiff_t Context::matching_open(std::ptrdiff_t close) const {
    int depth = 0;
    for (std::ptrdiff_t k = close; at_ + k >= 0; --k) {
        if (token(k) == ")") ++depth;
        if (token(k) == "(" && --depth == 0) return k;
    }
    return close;
}

// A block at any depth counts. note() asks this after in_class_body(), so a class body nested in a
// block is already dealt with.
bool Context::in_block() const { return braces_.find('B') != std::string::npos; }

//   Foo.class   int.class   String[].class   int[].class
bool Context::class_literal() const {
    if ((token(0) == "class" || token(0) == "interface") && token(-1) == ".") return true;
    // The offending token may also be the point, the first bracket or the primitive type. For
    // int[].class rejected at int, k starts at 1, passes the bracket pair to 3, and finds the
    // point there with class after it.
    std::ptrdiff_t k = is_primitive(token(0)) ? 1 : 0;
    while (token(k) == "[" && token(k + 1) == "]") k += 2;
    return token(k) == "." && token(k + 1) == "class";
}

//   interface I extends J, K
bool Context::in_interface_header() const {
    std::ptrdiff_t start = name_start(-1);
    return token(start - 1) == "extends" && is_name(token(start - 2)) && token(start - 3) == "interface";
}

//   for (int x : a)
bool Context::in_for_header() const {
    // The nearest opening parenthesis decides. A semicolon on the way means a for with three
    // parts, where a colon belongs to a conditional expression.
    for (std::ptrdiff_t k = -1; at_ + k >= 0; --k) {
        if (token(k) == ";" || token(k) == "{" || token(k) == "}") return false;
        if (token(k) == "(") return token(k - 1) == "for";
    }
    return false;
}

//   new Object() {     new int[] {1}
const char* Context::note_at_open_brace() const {
    // For new Object() { the parentheses open at -2, the name is at -3 and new at -4. Going
    // through matching_open lets the constructor call have arguments.
    if (token(-1) == ")") {
        std::ptrdiff_t open = matching_open(-1);
        if (is_name(token(open - 1)) && token(name_start(open - 1) - 1) == "new") return note_anonymous_class;
    }
    if (token(-1) == "]") {
        // Passes over empty bracket pairs only: new int[][] { goes from -1 to -3 to -5, where int
        // stands with new before it. A pair with a size inside stops the loop on a bracket, and no
        // note is given.
        std::ptrdiff_t k = -1;
        while (token(k) == "]" && token(k - 1) == "[") k -= 2;
        if ((is_name(token(k)) || is_primitive(token(k))) && token(name_start(k) - 1) == "new") {
            return note_array_initializer;
        }
    }
    return nullptr;
}

//   void f(String[] args)     o instanceof String[]
const char* Context::note_at_bracket() const {
    if (!is_name(token(-1))) return nullptr;
    std::ptrdiff_t start = name_start(-1);
    if (token(start - 1) == "instanceof") return note_instanceof_array;
    // In a method body f(a[0]) has the same tokens before the bracket as a parameter String[]
    // args. Only the header of a method stands directly in a class body, which tells the two
    // apart.
    if ((token(start - 1) == "(" || token(start - 1) == ",") && in_class_body()) return note_parameter_brackets;
    return nullptr;
}

// The order matters: class literals go before the class rule, or Foo.class in a method would be
// called a local class. Class modifiers are looked at only outside all braces, since inside a
// class the same words can belong to members.
const char* Context::note() const {
    std::string_view word = token(0);
    if (word == "throws") return note_throws;
    if (class_literal()) return note_class_literal;
    if (word == "class" || word == "interface") {
        if (in_class_body()) return note_nested_class;
        if (in_block()) return note_local_class;
        return braces_.empty() ? note_class_modifiers : nullptr;
    }
    if (braces_.empty() && is_class_modifier(word)) return note_class_modifiers;
    if (is_primitive(word) && token(-1) == "instanceof") return note_instanceof_array;
    if (word == "[") return note_at_bracket();
    if (word == "{") return note_at_open_brace();
    if (word == "," && in_interface_header()) return note_interface_extends;
    if (word == "<" && is_name(token(-1))) return note_generics;
    if (word == ":" && in_for_header()) return note_enhanced_for;
    return nullptr;
}

//   2f   100D   (but not 2.5f, 1e3f or 0x1F, which the filter takes)
bool float_suffix_on_integer(const std::string& text, const Diagnostic& diagnostic) {
    const std::string& token = diagnostic.token;
    if (token != "f" && token != "F" && token != "d" && token != "D") return false;
    std::size_t start = diagnostic.offset;
    while (start > 0 && is_digit(text[start - 1])) --start;
    if (start == diagnostic.offset) return false;
    return start == 0 || (!is_name_byte(static_cast<unsigned char>(text[start - 1])) && text[start - 1] != '.');
}

// The offset must not lie beyond the end of the text, where compare throws out_of_range.
bool comment_on_last_line(const std::string& text, std::size_t offset) {
    return text.compare(offset, 2, "//") == 0 && text.find('\n', offset) == std::string::npos;
}

}  // namespace

std::string limit_note(const std::string& text, const Diagnostic& diagnostic) {
    // Only a syntax error goes on to look at the text; the other kinds are settled here by the
    // kind, or by the token alone.
    switch (diagnostic.kind) {
    case Rejection::too_long: return note_too_long;
    case Rejection::unexpected_character: return diagnostic.token == "@" ? note_annotation : "";
    case Rejection::syntax_error: break;
    default: return "";
    }
    // Comes before the test for an empty token, so that a NUL byte gets its note even when the
    // diagnostic names no token.
    if (diagnostic.offset < text.size() && text[diagnostic.offset] == '\0') return note_nul_byte;
    if (diagnostic.token.empty()) return "";
    if (comment_on_last_line(text, diagnostic.offset)) return note_last_line_comment;
    if (float_suffix_on_integer(text, diagnostic)) return note_float_suffix;
    const char* note = Context(text, diagnostic.offset).note();
    return note != nullptr ? note : "";
}

}  // namespace tree
