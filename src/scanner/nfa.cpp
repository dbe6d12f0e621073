// Build-time construction: parses the pattern notation into Thompson fragments.
//
// Grammar, lowest binding first:
//   alternation   := sequence ('|' sequence)*
//   sequence      := repetition*
//   repetition    := item ('*' | '+' | '?')*
//   item          := '(' alternation ')' | '[' set ']' | '.' | '\' c | c
// Each fragment has one entry and one exit that has no moves yet, so joining
// fragments never rewrites a move already placed.
#include "scanner/nfa.h"

namespace {

// Turns each rule's notation or fixed text into states appended to one shared machine. make_nfa
// lays down start state 0; add_pattern and add_text then build a fragment through pattern_parser,
// and attach hooks it to the start and marks its exit with the rule. The parser is a recursive
// descent that moves one position through the text and reports trouble through its error string,
// which callers must test before using the fragment. A rule that fails is never attached, so the
// states it left behind cannot be reached from the start.
constexpr unsigned char newline = '\n';

// Both are indices into the machine's states, so they stay valid while new_state adds more.
struct fragment {
    int entry;
    int exit;
};

// Holds references only, so machine and text must outlive it. pos is the next unread character.
struct pattern_parser {
    nfa &machine;
    const std::string &text;
    std::size_t pos = 0;
    std::string error{};

    bool at_end() const { return pos >= text.size(); }
    // Needs !at_end(). The cast keeps bytes from 0x80 up from turning negative where char is
    // signed.
    unsigned char peek() const { return static_cast<unsigned char>(text[pos]); }
    void fail(const std::string &what) {
        // Parsing may go on for a while after a failure, so only the first message, the one
        // nearest the cause, is kept.
        if (error.empty())
            error = what + " at " + std::to_string(pos);
    }

    int new_state() {
        machine.states.emplace_back();
        return static_cast<int>(machine.states.size()) - 1;
    }
    void add_empty(int from, int to) { machine.states[from].empty.push_back(to); }

    fragment set_fragment(const char_set &set) {
        int entry = new_state();
        int exit = new_state();
        machine.states[entry].on = set;
        machine.states[entry].next = exit;
        return {entry, exit};
    }
    fragment empty_fragment() {
        int entry = new_state();
        int exit = new_state();
        add_empty(entry, exit);
        return {entry, exit};
    }
    fragment join(fragment first, fragment second) {
        add_empty(first.exit, second.entry);
        return {first.entry, second.exit};
    }

