// write_engine: the parser's decisions as code, parse_states.h. Every state is
// a label that pushes the state and then switches on the held token, with
// each shift a jump to its target's label; every nonterminal is a label that
// switches on the state below a reduction, with each goto a jump to its
// target's label. The unit-rule climb that follows a goto (primary, unary,
// ... expression: one rule of one symbol per precedence level) is resolved
// here: from a source state that has the goto, the climb depends only on the
// held token, so the code jumps straight to where it ends.
//
// Everything is read off the packed tables with the lookups the table engine
// makes (shift, default and exception group, goto), so the code decides what
// the tables decide; only the list of states that have a goto, and the items
// in the comments, come from the construction.
#include "parser/construction.h"
#include "parser/table_writer.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace {

// The packed lookups, as the table engine makes them.

int table_size() { return static_cast<int>(automaton.action_table.size()); }

// The target of the shift of `token` in state s, or -1.
int shift_of(int s, int token) {
    int base = automaton.shift_base[s];
    if (base == no_shift_marker) return -1;
    int i = base + token;
    if (i < 0 || i >= table_size()) return -1;
    int target = automaton.action_table[i];
    return automaton.accessing_symbol[target] == token ? target : -1;
}

// The action of state s for `token` when it does not shift it: a rule, 0 for
// error, accept_code for accept.
int action_of(int s, int token) {
    int action = automaton.default_action[s];
    if (action != exception_group_marker) return action;
    const std::vector<int> &table = automaton.exception_table;
    size_t i = 0;
    while (table[i] != group_start_code || table[i + 1] != s) i += 2;
    for (i += 2; table[i] != token && table[i] >= 0; i += 2) {}
    return table[i + 1];
}

int goto_of(int nonterminal, int below) {
    int base = automaton.goto_base[nonterminal];
    int i = base + below + 1;
    if (i < table_size() && automaton.accessing_symbol[automaton.action_table[i]] == -nonterminal)
        return automaton.action_table[i];
    return automaton.action_table[base];
}

bool reads_token(int s) {
    return automaton.shift_base[s] != no_shift_marker || automaton.default_action[s] == exception_group_marker;
}

int rule_length(int rule) { return automaton.rule_length_code[rule] >> 1; }
bool has_action(int rule) { return automaton.rule_length_code[rule] & 1; }
bool is_unit_rule(int rule) { return automaton.rule_length_code[rule] == 2; }

// Where the climb from `state`, entered by a goto from `below`, ends with
// `held` (a token number, or no_held_token): it follows unit rules for as
// long as the state's action for the held token is one of them, and stops
// where the state shifts the token, would read one, accepts, fails or reduces
// by any other rule.
int climb_end(int below, int state, int held, int &steps) {
    steps = 0;
    for (;;) {
        if (automaton.shift_base[state] != no_shift_marker && (held == no_held_token || shift_of(state, held) >= 0))
            return state;
        int action = automaton.default_action[state];
        if (action == exception_group_marker) {
            if (held == no_held_token) return state;
            action = action_of(state, held);
        }
        if (action <= 0 || !is_unit_rule(action)) return state;
        state = goto_of(automaton.rule_lhs[action], below);
        ++steps;
    }
}

// The held values a switch tells apart: none held, end of input, each token,
// and not_a_token, which stands for every other value (a switch's default).
constexpr int not_a_token = 1 << 20;

std::vector<int> held_values() {
    std::vector<int> values{no_held_token};
    values.insert(values.end(), grammar.token_numbers.begin(), grammar.token_numbers.end());
    values.push_back(not_a_token);
    return values;
}

// The climbs after the gotos on one nonterminal. Held values whose climbs end
// alike from every source form a class; a reduction whose held token is known
// where it is coded jumps to its class's block and needs no switch on the
// token there.
struct Climbs {
    std::vector<int> sources;             // the states that have a goto on the nonterminal
    std::vector<int> class_of;            // by index in held_values()
    std::vector<std::vector<int>> ends;   // by class, by source
    std::vector<std::vector<int>> steps;  // the unit rules each climb goes through
};

