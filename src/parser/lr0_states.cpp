// build_states: the LR(0) collection.
//
// A state is identified by its kernel, the sorted list of its items that do
// not have the dot at the start (plus the start item in state 0). Successors
// are made for every symbol after a dot, in ascending symbol order, so the
// numbering is fixed by the grammar alone. End of input never gets a
// successor: the accept state accepts on it instead of shifting it.
#include "parser/construction.h"

#include <algorithm>
#include <map>

Automaton automaton;

namespace {

std::map<std::vector<int>, int> state_by_kernel;
std::vector<std::vector<int>> productions_of;   // by symbol index: the productions with that left side

void number_items() {
    automaton.item_base.clear();
    automaton.item_production.clear();
    for (const Production &p : grammar.productions) {
        automaton.item_base.push_back(static_cast<int>(automaton.item_production.size()));
        for (size_t dot = 0; dot <= p.rhs.size(); ++dot) automaton.item_production.push_back(p.number);
    }
    productions_of.assign(symbol_count(), {});
    for (const Production &p : grammar.productions) productions_of[p.lhs].push_back(p.number);
}

int find_or_add_state(const std::vector<int> &kernel, int accessing_symbol) {
    auto found = state_by_kernel.find(kernel);
    if (found != state_by_kernel.end()) return found->second;
    int number = static_cast<int>(automaton.states.size());
    State state;
    state.kernel = kernel;
    state.accessing_symbol = accessing_symbol;
    automaton.states.push_back(state);
    state_by_kernel.emplace(kernel, number);
    return number;
}

// Successor kernels by symbol: each item with that symbol after its dot, dot moved over it.
std::map<int, std::vector<int>> successor_kernels(const std::vector<int> &closure) {
    std::map<int, std::vector<int>> kernels;
    for (int item : closure) {
        int symbol = symbol_after_dot(item);
        if (symbol > 0) kernels[symbol].push_back(item + 1);   // symbol 0, end of input, is never shifted
    }
    for (auto &entry : kernels) std::sort(entry.second.begin(), entry.second.end());
    return kernels;
}

}  // namespace

int symbol_after_dot(int item) {
    const Production &p = grammar.productions[automaton.item_production[item]];
    size_t dot = static_cast<size_t>(item_dot(item));
    return dot < p.rhs.size() ? p.rhs[dot] : -1;
}

std::vector<int> closure_of(const std::vector<int> &kernel) {
    std::vector<int> items = kernel;
    std::vector<bool> expanded(symbol_count(), false);
    for (size_t i = 0; i < items.size(); ++i) {
        int symbol = symbol_after_dot(items[i]);
        if (symbol < 0 || is_terminal(symbol) || expanded[symbol]) continue;
        expanded[symbol] = true;
        for (int production : productions_of[symbol]) items.push_back(automaton.item_base[production]);
    }
    return items;
}

// Adds the states reachable from those numbered `from` and up.
void add_successors(size_t from) {
    for (size_t s = from; s < automaton.states.size(); ++s) {
        for (auto &[symbol, kernel] : successor_kernels(closure_of(automaton.states[s].kernel))) {
            int target = find_or_add_state(kernel, symbol);
            automaton.states[s].transitions.push_back({symbol, target});
        }
    }
}

// The collection of the grammar's own start symbol comes first, numbered as
// it would be alone; each side start's start state and the states only it
// reaches follow.
void build_states() {
    automaton.states.clear();
    state_by_kernel.clear();
    number_items();
    find_or_add_state({automaton.item_base[0]}, -1);
    add_successors(0);
    automaton.accept_state = successor(0, grammar.start_symbol);
    automaton.start_states = {0};
    automaton.accept_states = {automaton.accept_state};
    for (const SideStart &side : grammar.side_starts) {
        size_t from = automaton.states.size();
        int start = find_or_add_state({automaton.item_base[side.production]}, -1);
        add_successors(from);
        automaton.start_states.push_back(start);
        automaton.accept_states.push_back(successor(start, side.symbol));
    }
}

bool is_accept_state(int state) {
    for (int accept : automaton.accept_states)
        if (state == accept) return true;
    return false;
}

int successor(int state, int symbol) {
    const std::vector<Transition> &transitions = automaton.states[state].transitions;
    auto found = std::lower_bound(transitions.begin(), transitions.end(), symbol,
                                  [](const Transition &t, int s) { return t.symbol < s; });
    return found != transitions.end() && found->symbol == symbol ? found->target : -1;
}
