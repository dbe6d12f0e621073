// Reads the filter's messages out of its output.
//
// The output of a rejected file is its text-mode input with every LF as
// CR LF, the calls the filter inserted, and the messages, each written
// directly after the last echoed byte. Source text may hold look-alikes of
// both (a comment quoting a message, a file traced twice), so nothing is
// taken for a message by its form alone: the output is walked against the
// input, and a message is only accepted where its LINE(COLUMN) is exactly
// where the walk stands and, for a syntax error, its token is the text just
// echoed. Where an output byte could be an echoed byte or the start of an
// inserted call, the walk takes the echo and remembers the other way; when
// it gets stuck it goes back to the last such choice. The choices are rare
// (an inserted call is met as echoed text only in traced sources, a `}` is
// the same either way), and a budget of steps bounds the backtracking.
#include <cstdio>
#include <string_view>

#include "tree/tree.hpp"

namespace tree {
namespace {

constexpr std::size_t step_budget_per_byte = 8;
constexpr std::size_t step_budget_floor = 1 << 20;
constexpr std::size_t longest_method_name = 255;

constexpr std::string_view too_long_message = "Input string too long, limit 512";
constexpr std::string_view line_end = "\r\n";

struct Walk {
    std::size_t out = 0;            // next output byte
    std::size_t in = 0;             // next input byte
    int line = 1;                   // the filter's counters: line from 1,
    int column = 0;                 // column = bytes echoed on the line
    std::size_t line_start = 0;     // input offset where the line began
};

// The ways one step of the walk can go, tried in this order.
enum Step { echo, insertion, unexpected_character, last_message, no_step };

struct Choice {
    Walk walk;
    int next_step;
    std::size_t diagnostics;
};

class Reader {
public:
    Reader(const std::string& text, const std::string& output) : text_(text), out_(output) {}
    std::vector<Diagnostic> read();

private:
    bool take(Step step, Walk* walk);
    bool take_echo(Walk* walk) const;
    std::size_t insertion_length(std::size_t at) const;
    bool take_unexpected(Walk* walk);
    bool take_last_message(const Walk& walk);
    bool walk_done(const Walk& walk) const;
    std::string position_prefix(const Walk& walk) const;
    bool at(std::size_t offset, std::string_view expected) const;
    void add(Rejection kind, const Walk& walk, std::size_t offset, std::string message, std::string token);