std::vector<Climbs> climbs;   // by nonterminal number

void find_climbs() {
    climbs.assign(nonterminal_count() + 1, Climbs());
    for (size_t u = 0; u < automaton.states.size(); ++u)
        for (const Transition &t : automaton.states[u].transitions)
            if (!is_terminal(t.symbol)) climbs[nonterminal_number(t.symbol)].sources.push_back(static_cast<int>(u));
    std::vector<int> values = held_values();
    for (int a = 1; a <= nonterminal_count(); ++a) {
        Climbs &c = climbs[a];
        std::map<std::vector<int>, int> class_by_ends;
        for (int held : values) {
            std::vector<int> ends, steps(c.sources.size());
            for (size_t i = 0; i < c.sources.size(); ++i)
                ends.push_back(climb_end(c.sources[i], goto_of(a, c.sources[i]), held, steps[i]));
            auto [it, fresh] = class_by_ends.emplace(ends, static_cast<int>(c.ends.size()));
            if (fresh) {
                c.ends.push_back(ends);
                c.steps.push_back(steps);
            }
            c.class_of.push_back(it->second);
        }
    }
}

int class_of(int nonterminal, int held) {
    std::vector<int> values = held_values();
    size_t i = std::find(values.begin(), values.end(), held) - values.begin();
    return climbs[nonterminal].class_of[i];
}

// Names and comments.

std::string value_label(int value) {
    if (value == no_held_token) return "no_held_token";
    if (value == 0) return "0";
    for (int t = 1; t < grammar.terminal_count; ++t)
        if (grammar.token_numbers[t] == value) return grammar.symbol_names[t];
    return "any other";
}

std::string nonterminal_name(int nonterminal) {
    return grammar.symbol_names[grammar.terminal_count + nonterminal];
}

std::string rule_text(int rule) {
    const Production &p = grammar.productions[rule];
    std::string text = std::to_string(rule) + " " + grammar.symbol_names[p.lhs] + " :";
    for (int symbol : p.rhs) text += " " + grammar.symbol_names[symbol];
    if (p.rhs.empty()) text += " (empty)";
    return text;
}

void write_state_comment(std::ostringstream &out, int s) {
    const State &state = automaton.states[s];
    out << "\n// state " << s;
    if (state.accessing_symbol >= 0) out << ", entered on " << grammar.symbol_names[state.accessing_symbol];
    out << "\n";
    for (int item : state.kernel) out << "//   " << item_text(item) << "\n";
}

std::string jump(int state) { return "goto state_" + std::to_string(state) + ";"; }

// The label after a reduction to `nonterminal`: the block of the held value's
// class, or with held_unknown the block that first switches on the held token.
constexpr int held_unknown = -1000;

std::string reduced_label(int nonterminal, int held) {
    std::string label = "reduced_to_" + nonterminal_name(nonterminal);
    if (held == held_unknown || climbs[nonterminal].ends.size() == 1) return label;
    return label + "_" + std::to_string(class_of(nonterminal, held) + 1);
}

// A switch whose cases jump to a few places: the values of each place in
// ascending order, the places in the order of their first value.
struct Case {
    std::vector<int> values;
    std::string code;   // statements, each line indented by the caller's indent
};

// Groups `values` by the code each one gets, in the order of their first value.
std::vector<Case> group_cases(const std::vector<int> &values, const std::vector<std::string> &codes) {
    std::vector<Case> cases;
    std::map<std::string, size_t> index_of;
    for (size_t i = 0; i < values.size(); ++i) {
        auto [it, fresh] = index_of.emplace(codes[i], cases.size());
        if (fresh) cases.push_back({{}, codes[i]});
        cases[it->second].values.push_back(values[i]);
    }
    return cases;
}

std::string state_label(int state) { return std::to_string(state) + ":"; }

