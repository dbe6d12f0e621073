// The automaton as code: a label per state, in the manner of a hand-written
// scanner, so that a reader of the generated file can follow a match.
//
//   state_12:  // "ab" and the like; accepts TK_IDENTIFIER (rule 51)
//       at = run_1(at, stop);  // loops on [$0-9A-Z_a-z]
//       if (at == stop) return {at, 12};
//       return {at, 12};
//
// A state tests `at == stop` before it reads a byte, so a run can stop in
// any state at the end of what has been read and go on from there later.
#include "scanner/code_writer.h"

#include <map>
#include <sstream>
#include <utility>

namespace {

using byte_range = std::pair<int, int>;

std::vector<byte_range> ranges_of(const char_set &set) {
    std::vector<byte_range> ranges;
    for (int b = 0; b < 256; ++b) {
        if (!set.test(b))
            continue;
        if (!ranges.empty() && ranges.back().second == b - 1)
            ranges.back().second = b;
        else
            ranges.push_back({b, b});
    }
    return ranges;
}

// A byte as a C++ literal: the character where it is printable, else its number.
std::string byte_literal(int b) {
    if (b >= 0x20 && b < 0x7f && b != '\'' && b != '\\')
        return std::string("'") + static_cast<char>(b) + "'";
    return std::to_string(b);
}

// A byte inside a comment: printable ASCII as itself, the rest escaped.
std::string byte_shown(int b) {
    static const char hex[] = "0123456789abcdef";
    if (b == '\n')
        return "\\n";
    if (b == '\t')
        return "\\t";
    if (b >= 0x20 && b < 0x7f && b != '\\')
        return std::string(1, static_cast<char>(b));
    return std::string("\\x") + hex[b >> 4] + hex[b & 15];
}

// A single byte is one comparison, a range of them three (byte_runs::within).
int test_cost(const std::vector<byte_range> &ranges) {
    int cost = 0;
    for (auto [low, high] : ranges)
        cost += low == high ? 1 : 3;
    return cost;
}

// True when a set is cheaper to test by the bytes it leaves out.
bool test_complement(const char_set &set) { return test_cost(ranges_of(~set)) < test_cost(ranges_of(set)); }

// "[$0-9A-Z_a-z]", or "[^\n\x00]" when the set is tested by its complement.
std::string set_shown(const char_set &set) {
    char_set complement = ~set;
    bool negated = test_complement(set);
    std::string shown = negated ? "[^" : "[";
    for (auto [low, high] : ranges_of(negated ? complement : set)) {
        shown += byte_shown(low);
        if (high > low)
            shown += (high > low + 1 ? "-" : "") + byte_shown(high);
    }
    return shown + "]";
}

// A test of `byte` for membership: the set's ranges, or the complement's
// where that is cheaper.
std::string scalar_test(const char_set &set) {
    char_set complement = ~set;
    bool negated = test_complement(set);
    std::string test;
    for (auto [low, high] : ranges_of(negated ? complement : set)) {
        if (!test.empty())
            test += " || ";
        if (low == high)
            test += "byte == " + byte_literal(low);
        else if (low == 0)
            test += "byte <= " + byte_literal(high);
        else if (high == 255)
            test += "byte >= " + byte_literal(low);
        else
            test += "(byte >= " + byte_literal(low) + " && byte <= " + byte_literal(high) + ")";
    }
    if (test.empty())
        test = "false";
    return negated ? "!(" + test + ")" : test;
}

// The same test on 16 lanes at once, for byte_runs::skip_while or skip_until.
std::string lanes_test(const std::vector<byte_range> &ranges) {
    std::string test;
    for (auto [low, high] : ranges) {
        std::string one = low == high ? "equal(bytes, " + byte_literal(low) + ")"
                                      : "within(bytes, " + byte_literal(low) + ", " + byte_literal(high) + ")";
        test = test.empty() ? one : "either(" + test + ", " + one + ")";
    }
    return test;
}

// A function that skips the bytes of `set` from `at`: 16 at a time with
// SSE2, else one at a time.
void write_run_function(std::ostream &out, const std::string &name, const char_set &set) {
    char_set complement = ~set;
    bool by_end = test_complement(set);
    out << "// Skips the bytes of " << set_shown(set) << ".\n"
        << "[[gnu::always_inline]] inline const unsigned char *" << name
        << "(const unsigned char *at, const unsigned char *stop) {\n"
        << "#if defined(__SSE2__)\n"
        << "    using namespace byte_runs;\n"
        << "    return " << (by_end ? "skip_until" : "skip_while") << "(at, stop, [](lanes bytes) { return "
        << lanes_test(ranges_of(by_end ? complement : set)) << "; });\n"
        << "#else\n"
        << "    for (; at < stop; ++at) {\n"
        << "        unsigned char byte = *at;\n"
        << "        if (!(" << scalar_test(set) << "))\n"
        << "            break;\n"
        << "    }\n"
        << "    return at;\n"
        << "#endif\n"
        << "}\n\n";
}

char_set self_loop(const dfa &machine, int state) {
    char_set set;
    for (int b = 1; b < 256; ++b)
        if (machine.step(state, static_cast<unsigned char>(b)) == state)
            set.set(b);
    return set;
}

bool has_wide_run(const dfa &machine, int state) {
    return static_cast<int>(self_loop(machine, state).count()) >= wide_run_bytes;
}

// For each state, the shortest text that leads to it from the start (the
// smallest bytes first, printable ones before the others).
std::vector<std::string> example_texts(const dfa &machine) {
    std::vector<int> order;
    for (int b = 0x20; b < 0x7f; ++b)
        order.push_back(b);
    for (int b = 1; b < 256; ++b)
        if (b < 0x20 || b >= 0x7f)
            order.push_back(b);
    std::vector<std::string> text(machine.state_count());
    std::vector<bool> reached(machine.state_count());
    std::vector<int> queue = {start_dfa_state};
    reached[dead_dfa_state] = reached[start_dfa_state] = true;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        int from = queue[i];
        for (int b : order) {
            int to = machine.step(from, static_cast<unsigned char>(b));
            if (reached[to])
                continue;
            reached[to] = true;
            text[to] = text[from] + byte_shown(b);
            queue.push_back(to);
        }
    }
    return text;
}