    const std::string& text_;
    const std::string& out_;
    std::vector<Diagnostic> found_;
    bool finished_ = false;         // a message that ends the output was taken
};

bool Reader::at(std::size_t offset, std::string_view expected) const {
    return out_.size() >= offset && out_.size() - offset >= expected.size() &&
           std::string_view(out_).substr(offset, expected.size()) == expected;
}

std::string Reader::position_prefix(const Walk& walk) const {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%d(%d): ", walk.line, walk.column);
    return prefix;
}

void Reader::add(Rejection kind, const Walk& walk, std::size_t offset, std::string message, std::string token) {
    Diagnostic diagnostic;
    diagnostic.kind = kind;
    diagnostic.line = walk.line;
    diagnostic.column = static_cast<int>(offset - walk.line_start) + 1;
    diagnostic.offset = offset;
    diagnostic.message = std::move(message);
    diagnostic.token = std::move(token);
    found_.push_back(std::move(diagnostic));
}

bool Reader::take_echo(Walk* walk) const {
    if (walk->in == text_.size() || walk->out == out_.size() || text_[walk->in] == '\0') return false;
    char byte = text_[walk->in];
    if (byte == '\n') {
        if (!at(walk->out, line_end)) return false;
        walk->out += line_end.size();
        walk->line += 1;
        walk->column = 0;
        walk->line_start = walk->in + 1;
    } else {
        if (out_[walk->out] != byte) return false;
        walk->out += 1;
        walk->column += 1;
    }
    walk->in += 1;
    return true;
}

// The length of an inserted call at output offset `at`, or 0:
//   Vorlen.Vorlen.enter("NAME", this);{     Vorlen.Vorlen.leave("NAME", null);}
//   {Vorlen.Vorlen.leave("NAME", this);     }
std::size_t Reader::insertion_length(std::size_t start) const {
    if (start == out_.size()) return 0;
    if (out_[start] == '}') return 1;
    struct Form {
        std::string_view head, tail;
    };
    static constexpr Form forms[] = {
        {"Vorlen.Vorlen.enter(\"", ");{"}, {"Vorlen.Vorlen.leave(\"", ");}"}, {"{Vorlen.Vorlen.leave(\"", ");"}};
    for (const Form& form : forms) {
        if (!at(start, form.head)) continue;
        std::size_t name = start + form.head.size();
        std::size_t quote = out_.find('"', name);
        if (quote == std::string::npos || quote == name || quote - name > longest_method_name) continue;
        std::size_t receiver = quote + 1;
        for (std::string_view argument : {std::string_view(", this"), std::string_view(", null")}) {
            if (at(receiver, argument) && at(receiver + argument.size(), form.tail)) {
                return receiver + argument.size() + form.tail.size() - start;
            }
        }
    }
    return 0;
}

// "L(C): Unexpected character 'B'(N) found in input, "B" unexpected" for
// the input byte B the filter dropped.
bool Reader::take_unexpected(Walk* walk) {
    if (walk->in == text_.size() || text_[walk->in] == '\0' || walk->out == out_.size()) return false;
    if (out_[walk->out] < '0' || out_[walk->out] > '9') return false;
    char byte = text_[walk->in];
    char message[64];
    std::snprintf(message, sizeof message, "Unexpected character '%c'(%d) found in input", byte,
                  static_cast<int>(static_cast<signed char>(byte)));
    std::string full = position_prefix(*walk) + message + ", \"" + byte + "\" unexpected" + std::string(line_end);
    if (!at(walk->out, full)) return false;
    add(Rejection::unexpected_character, *walk, walk->in, message, std::string(1, byte));
    walk->out += full.size();
    walk->in += 1;
    return true;
}

// A syntax error, a stack overflow or the length limit: the rest of the output.
bool Reader::take_last_message(const Walk& walk) {
    std::string_view rest = std::string_view(out_).substr(walk.out);
    if (rest.size() == too_long_message.size() + line_end.size() && rest.substr(0, too_long_message.size()) == too_long_message &&
        rest.substr(too_long_message.size()) == line_end) {
        add(Rejection::too_long, walk, walk.in, std::string(too_long_message), "");
        return true;
    }
    constexpr std::string_view tail = "\" unexpected\r\n";
    std::string prefix = position_prefix(walk);
    if (rest.size() < prefix.size() + tail.size() || rest.substr(0, prefix.size()) != prefix ||
        rest.substr(rest.size() - tail.size()) != tail) {
        return false;
    }
    std::string_view message = rest.substr(prefix.size(), rest.size() - prefix.size() - tail.size());
    for (std::string_view words : {std::string_view("syntax error"), std::string_view("yacc stack overflow")}) {
        std::string head = std::string(words) + ", \"";
        if (message.substr(0, head.size()) != head) continue;
        std::string token(message.substr(head.size()));
        bool overflow = words != "syntax error";
        bool token_just_echoed = token.empty() ? walk.in == text_.size() || text_[walk.in] == '\0'
                                               : walk.in >= token.size() &&
                                                     text_.compare(walk.in - token.size(), token.size(), token) == 0;
        if (!overflow && !token_just_echoed) return false;
        std::size_t offset = overflow || token.size() > walk.in - walk.line_start ? walk.in : walk.in - token.size();
        add(overflow ? Rejection::stack_overflow : Rejection::syntax_error, walk, offset,
            std::string(message) + "\" unexpected", token);
        return true;
    }
    return false;
}

bool Reader::take(Step step, Walk* walk) {
    switch (step) {
    case echo: return take_echo(walk);
    case insertion: {
        std::size_t length = insertion_length(walk->out);
        walk->out += length;
        return length > 0;
    }
    case unexpected_character: return take_unexpected(walk);
    case last_message: return finished_ = take_last_message(*walk);
    case no_step: break;
    }
    return false;
}

// The output is used up and so is the input, up to a NUL byte, which the
// filter reads as the end of its input.
bool Reader::walk_done(const Walk& walk) const {
    return walk.out == out_.size() && (walk.in == text_.size() || text_[walk.in] == '\0');
}

std::vector<Diagnostic> Reader::read() {
    std::vector<Choice> choices;
    Walk walk;
    int first_step = echo;
    std::size_t budget = step_budget_floor + step_budget_per_byte * out_.size();
    while (budget-- > 0) {
        if (walk_done(walk)) return found_;
        int step = first_step;
        Walk next = walk;
        while (step != no_step && !take(static_cast<Step>(step), &next)) {
            next = walk;
            ++step;
        }
        if (finished_) return found_;
        if (step != no_step) {
            // An echo of `}` or of an inserted call's text may have been an insertion instead.
            if (step == echo && out_[walk.out] != '\n' && insertion_length(walk.out) > 0) {
                choices.push_back({walk, insertion, found_.size()});
            }
            walk = next;
            first_step = echo;
            continue;
        }
        if (choices.empty()) break;
        walk = choices.back().walk;
        first_step = choices.back().next_step;
        found_.resize(choices.back().diagnostics);
        choices.pop_back();
    }
    Diagnostic unreadable;
    unreadable.kind = Rejection::unreadable;
    unreadable.message = "vorlen rejected the file, but its report could not be read";
    return {unreadable};
}

}  // namespace

std::string text_mode_input(const std::string& raw) {
    std::string text;
    text.reserve(raw.size());
    std::size_t end = raw.find('\x1a');
    if (end == std::string::npos) end = raw.size();
    for (std::size_t k = 0; k < end; ++k) {
        if (raw[k] == '\r' && k + 1 < end && raw[k + 1] == '\n') continue;
        text += raw[k];
    }
    return text;
}

std::vector<Diagnostic> read_filter_report(const std::string& text, const std::string& output, int) {
    return Reader(text, output).read();
}

}  // namespace tree