std::string held_label(int value) { return value_label(value) + (value == 0 ? ":   // end of input" : ":"); }

// `codes` by value, the last for not_a_token, which becomes the default; the
// values whose code is the default's are left to it.
void write_switch(std::ostringstream &out, const std::string &indent, const std::string &subject,
                  const std::vector<int> &values, const std::vector<std::string> &codes,
                  std::string (*label)(int) = held_label) {
    std::vector<int> listed;
    std::vector<std::string> listed_codes;
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        if (codes[i] == codes.back()) continue;
        listed.push_back(values[i]);
        listed_codes.push_back(codes[i]);
    }
    out << indent << "switch (" << subject << ") {\n";
    for (const Case &c : group_cases(listed, listed_codes)) {
        for (int value : c.values) out << indent << "case " << label(value) << "\n";
        out << c.code;
    }
    out << indent << "default:\n" << codes.back() << indent << "}\n";
}

// The code of one state.

std::string reduce_code(const std::string &indent, int rule, int held) {
    std::ostringstream out;
    out << indent << "engine.reduce(" << rule << ", " << rule_length(rule) << ");   // " << rule_text(rule) << "\n";
    if (has_action(rule)) out << indent << "engine.run_action(" << rule << ");   // " << grammar.productions[rule].action << "\n";
    out << indent << "goto " << reduced_label(automaton.rule_lhs[rule], held) << ";\n";
    return out.str();
}

std::string action_code(const std::string &indent, int action, int held) {
    if (action == accept_code) return indent + "return engine.accept();\n";
    if (action == 0) return indent + "return engine.syntax_error();\n";
    return reduce_code(indent, action, held);
}

std::string decision_code(const std::string &indent, int s, int token) {
    int target = shift_of(s, token);
    if (target >= 0) return indent + "engine.shift();\n" + indent + jump(target) + "\n";
    return action_code(indent, action_of(s, token), token);
}

// A state entered on a token is entered by its shift, with no token held; one
// entered on a nonterminal may hold any.
int held_on_entry(int s) {
    int symbol = automaton.states[s].accessing_symbol;
    return symbol >= 0 && is_terminal(symbol) ? no_held_token : held_unknown;
}

void write_state(std::ostringstream &out, int s) {
    write_state_comment(out, s);
    out << "state_" << s << ":\n"
        << "    if (!engine.push(" << s << ")) return engine.stack_overflow();\n";
    if (!reads_token(s)) {
        out << action_code("    ", automaton.default_action[s], held_on_entry(s));
        return;
    }
    std::vector<int> values = held_values();
    values.erase(values.begin());   // a token is held: it was fetched if it was not
    std::vector<std::string> codes;
    for (int token : values) codes.push_back(decision_code("        ", s, token));
    write_switch(out, "    ", "engine.lookahead()", values, codes);
}

// The code of one nonterminal's gotos.

std::string climb_jump(const std::string &indent, int end, int steps) {
    std::string code = indent + jump(end);
    if (steps > 0) code += "   // " + std::to_string(steps) + (steps == 1 ? " unit rule" : " unit rules");
    return code + "\n";
}

std::string held_list(int nonterminal, int k) {
    std::string list;
    std::vector<int> values = held_values();
    for (size_t i = 0; i < values.size(); ++i)
        if (climbs[nonterminal].class_of[i] == k) list += " " + value_label(values[i]);
    return list;
}

// From every source, the goto and the climb after it for class k; from any
// other state (the parse never gets there) the table's default goto.
void write_goto_block(std::ostringstream &out, int nonterminal, int k, const std::string &label) {
    const Climbs &c = climbs[nonterminal];
    std::vector<std::string> codes;
    for (size_t i = 0; i < c.sources.size(); ++i) codes.push_back(climb_jump("        ", c.ends[k][i], c.steps[k][i]));
    std::vector<int> values = c.sources;
    values.push_back(not_a_token);
    codes.push_back("        " + jump(automaton.action_table[automaton.goto_base[nonterminal]]) + "\n");
    out << label << ":\n";
    write_switch(out, "    ", "engine.below()", values, codes, state_label);
}

