// The automaton as generated code against the construction it comes from:
// every state on every byte, then random texts from every state (runs of
// the bytes a state loops on, cut anywhere), checked against a plain walk
// of the constructed automaton; and the engine's derived rule table. Built
// once per dialect: over rules.txt and the default tables, over rules_1_1.txt
// and the tables in namespace java_1_1, and so on.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scanner/code_writer.h"
#include "scanner/dfa.h"
#include "scanner/rule_file.h"
#include SCANNER_AUTOMATON_HEADER  // the dialect's, e.g. "scanner_automaton_1_1.h", and its tables
#ifdef DIALECT_SPACE
using namespace DIALECT_SPACE;     // e.g. java_1_1, where the dialect's tables are
#endif

namespace {

// Both input tables are kept beside the automaton because the echo and quick-action tests need the
// rules and tokens as well as the states.
struct construction {
    std::vector<token_entry> tokens;
    std::vector<rule_entry> rules;
    dfa machine;
};

// The function-local static runs the construction on the first call, and each later call in the
// program gets the same object. The checks inside are EXPECT because ASSERT returns without a
// value, which does not compile in a lambda that returns one.
const construction &built() {
    static const construction c = [] {
        construction made;
        EXPECT_EQ(read_tokens(TOKENS_FILE, made.tokens), "");
        EXPECT_EQ(read_rules(RULES_FILE, made.rules), "");
        nfa machine = make_nfa();
        EXPECT_EQ(rules_nfa(made.rules, machine), "");
        made.machine = minimise(build_dfa(machine));
        return made;
    }();
    return c;
}

// What scanner_code::run promises, walked one byte at a time over the
// constructed automaton.
scanner_stop walk(const dfa &machine, int state, const unsigned char *at, const unsigned char *stop,
                  scanner_noted &noted) {
    // The order of the tests decides the result. The match is noted first, so one that ends
    // exactly at stop still counts. The exit test comes before the stop test, so a state with no
    // way on reports its rule even at the end of the text, while a state that could read more
    // reports rule 0 there.
    for (;;) {
        // A later note overwrites an earlier one, so noted ends up with the last such state passed
        // and the position just behind its text.
        if (notes_match(machine, state))
            noted = {machine.accepts[state], at};
        if (!machine.has_exit(state))
            return {at, state, machine.accepts[state]};
        if (at == stop)
            return {at, state, 0};
        int next = machine.step(state, *at);
        // The byte that has no transition is not consumed: at still points to it and state is the
        // last live one.
        if (next == dead_dfa_state)
            return {at, state, machine.accepts[state]};
        state = next;
        ++at;
    }
}

// A buffer with room to be read past its end, as the input block has.
struct text_buffer {
    std::vector<unsigned char> bytes;
    explicit text_buffer(const std::vector<unsigned char> &text) : bytes(text) {
        // The padding lies behind the text, so generated code may read up to overread bytes beyond
        // stop without leaving the vector. The extra byte keeps the vector non-empty even for an
        // empty text.
        bytes.resize(text.size() + byte_runs::overread + 1, 'x');
    }
    const unsigned char *at(std::size_t i) const { return bytes.data() + i; }
};

// Runs the generated code and the plain walk from the same state over the same bytes, then
// compares all they report. ASSERT leaves only this helper, so the caller's loop goes on with its
// next case.
void expect_same_run(int state, const text_buffer &text, std::size_t stop_at, const std::string &what) {
    const dfa &machine = built().machine;
    const unsigned char *untouched = text.at(0) + 1000;  // never a real position
    // Both notes start from the same impossible values. If only one side notes a match, the rules
    // differ; if neither does, both must still hold -7 and the untouched pointer.
    scanner_noted noted_by_code{-7, untouched};
    scanner_noted noted_by_walk{-7, untouched};
    scanner_stop code = scanner_code::run(state, text.at(0), text.at(stop_at), noted_by_code);
    scanner_stop expected = walk(machine, state, text.at(0), text.at(stop_at), noted_by_walk);
    // Offsets are compared instead of pointers so that a failure prints positions in the text.
    ASSERT_EQ(code.at - text.at(0), expected.at - text.at(0)) << what;
    ASSERT_EQ(code.state, expected.state) << what;
    ASSERT_EQ(code.rule, expected.rule) << what;
    ASSERT_EQ(noted_by_code.rule, noted_by_walk.rule) << what;
    ASSERT_EQ(noted_by_code.end, noted_by_walk.end) << what;
}

std::string describe(int state, const std::vector<unsigned char> &text, std::size_t stop_at) {
    std::string shown = "state " + std::to_string(state) + ", stop " + std::to_string(stop_at) + ", bytes";
    for (unsigned char b : text)
        shown += " " + std::to_string(b);
    return shown;
}

TEST(AutomatonCode, NumbersStatesAsTheConstruction) {
    // ASSERT, since the loop below indexes the constructed automaton with the generated count.
    ASSERT_EQ(built().machine.state_count(), scanner_state_count);
    // States must agree number by number, not merely in behaviour: the run tests hand one state
    // number to both the code and the walk.
    for (int state = 0; state < scanner_state_count; ++state) {
        EXPECT_EQ(scanner_accepts[state], built().machine.accepts[state]) << "state " << state;
        EXPECT_EQ(scanner_has_exit[state], built().machine.has_exit(state)) << "state " << state;
    }
}

TEST(AutomatonCode, EveryStateOnEveryByte) {
    for (int state = 1; state < built().machine.state_count(); ++state) {
        for (int b = 0; b < 256; ++b) {
            std::vector<unsigned char> one = {static_cast<unsigned char>(b)};
            text_buffer text(one);
            expect_same_run(state, text, 1, describe(state, one, 1));
            // With stop 0 the byte is still in the buffer but behind the end, so a run that
            // consumes it shows up as a wrong position.
            expect_same_run(state, text, 0, describe(state, one, 0));
        }
    }
}

// Bytes to make texts from state s: mostly those it loops on, some that move
// it elsewhere, and a few of any kind.
std::vector<unsigned char> random_text(int state, std::mt19937 &random) {
    const dfa &machine = built().machine;
    std::vector<unsigned char> loop, others;
    // Byte 0 goes in neither list, so it can only come from the last branch of the draw below.
    for (int b = 1; b < 256; ++b)
        (machine.step(state, static_cast<unsigned char>(b)) == state ? loop : others).push_back(static_cast<unsigned char>(b));
    std::vector<unsigned char> text(random() % 70);
    for (unsigned char &b : text) {
        unsigned roll = random() % 16;
        // With both lists filled, 13 rolls of 16 give a looping byte, 2 a different one and 1 any
        // byte at all. If nothing loops, the first 15 rolls go to the others; if everything loops,
        // rolls 13 to 15 give any byte.
        if (!loop.empty() && roll < 13)
            b = loop[random() % loop.size()];
        else if (!others.empty() && roll < 15)
            b = others[random() % others.size()];
        else
            b = static_cast<unsigned char>(random() % 256);
    }
    return text;
}

TEST(AutomatonCode, RandomTextsFromEveryState) {
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20261222);
    for (int state = 1; state < built().machine.state_count(); ++state) {
        for (int round = 0; round < 300; ++round) {
            std::vector<unsigned char> bytes = random_text(state, random);
            text_buffer text(bytes);
            // The cut may fall anywhere from 0 to the full length. Real text then follows stop,
            // often bytes the state would gladly take, so running past the cut is noticed.
            std::size_t stop_at = bytes.empty() ? 0 : random() % (bytes.size() + 1);
            expect_same_run(state, text, stop_at, describe(state, bytes, stop_at));
            expect_same_run(state, text, bytes.size(), describe(state, bytes, bytes.size()));
        }
    }
}

