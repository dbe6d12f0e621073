// The construction of side start symbols and of wide token lists, on small
// grammars of their own: a grammar with several %start lines gets a start
// state and an accept state per start symbol, the collection of its own start
// symbol numbered as it is without them; a parse from a side start's state
// reaches its accept state with no end of input read; a token list far longer
// than the real one builds.
#include "parser/construction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string write_file(const std::string &name, const std::string &text) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

const char *const tokens = "257 TK_A\n258 TK_B\n259 TK_C\n";

// a b, a c a b, ...: a list of items, each "a b" or "a c" before another item.
const char *const productions =
    "1 Program : Items\n"
    "2 Items   : Items Item\n"
    "3 Items   : Item\n"
    "4 Item    : TK_A TK_B\n"
    "5 Item    : TK_A TK_C Item\n";

void construct(const std::string &name, const std::string &starts) {
    std::string error;
    ASSERT_TRUE(construct_tables(write_file(name + "_tokens.txt", tokens),
                                 write_file(name + "_grammar.txt", starts + productions), error))
        << error;
}

int terminal(const std::string &name) {
    for (int t = 0; t < grammar.terminal_count; ++t)
        if (grammar.symbol_names[t] == name) return t;
    ADD_FAILURE() << "no token " << name;
    return 0;
}

bool shifts_nothing(const State &state) {
    for (const Transition &t : state.transitions)
        if (is_terminal(t.symbol)) return false;
    return true;
}

// A parse on the construction's actions from `start` over `input` (token
// names), as a trial parse goes: true once it stands in `accept`, false on an
// error or when it would need a token past the input. A state that shifts
// nothing and has one reduction reduces without reading.
bool reaches(int start, int accept, const std::vector<std::string> &input) {
    std::vector<int> stack{start};
    size_t next = 0;
    while (stack.back() != accept) {
        const State &state = automaton.states[stack.back()];
        Action action{ActionKind::reduce, state.reductions.empty() ? 0 : state.reductions[0].production};
        if (!shifts_nothing(state) || state.reductions.size() != 1) {
            if (next == input.size()) return false;
            action = state.actions[terminal(input[next])];
        }
        if (action.kind == ActionKind::shift) {
            stack.push_back(action.value);
            ++next;
            continue;
        }
        if (action.kind != ActionKind::reduce) return false;
        const Production &p = grammar.productions[action.value];
        stack.resize(stack.size() - p.rhs.size());
        stack.push_back(successor(stack.back(), p.lhs));
    }
    return true;
}

TEST(SideStarts, EachHasItsStartAndAcceptState) {
    construct("alone", "%start Program\n");
    std::vector<State> alone = automaton.states;
    construct("sides", "%start Program\n%start Item\n%start Items\n");
    ASSERT_EQ(automaton.start_states.size(), 3u);
    ASSERT_EQ(automaton.accept_states.size(), 3u);
    EXPECT_EQ(automaton.start_states[0], 0);
    EXPECT_EQ(automaton.accept_states[0], automaton.accept_state);
    // The grammar's own collection first, numbered as without the side starts.
    ASSERT_GT(automaton.states.size(), alone.size());
    for (size_t s = 0; s < alone.size(); ++s) {
        EXPECT_EQ(automaton.states[s].kernel, alone[s].kernel) << "state " << s;
        EXPECT_EQ(automaton.states[s].transitions.size(), alone[s].transitions.size()) << "state " << s;
    }
    const char *names[] = {"Program", "Item", "Items"};
    for (size_t k = 1; k < 3; ++k) {
        int start = automaton.start_states[k], accept = automaton.accept_states[k];
        EXPECT_GE(start, static_cast<int>(alone.size())) << names[k];
        EXPECT_EQ(accept, successor(start, grammar.side_starts[k - 1].symbol)) << names[k];
        EXPECT_EQ(grammar.symbol_names[grammar.side_starts[k - 1].symbol], names[k]);
        EXPECT_EQ(automaton.states[accept].actions[0].kind, ActionKind::accept) << names[k];
    }
    // The side starts add no rule and no nonterminal to the tables.
    EXPECT_EQ(production_count(), 6);
    EXPECT_EQ(nonterminal_count(), 3);
    EXPECT_EQ(automaton.rule_lhs.size(), 6u);
    EXPECT_EQ(automaton.goto_base.size(), 4u);
    EXPECT_TRUE(automaton.conflicts.empty());
}

TEST(SideStarts, AParseFromOneReachesItsAcceptState) {
    construct("parse", "%start Program\n%start Item\n");
    int start = automaton.start_states[1], accept = automaton.accept_states[1];
    EXPECT_TRUE(reaches(start, accept, {"TK_A", "TK_B"}));
    EXPECT_TRUE(reaches(start, accept, {"TK_A", "TK_C", "TK_A", "TK_B"}));
    EXPECT_TRUE(reaches(start, accept, {"TK_A", "TK_B", "TK_A"}));   // stops after one Item
    EXPECT_FALSE(reaches(start, accept, {"TK_A", "TK_C"}));          // needs more than there is
    EXPECT_FALSE(reaches(start, accept, {"TK_A", "TK_A"}));          // an error
    EXPECT_FALSE(reaches(start, accept, {"TK_B"}));
}

TEST(SideStarts, FaultsAreReported) {
    for (const char *starts : {"%start Program\n%start Program\n", "%start Program\n%start TK_A\n",
                               "%start Program\n%start Item\n%start Item\n", "%start Program\n%start Nothing\n"}) {
        std::string error;
        EXPECT_FALSE(construct_tables(write_file("fault_tokens.txt", tokens),
                                      write_file("fault_grammar.txt", std::string(starts) + productions), error))
            << starts;
        EXPECT_NE(error.find("must name another nonterminal, once"), std::string::npos) << error;
    }
}

// 200 tokens, the last one shifted: no width of the construction stops short of it.
TEST(WideTokenLists, Build) {
    std::string list, alternatives;
    for (int t = 1; t <= 200; ++t) {
        list += std::to_string(256 + t) + " TK_T" + std::to_string(t) + "\n";
        alternatives += std::to_string(t + 1) + " Word : TK_T" + std::to_string(t) + "\n";
    }
    std::string error;
    ASSERT_TRUE(construct_tables(write_file("wide_tokens.txt", list),
                                 write_file("wide_grammar.txt", "%start Words\n1 Words : Words Word\n" + alternatives +
                                                                     "202 Words : Word\n"),
                                 error))
        << error;
    EXPECT_EQ(grammar.terminal_count, 201);
    const State &first = automaton.states[0];
    int target = successor(0, 200);
    ASSERT_GE(target, 0);
    EXPECT_EQ(first.actions[200], (Action{ActionKind::shift, target}));
    bool reduced_on_last = false;
    for (const Reduction &r : automaton.states[target].reductions) reduced_on_last |= r.lookaheads.test(200);
    EXPECT_TRUE(reduced_on_last);
}

}  // namespace
