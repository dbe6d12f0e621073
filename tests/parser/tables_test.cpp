// The parse tables: the facts the grammar is known to produce, the conflicts
// it expects, and an exhaustive comparison of every lookup the engine can make
// in the generated, packed tables with the unpacked construction. Built once
// per dialect: over grammar.txt and the default tables, over grammar_1_1.txt
// and the tables in namespace java_1_1 (which keep the six conflicts and the
// default reductions of the early grammar), and so on. The counts each
// grammar gives are read from the facts file beside it.
#include PARSE_TABLES_HEADER  // the dialect's, e.g. "parse_tables_1_1.h"
#ifdef DIALECT_SPACE
using namespace DIALECT_SPACE;  // e.g. java_1_1, where the dialect's tables are
#endif
#include "parser/construction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

int terminal_of(const std::string &name) {
    for (int t = 0; t < grammar.terminal_count; ++t)
        if (grammar.symbol_names[t] == name) return t;
    ADD_FAILURE() << "no token " << name;
    return -1;
}

std::vector<int> reduction_productions(const State &state) {
    std::vector<int> productions;
    for (const Reduction &r : state.reductions) productions.push_back(r.production);
    return productions;
}

bool shifts_nothing(const State &state) {
    return std::none_of(state.transitions.begin(), state.transitions.end(),
                        [](const Transition &t) { return is_terminal(t.symbol); });
}

bool kernel_has(const State &state, int production, int dot) {
    return std::count(state.kernel.begin(), state.kernel.end(), automaton.item_base[production] + dot) > 0;
}

// The states whose reductions are exactly `productions`.
std::vector<int> states_reducing(std::vector<int> productions) {
    std::vector<int> found;
    for (size_t s = 0; s < automaton.states.size(); ++s)
        if (reduction_productions(automaton.states[s]) == productions) found.push_back(static_cast<int>(s));
    return found;
}

// What the construction gives each grammar, as its facts file says.
struct mark_fact {
    int production;
    std::string entered_on;
    size_t states;
};
struct grammar_facts {
    int states = -1;
    int productions = -1;
    int nonterminals = -1;
    int no_shift_states = -1;
    int single_reduction_states = -1;
    size_t exception_groups = 0;
    std::set<int> with_action;
    size_t longest_right_side = 0;
    int longest_production = -1;
    std::vector<mark_fact> reduced_without_reading;
};

// "NAME VALUE..." lines; '#' starts a comment line. A name the test does not
// know fails it.
grammar_facts read_facts(const char *path) {
    grammar_facts facts;
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::map<std::string, int *> counts{{"states", &facts.states},
                                        {"productions", &facts.productions},
                                        {"nonterminals", &facts.nonterminals},
                                        {"no_shift_states", &facts.no_shift_states},
                                        {"single_reduction_states", &facts.single_reduction_states},
                                        {"longest_production", &facts.longest_production}};
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name[0] == '#') continue;
        bool read = false;
        if (counts.count(name)) {
            read = static_cast<bool>(words >> *counts[name]);
        } else if (name == "exception_groups") {
            read = static_cast<bool>(words >> facts.exception_groups);
        } else if (name == "longest_right_side") {
            read = static_cast<bool>(words >> facts.longest_right_side);
        } else if (name == "with_action") {
            for (int production; words >> production;) facts.with_action.insert(production);
            read = words.eof() && !facts.with_action.empty();
        } else if (name == "early_grammar") {
            read = true;   // tests/parser/CMakeLists.txt reads it
        } else if (name == "reduced_without_reading") {
            mark_fact mark;
            read = static_cast<bool>(words >> mark.production >> mark.entered_on >> mark.states);
            facts.reduced_without_reading.push_back(mark);
        }
        EXPECT_TRUE(read) << path << ": cannot read " << line;
    }
    return facts;
}

grammar_facts facts;   // read_facts(FACTS_FILE), by the suite's set-up

class TablesTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(construct_tables(TOKENS_FILE, GRAMMAR_FILE, error)) << error;
        facts = read_facts(FACTS_FILE);
    }
};

TEST_F(TablesTest, CountsOfTheGrammar) {
    EXPECT_EQ(automaton.states.size(), static_cast<size_t>(facts.states));
    EXPECT_EQ(production_count(), facts.productions);
    EXPECT_EQ(nonterminal_count(), facts.nonterminals);
    EXPECT_EQ(parse_state_count, facts.states);
    EXPECT_EQ(parse_rule_count, facts.productions);
    EXPECT_EQ(parse_nonterminal_count, facts.nonterminals);
    EXPECT_EQ(automaton.exception_groups.size(), facts.exception_groups);
}

