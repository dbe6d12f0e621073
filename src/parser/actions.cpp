// choose_actions and choose_defaults: one action for every state and
// terminal, then the default reduction and the exception group of each state.
//
// A shift beats a reduction on the same terminal; two reductions keep the
// lower-numbered one. Every such clash is recorded, so that the caller can
// compare them with the conflicts the grammar file expects. The default is
// the reduction that is the action for the most terminals, on a tie the one
// acting on the lowest-numbered terminal; terminals with no action take the
// default too, so an error is never stored.
#include "parser/construction.h"

#include <algorithm>

namespace {

void add_reduction(int s, State &state, int terminal, int production) {
    Action &action = state.actions[terminal];
    switch (action.kind) {
    case ActionKind::error:
        action = {ActionKind::reduce, production};
        break;
    case ActionKind::shift:
        automaton.conflicts.push_back({s, terminal, production, -1});
        break;
    case ActionKind::reduce:
        automaton.conflicts.push_back({s, terminal, production, action.value});
        break;
    case ActionKind::accept:
        automaton.conflicts.push_back({s, terminal, production, 0});
        break;
    }
}

void choose_state_actions(int s) {
    State &state = automaton.states[s];
    state.actions.assign(grammar.terminal_count, Action());
    for (const Transition &t : state.transitions)
        if (is_terminal(t.symbol)) state.actions[t.symbol] = {ActionKind::shift, t.target};
    if (is_accept_state(s)) state.actions[0] = {ActionKind::accept, 0};
    for (const Reduction &r : state.reductions)
        for (int terminal = 0; terminal < grammar.terminal_count; ++terminal)
            if (r.lookaheads.test(terminal)) add_reduction(s, state, terminal, r.production);
}

std::string terminal_name(int terminal) { return grammar.symbol_names[terminal]; }

std::string describe(const Conflict &c) {
    std::string where = "state " + std::to_string(c.state) + ", on " + terminal_name(c.terminal) + ": ";
    if (c.other_production < 0)
        return where + "shift/reduce conflict with production " + std::to_string(c.production);
    return where + "reduce/reduce conflict between productions " + std::to_string(c.other_production) +
           " and " + std::to_string(c.production);
}

int choose_default(const State &state) {
    std::vector<int> count(production_count(), 0);
    std::vector<int> first_terminal(production_count(), -1);
    for (int terminal = 0; terminal < grammar.terminal_count; ++terminal) {
        const Action &action = state.actions[terminal];
        if (action.kind != ActionKind::reduce) continue;
        if (count[action.value]++ == 0) first_terminal[action.value] = terminal;
    }
    int best = 0;
    for (int p = 1; p < production_count(); ++p) {
        if (count[p] == 0) continue;
        if (best == 0 || count[p] > count[best] || (count[p] == count[best] && first_terminal[p] < first_terminal[best]))
            best = p;
    }
    return best;
}

}  // namespace

void choose_actions() {
    automaton.conflicts.clear();
    for (size_t s = 0; s < automaton.states.size(); ++s) choose_state_actions(static_cast<int>(s));
}

std::vector<std::string> unexpected_conflicts() {
    std::vector<ExpectedConflict> expected = grammar.expected_conflicts;
    std::vector<std::string> messages;
    for (const Conflict &c : automaton.conflicts) {
        auto match = std::find_if(expected.begin(), expected.end(), [&](const ExpectedConflict &e) {
            return c.other_production < 0 && e.terminal == c.terminal && e.production == c.production;
        });
        if (match != expected.end())
            expected.erase(match);
        else
            messages.push_back(describe(c) + " (not expected by the grammar)");
    }
    for (const ExpectedConflict &e : expected)
        messages.push_back("the expected shift of " + terminal_name(e.terminal) + " over production " +
                           std::to_string(e.production) + " does not occur");
    return messages;
}

void choose_defaults() {
    automaton.exception_groups.clear();
    for (size_t s = 0; s < automaton.states.size(); ++s) {
        State &state = automaton.states[s];
        state.default_production = choose_default(state);
        ExceptionGroup group{static_cast<int>(s), {}};
        for (int terminal = 0; terminal < grammar.terminal_count; ++terminal) {
            const Action &action = state.actions[terminal];
            bool other_reduction = action.kind == ActionKind::reduce && action.value != state.default_production;
            if (other_reduction || action.kind == ActionKind::accept) group.entries.push_back({terminal, action});
        }
        state.has_exception_group = !group.entries.empty();
        if (state.has_exception_group) automaton.exception_groups.push_back(group);
    }
}