std::string rule_shown(const std::vector<rule_entry> &rules, int rule) {
    const rule_entry &r = rules[rule - 1];
    static const char *const kind_names[] = {"", "echo", "comment", "unexpected"};
    std::string what = r.kind == action_kind::token ? r.token : kind_names[static_cast<int>(r.kind)];
    return what + " (rule " + std::to_string(rule) + ")";
}

// What the generated code knows of each state, gathered once.
struct state_code {
    std::string run_name;  // the run skip, or empty
};

class code_writer {
public:
    code_writer(const dfa &machine, const std::vector<rule_entry> &rules, const automaton_naming &naming)
        : machine_(machine), rules_(rules), naming_(naming), examples_(example_texts(machine)),
          states_(machine.state_count()) {}

    std::string source() {
        out_ << naming_.note << "// The automaton of the token rules as code; see scanner/automaton.h.\n"
             << "#pragma once\n\n#include \"scanner/automaton.h\"\n#include \"scanner/byte_runs.h\"\n"
             << "#include \"scanner_sizes" << naming_.suffix << ".h\"\n\n";
        if (!naming_.space.empty())
            out_ << "namespace " << naming_.space << " {\n\n";
        out_ << "namespace scanner_code {\n\n";
        write_run_functions();
        write_run();
        out_ << "}  // namespace scanner_code\n\n";
        write_machine();
        if (!naming_.space.empty())
            out_ << "\n}  // namespace " << naming_.space << "\n";
        return out_.str();
    }

private:
    void write_run_functions() {
        std::map<std::string, std::string> name_of_set;
        for (int s = 1; s < machine_.state_count(); ++s) {
            if (!has_wide_run(machine_, s))
                continue;
            char_set set = self_loop(machine_, s);
            auto [it, added] = name_of_set.try_emplace(set.to_string(), "run_" + std::to_string(name_of_set.size() + 1));
            if (added)
                write_run_function(out_, it->second, set);
            states_[s].run_name = it->second;
        }
        char_set echoed = echo_run_bytes(machine_, rules_);
        write_run_function(out_, "echo_run", echoed);
        out_ << "// True for a byte of " << set_shown(echoed) << ": a whole match of an echo rule by itself.\n"
             << "[[gnu::always_inline]] inline bool echo_byte(unsigned char byte) { return " << scalar_test(echoed)
             << "; }\n\n";
    }

