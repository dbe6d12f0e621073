// Trial parses from side start symbols: the engine compiled over the tables
// of a small grammar (trial_grammar.txt, built by make_parser into namespace
// java_trial) and run on the scanner's queue. A trial from a side start
// succeeds as soon as a whole one has been read, without the token after it;
// it fails on a syntax error or when it would need more tokens than allowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "driver/input.h"
#include "driver/output.h"
#include "driver/test_hooks.h"
#include "parse_tables_trial.h"
#include "parser/parser.h"
#include "scanner/scanner.h"
#include "tokens.h"

namespace java_trial {
#include "parser/engine_state.inc"
#include "parser/parse_engine.inc"
}  // namespace java_trial

namespace {

std::string written;
void keep(const char *bytes, std::size_t length) { written.append(bytes, length); }

enum start_symbol { unit, cast, name, deep };

class SideStartTrialTest : public testing::Test {
protected:
    std::string input;
    void start(const std::string &text) {
        reset_process_state();
        written.clear();
        input = text;
        input_from_memory(reinterpret_cast<const unsigned char *>(input.data()), input.size(), input.size());
        output_to_memory(keep);
        input_open();
        output_open();
    }
    bool trial(start_symbol from, int max_tokens, int held = no_held_token) {
        return java_trial::trial_parse_dialect(from, held, max_tokens);
    }
    void TearDown() override { reset_process_state(); }
};

TEST_F(SideStartTrialTest, EveryStartHasItsOwnStates) {
    ASSERT_EQ(java_trial::parse_start_count, 4);
    EXPECT_STREQ(java_trial::parse_start_name[cast], "Cast");
    EXPECT_NE(java_trial::parse_start_state[cast], java_trial::parse_start_state[name]);
    EXPECT_NE(java_trial::parse_accept_state[cast], java_trial::parse_accept_state[name]);
}

// "( a . b )" is five tokens; what follows it is not read.
TEST_F(SideStartTrialTest, ACastIsAcceptedWithoutTheTokenAfterIt) {
    start("( a . b ) c ;");
    EXPECT_TRUE(trial(cast, 5));
    EXPECT_EQ(tokens_queued(), 5);
    start("( a . b ) ) ) )");
    EXPECT_TRUE(trial(cast, 5));
    start("( a . b ) c ;");
    EXPECT_FALSE(trial(cast, 4));
}

TEST_F(SideStartTrialTest, FailsOnWhatCannotBeginOrContinueIt) {
    start("a ;");
    EXPECT_FALSE(trial(cast, 10));
    start("( a . ; )");
    EXPECT_FALSE(trial(cast, 10));
    start("( a");
    EXPECT_FALSE(trial(cast, 10));  // the end of input comes where ")" or "." should
}

// A name is whole after its first identifier: the shortest prefix counts.
TEST_F(SideStartTrialTest, TheShortestWholeOneSucceeds) {
    start("a . b . c");
    EXPECT_TRUE(trial(name, 1));
    start("a . b . c");
    EXPECT_FALSE(trial(name, 0));
}

TEST_F(SideStartTrialTest, AHeldTokenComesFirst) {
    start("( a ) c ;");
    EXPECT_EQ(scan_token(), TK_LPAREN);
    EXPECT_TRUE(trial(cast, 2, TK_LPAREN));
    EXPECT_FALSE(trial(cast, 2));
}

TEST_F(SideStartTrialTest, TheMainStartAcceptsAtEndOfInput) {
    start("a ; ( b . c ) d ;");
    EXPECT_TRUE(trial(unit, 10));   // nine tokens and the end of input
    start("a ; ( b . c ) d ;");
    EXPECT_FALSE(trial(unit, 9));
}

// The grammar's real parse takes the tokens a trial peeked through the
// queue: the echo and the reports come as they would without the trial.
TEST_F(SideStartTrialTest, TheRealParseTakesWhatATrialPeeked) {
    const std::string text = "a ; ( b . c ) # d ;\n";
    start(text);
    EXPECT_EQ(java_trial::parse_dialect(), 0);
    output_flush();
    std::string plain = written;
    start(text);
    EXPECT_FALSE(trial(cast, 64));  // "a" cannot begin a cast
    EXPECT_EQ(tokens_queued(), 1);
    EXPECT_TRUE(trial(unit, 64));
    EXPECT_EQ(java_trial::parse_dialect(), 0);
    output_flush();
    EXPECT_EQ(written, plain);
    EXPECT_NE(plain.find("Unexpected character '#'"), std::string::npos);
}

// 14 "(" take 239 states, 16 take 273: more than the trial's stack holds,
// within the tokens allowed.
TEST_F(SideStartTrialTest, FailsWhenItsStackIsFull) {
    auto nested = [](int depth) { return std::string(depth, '(') + "x" + std::string(depth, ')'); };
    start(nested(14));
    EXPECT_TRUE(trial(deep, 64));
    start(nested(16));
    EXPECT_FALSE(trial(deep, 64));
}

// Trials read tokens from the queue and hand nothing over.
TEST_F(SideStartTrialTest, TrialsWriteNothing) {
    start("( a ) # /* x */ c ;");
    EXPECT_TRUE(trial(cast, 3));
    EXPECT_TRUE(trial(unit, 10));
    output_flush();
    EXPECT_EQ(written, "");
}

}  // namespace
