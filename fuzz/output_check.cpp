// The split of one output into echoed input, inserted texts and diagnostics.
//
// A bare "}" (return close or end of a returning body) is the same byte as a
// source "}", so the split is searched for depth first, with backtracking at
// the places where both readings fit; every other piece of output has one
// reading. Each piece is allowed only where the program can write it: the
// enter text right after a source "{", the return-leave text right before a
// source "return", the return close right after a source ";", the leave text
// or bare brace right after a source "}" or right before a syntax error. In
// the 1.1 dialect method bodies nest (a method of a class inside a method),
// so the split counts the bodies open instead of telling whether one is.
#include "output_check.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

namespace {

constexpr std::size_t token_limit = 512;
constexpr std::string_view limit_message = "Input string too long, limit 512\n";
constexpr std::string_view message_end = "\" unexpected\n";
constexpr std::string_view form_prefix = "Vorlen.Vorlen.";
// Twelve digits fit a 64-bit long, so std::stol has no overflow to throw on. A longer run of
// digits is cut there, and the text expected after the number then fails to match.
constexpr std::size_t longest_number = 12;  // digits of a line number worth reading
// Both marks are negative because source bytes are kept as 0 to 255, so a mark can't pass for a
// "{", ";" or "}" of the source.
constexpr int inserted = -1;                // what came last, when not a source byte
constexpr int diagnosed = -2;

struct diagnostic {
    long line = 0;  // 0: no diagnostic begins here
    long column = 0;
    bool bad_char = false;
    unsigned char byte = 0;  // the unexpected character
    std::size_t text_at = 0; // where the quoted token text begins
};

// A point of the search; see output_model.py for the meaning of each field.
struct state {
    // p counts the bytes of output explained so far, q the bytes of input used up for them.
    std::size_t p = 0, q = 0;
    int previous = diagnosed;
    // The position moves with echoed source bytes only. Inserted texts and diagnostics leave it
    // alone, so after an echoed "ab" a diagnostic has to read "1(2): ".
    long line = 1, column = 0;
    long reports = 0;  // -1 once a syntax error ended the run
    int bodies = 0;   // method bodies open (at most 1 unless they nest)
    int returns = 0;  // return statements open (at most 1 unless bodies nest)
    // Set by a return close and cleared by the next enter text; without it a bare "}" can't end a
    // body.
    bool returned = false;

