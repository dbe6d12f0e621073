// Trial parses from the main start symbol on the real tables: a trial
// accepts a compilation unit when end of input follows it within the
// tokens allowed, and fails on a syntax error or when it would need one
// token more. A trial reads only the scanner's queue: nothing is echoed or
// reported, and the tokens it peeked are then handed over to the parser as
// scan_token would have handed them over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/test_hooks.h"
#include "parse_tables.h"
#include "parser/parser.h"
#include "scanner/scanner.h"
#include "tokens.h"

namespace {

std::string written;
void keep(const char *bytes, std::size_t length) { written.append(bytes, length); }

// The state where the goto on the start symbol from state 0 leads, found
// as the one that accepts at end of input.
int state_accepting_at_end() {
    for (int s = 0; s < parse_state_count; ++s) {
        if (exception_group_at[s] < 0) continue;
        for (int i = exception_group_at[s]; exception_table[i] >= 0; i += 2)
            if (exception_table[i] == 0 && exception_table[i + 1] == accept_code) return s;
    }
    return -1;
}

class TrialTest : public testing::Test {
protected:
    std::string input;
    void start(const std::string &text, std::size_t read_size = 4096) {
        reset_process_state();
        written.clear();
        input = text;
        input_from_memory(reinterpret_cast<const unsigned char *>(input.data()), input.size(), read_size);
        output_to_memory(keep);
        input_open();
        output_open();
    }
    bool trial(int max_tokens, int held = no_held_token) {
        return trial_parse(0, held, max_tokens);
    }
    void TearDown() override { reset_process_state(); }
};

TEST_F(TrialTest, TheMainStartEndsWhereEndOfInputIsAccepted) {
    EXPECT_EQ(parse_start_state[0], 0);
    EXPECT_EQ(parse_accept_state[0], state_accepting_at_end());
}

// "class A { }" is four tokens and the end of input.
TEST_F(TrialTest, AcceptsWhenEndOfInputIsWithinTheTokensAllowed) {
    start("class A { }");
    EXPECT_TRUE(trial(5));
    start("class A { }");
    EXPECT_FALSE(trial(4));
}

TEST_F(TrialTest, EmptyInputIsAcceptedOnItsEndAlone) {
    start("");
    EXPECT_TRUE(trial(1));
    start("");
    EXPECT_FALSE(trial(0));
}

TEST_F(TrialTest, FailsOnASyntaxError) {
    start("class A { ) }");
    EXPECT_FALSE(trial(64));
    start("class A { } }");
    EXPECT_FALSE(trial(64));
}

// A body is parsed through its marks and its return, whose actions and
// hooks do not run; the '#' is no token, and is reported only when the token
// after it is handed over.
TEST_F(TrialTest, RunsNoActionAndWritesNothing) {
    start("class A {\n  static int f() { return 1; } /* c */ # }\n");
    EXPECT_TRUE(trial(64));
    output_flush();
    EXPECT_EQ(written, "");
}

// A held token comes first: "class" was handed over before the trial.
TEST_F(TrialTest, StartsWithTheHeldToken) {
    start("class A { }");
    EXPECT_EQ(scan_token(), TK_CLASS);
    EXPECT_TRUE(trial(4, TK_CLASS));
    start("class A { }");
    EXPECT_EQ(scan_token(), TK_CLASS);
    EXPECT_FALSE(trial(4));  // without it, "A" cannot begin a compilation unit
}

// More tokens than the queue holds cannot be peeked.
TEST_F(TrialTest, TheLookAheadIsBoundedByTheQueue) {
    std::string unit = "class A { int x = 1";
    for (int i = 0; i < 40; ++i) unit += " + 1";
    unit += "; }";
    start(unit);
    EXPECT_FALSE(trial(1000));
    EXPECT_EQ(tokens_queued(), token_queue_room);
}

// A comment longer than the look-ahead room, read a block at a time, stops
// the peek before the token after it.
TEST_F(TrialTest, TheLookAheadIsBoundedByItsRoom) {
    start("class A { /*" + std::string(input_history + input_lookahead_room + 8192, 'x') + "*/ int x; }", 4096);
    EXPECT_FALSE(trial(64));
    EXPECT_EQ(tokens_queued(), 3);
}

// After a trial the parser takes the peeked tokens, handed over as they
// would have been: the same tokens, the same echo, the same reports, also
// where the block moved under them or the peek stopped at its room.
class HandOverTest : public TrialTest, public testing::WithParamInterface<std::string> {};

TEST_P(HandOverTest, PeekedTokensAreHandedOverAsScanned) {
    const std::string text = GetParam();
    for (std::size_t read_size : {std::size_t{1}, std::size_t{4096}, text.size() + 1}) {
        start(text, read_size);
        std::vector<int> scanned;
        for (int token = -1; token != 0;) scanned.push_back(token = scan_token());
        output_flush();
        std::string scanned_output = written;

        start(text, read_size);
        trial(64);  // accepted or not, it leaves what it peeked in the queue
        EXPECT_GT(tokens_queued(), 2);
        std::vector<int> taken;
        for (int token = -1; token != 0;) taken.push_back(token = take_token());
        output_flush();
        EXPECT_EQ(taken, scanned) << "read " << read_size << " at a time";
        EXPECT_EQ(written, scanned_output) << "read " << read_size << " at a time";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HandOverTest,
    testing::Values("class A { // line\n  void f() { return; } # /* x */ }\n",
                    std::string("class A { /* a\0 b */ int x; \x80 }", 32),
                    "class A {\n  int f() { return 1; } /*" + std::string(40000, '*') + "*/ # int g; }\n",
                    "class A { \"" + std::string(300, 's') + "\" 'c' ; }"));

}  // namespace
