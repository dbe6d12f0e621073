// The generated decisions (parse_states.h) against the packed tables, run by
// run: from every state with every held token, and with none held and
// every token the scanner could deliver, the same fetch, shift, reduction,
// tracing action, accept or error as the tables' lookups give; and from every
// state below a reduction to every nonterminal, with every held token, the
// same state where the goto and the unit-rule climb after it end. The tables
// themselves are checked against the construction in tables_test.cpp. Built
// twice: over the default tables and, with DIALECT_1_1, over the 1.1 tables
// and decisions in namespace java_1_1.
#if DIALECT_1_1
#include "parse_states_1_1.h"
#include "parse_tables_1_1.h"
using namespace java_1_1;
#else
#include "parse_states.h"
#include "parse_tables.h"
#endif
#include "parser/construction.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// What one run of the generated code did. A run is stopped by refusing a
// push: from a state the second, so that it shows one decision and the state
// that decision leads to; from a goto the first, the state where it ends.
struct Record {
    size_t pushes_granted = 1;
    int held_at_entry = no_held_token;
    int token_to_fetch = 0;                 // what the scanner delivers when asked
    int below = 0;                          // the state under a reduction's right side
    std::vector<int> pushed;
    int fetches = 0;
    int shifts = 0;
    std::vector<std::pair<int, int>> reductions;   // (rule, length)
    std::vector<int> actions;
};

enum Outcome { accepted, failed, stopped };

class RecordingEngine {
public:
    explicit RecordingEngine(Record &run) : run(&run), held_token(run.held_at_entry) {}
    bool push(int state) {
        run->pushed.push_back(state);
        return run->pushed.size() <= run->pushes_granted;
    }
    int lookahead() {
        if (held_token == no_held_token) {
            ++run->fetches;
            held_token = run->token_to_fetch;
        }
        return held_token;
    }
    int held() const { return held_token; }
    void shift() {
        ++run->shifts;
        held_token = no_held_token;
    }
    void reduce(int rule, int length) { run->reductions.push_back({rule, length}); }
    void run_action(int rule) { run->actions.push_back(rule); }
    int below() const { return run->below; }
    int accept() { return accepted; }
    int syntax_error() { return failed; }
    int stack_overflow() { return stopped; }

private:
    Record *run;
    int held_token;
};

Outcome run_from(int entry, Record &run) {
    return static_cast<Outcome>(run_parse_states(RecordingEngine(run), entry));
}

// The lookups of the table engine, on the generated tables.
int table_shift(int s, int token) {
    int i = shift_base[s] + token;
    if (shift_base[s] == no_shift_marker || i < 0 || i >= action_table_size) return -1;
    return accessing_symbol[action_table[i]] == token ? action_table[i] : -1;
}

int table_action(int s, int token) {
    if (default_action[s] != exception_group_marker) return default_action[s];
    int i = 0;
    while (exception_table[i] != group_start_code || exception_table[i + 1] != s) i += 2;
    for (i += 2; exception_table[i] != token && exception_table[i] >= 0; i += 2) {}
    return exception_table[i + 1];
}

int table_goto(int nonterminal, int below) {
    int i = goto_base[nonterminal] + below + 1;
    if (i < action_table_size && accessing_symbol[action_table[i]] == -nonterminal) return action_table[i];
    return action_table[goto_base[nonterminal]];
}

bool reads_token(int s) { return shift_base[s] != no_shift_marker || default_action[s] == exception_group_marker; }

// The table engine's steps after a goto from `below` into `state`, for as long
// as they only reduce rules of one symbol without a tracing action: each pops
// the state just pushed and takes a goto from `below` again. Stops where the
// engine would fetch, shift, or do anything else.
int steps_after_goto(int below, int state, int held) {
    for (;;) {
        if (shift_base[state] != no_shift_marker && (held == no_held_token || table_shift(state, held) >= 0))
            return state;
        if (default_action[state] == exception_group_marker && held == no_held_token) return state;
        int action = table_action(state, held);
        if (action <= 0 || rule_length_code[action] != 2) return state;
        state = table_goto(rule_lhs[action], below);
    }
}

// By nonterminal: the states that have a goto on it, from the construction.
std::vector<std::vector<int>> goto_sources;

class EngineTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(construct_tables(TOKENS_FILE, GRAMMAR_FILE, error)) << error;
        goto_sources.assign(parse_nonterminal_count + 1, {});
        for (size_t u = 0; u < automaton.states.size(); ++u)
            for (const Transition &t : automaton.states[u].transitions)
                if (!is_terminal(t.symbol)) goto_sources[nonterminal_number(t.symbol)].push_back(static_cast<int>(u));
    }
};

bool has_goto(int nonterminal, int below) {
    const std::vector<int> &from = goto_sources[nonterminal];
    return std::find(from.begin(), from.end(), below) != from.end();
}