TEST(AutomatonCode, MatchIsARunFromTheStart) {
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        std::vector<unsigned char> bytes = random_text(start_dfa_state, random);
        text_buffer text(bytes);
        // The different starting rules are deliberate. When nothing is noted, run leaves its 0
        // alone, so match can only agree by writing 0 over the -7 itself.
        scanner_noted noted_by_match{-7, nullptr}, noted_by_run{0, nullptr};
        scanner_stop matched = scanner_code::match(text.at(0), text.at(bytes.size()), noted_by_match);
        scanner_stop ran = scanner_code::run(start_dfa_state, text.at(0), text.at(bytes.size()), noted_by_run);
        ASSERT_EQ(matched.at, ran.at);
        ASSERT_EQ(matched.state, ran.state);
        ASSERT_EQ(matched.rule, ran.rule);
        ASSERT_EQ(noted_by_match.rule, noted_by_run.rule);
        // Without a noted rule the end pointer is not compared.
        if (noted_by_run.rule != 0) {
            ASSERT_EQ(noted_by_match.end, noted_by_run.end);
        }
    }
}

TEST(AutomatonCode, EchoRunStopsAtTheFirstOtherByte) {
    char_set echoed = echo_run_bytes(built().machine, built().rules);
    // Makes sure the derived set holds at least the common blanks before the generated code is
    // measured against it.
    EXPECT_TRUE(echoed.test(' ') && echoed.test('\n') && echoed.test('\t'));
    for (int b = 0; b < 256; ++b)
        ASSERT_EQ(scanner_code::echo_byte(static_cast<unsigned char>(b)), echoed.test(b)) << "byte " << b;
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        std::vector<unsigned char> bytes(random() % 40);
        // Three bytes in four are blanks, which makes runs of some length. The index stays in 0 to
        // 4, so the literal's closing zero is not picked.
        for (unsigned char &b : bytes)
            b = random() % 4 != 0 ? " \t\n\f\v"[random() % 5] : static_cast<unsigned char>(random() % 256);
        text_buffer text(bytes);
        std::size_t stop_at = random() % (bytes.size() + 1);
        std::size_t expected = 0;
        // The bound is tested before the byte, since stop_at can equal the size of the vector.
        while (expected < stop_at && echoed.test(bytes[expected]))
            ++expected;
        // echo_run takes no state; the 0 given to describe only fills its label.
        ASSERT_EQ(scanner_code::echo_run(text.at(0), text.at(stop_at)) - text.at(0), static_cast<long>(expected))
            << describe(0, bytes, stop_at);
    }
}

int token_number_of(const std::string &name) {
    for (const token_entry &t : built().tokens)
        if (t.name == name)
            return t.number;
    // ADD_FAILURE records the failure without returning, so it can be used in a function with a
    // result.
    ADD_FAILURE() << "no token " << name;
    return -1;
}

// scanner_quick_action: a token rule without hooks hands on its token, an
// echo rule is echo_quick_action, anything else 0.
TEST(AutomatonCode, QuickActionsFollowTheRules) {
    // Rule 0 stands for no match, so its entry must hold no action.
    EXPECT_EQ(scanner_quick_action[0], 0);
    // The table is indexed by the rule's own number, not by its place in the list. A token rule
    // with either hook text set must have 0 here, as must any kind other than echo and token.
    for (const rule_entry &r : built().rules) {
        int expected = 0;
        if (r.kind == action_kind::echo)
            expected = echo_quick_action;
        else if (r.kind == action_kind::token && r.before_echo.empty() && r.after_echo.empty())
            expected = token_number_of(r.token);
        EXPECT_EQ(scanner_quick_action[r.number], expected) << "rule " << r.number;
    }
}

}  // namespace