TEST_F(TablesTest, StatesThatShiftNothing) {
    int no_shift = 0, single_reduction = 0;
    for (size_t s = 0; s < automaton.states.size(); ++s) {
        const State &state = automaton.states[s];
        EXPECT_EQ(shift_base[s] == no_shift_marker, shifts_nothing(state)) << "state " << s;
        if (!shifts_nothing(state)) continue;
        ++no_shift;
        if (state.reductions.size() == 1) {
            ++single_reduction;
            // reduces without reading: the engine sees a rule as its default
            EXPECT_EQ(default_action[s], state.reductions[0].production) << "state " << s;
        } else {
            EXPECT_EQ(default_action[s], exception_group_marker) << "state " << s;
        }
    }
    EXPECT_EQ(no_shift, facts.no_shift_states);
    EXPECT_EQ(single_reduction, facts.single_reduction_states);
}

// The four states that shift nothing and read a token all the same.
TEST_F(TablesTest, StatesThatShiftNothingButReadAToken) {
    std::set<int> reading;
    for (size_t s = 0; s < automaton.states.size(); ++s)
        if (shifts_nothing(automaton.states[s]) && automaton.states[s].reductions.size() != 1) reading.insert(s);
    std::set<int> expected{automaton.accept_state};
    for (std::vector<int> productions : {std::vector<int>{48, 255}, {50, 255}, {248, 253}}) {
        std::vector<int> states = states_reducing(productions);
        ASSERT_EQ(states.size(), 1u) << "reductions " << productions[0] << " and " << productions[1];
        expected.insert(states[0]);
    }
    EXPECT_EQ(reading, expected);
}

TEST_F(TablesTest, TheAcceptState) {
    const State &accept = automaton.states[automaton.accept_state];
    EXPECT_TRUE(shifts_nothing(accept));
    EXPECT_TRUE(accept.reductions.empty());
    EXPECT_EQ(grammar.symbol_names[accept.accessing_symbol], "CompilationUnit");
    const ExceptionGroup *group = nullptr;
    for (const ExceptionGroup &g : automaton.exception_groups)
        if (g.state == automaton.accept_state) group = &g;
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->entries.size(), 1u);
    EXPECT_EQ(group->entries[0].first, 0);
    EXPECT_EQ(group->entries[0].second.kind, ActionKind::accept);
    EXPECT_EQ(accept.default_production, 0);
}

// Every group other than the accept state's adds exactly one reduction to the default.
TEST_F(TablesTest, ExceptionGroupsHoldOneFurtherReduction) {
    for (const ExceptionGroup &group : automaton.exception_groups) {
        if (group.state == automaton.accept_state) continue;
        std::set<int> further;
        for (const auto &[terminal, action] : group.entries) {
            EXPECT_EQ(action.kind, ActionKind::reduce) << "state " << group.state;
            further.insert(action.value);
        }
        EXPECT_EQ(further.size(), 1u) << "state " << group.state;
        EXPECT_GT(automaton.states[group.state].default_production, 0) << "state " << group.state;
    }
}

struct ExpectedShift {
    const char *token;
    int production;   // the reduction the shift wins over
    int kernel_production;
    int kernel_dot;   // an item that tells the state apart
};

// if (a) if (b) x(); else y();   try try x(); catch (E e) {} finally {}
// new int[3][0]                   (a)(b) after a CastExpression's and a CastOperand's "( Expression )"
const ExpectedShift expected_shifts[] = {
    {"TK_ELSE", 127, 128, 5},
    {"TK_CATCH", 132, 133, 1},
    {"TK_FINALLY", 132, 131, 1},
    {"TK_LBRACKET", 241, 244, 1},
    {"TK_LPAREN", 243, 190, 3},
    {"TK_LPAREN", 243, 193, 3},
};

TEST_F(TablesTest, ExactlyTheSixExpectedConflictsResolvedAsShifts) {
    ASSERT_EQ(automaton.conflicts.size(), std::size(expected_shifts));
    std::vector<bool> matched(automaton.conflicts.size(), false);
    for (const ExpectedShift &expected : expected_shifts) {
        int terminal = terminal_of(expected.token);
        bool found = false;
        for (size_t i = 0; i < automaton.conflicts.size() && !found; ++i) {
            const Conflict &c = automaton.conflicts[i];
            const State &state = automaton.states[c.state];
            if (matched[i] || c.terminal != terminal || c.production != expected.production ||
                !kernel_has(state, expected.kernel_production, expected.kernel_dot))
                continue;
            found = matched[i] = true;
            EXPECT_EQ(c.other_production, -1) << "not a shift/reduce conflict";
            EXPECT_EQ(state.actions[terminal].kind, ActionKind::shift);
        }
        EXPECT_TRUE(found) << expected.token << " over " << expected.production;
    }
    EXPECT_TRUE(unexpected_conflicts().empty());
}

