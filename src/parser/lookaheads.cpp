// find_lookaheads: exact LALR(1) lookahead sets by the relations of DeRemer
// and Pennello over the nonterminal transitions (p, A):
//   DR(p,A)     the terminals shifted (or, in the accept state, accepted)
//               right after the goto on A
//   reads       (p,A) reads (r,C) when r = goto(p,A) and C derives empty
//   includes    (p,A) includes (p',B) when B -> x A y, y derives empty and
//               p' reaches p on x
//   lookback    a complete item of B -> x in q looks back to (p',B) when p'
//               reaches q on x
// Read and Follow are the closures of DR over reads and of Read over includes;
// the lookaheads of a complete item are the union of Follow over its lookbacks.
#include "parser/construction.h"

#include <algorithm>
#include <climits>
#include <map>

namespace {

struct GotoTransition {
    int state;
    int symbol;
    int target;
};

std::vector<GotoTransition> goto_transitions;
std::map<std::pair<int, int>, int> goto_transition_index;   // (state, symbol) -> index
std::vector<bool> nullable;                                  // by symbol
std::map<std::pair<int, int>, std::vector<int>> lookbacks;  // (state, production) -> goto transitions

void find_nullable() {
    nullable.assign(symbol_count(), false);
    for (bool changed = true; changed;) {
        changed = false;
        for (const Production &p : grammar.productions) {
            if (nullable[p.lhs]) continue;
            bool all = true;
            for (int s : p.rhs) all = all && nullable[s];
            if (all) nullable[p.lhs] = changed = true;
        }
    }
}

void list_goto_transitions() {
    goto_transitions.clear();
    goto_transition_index.clear();
    for (size_t s = 0; s < automaton.states.size(); ++s) {
        for (const Transition &t : automaton.states[s].transitions) {
            if (is_terminal(t.symbol)) continue;
            goto_transition_index[{static_cast<int>(s), t.symbol}] = static_cast<int>(goto_transitions.size());
            goto_transitions.push_back({static_cast<int>(s), t.symbol, t.target});
        }
    }
}

void find_reductions() {
    for (State &state : automaton.states) {
        state.reductions.clear();
        for (int item : closure_of(state.kernel))
            if (symbol_after_dot(item) < 0) state.reductions.push_back({automaton.item_production[item], {}});
        std::sort(state.reductions.begin(), state.reductions.end(),
                  [](const Reduction &a, const Reduction &b) { return a.production < b.production; });
    }
}

TerminalSet directly_read(const GotoTransition &x) {
    TerminalSet set;
    const State &target = automaton.states[x.target];
    for (const Transition &t : target.transitions)
        if (is_terminal(t.symbol)) set.set(t.symbol);
    for (int item : target.kernel)
        if (symbol_after_dot(item) == 0) set.set(0);
    return set;
}

std::vector<std::vector<int>> reads_relation() {
    std::vector<std::vector<int>> reads(goto_transitions.size());
    for (size_t x = 0; x < goto_transitions.size(); ++x)
        for (const Transition &t : automaton.states[goto_transitions[x].target].transitions)
            if (!is_terminal(t.symbol) && nullable[t.symbol])
                reads[x].push_back(goto_transition_index.at({goto_transitions[x].target, t.symbol}));
    return reads;
}

// Walks B -> x from p' = the source of transition `from`, recording includes and the lookback.
void walk_production(int from, const Production &p, std::vector<std::vector<int>> &includes) {
    int state = goto_transitions[from].state;
    std::vector<int> states_before;
    for (int symbol : p.rhs) {
        states_before.push_back(state);
        state = successor(state, symbol);
    }
    bool rest_nullable = true;
    for (size_t i = p.rhs.size(); i-- > 0;) {
        int symbol = p.rhs[i];
        if (rest_nullable && !is_terminal(symbol))
            includes[goto_transition_index.at({states_before[i], symbol})].push_back(from);
        rest_nullable = rest_nullable && nullable[symbol];
    }
    lookbacks[{state, p.number}].push_back(from);
}

std::vector<std::vector<int>> includes_relation_and_lookbacks() {
    std::vector<std::vector<int>> includes(goto_transitions.size());
    lookbacks.clear();
    for (size_t x = 0; x < goto_transitions.size(); ++x)
        for (const Production &p : grammar.productions)
            if (p.lhs == goto_transitions[x].symbol) walk_production(static_cast<int>(x), p, includes);
    return includes;
}

// The digraph algorithm: sets[x] becomes the union of the sets of all y reachable from x.
class Digraph {
public:
    Digraph(const std::vector<std::vector<int>> &relation, std::vector<TerminalSet> &sets)
        : relation_(relation), sets_(sets), depth_(relation.size(), 0) {}
    void close() {
        for (size_t x = 0; x < relation_.size(); ++x)
            if (depth_[x] == 0) traverse(static_cast<int>(x));
    }

private:
    void traverse(int x) {
        stack_.push_back(x);
        int depth = static_cast<int>(stack_.size());
        depth_[x] = depth;
        for (int y : relation_[x]) {
            if (depth_[y] == 0) traverse(y);
            depth_[x] = std::min(depth_[x], depth_[y]);
            sets_[x] |= sets_[y];
        }
        if (depth_[x] != depth) return;
        for (;;) {   // x heads a strongly connected component: all its members share x's set
            int top = stack_.back();
            stack_.pop_back();
            depth_[top] = INT_MAX;
            sets_[top] = sets_[x];
            if (top == x) break;
        }
    }
    const std::vector<std::vector<int>> &relation_;
    std::vector<TerminalSet> &sets_;
    std::vector<int> depth_;
    std::vector<int> stack_;
};

}  // namespace

void find_lookaheads() {
    find_nullable();
    list_goto_transitions();
    find_reductions();
    std::vector<TerminalSet> follow(goto_transitions.size());
    for (size_t x = 0; x < goto_transitions.size(); ++x) follow[x] = directly_read(goto_transitions[x]);
    Digraph(reads_relation(), follow).close();               // now Read
    Digraph(includes_relation_and_lookbacks(), follow).close();   // now Follow
    for (size_t s = 0; s < automaton.states.size(); ++s)
        for (Reduction &r : automaton.states[s].reductions)
            for (int x : lookbacks[{static_cast<int>(s), r.production}]) r.lookaheads |= follow[x];
}