void write_gotos(std::ostringstream &out, int nonterminal) {
    const Climbs &c = climbs[nonterminal];
    std::string name = nonterminal_name(nonterminal);
    if (c.ends.size() == 1) {
        out << "\n// after a reduction to " << name << ": the goto from the state below, and the climb after it\n";
        write_goto_block(out, nonterminal, 0, "reduced_to_" + name);
        return;
    }
    out << "\n// after a reduction to " << name << " where the held token is not known: its class\n"
        << "reduced_to_" << name << ":\n";
    std::vector<int> values = held_values();
    std::vector<std::string> codes;
    for (int held : values) codes.push_back("        goto " + reduced_label(nonterminal, held) + ";\n");
    write_switch(out, "    ", "engine.held()", values, codes);
    for (size_t k = 0; k < c.ends.size(); ++k) {
        out << "\n// after a reduction to " << name << ", held:" << held_list(nonterminal, static_cast<int>(k))
            << ": the goto from the state below, and the climb after it\n";
        write_goto_block(out, nonterminal, static_cast<int>(k), "reduced_to_" + name + "_" + std::to_string(k + 1));
    }
}

void write_entry(std::ostringstream &out) {
    out << "    switch (entry) {\n";
    for (size_t s = 0; s < automaton.states.size(); ++s) out << "    case " << s << ": " << jump(static_cast<int>(s)) << "\n";
    for (int a = 1; a <= nonterminal_count(); ++a)
        out << "    case parse_goto_entry(" << a << "): goto reduced_to_" << nonterminal_name(a) << ";\n";
    out << "    default: return engine.syntax_error();\n    }\n";
}

const char engine_preamble[] =
    "// The parser's decisions as code. run_parse_states runs the parse from\n"
    "// `entry` (a state, or parse_goto_entry of a nonterminal: the goto after a\n"
    "// reduction to it) until it accepts, fails or a push fails, and returns\n"
    "// what the engine's accept, syntax_error or stack_overflow returns. The\n"
    "// engine provides:\n"
    "//   bool push(int state)      pushes the state; false when the stack cannot grow\n"
    "//   int lookahead()           the held token, fetched first when none is held\n"
    "//   int held()                the held token, or no_held_token; never fetches\n"
    "//   void shift()              the held token is consumed\n"
    "//   void reduce(int rule, int length)   pops the rule's right side\n"
    "//   void run_action(int rule) runs the rule's tracing action\n"
    "//   int below()               the state on top of the stack\n"
    "//   int accept(), int syntax_error(), int stack_overflow()\n"
    "// A state that shifts nothing and has one reduction never calls lookahead().\n"
    "#pragma once\n\n#include \"parser/table_format.h\"\n";

// What follows the includes, in the table set's namespace.
const char engine_entry[] =
    "// The entry of the goto on a nonterminal (its number, from 1).\n"
    "constexpr int parse_goto_entry(int nonterminal) { return parse_state_count + nonterminal; }\n\n"
    "template <class Engine>\n"
    "int run_parse_states(Engine engine, int entry) {\n";

}  // namespace

bool write_engine(const std::string &directory) {
    find_climbs();
    std::ostringstream out;
    out << generated_note() << engine_preamble << "#include \"parse_tables" << naming.suffix << ".h\"\n#include \"tokens"
        << naming.suffix << ".h\"\n\n" << naming.open() << engine_entry;
    write_entry(out);
    for (size_t s = 0; s < automaton.states.size(); ++s) write_state(out, static_cast<int>(s));
    for (int a = 1; a <= nonterminal_count(); ++a) write_gotos(out, a);
    out << "}\n" << naming.close();
    return write_whole_file(directory + "/parse_states" + naming.suffix + ".h", out.str());
}