    // The states once, in a template: match enters at the start state
    // without looking at `state`, run where it is told.
    void write_run() {
        out_ << "template <bool from_start>\n"
             << "[[gnu::always_inline]] inline scanner_stop run_states(int state, const unsigned char *at, "
                "const unsigned char *stop, scanner_noted &noted) {\n"
             << "    if constexpr (from_start)\n        goto state_" << start_dfa_state << ";\n"
             << "    switch (state) {\n";
        for (int s = 1; s < machine_.state_count(); ++s)
            out_ << "    case " << s << ": goto state_" << s << ";\n";
        out_ << "    default: return {at, state, 0};\n    }\n";
        for (int s = 1; s < machine_.state_count(); ++s)
            write_state(s);
        out_ << "}\n\n"
             << "// One attempt from the start state over [at, stop).\n"
             << "[[gnu::always_inline]] inline scanner_stop match(const unsigned char *at, const unsigned char *stop, scanner_noted &noted) {\n"
             << "    noted.rule = 0;\n"
             << "    return run_states<true>(" << start_dfa_state << ", at, stop, noted);\n}\n\n"
             << "// Goes on from `state` over [at, stop).\n"
             << "inline scanner_stop run(int state, const unsigned char *at, const unsigned char *stop, "
                "scanner_noted &noted) {\n"
             << "    return run_states<false>(state, at, stop, noted);\n}\n\n";
    }

    // One type for the engine's templates: the code and the tables of this dialect.
    void write_machine() {
        out_ << "// This dialect's automaton and tables under one name, for the engine's templates.\n"
             << "struct scanner_machine {\n"
             << "    static constexpr const scanner_rule_number *accepts = scanner_accepts;\n"
             << "    static constexpr const bool *has_exit = scanner_has_exit;\n"
             << "    static constexpr const std::int16_t *quick_action = scanner_quick_action;\n"
             << "    static constexpr const rule_action *rules = scanner_rules;\n"
             << "    [[gnu::always_inline]] static scanner_stop match(const unsigned char *at, const unsigned char *stop,\n"
             << "                                                     scanner_noted &noted) {\n"
             << "        return scanner_code::match(at, stop, noted);\n    }\n"
             << "    static scanner_stop run(int state, const unsigned char *at, const unsigned char *stop, scanner_noted &noted) {\n"
             << "        return scanner_code::run(state, at, stop, noted);\n    }\n"
             << "    [[gnu::always_inline]] static const unsigned char *echo_run(const unsigned char *at, const unsigned char *stop) {\n"
             << "        return scanner_code::echo_run(at, stop);\n    }\n"
             << "    [[gnu::always_inline]] static bool echo_byte(unsigned char byte) { return scanner_code::echo_byte(byte); }\n"
             << "};\n";
    }

    // The run ended in s at a byte without a move (or s has none).
    std::string ended(int s) const {
        return "return {at, " + std::to_string(s) + ", " + std::to_string(machine_.accepts[s]) + "};";
    }
    // The run reached `stop` in s, which has moves: more must be read.
    std::string ran_out(int s) const { return "return {at, " + std::to_string(s) + ", 0};"; }

    void write_state(int s) {
        out_ << "\nstate_" << s << ":  // ";
        out_ << (s == start_dfa_state ? "the start" : "\"" + examples_[s] + "\" and the like");
        if (machine_.accepts[s] != 0)
            out_ << "; accepts " << rule_shown(rules_, machine_.accepts[s]);
        out_ << "\n";
        const state_code &code = states_[s];
        if (!code.run_name.empty())
            out_ << "    at = " << code.run_name << "(at, stop);  // loops on " << set_shown(self_loop(machine_, s)) << "\n";
        if (notes_match(machine_, s))
            out_ << "    noted = {" << machine_.accepts[s] << ", at};\n";
        if (!machine_.has_exit(s)) {
            out_ << "    " << ended(s) << "\n";
            return;
        }
        std::vector<std::pair<int, char_set>> moves = moves_of(s);
        out_ << "    if (at == stop)\n        " << ran_out(s) << "\n";
        if (moves.empty()) {  // a run skipped, and nothing after it
            out_ << "    " << ended(s) << "\n";
            return;
        }
        write_moves(s, moves);
    }

