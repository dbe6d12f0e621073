// find_unit_chains: the shortcut over chains of unit reductions, and its
// packed table.
//
// With token t held in state g, a reduction by a one-symbol rule without a
// tracing action pops g and pushes goto(u, lhs) for the state u below. When
// that goto is the same state h for every predecessor u of g, the step is
// "replace g by h" whatever the stack holds. chain_end(g, t) composes such
// steps until one does not apply; it exists only when the first one does.
// Nothing is fetched and no action runs on the way, and the depth stays.
#include "parser/construction.h"

#include <algorithm>
#include <map>

namespace {

std::vector<std::vector<int>> predecessors;   // by state: the states with a transition into it

void find_predecessors() {
    predecessors.assign(automaton.states.size(), {});
    for (size_t u = 0; u < automaton.states.size(); ++u)
        for (const Transition &t : automaton.states[u].transitions)
            predecessors[t.target].push_back(static_cast<int>(u));
}

// The state that replaces g after one unit step under terminal t, or -1.
int unit_step(int g, int terminal) {
    int production = engine_reduction(g, terminal);
    if (production <= 0 || !is_silent_unit_rule(production) || predecessors[g].empty()) return -1;
    int lhs = grammar.productions[production].lhs;
    int h = successor(predecessors[g].front(), lhs);
    for (int u : predecessors[g])
        if (successor(u, lhs) != h) return -1;
    return h;
}

// The end of the chain of unit steps from g under t, or -1 when there is no first step.
int chain_end_of(int g, int terminal) {
    int end = -1;
    for (int next = unit_step(g, terminal), steps = 0; next >= 0; next = unit_step(end, terminal)) {
        end = next;
        // an unbroken cycle of unit rules would make an ambiguous grammar, which has conflicts
        if (++steps > static_cast<int>(automaton.states.size())) return -1;
    }
    return end;
}

// A row holds the end state, or -1, for every column; equal rows are stored once.
std::vector<int> chain_row(int g) {
    std::vector<int> row(chain_column_count(), -1);
    for (int terminal = 0; terminal < grammar.terminal_count; ++terminal)
        row[chain_column(grammar.token_numbers[terminal])] = automaton.chain_ends[g][terminal];
    return row;
}

void pack_chain_rows() {
    std::map<std::vector<int>, int> start_of_row;
    automaton.chain_row_start.assign(automaton.states.size(), -1);
    automaton.chain_target.clear();
    for (size_t g = 0; g < automaton.states.size(); ++g) {
        std::vector<int> row = chain_row(static_cast<int>(g));
        if (std::all_of(row.begin(), row.end(), [](int end) { return end < 0; })) continue;
        auto [found, fresh] = start_of_row.emplace(row, static_cast<int>(automaton.chain_target.size()));
        if (fresh) automaton.chain_target.insert(automaton.chain_target.end(), row.begin(), row.end());
        automaton.chain_row_start[g] = found->second;
    }
}

}  // namespace

int engine_reduction(int state, int terminal) {
    const State &s = automaton.states[state];
    const Action &action = s.actions[terminal];
    switch (action.kind) {
    case ActionKind::shift:
    case ActionKind::accept: return -1;
    case ActionKind::reduce: return action.value;
    case ActionKind::error: break;
    }
    return s.default_production;
}

int chain_column_count() { return chain_column(grammar.token_numbers.back()) + 1; }

bool is_silent_unit_rule(int production) {
    const Production &p = grammar.productions[production];
    return p.rhs.size() == 1 && p.action.empty();
}

void find_unit_chains() {
    find_predecessors();
    automaton.chain_ends.assign(automaton.states.size(), std::vector<int>(grammar.terminal_count, -1));
    for (size_t g = 0; g < automaton.states.size(); ++g)
        for (int terminal = 0; terminal < grammar.terminal_count; ++terminal)
            automaton.chain_ends[g][terminal] = chain_end_of(static_cast<int>(g), terminal);
    pack_chain_rows();
}