std::vector<int> tokens() { return std::vector<int>(grammar.token_numbers.begin(), grammar.token_numbers.end()); }

std::string where(int s, const Record &run) {
    return "state " + std::to_string(s) + ", held " + std::to_string(run.held_at_entry) + ", fetching " +
           std::to_string(run.token_to_fetch) + ", below " + std::to_string(run.below);
}

// One run from state s; `token` is the held token the decision is made with.
void expect_decision(int s, const Record &run, Outcome outcome, int token) {
    int shift = table_shift(s, token);
    ASSERT_FALSE(run.pushed.empty()) << where(s, run);
    EXPECT_EQ(run.pushed[0], s) << where(s, run);
    if (reads_token(s) && shift >= 0) {
        EXPECT_EQ(outcome, stopped) << where(s, run);
        EXPECT_EQ(run.shifts, 1) << where(s, run);
        EXPECT_TRUE(run.reductions.empty()) << where(s, run);
        EXPECT_EQ(run.pushed, (std::vector<int>{s, shift})) << where(s, run);
        return;
    }
    EXPECT_EQ(run.shifts, 0) << where(s, run);
    int action = reads_token(s) ? table_action(s, token) : default_action[s];
    if (action <= 0) {
        EXPECT_EQ(outcome, action == accept_code ? accepted : failed) << where(s, run);
        EXPECT_TRUE(run.reductions.empty()) << where(s, run);
        EXPECT_EQ(run.pushed.size(), 1u) << where(s, run);
        return;
    }
    EXPECT_EQ(outcome, stopped) << where(s, run);
    EXPECT_EQ(run.reductions, (std::vector<std::pair<int, int>>{{action, rule_length_code[action] >> 1}}))
        << where(s, run);
    EXPECT_EQ(run.actions, (rule_length_code[action] & 1 ? std::vector<int>{action} : std::vector<int>{}))
        << where(s, run);
    int nonterminal = rule_lhs[action];
    int end = steps_after_goto(run.below, table_goto(nonterminal, run.below), token);
    ASSERT_EQ(run.pushed.size(), 2u) << where(s, run);
    EXPECT_EQ(run.pushed[1], end) << where(s, run) << ", rule " << action;
}

// Runs from state s with `held` (or none, then `fetched` is delivered) over
// every state a reduction there can uncover: those with a goto on its left side.
void check_state(int s, int held, int fetched) {
    bool none_held = held == no_held_token;
    int token = none_held && reads_token(s) ? fetched : held;
    int action = reads_token(s) ? (table_shift(s, token) >= 0 ? -1 : table_action(s, token)) : default_action[s];
    std::vector<int> belows{0};
    if (action > 0) belows = goto_sources[rule_lhs[action]];
    for (int below : belows) {
        Record run;
        run.held_at_entry = held;
        run.token_to_fetch = fetched;
        run.below = below;
        Outcome outcome = run_from(s, run);
        EXPECT_EQ(run.fetches, none_held && reads_token(s) ? 1 : 0) << where(s, run);
        expect_decision(s, run, outcome, token);
        if (testing::Test::HasFailure()) return;
    }
}

TEST_F(EngineTest, EveryStateDecidesAsTheTables) {
    for (int s = 0; s < parse_state_count; ++s) {
        int symbol = automaton.states[s].accessing_symbol;
        bool entered_by_shift = symbol >= 0 && is_terminal(symbol);
        for (int token : tokens()) {
            check_state(s, no_held_token, token);
            // a state entered by shifting a token holds none; one that reads may be given one all the same
            if (!entered_by_shift || reads_token(s)) check_state(s, token, token);
            if (HasFailure()) return;
        }
    }
}

TEST_F(EngineTest, EveryGotoEndsAsTheTablesAfterItsClimb) {
    std::vector<int> held_values = tokens();
    held_values.push_back(no_held_token);
    for (int nonterminal = 1; nonterminal <= parse_nonterminal_count; ++nonterminal) {
        for (int below = 0; below < parse_state_count; ++below) {
            int target = table_goto(nonterminal, below);
            for (int held : held_values) {
                Record run;
                run.pushes_granted = 0;
                run.held_at_entry = held;
                run.below = below;
                Outcome outcome = run_from(parse_goto_entry(nonterminal), run);
                // from a state without this goto (never uncovered by a parse) the code takes the table's default
                int end = has_goto(nonterminal, below) ? steps_after_goto(below, target, held) : target;
                EXPECT_EQ(outcome, stopped);
                EXPECT_EQ(run.pushed, std::vector<int>{end})
                    << "goto on " << nonterminal << " from " << below << ", held " << held;
                EXPECT_EQ(run.fetches + run.shifts + run.reductions.size(), 0u);
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