    // The moves of state s other than a self-loop skipped as a run, grouped
    // by the state they lead to, in order of their first byte.
    std::vector<std::pair<int, char_set>> moves_of(int s) {
        std::map<int, char_set> bytes_to;
        std::vector<int> order;
        bool run = !states_[s].run_name.empty();
        for (int b = 1; b < 256; ++b) {
            int to = machine_.step(s, static_cast<unsigned char>(b));
            if (to == dead_dfa_state || (run && to == s))
                continue;
            if (bytes_to.find(to) == bytes_to.end())
                order.push_back(to);
            bytes_to[to].set(b);
        }
        std::vector<std::pair<int, char_set>> moves;
        for (int to : order)
            moves.push_back({to, bytes_to[to]});
        return moves;
    }

    void write_moves(int s, const std::vector<std::pair<int, char_set>> &moves) {
        std::size_t range_count = 0;
        for (const auto &move : moves)
            range_count += ranges_of(move.second).size();
        if (range_count > few_ranges)
            write_byte_switch(s, moves);
        else
            write_range_tests(s, moves);
    }

    void write_range_tests(int s, const std::vector<std::pair<int, char_set>> &moves) {
        out_ << "    {\n        unsigned char byte = *at;\n";
        for (const auto &[to, bytes] : moves)
            out_ << "        if (" << scalar_test(bytes) << ") {\n            ++at;\n            goto state_" << to
                 << ";\n        }\n";
        out_ << "        " << ended(s) << "\n    }\n";
    }

    // A switch on the byte, each move's bytes as case labels, a dozen a line.
    void write_byte_switch(int s, const std::vector<std::pair<int, char_set>> &moves) {
        out_ << "    switch (*at) {\n";
        for (const auto &[to, bytes] : moves) {
            out_ << "    // " << set_shown(bytes) << "\n";
            int listed = 0;
            for (int b = 1; b < 256; ++b) {
                if (!bytes.test(b))
                    continue;
                out_ << (listed % 12 == 0 ? (listed ? "\n    " : "    ") : " ") << "case " << byte_literal(b) << ":";
                ++listed;
            }
            out_ << "\n        ++at;\n        goto state_" << to << ";\n";
        }
        out_ << "    default:\n        " << ended(s) << "\n    }\n";
    }

    // Up to this many byte ranges a state tests them one by one; beyond, it
    // switches on the byte.
    static constexpr std::size_t few_ranges = 4;

    const dfa &machine_;
    const std::vector<rule_entry> &rules_;
    const automaton_naming &naming_;
    std::vector<std::string> examples_;
    std::vector<state_code> states_;
    std::ostringstream out_;
};

}  // namespace

bool notes_match(const dfa &machine, int state) {
    if (machine.accepts[state] == 0)
        return false;
    for (int b = 1; b < 256; ++b) {
        int to = machine.step(state, static_cast<unsigned char>(b));
        if (to != dead_dfa_state && machine.accepts[to] == 0)
            return true;
    }
    return false;
}

char_set echo_run_bytes(const dfa &machine, const std::vector<rule_entry> &rules) {
    char_set set;
    for (int b = 1; b < 256; ++b) {
        int to = machine.step(start_dfa_state, static_cast<unsigned char>(b));
        int rule = machine.accepts[to];
        if (to != dead_dfa_state && !machine.has_exit(to) && rule != 0 && rules[rule - 1].kind == action_kind::echo)
            set.set(b);
    }
    return set;
}

std::string automaton_source(const dfa &machine, const std::vector<rule_entry> &rules,
                             const automaton_naming &naming) {
    return code_writer(machine, rules, naming).source();
}