    // Every field belongs in the key. The search drops a state whose key it has met, so a field
    // left out would discard a state that could still go on differently.
    auto key() const { return std::tuple(p, q, previous, line, column, reports, bodies, returned, returns); }
    bool operator<(const state &other) const { return key() < other.key(); }
};

// CR LF read as LF; the input is first cut at a byte 26.
std::string without_cr_lf(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    // Only a CR directly before an LF is dropped: "a\r\r\n" becomes "a\r\n", and a CR at the very
    // end stays.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n')
            text += bytes[i];
    return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_name_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

// Reads "-?digits" at `at`; false when there are none.
bool read_number(std::string_view s, std::size_t &at, long &value) {
    bool negative = at < s.size() && s[at] == '-';
    std::size_t start = at + (negative ? 1 : 0), end = start;
    while (end < s.size() && end - start < longest_number && is_digit(s[end])) ++end;
    // On failure `at` and `value` are left as they were, so the caller can try another reading
    // from the same place.
    if (end == start) return false;
    value = std::stol(std::string(s.substr(start, end - start)));
    if (negative) value = -value;
    at = end;
    return true;
}

// Moves `at` only on a match, which lets callers chain alternatives with ||. `at` must not lie
// past the end of `s`, or substr throws; a remainder shorter than `word` simply doesn't match.
bool take(std::string_view s, std::size_t &at, std::string_view word) {
    if (s.substr(at, word.size()) != word) return false;
    at += word.size();
    return true;
}

bool balanced(std::string_view s) {
    long depth = 0;
    for (char c : s) {
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        // A close before its open fails at once, so "}{" is unbalanced although its sum is 0.
        if (depth < 0) return false;
    }
    return depth == 0;
}

// The constructor marks each output position where something other than plain echo may begin;
// run() then searches from there. The texts are held as views, so the caller's strings must
// outlive the object.
class split {
  public:
    split(std::string_view text, std::string_view out, int status, bool nested_bodies)
        : text_(text), out_(out), status_(status), nested_bodies_(nested_bodies) {
        // One entry more than the output has bytes, since syntax_error_at may be asked about the
        // position just past the last byte.
        diagnostics_.resize(out.size() + 1);
        enters_.assign(out.size() + 1, 0);
        leaves_.assign(out.size() + 1, 0);
        return_opens_.assign(out.size() + 1, 0);
        find_diagnostics();
        find_forms();
        // Must come last: it gathers its positions from the tables that the two calls before it
        // fill.
        find_specials();
    }

    // Empty when a split exists, else why none does.
    std::string run() {
        std::vector<state> stack{state{}};
        std::set<state> seen;
        while (!stack.empty()) {
            state s = stack.back();
            stack.pop_back();
            if (!seen.insert(s).second) continue;
            std::vector<state> moves;
            if (step(s, moves)) return "";
            // Pushed in reverse, so the move that step() listed first is popped and followed
            // first.
            stack.insert(stack.end(), moves.rbegin(), moves.rend());
        }
        // This is the reason noted last, which belongs to the last dead end tried and not
        // necessarily to the reading that got furthest.
        return reason_;
    }

    // Also true after unexpected characters, where the status is 2; a syntax error or the limit
    // message makes it false. accepted_end() means something only when this is true.
    bool accepted() const { return accepted_; }
    std::size_t accepted_end() const { return accepted_end_; }

  private:
    void find_diagnostics() {
        for (std::size_t open = out_.find('('); open != std::string_view::npos; open = out_.find('(', open + 1)) {
            diagnostic d;
            if (!read_message(open, d)) continue;
            std::size_t digits = open;
            while (digits > 0 && open - digits < longest_number && is_digit(out_[digits - 1])) --digits;
            // Echoed source digits may run straight into the line number. For "x123(4): " the
            // starts at 123, 23 and 3 are all recorded, and diagnostic_moves later takes the one
            // equal to the current line.
            for (std::size_t start = digits; start < open; ++start) {
                if (out_[start] == '0') continue;
                std::size_t at = start;
                read_number(out_, at, d.line);
                diagnostics_[start] = d;
            }
        }
    }

    // "(C): MESSAGE, \"" from the "(" at `open`.
    bool read_message(std::size_t open, diagnostic &d) {
        std::size_t at = open + 1;
        if (!read_number(out_, at, d.column) || !take(out_, at, "): ")) return false;
        if (take(out_, at, "syntax error, \"") || take(out_, at, "yacc stack overflow, \"")) {
            d.text_at = at;
            return true;
        }
        if (!take(out_, at, "Unexpected character '") || at >= out_.size()) return false;
        d.bad_char = true;
        d.byte = static_cast<unsigned char>(out_[at++]);
        long value = 0;
        if (!take(out_, at, "'(") || !read_number(out_, at, value) || !take(out_, at, ") found in input, \""))
            return false;
        d.text_at = at;
        // The number in the message must be the byte as a signed char: byte 233 has to be printed
        // as -23.
        return value == static_cast<signed char>(d.byte);
    }

    void find_forms() {
        for (std::size_t i = out_.find(form_prefix); i != std::string_view::npos; i = out_.find(form_prefix, i + 1)) {
            std::size_t at = i + form_prefix.size();
            bool enter = take(out_, at, "enter(\"");
            if (!enter && !take(out_, at, "leave(\"")) continue;
            while (at < out_.size() && is_name_char(out_[at])) ++at;
            if (!take(out_, at, "\", ") || !(take(out_, at, "this") || take(out_, at, "null")) || !take(out_, at, ");"))
                continue;
            if (enter && take(out_, at, "{")) enters_[i] = at;
            if (enter) continue;
            // This text begins with the "{" one byte before the prefix, so it is filed under i -
            // 1. Its end stops short of "return", which is source and is matched against the
            // input.
            if (i > 0 && out_[i - 1] == '{' && out_.substr(at, 6) == "return") return_opens_[i - 1] = at;
            if (take(out_, at, "}")) leaves_[i] = at;
        }
    }

    void find_specials() {
        if (out_.size() >= limit_message.size() && out_.substr(out_.size() - limit_message.size()) == limit_message)
            limit_at_ = out_.size() - limit_message.size();
        // Going upwards leaves specials_ sorted, as the binary search in step() needs. Every "}"
        // is listed because it might be an inserted one.
        for (std::size_t i = 0; i < out_.size(); ++i)
            if (diagnostics_[i].line || enters_[i] || leaves_[i] || return_opens_[i] || out_[i] == '}' || i == limit_at_)
                specials_.push_back(i);
    }

    bool fail(std::string reason) {
        reason_ = std::move(reason);
        return false;
    }

    // True means the whole output is explained. False means go on with `moves`; when that is
    // empty, this reading is dead.
    bool step(const state &s, std::vector<state> &moves) {
        if (s.p == out_.size()) return finish(s);
        auto next = std::lower_bound(specials_.begin(), specials_.end(), s.p);
        std::size_t following = next == specials_.end() ? out_.size() : *next;
        // Nothing can begin before the next special position, so the whole stretch is echo and is
        // matched in one move without branching.
        if (following > s.p) return source_run(s, following, moves);
        diagnostic_moves(s, moves);
        if (s.p == limit_at_ && limit(s.q)) return true;
        inserted_texts(s, moves);
        std::size_t q = skip_nuls(s.q);
        // The source reading comes before the inserted braces, so a "}" that fits the input is
        // first tried as the input's own.
        if (q < text_.size() && text_[q] == out_[s.p]) moves.push_back(advance(s, s.p + 1, q + 1));
        inserted_braces(s, moves);
        if (moves.empty()) return fail("output byte " + std::to_string(s.p) + " fits neither input nor inserted text");
        return false;
    }

    std::size_t skip_nuls(std::size_t q) const {
        while (q < text_.size() && text_[q] == 0) ++q;
        return q;
    }

    // A NUL can be passed over in mid-input or can end it with bytes left unread, so the end is
    // accepted at a NUL too.
    bool at_input_end(std::size_t q) const { return q == text_.size() || text_[q] == 0; }

    void inserted_texts(const state &s, std::vector<state> &moves) {
        if (enters_[s.p] && s.previous == '{' && (s.bodies == 0 || nested_bodies_)) {
            state n = s;
            n.p = enters_[s.p], n.previous = inserted, n.bodies = s.bodies + 1, n.returned = false;
            moves.push_back(n);
        }
        if (return_opens_[s.p] && text_.substr(std::min(skip_nuls(s.q), text_.size()), 6) == "return") {
            state n = s;
            // With nesting, each open return needs its own close; otherwise this is just a flag of
            // 0 or 1.
            n.p = return_opens_[s.p], n.previous = inserted, n.returns = nested_bodies_ ? s.returns + 1 : 1;
            moves.push_back(n);
        }
        if (leaves_[s.p] && body_may_end(s, leaves_[s.p])) {
            state n = s;
            n.p = leaves_[s.p], n.previous = inserted, n.bodies = s.bodies - 1;
            moves.push_back(n);
        }
    }

    // A "}" read as a return close or a bare closing brace, after the source reading.
    void inserted_braces(const state &s, std::vector<state> &moves) {
        // Take input "{return x;}" and output ending "return x;}}}". Reading the first "}" as
        // source leaves the return open and the second "}" without a reading. Backtracking takes
        // the first as the return close, which sets `returned`, the second as source, and the
        // third as the bare end of the body.
        if (out_[s.p] != '}') return;
        if (s.previous == ';' && s.returns > 0) {
            state n = s;
            n.p = s.p + 1, n.previous = inserted, n.returns = s.returns - 1, n.returned = true;
            moves.push_back(n);
        }
        if (s.returned && body_may_end(s, s.p + 1)) {
            state n = s;
            n.p = s.p + 1, n.previous = inserted, n.bodies = s.bodies - 1;
            moves.push_back(n);
        }
    }

    // `after` is the output position behind the closing text. The body ends either just after a
    // source "}" or where a syntax error's diagnostic begins right there.
    bool body_may_end(const state &s, std::size_t after) const {
        return s.bodies > 0 && (s.previous == '}' || syntax_error_at(after));
    }

    // An unexpected character doesn't end the run, so its diagnostic closes no body.
    bool syntax_error_at(std::size_t p) const { return diagnostics_[p].line && !diagnostics_[p].bad_char; }

    // The stretch must not be empty, since its last byte becomes `previous`. For "a\nbcd" the line
    // goes up by 1 and the column becomes 3.
    state advance(const state &s, std::size_t p_end, std::size_t q_end) const {
        state n = s;
        std::string_view run = out_.substr(s.p, p_end - s.p);
        std::size_t last_line_feed = run.rfind('\n');
        if (last_line_feed != std::string_view::npos) {
            n.line += static_cast<long>(std::count(run.begin(), run.end(), '\n'));
            n.column = static_cast<long>(run.size() - last_line_feed - 1);
        } else {
            n.column += static_cast<long>(run.size());
        }
        n.p = p_end, n.q = q_end, n.previous = static_cast<unsigned char>(run.back());
        return n;
    }

    bool source_run(const state &s, std::size_t end, std::vector<state> &moves) {
        std::size_t q = s.q;
        for (std::size_t at = s.p; at < end;) {
            if (q < text_.size() && text_[q] == out_[at]) {
                ++at, ++q;
            } else if (q < text_.size() && text_[q] == 0) {
                // A NUL in the input has no byte in the output, so only the input side moves.
                ++q;
            } else {
                return fail("output byte " + std::to_string(at) + " differs from input byte " + std::to_string(q));
            }
        }
        moves.push_back(advance(s, end, q));
        return false;
    }

    void diagnostic_moves(const state &s, std::vector<state> &moves) {
        const diagnostic &d = diagnostics_[s.p];
        if (!d.line || d.line != s.line || d.column != s.column) return;
        if (d.bad_char) {
            std::string tail = std::string(1, static_cast<char>(d.byte)) + std::string(message_end);
            std::size_t q = skip_nuls(s.q);
            if (out_.substr(d.text_at, tail.size()) != tail || q >= text_.size() ||
                static_cast<unsigned char>(text_[q]) != d.byte)
                return;
            state n = s;
            // The reported byte is used up from the input but was not echoed, so line and column
            // stay where they are.
            n.p = d.text_at + tail.size(), n.q = q + 1, n.previous = diagnosed, ++n.reports;
            moves.push_back(n);
            return;
        }
        // A syntax error is the last text of the output, so the quoted token is measured back from
        // the end and may itself contain quotes or line feeds. This size test also keeps the
        // subtraction below from wrapping.
        if (out_.size() < d.text_at + message_end.size() || out_.substr(out_.size() - message_end.size()) != message_end)
            return;
        std::string_view quoted = out_.substr(d.text_at, out_.size() - message_end.size() - d.text_at);
        std::string_view echoed = text_.substr(0, s.q);
        // The quoted token must be the tail of the input read so far, at most 512 bytes of it.
        if (quoted.size() > token_limit || echoed.substr(echoed.size() - std::min(echoed.size(), quoted.size())) != quoted)
            return;
        if (quoted.empty() && !at_input_end(s.q)) return;
        if (status_ != 2) {
            fail("a syntax error ends with status " + std::to_string(status_));
            return;
        }
        state n = s;
        // Jumping to the end of the output makes the next step call finish(), where -1 waives the
        // checks for unread input and unclosed bodies.
        n.p = out_.size(), n.previous = diagnosed, n.reports = -1;
        moves.push_back(n);
    }

    bool limit(std::size_t q) {
        if (status_ != 1) return fail("the limit message ends with status " + std::to_string(status_));
        if (q < text_.size() && text_[q] == 0) ++q;  // the NUL that ended a block comment
        std::string_view attempt = text_.substr(std::min(q, text_.size()), token_limit);
        // The scanner can only hit its limit with 512 bytes ahead of it and no NUL among them.
        if (attempt.size() < token_limit || attempt.find('\0') != std::string_view::npos)
            return fail("the limit message without 512 characters to read");
        accepted_ = false;
        return true;
    }

    bool finish(const state &s) {
        if (s.reports < 0) {
            accepted_ = false;
            return true;
        }
        if (!at_input_end(s.q)) return fail("the output ends but the input goes on at byte " + std::to_string(s.q));
        if (s.bodies > 0 || s.returns > 0) return fail("the input was accepted with an inserted text still unclosed");
        int expected = s.reports ? 2 : 0;
        if (status_ != expected) return fail("status " + std::to_string(status_) + ", expected " + std::to_string(expected));
        accepted_ = true;
        accepted_end_ = s.q;
        return true;
    }

    std::string_view text_, out_;
    int status_;
    bool nested_bodies_;
    std::vector<diagnostic> diagnostics_;
    std::vector<std::size_t> enters_, leaves_, return_opens_;  // end of the text beginning here, 0 for none
    // npos equals no real position, so the comparisons with it need no separate test for a missing
    // message.
    std::size_t limit_at_ = std::string_view::npos;
    std::vector<std::size_t> specials_;
    std::string reason_ = "no split of the output fits the input";
    bool accepted_ = false;
    std::size_t accepted_end_ = 0;
};

}  // namespace

std::string check_output(std::string_view input, std::string_view output, int status, bool nested_bodies) {
    if (status < 0 || status > 2) return "exit status " + std::to_string(status);
    // With NULs refused here, the search can take a NUL in the input as a byte that has no echo.
    if (output.find('\0') != std::string_view::npos) return "a NUL byte in the output";
    std::size_t line_feeds = std::count(output.begin(), output.end(), '\n');
    std::string logical = without_cr_lf(output);
    // Each byte removed was a CR before an LF, so the two counts agree only if every LF had one.
    // "a\r\nb\n" loses 1 byte but has 2 line feeds, and fails.
    if (output.size() - logical.size() != line_feeds) return "an LF written without its CR";
    // The cut comes before the folding, so a CR directly before the byte 26 is kept even if an LF
    // follows that byte.
    std::string text = without_cr_lf(input.substr(0, input.find('\x1a')));
    split search(text, logical, status, nested_bodies);
    std::string reason = search.run();
    if (!reason.empty()) return reason;
    // Only the input up to the accepted end is weighed, because bytes after a NUL that ended it
    // were not read. Braces are counted as plain bytes, those in comments and strings included.
    if (search.accepted() && balanced(std::string_view(text).substr(0, search.accepted_end())) && !balanced(logical))
        return "the input's braces are balanced, the output's are not";
    return "";
}