// A Name at the start of a member and a Name after "new": two reductions on one token each.
TEST_F(TablesTest, TiesGoToTheReductionOnTheLowerToken) {
    struct Tie { int winner; int loser; const char *winner_token; };
    for (const Tie &tie : {Tie{55, 251, "TK_IDENTIFIER"}, Tie{62, 251, "TK_LBRACKET"}}) {
        std::vector<int> states = states_reducing({tie.winner, tie.loser});
        ASSERT_EQ(states.size(), 1u) << tie.winner << " and " << tie.loser;
        const State &state = automaton.states[states[0]];
        EXPECT_EQ(state.default_production, tie.winner);
        for (const Reduction &r : state.reductions) EXPECT_EQ(r.lookaheads.count(), 1u) << r.production;
        const Action &winner_action = state.actions[terminal_of(tie.winner_token)];
        EXPECT_EQ(winner_action, (Action{ActionKind::reduce, tie.winner}));
        EXPECT_EQ(state.actions[terminal_of("TK_LPAREN")], (Action{ActionKind::reduce, tie.loser}));
    }
}

// The moments the tracing actions run at depend on whether their states read a token.
TEST_F(TablesTest, ActionStatesReadOrNot) {
    for (int production : {72, 115}) {
        std::vector<int> states = states_reducing({production});
        ASSERT_EQ(states.size(), 1u) << production;
        EXPECT_EQ(shift_base[states[0]], no_shift_marker) << production;
    }
    // Modifier -> TK_STATIC: first in a member it reads (a "{" starts a static
    // initializer); after other modifiers it does not.
    std::vector<int> states = states_reducing({26});
    ASSERT_EQ(states.size(), 2u);
    int readers = 0;
    for (int s : states) readers += shift_base[s] != no_shift_marker;
    EXPECT_EQ(readers, 1);
    // LeaveMark is reduced in a state that shifts, so the token after the
    // statements is read first; it is that state's default, so any token that
    // starts no statement reduces it.
    int leave_states = 0;
    for (size_t s = 0; s < automaton.states.size(); ++s)
        for (const Reduction &r : automaton.states[s].reductions)
            if (r.production == 73) {
                ++leave_states;
                EXPECT_NE(shift_base[s], no_shift_marker);
                EXPECT_EQ(default_action[s], 73);
            }
    EXPECT_EQ(leave_states, 1);
}

// Marks that the facts name (in 1.1 the scope marks of a nested class body)
// are each reduced in a state that shifts nothing and has no other
// reduction, so before the next token is read.
TEST_F(TablesTest, MarksReduceWithoutReading) {
    for (const mark_fact &mark : facts.reduced_without_reading) {
        std::vector<int> states = states_reducing({mark.production});
        EXPECT_EQ(states.size(), mark.states) << mark.production;
        for (int s : states) {
            EXPECT_EQ(shift_base[s], no_shift_marker) << mark.production << " in state " << s;
            EXPECT_EQ(default_action[s], mark.production) << mark.production << " in state " << s;
            EXPECT_EQ(grammar.symbol_names[automaton.states[s].accessing_symbol], mark.entered_on);
        }
    }
}

TEST_F(TablesTest, RuleTablesFollowTheProductions) {
    std::set<int> with_action;
    for (int r = 0; r < production_count(); ++r) {   // the side starts' productions are not rules
        const Production &p = grammar.productions[r];
        EXPECT_EQ(rule_lhs[p.number], nonterminal_number(p.lhs));
        EXPECT_EQ(rule_length_code[p.number] >> 1, static_cast<int>(p.rhs.size())) << p.number;
        if (rule_length_code[p.number] & 1) with_action.insert(p.number);
    }
    EXPECT_EQ(with_action, facts.with_action);
    size_t longest = 0;
    for (const Production &p : grammar.productions) longest = std::max(longest, p.rhs.size());
    EXPECT_EQ(longest, facts.longest_right_side);
    EXPECT_EQ(grammar.productions[facts.longest_production].rhs.size(), facts.longest_right_side);
}

TEST_F(TablesTest, EachGroupIsFoundFromItsState) {
    for (int s = 0; s < parse_state_count; ++s) {
        int at = exception_group_at[s];
        if (default_action[s] != exception_group_marker) {
            EXPECT_EQ(at, -1) << "state " << s;
            continue;
        }
        ASSERT_GE(at, 2) << "state " << s;
        ASSERT_LT(at, exception_table_size) << "state " << s;
        EXPECT_EQ(exception_table[at - 2], group_start_code) << "state " << s;
        EXPECT_EQ(exception_table[at - 1], s) << "state " << s;
    }
}

