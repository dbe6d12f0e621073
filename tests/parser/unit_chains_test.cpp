// The unit-chain shortcut in the generated tables, checked exhaustively
// against plain reductions: for every state g, every token t and every state u
// that can lie below g, the parse [u, g] with t held is run one reduction at a
// time on the construction's actions and gotos. The shortcut may only end in a
// state that this run reaches through one-symbol rules without a tracing
// action; the depth stays and, with t held, no state fetches on the way.
#include "parse_tables.h"
#include "parser/construction.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class UnitChainsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(construct_tables(TOKENS_FILE, GRAMMAR_FILE, error)) << error;
    }
};

// The shortcut as the engine looks it up; -1 when no chain starts.
int shortcut(int g, int token) {
    int row = chain_row_start[g];
    return row < 0 ? -1 : chain_target[row + (token & chain_column_mask)];
}

// The rule a plain parse reduces by in state s with the terminal held, or -1
// when it shifts, accepts or fails instead.
int plain_reduction(int s, int terminal) {
    const State &state = automaton.states[s];
    const Action &action = state.actions[terminal];
    if (action.kind == ActionKind::reduce) return action.value;
    if (action.kind != ActionKind::error) return -1;
    return state.default_production > 0 ? state.default_production : -1;
}

bool pops_one_silently(int production) {
    const Production &p = grammar.productions[production];
    return p.rhs.size() == 1 && p.action.empty();
}

// The states that replace g, one per reduction, while the plain parse of [u, g]
// with the terminal held reduces by one-symbol rules without actions.
std::vector<int> plain_unit_steps(int u, int g, int terminal) {
    std::vector<int> reached;
    for (int s = g, rule = plain_reduction(s, terminal); rule > 0 && pops_one_silently(rule);
         rule = plain_reduction(s, terminal)) {
        s = successor(u, grammar.productions[rule].lhs);
        if (s < 0 || reached.size() > automaton.states.size()) {
            ADD_FAILURE() << "no goto, or a cycle, from state " << u << " in the chain from " << g;
            break;
        }
        reached.push_back(s);
    }
    return reached;
}

std::vector<std::vector<int>> predecessors() {
    std::vector<std::vector<int>> below(automaton.states.size());
    for (size_t u = 0; u < automaton.states.size(); ++u)
        for (const Transition &t : automaton.states[u].transitions) below[t.target].push_back(static_cast<int>(u));
    return below;
}

TEST_F(UnitChainsTest, EveryShortcutEndsWhereThePlainReductionsGo) {
    std::vector<std::vector<int>> below = predecessors();
    for (size_t g = 0; g < automaton.states.size(); ++g) {
        for (int t = 0; t < grammar.terminal_count; ++t) {
            int end = shortcut(static_cast<int>(g), grammar.token_numbers[t]);
            if (end < 0) continue;
            EXPECT_FALSE(below[g].empty()) << "a shortcut from state " << g << ", which nothing enters";
            for (int u : below[g]) {
                std::vector<int> reached = plain_unit_steps(u, static_cast<int>(g), t);
                EXPECT_NE(std::find(reached.begin(), reached.end(), end), reached.end())
                    << "from state " << g << " over " << u << " on " << grammar.symbol_names[t] << " the shortcut ends in "
                    << end << ", which plain unit reductions do not reach";
            }
        }
    }
}

// Wherever the first unit reduction leads to one state whatever lies below,
// the shortcut takes it, so the engine does not do it the slow way.
TEST_F(UnitChainsTest, EveryStackIndependentUnitReductionIsShortened) {
    std::vector<std::vector<int>> below = predecessors();
    int shortened = 0;
    for (size_t g = 0; g < automaton.states.size(); ++g) {
        if (below[g].empty()) continue;
        for (int t = 0; t < grammar.terminal_count; ++t) {
            std::vector<int> first;
            for (int u : below[g]) {
                std::vector<int> reached = plain_unit_steps(u, static_cast<int>(g), t);
                first.push_back(reached.empty() ? -1 : reached.front());
            }
            bool independent = first.front() >= 0 && std::count(first.begin(), first.end(), first.front()) ==
                                                         static_cast<long>(first.size());
            int end = shortcut(static_cast<int>(g), grammar.token_numbers[t]);
            EXPECT_EQ(end >= 0, independent) << "state " << g << " on " << grammar.symbol_names[t];
            shortened += end >= 0;
        }
    }
    EXPECT_GT(shortened, 0);
}

}  // namespace