    // \n \t \v \f \r name control characters; any other escaped sign is itself.
    unsigned char escaped(unsigned char c) {
        switch (c) {
        case 'n': return '\n';
        case 't': return '\t';
        case 'v': return '\v';
        case 'f': return '\f';
        case 'r': return '\r';
        default: return c;
        }
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // \xHH: the byte with that value, for the bytes a rule file cannot show (\x80-\xff).
    bool read_hex_byte(unsigned char &out) {
        // pos stands just after the 'x', and each digit is bounds-checked before it is read. For
        // \x41 the digits 4 and 1 give 4 * 16 + 1 = 65.
        int high = pos < text.size() ? hex_digit(text[pos]) : -1;
        int low = pos + 1 < text.size() ? hex_digit(text[pos + 1]) : -1;
        if (high < 0 || low < 0) {
            fail("\\x needs two hexadecimal digits");
            return false;
        }
        pos += 2;
        out = static_cast<unsigned char>(high * 16 + low);
        return true;
    }

    // Reads one character of a bracket list or of the pattern, resolving a backslash.
    bool read_literal(unsigned char &out) {
        if (at_end()) {
            fail("pattern ends early");
            return false;
        }
        unsigned char c = text[pos++];
        if (c == '\\') {
            if (at_end()) {
                fail("backslash at end of pattern");
                return false;
            }
            c = static_cast<unsigned char>(text[pos++]);
            if (c == 'x') {
                if (!read_hex_byte(c))
                    return false;
            } else {
                c = escaped(c);
            }
        }
        // Catches a raw 0 as well as \x00. The call still returns true; the recorded error is what
        // rejects the pattern.
        if (c == 0)
            fail("character 0 in pattern");
        out = c;
        return true;
    }

    // [a-z_$]  [^\\']  [+-]  -- called after the '['
    fragment bracket() {
        char_set set;
        bool complement = !at_end() && peek() == '^';
        if (complement)
            ++pos;
        // Each round reads at least one character, so the loop ends. A ']' belongs to the set only
        // when written as "\]".
        while (!at_end() && peek() != ']') {
            unsigned char low = 0;
            if (!read_literal(low))
                return empty_fragment();
            unsigned char high = low;
            // A '-' makes a range only if something other than ']' follows it. In [+-] it stands
            // before the bracket's end, so the next round reads it as an ordinary character.
            bool is_range = pos + 1 < text.size() && peek() == '-' && text[pos + 1] != ']';
            if (is_range) {
                ++pos;
                if (!read_literal(high))
                    return empty_fragment();
                if (high < low)
                    fail("range runs backwards");
            }
            // The counter is an int because an unsigned char would wrap after 255 and never pass a
            // high of 255.
            for (int c = low; c <= high; ++c)
                set.set(c);
        }
        if (at_end()) {
            fail("unclosed bracket");
            return empty_fragment();
        }
        ++pos;  // ']'
        if (complement)
            set.flip();
        // Must follow the flip, which would otherwise put 0 into every complemented set, and
        // precede the emptiness test.
        set.reset(0);
        if (set.none())
            fail("empty character set");
        return set_fragment(set);
    }

    fragment item() {
        // Callers must make sure that a character is left.
        unsigned char c = peek();
        if (c == '(') {
            ++pos;
            fragment inner = alternation();
            if (at_end() || peek() != ')') {
                fail("unclosed parenthesis");
                return inner;
            }
            ++pos;
            return inner;
        }
        if (c == '[') {
            ++pos;
            return bracket();
        }
        if (c == '.') {
            ++pos;
            char_set any;
            any.set();
            any.reset(0);
            any.reset(newline);
            return set_fragment(any);
        }
        // Reading goes on after the failure, so the sign is still consumed. For "*a" this reports
        // the '*', which has no operand.
        if (c == ')' || c == '|' || c == '*' || c == '+' || c == '?')
            fail(std::string("unexpected '") + static_cast<char>(c) + "'");
        unsigned char literal = 0;
        read_literal(literal);
        char_set one;
        one.set(literal);
        return set_fragment(one);
    }

    // a*  a+  a?  -- each adds an entry and an exit around the operand
    fragment repeat(fragment operand, unsigned char op) {
        // '*' gets both the skip and the way back, '+' only the way back, '?' only the skip. The
        // fresh exit keeps the loop inside, so whatever is joined on later cannot re-enter the
        // operand by it.
        int entry = new_state();
        int exit = new_state();
        add_empty(entry, operand.entry);
        if (op != '+')
            add_empty(entry, exit);
        if (op != '?')
            add_empty(operand.exit, operand.entry);
        add_empty(operand.exit, exit);
        return {entry, exit};
    }

    fragment repetition() {
        fragment result = item();
        // Signs stack from the inside out: "a+?" is an optional a+, not a reluctant one.
        while (!at_end() && (peek() == '*' || peek() == '+' || peek() == '?'))
            result = repeat(result, static_cast<unsigned char>(text[pos++]));
        return result;
    }

    fragment sequence() {
        // Starting from an empty fragment lets a sequence hold nothing, so "a|" and "()" are
        // accepted.
        fragment result = empty_fragment();
        while (!at_end() && peek() != '|' && peek() != ')' && error.empty())
            result = join(result, repetition());
        return result;
    }

    // a|b|c  -- one entry forks to every alternative, all meet in one exit
    fragment alternation() {
        fragment first = sequence();
        if (at_end() || peek() != '|')
            return first;
        int entry = new_state();
        int exit = new_state();
        add_empty(entry, first.entry);
        add_empty(first.exit, exit);
        while (!at_end() && peek() == '|' && error.empty()) {
            ++pos;
            fragment next = sequence();
            add_empty(entry, next.entry);
            add_empty(next.exit, exit);
        }
        return {entry, exit};
    }
};

pattern_result attach(nfa &machine, fragment body, int rule) {
    // The rule must not be 0, since lowest_rule takes 0 to mean that a state accepts nothing.
    machine.states[body.exit].accepts = rule;
    machine.states[machine.start].empty.push_back(body.entry);
    return {};
}

}  // namespace

nfa make_nfa() {
    nfa machine;
    machine.states.emplace_back();
    machine.start = 0;
    return machine;
}

pattern_result add_pattern(nfa &machine, const std::string &pattern, int rule) {
    if (pattern.empty())
        return {"empty pattern"};
    pattern_parser parser{machine, pattern};
    fragment body = parser.alternation();
    // Without an error, alternation stops only at the end or at a ')' that no open parenthesis
    // claims.
    if (!parser.at_end() && parser.error.empty())
        parser.fail("unbalanced ')'");
    if (!parser.error.empty())
        return {parser.error};
    return attach(machine, body, rule);
}

pattern_result add_text(nfa &machine, const std::string &text, int rule) {
    if (text.empty())
        return {"empty text"};
    pattern_parser parser{machine, text};
    // Only the parser's building functions are used here, so signs have no special meaning: "a*"
    // matches the letter and then a star.
    fragment body = parser.empty_fragment();
    for (unsigned char c : text) {
        if (c == 0)
            return {"character 0 in text"};
        char_set one;
        one.set(c);
        body = parser.join(body, parser.set_fragment(one));
    }
    return attach(machine, body, rule);
}

bool parse_char_item(const std::string &item, char_set &out) {
    // A scratch machine takes the states, so no real one is touched; out is written only on
    // success.
    nfa scratch = make_nfa();
    pattern_parser parser{scratch, item};
    if (parser.at_end())
        return false;
    fragment f = parser.item();
    if (!parser.error.empty() || !parser.at_end())
        return false;
    // Only set_fragment links entry to exit by a character move. "[a-z]" passes, while "(a)" is
    // refused because its sequence begins with an empty fragment.
    const nfa_state &entry = scratch.states[f.entry];
    if (entry.next != f.exit)
        return false;
    out = entry.on;
    return true;
}