// The engine's lookups, done on the generated tables.
int packed_shift(int s, int token) {
    int i = shift_base[s] + token;
    if (shift_base[s] == no_shift_marker || i < 0 || i >= action_table_size) return -1;
    return accessing_symbol[action_table[i]] == token ? action_table[i] : -1;
}

int packed_default_or_exception(int s, int token) {
    if (default_action[s] != exception_group_marker) return default_action[s];
    int i = 0;
    while (exception_table[i] != group_start_code || exception_table[i + 1] != s) {
        i += 2;
        if (i >= exception_table_size) { ADD_FAILURE() << "no group for state " << s; return 0; }
    }
    for (i += 2; exception_table[i] != token && exception_table[i] >= 0; i += 2) {}
    return exception_table[i + 1];
}

TEST_F(TablesTest, EveryTokenLookupMatchesTheConstruction) {
    for (size_t s = 0; s < automaton.states.size(); ++s) {
        const State &state = automaton.states[s];
        for (int t = 0; t < grammar.terminal_count; ++t) {
            int token = grammar.token_numbers[t];
            const Action &action = state.actions[t];
            int shift = packed_shift(static_cast<int>(s), token);
            if (action.kind == ActionKind::shift) {
                EXPECT_EQ(shift, action.value) << "state " << s << " token " << token;
                int i = shift_base[s] + token;
                EXPECT_EQ(automaton.position_owners[i].kind, PositionOwner::shift_row);
                continue;
            }
            EXPECT_EQ(shift, -1) << "state " << s << " token " << token << " hits another row";
            int expected = action.kind == ActionKind::reduce   ? action.value
                           : action.kind == ActionKind::accept ? accept_code
                                                               : state.default_production;
            EXPECT_EQ(packed_default_or_exception(static_cast<int>(s), token), expected)
                << "state " << s << " token " << token;
        }
    }
}

TEST_F(TablesTest, EveryGotoLookupMatchesTheConstruction) {
    for (size_t u = 0; u < automaton.states.size(); ++u) {
        for (const Transition &t : automaton.states[u].transitions) {
            if (is_terminal(t.symbol)) continue;
            int a = nonterminal_number(t.symbol);
            int i = goto_base[a] + static_cast<int>(u) + 1;
            bool hit = i < action_table_size && accessing_symbol[action_table[i]] == -a;
            int target = hit ? action_table[i] : action_table[goto_base[a]];
            EXPECT_EQ(target, t.target) << "goto on " << grammar.symbol_names[t.symbol] << " from " << u;
            if (hit) {
                EXPECT_EQ(automaton.position_owners[i].kind, PositionOwner::goto_entry);
                EXPECT_EQ(automaton.position_owners[i].row, a);
            }
        }
    }
}

// Steps of the packing that the lookups rely on.
TEST_F(TablesTest, PackingKeepsRowsApart) {
    std::map<int, std::vector<std::pair<int, int>>> rows_by_offset;
    for (size_t s = 0; s < automaton.states.size(); ++s) {
        if (shift_base[s] == no_shift_marker) continue;
        std::vector<std::pair<int, int>> row;
        for (const Transition &t : automaton.states[s].transitions)
            if (is_terminal(t.symbol)) row.push_back({grammar.token_numbers[t.symbol], t.target});
        auto [it, fresh] = rows_by_offset.emplace(shift_base[s], row);
        EXPECT_TRUE(fresh || it->second == row) << "unequal rows share offset " << shift_base[s];
        for (const auto &[token, target] : row) {
            EXPECT_GE(shift_base[s] + token, 0);
            EXPECT_LT(shift_base[s] + token, action_table_size);
        }
    }
    for (int a = 1; a <= parse_nonterminal_count; ++a) {
        EXPECT_GE(goto_base[a], 0);
        EXPECT_LT(goto_base[a], action_table_size);
        EXPECT_EQ(action_table[goto_base[a]], automaton.goto_rows[a].default_target);
    }
    EXPECT_EQ(accessing_symbol[0], no_shift_marker);
    for (int i = 0; i < action_table_size; ++i) {
        EXPECT_EQ(action_table[i], automaton.action_table[i]);
        if (automaton.position_owners[i].kind == PositionOwner::none) {
            EXPECT_EQ(action_table[i], 0) << i;
        }
    }
}

}  // namespace
