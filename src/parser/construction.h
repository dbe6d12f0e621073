// The LALR(1) table construction, phase by phase, over the process-wide
// `grammar` (read_grammar) and `automaton`. Each phase reads what the earlier
// ones built:
//   build_states       the LR(0) collection, state 0 the start state
//   find_lookaheads    exact LALR(1) lookahead sets of the complete items
//   choose_actions     one action per state and terminal; shift wins a
//                      shift/reduce conflict; conflicts are recorded
//   choose_defaults    default reductions and exception groups
//   pack_tables        the shift and goto rows packed into one action_table
#pragma once

#include "parser/grammar.h"
#include "parser/table_format.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

// A set of terminal indexes, as wide as the largest one set: a grammar may
// have any number of tokens.
class TerminalSet {
public:
    void set(int terminal) {
        std::size_t word = static_cast<std::size_t>(terminal) / word_bits;
        if (word >= words_.size()) words_.resize(word + 1, 0);
        words_[word] |= bit(terminal);
    }
    bool test(int terminal) const {
        std::size_t word = static_cast<std::size_t>(terminal) / word_bits;
        return word < words_.size() && (words_[word] & bit(terminal)) != 0;
    }
    std::size_t count() const {
        std::size_t members = 0;
        for (std::uint64_t word : words_) members += static_cast<std::size_t>(std::popcount(word));
        return members;
    }
    TerminalSet &operator|=(const TerminalSet &other) {
        if (other.words_.size() > words_.size()) words_.resize(other.words_.size(), 0);
        for (std::size_t w = 0; w < other.words_.size(); ++w) words_[w] |= other.words_[w];
        return *this;
    }

private:
    static constexpr std::size_t word_bits = 64;
    static std::uint64_t bit(int terminal) { return std::uint64_t{1} << (static_cast<std::size_t>(terminal) % word_bits); }
    std::vector<std::uint64_t> words_;
};

// An item is a production with a dot; it is coded as item_base[production] + dot.
struct Transition {
    int symbol;
    int target;
};

struct Reduction {
    int production;
    TerminalSet lookaheads;
};

// The action of a state on one terminal.
enum class ActionKind { error, shift, reduce, accept };
struct Action {
    ActionKind kind = ActionKind::error;
    int value = 0;    // target state for a shift, production for a reduce
    bool operator==(const Action &) const = default;
};

struct Conflict {
    int state;
    int terminal;
    int production;        // the reduction that lost (shift/reduce) or the second one (reduce/reduce)
    int other_production;  // for reduce/reduce: the one kept; -1 for shift/reduce
};

struct State {
    std::vector<int> kernel;               // items, ascending
    int accessing_symbol = -1;             // symbol index; -1 for state 0
    std::vector<Transition> transitions;   // ascending by symbol
    std::vector<Reduction> reductions;     // complete items of the closure, ascending by production
    std::vector<Action> actions;           // by terminal index
    int default_production = 0;            // 0: error
    bool has_exception_group = false;
};

// An exception group: (terminal index, action) for each lookahead whose action
// is neither a shift nor the default.
struct ExceptionGroup {
    int state;
    std::vector<std::pair<int, Action>> entries;
};

// A goto row: the targets of one nonterminal by source state.
struct GotoEntry {
    int source;
    int target;
};
struct GotoRow {
    int default_target = -1;
    std::vector<GotoEntry> entries;   // the sources whose target is not the default
};

// Owner of one action_table position, for checking that a lookup hits its own row.
struct PositionOwner {
    enum Kind { none, shift_row, goto_default, goto_entry } kind = none;
    int row = -1;   // a state (shift rows share an offset: the first state with that row) or a nonterminal number
};

struct Automaton {
    std::vector<int> item_base;                 // by production
    std::vector<int> item_production;           // by item
    std::vector<State> states;
    int accept_state = -1;
    // By start symbol, the grammar's own first (state 0 and accept_state),
    // then each side start: the state a parse from it begins in, and the goto
    // on the start symbol from there, which accepts on end of input.
    std::vector<int> start_states;
    std::vector<int> accept_states;
    std::vector<Conflict> conflicts;
    std::vector<ExceptionGroup> exception_groups;
    // the tables in the engine's terms (pack_tables)
    std::vector<int> accessing_symbol;          // by state
    std::vector<int> default_action;            // by state: production, 0 error, -2 exception group
    std::vector<int> rule_lhs;                  // by production: nonterminal number
    std::vector<int> rule_length_code;          // by production: 2 x length, +1 with an action
    std::vector<int> exception_table;           // flat pairs
    std::vector<int> action_table;
    std::vector<int> shift_base;                // by state; no_shift_marker for a state that shifts nothing
    std::vector<int> goto_base;                 // by nonterminal number (0, the augmented start, unused)
    std::vector<GotoRow> goto_rows;             // by nonterminal number
    std::vector<PositionOwner> position_owners; // by action_table position
};


extern Automaton automaton;

inline int item_dot(int item) { return item - automaton.item_base[automaton.item_production[item]]; }
// The symbol after the dot, or -1 when the item is complete.
int symbol_after_dot(int item);
// The kernel with the start items of every nonterminal that can come next.
std::vector<int> closure_of(const std::vector<int> &kernel);
// The successor of a state on a symbol, or -1.
int successor(int state, int symbol);
bool is_accept_state(int state);

void build_states();
void find_lookaheads();
void choose_actions();
void choose_defaults();
void pack_tables();

// The conflicts other than the expected ones, as messages; empty when the grammar is sound.
std::vector<std::string> unexpected_conflicts();

// Every phase in order; false with a message if the grammar cannot be used.
bool construct_tables(const std::string &tokens_path, const std::string &grammar_path, std::string &error);
