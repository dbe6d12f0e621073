// The automaton construction: the pattern notation item by item, whole
// patterns on small automata, and facts about the automaton of the real rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scanner/dfa.h"
#include "scanner/nfa.h"
#include "scanner/rule_file.h"

namespace {

// The rule accepted after reading all of `text` from the start state: 0 when
// the state accepts nothing, -1 when the text falls off the automaton.
int rule_after(const dfa &machine, const std::string &text) {
    // The walk goes on past accepting states, so the answer is for the whole text, not its longest
    // matching prefix. An empty text gives the start state's own rule.
    int state = start_dfa_state;
    for (unsigned char c : text) {
        state = machine.step(state, c);
        // Leaving at once keeps -1 apart from 0: the dead state accepts nothing either, so reading
        // its entry would make the two cases look alike.
        if (state == dead_dfa_state)
            return -1;
    }
    return machine.accepts[state];
}

// The pattern is added as rule 1, so on the result rule_after gives 1 for a match. A pattern error
// is recorded but does not stop the test, and the automaton is still built.
dfa single_pattern(const std::string &pattern) {
    nfa machine = make_nfa();
    EXPECT_EQ(add_pattern(machine, pattern, 1).error, "") << pattern;
    return minimise(build_dfa(machine));
}

char_set set_of(const std::string &item) {
    char_set set;
    EXPECT_TRUE(parse_char_item(item, set)) << item;
    return set;
}

char_set chars(const std::string &members) {
    char_set set;
    // The loop variable is unsigned so that bytes from 0x80 up index 128 to 255; a signed char
    // would turn them into huge indexes.
    for (unsigned char c : members)
        set.set(c);
    return set;
}

char_set chars_from(int low, int high) {
    char_set set;
    // Both ends are included. The counter is an int because an unsigned char would wrap from 255
    // to 0 and never pass a high end of 0xff.
    for (int c = low; c <= high; ++c)
        set.set(static_cast<std::size_t>(c));
    return set;
}

char_set all_but(const std::string &excluded) {
    char_set set = chars(excluded);
    set.flip();
    // flip also switches on byte 0, which belongs to no set, so it is taken out again.
    set.reset(0);
    return set;
}

struct item_case {
    const char *item;
    char_set expected;
};

TEST(PatternItems, StandForTheirSets) {
    // C++ resolves its own escapes first: "[^\\\\']" reaches the parser as [^\\'], which leaves
    // out the backslash and the quote.
    const std::vector<item_case> cases = {
        {".", all_but("\n")},
        {"[^\\\\']", all_but("\\'")},  // newline included in a complement
        {"[^\\n]", all_but("\n")},
        {"[+-]", chars("+-")},
        {"[a-d]", chars("abcd")},
        {"[a-cX_$]", chars("abcX_$")},
        {"[ \\t\\n\\v\\f]", chars(" \t\n\v\f")},
        {"[\\]x]", chars("]x")},
        {"[.*]", chars(".*")},
        {"\\n", chars("\n")},
        {"\\t", chars("\t")},
        {"\\v", chars("\v")},
        {"\\f", chars("\f")},
        {"\\r", chars("\r")},
        {"\\x41", chars("A")},
        {"[\\x80-\\xff]", chars_from(0x80, 0xff)},
        {"\\.", chars(".")},
        {"\\\\", chars("\\")},
        {"\\q", chars("q")},
        {"]", chars("]")},
        {"-", chars("-")},
        {"\xe4", chars("\xe4")},
    };
    for (const item_case &c : cases)
        EXPECT_EQ(set_of(c.item), c.expected) << c.item;
}

TEST(PatternItems, CharacterZeroIsInNoSet) {
    EXPECT_FALSE(set_of("[^a]").test(0));
    EXPECT_FALSE(set_of(".").test(0));
    EXPECT_TRUE(set_of(".").test(255));
}

TEST(PatternErrors, AreReported) {
    // The empty pattern is an error although an empty alternative, as in "(a|)b" below, is not.
    // "\\x4" lacks its second hex digit, "[z-a]" runs backwards, and "\\x00" names the byte that
    // no set may hold.
    const std::vector<std::string> broken = {"[abc", "(ab", "ab)", "a\\", "*a", "a|+", "[]", "", "[z-a]", "\\x4", "\\xg0", "\\x00"};
    for (const std::string &pattern : broken) {
        // Each pattern gets a new machine, so nothing a failed one left behind can affect the
        // next.
        nfa machine = make_nfa();
        EXPECT_NE(add_pattern(machine, pattern, 1).error, "") << pattern;
    }
}

struct match_case {
    const char *pattern;
    const char *text;
    bool whole_match;
};

TEST(Patterns, MatchWholeTexts) {
    // The text "a\xff" "c" is written in two pieces because a hex escape would otherwise take the
    // c as another digit.
    const std::vector<match_case> cases = {
        {"ab", "ab", true},        {"ab", "a", false},
        {"a|bc", "a", true},       {"a|bc", "bc", true},     {"a|bc", "b", false},
        {"a|b|c", "c", true},      {"(ab)*", "", true},     {"(ab)*c", "c", true},
        {"(ab)*c", "ababc", true}, {"(ab)+c", "c", false},   {"(ab)+c", "abc", true},
        {"a?b", "b", true},        {"a?b", "ab", true},      {"a?b", "aab", false},
        {"a**", "aaa", true},      {"(a|)b", "b", true},     {"x[0-9]+", "x09", true},
        {"\\(\\)", "()", true},    {"a.c", "a\nc", false},   {"a.c", "a\xff" "c", true},
        {"[^x]", "\n", true},      {"{}", "{}", true},       {"a$", "a$", true},
    };
    for (const match_case &c : cases) {
        dfa machine = single_pattern(c.pattern);
        int result = rule_after(machine, c.text);
        // A false case may end either way: "ab" on "a" stops in a live state and gives 0, while
        // "a?b" on "aab" falls off and gives -1.
        EXPECT_EQ(result == 1, c.whole_match) << c.pattern << " on \"" << c.text << "\"";
    }
}

TEST(Patterns, TextRulesTakeMetaCharactersLiterally) {
    nfa machine = make_nfa();
    ASSERT_EQ(add_text(machine, "/*", 1).error, "");
    dfa automaton = build_dfa(machine);
    EXPECT_EQ(rule_after(automaton, "/*"), 1);
    EXPECT_EQ(rule_after(automaton, "/"), 0);
    EXPECT_EQ(rule_after(automaton, "//"), -1);
}

// The automaton of rules.txt, built once.
class RealRules : public ::testing::Test {
  protected:
    // The members filled here are static because the framework makes a new fixture object for each
    // test. A failed ASSERT leaves this function early, with the later members still empty.
    static void SetUpTestSuite() {
        std::vector<token_entry> tokens;
        ASSERT_EQ(read_tokens(TOKENS_FILE, tokens), "");
        ASSERT_EQ(read_rules(RULES_FILE, rules), "");
        ASSERT_EQ(check_rules(tokens, rules), "");
        nfa machine = make_nfa();
        ASSERT_EQ(rules_nfa(rules, machine), "");
        // The automaton is kept as it was before minimising too, as the reference for
        // MinimisingKeepsEveryPrefixWinner.
        unminimised = build_dfa(machine);
        automaton = minimise(unminimised);
    }
    static std::vector<rule_entry> rules;
    static dfa unminimised;
    static dfa automaton;
};
std::vector<rule_entry> RealRules::rules;
dfa RealRules::unminimised;
dfa RealRules::automaton;

TEST_F(RealRules, HasOneHundredTenRules) { EXPECT_EQ(rules.size(), 110u); }

TEST_F(RealRules, RepeatedNumberRulesNeverWin) {
    // Looking at the states covers all texts at once: a rule that no state accepts cannot win on
    // any input.
    for (int s = 0; s < automaton.state_count(); ++s) {
        EXPECT_NE(automaton.accepts[s], 53) << s;
        EXPECT_NE(automaton.accepts[s], 55) << s;
        EXPECT_NE(automaton.accepts[s], 57) << s;
    }
}

TEST_F(RealRules, EveryKeywordBeatsTheIdentifierRule) {
    for (const rule_entry &rule : rules) {
        if (rule.number >= 3 && rule.number <= 50) {
            // The pattern serves as its own text, which works because these rules are spelled
            // literally. "if" must give 22, although the identifier rule 51 fits it as well.
            EXPECT_EQ(rule_after(automaton, rule.pattern), rule.number) << rule.pattern;
        }
    }
}

struct word_case {
    const char *text;
    int rule;  // 0: no rule accepts exactly this text; -1: the automaton stops inside it
};

TEST_F(RealRules, WinnersOfWholeTexts) {
    // Results of 0 are beginnings that could still grow into a token, such as "0x" and "1e". "''"
    // gives -1 because no continuation can make it a match.
    const std::vector<word_case> cases = {
        {"if", 22},         {"iffy", 51},        {"throws", 51},      {"throw", 44},
        {"synchronize", 50}, {"synchronized", 41}, {"threadsafe", 43}, {"goto", 51},
        {"return", 36},     {"x$_9", 51},        {"0x1F", 52},        {"0x1FuL", 52},
        {"09", 54},         {"10L", 56},         {"1e5f", 59},        {".5", 60},
        {"1.", 61},         {"1.5e+3D", 60},     {"0x", 0},           {"1e", 0},
        {"'a'", 58},        {"'ab'", 58},        {"''", -1},          {"'\\''", 58},
        {"\"a\nb\"", 62},   {"\"\\\"\"", 62},    {"//x\n", 2},        {"/*", 1},
        {";", 85},          {">>>=", 64},        {">>>", 75},         {"#", 110},
        {"\r", 110},        {"\xe4", 110},       {"\n", 109},         {" ", 109},
        {"/", 102},         {".", 95},           {"-", 99},           {"\\", 110},
    };
    for (const word_case &c : cases)
        EXPECT_EQ(rule_after(automaton, c.text), c.rule) << '"' << c.text << '"';
}

TEST_F(RealRules, ByteZeroLeadsNowhere) {
    for (int s = 0; s < automaton.state_count(); ++s)
        EXPECT_EQ(automaton.step(s, 0), dead_dfa_state) << s;
}

TEST_F(RealRules, DeadAndStartStatesKeepTheirPlaces) {
    EXPECT_FALSE(automaton.has_exit(dead_dfa_state));
    EXPECT_EQ(automaton.accepts[dead_dfa_state], 0);
    // The loop starts at 1 because byte 0 leads to the dead state from everywhere. Any other byte
    // can begin a token.
    for (int b = 1; b < 256; ++b)
        EXPECT_NE(automaton.step(start_dfa_state, static_cast<unsigned char>(b)), dead_dfa_state) << b;
}

// Minimising must not change which rule wins after any prefix of any text.
TEST_F(RealRules, MinimisingKeepsEveryPrefixWinner) {
    const std::vector<std::string> texts = {
        "abstract", "synchronized", "0x1FuLl", "1.5e+3Dx", "'\\u0041'", "\"a\\\"b\nc\"",
        "//note\n", ">>>=", "<<=", "iffy", "09uU", "..5", "1e+x", "/**/",
    };
    // Equal counts are allowed, since an automaton may be minimal already.
    EXPECT_LE(automaton.state_count(), unminimised.state_count());
    for (const std::string &text : texts)
        for (std::size_t n = 0; n <= text.size(); ++n)
            EXPECT_EQ(rule_after(automaton, text.substr(0, n)), rule_after(unminimised, text.substr(0, n)))
                << text.substr(0, n);
}

}  // namespace

// A dialect's rule file: the included rules in their order, those placed by
// %after right behind their anchor (several at one anchor in line order), and
// every rule numbered by its place.
namespace {

std::string write_file(const std::string &name, const std::string &text) {
    // Opening with "w" replaces the file, so one test can write the same name for case after case.
    // Closing it before the return makes the text complete for the reader.
    std::string path = testing::TempDir() + name;
    FILE *out = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), out);
    std::fclose(out);
    return path;
}

// One-letter patterns let a test spell the resulting rule order as a short string.
const char *const base_rules = "1 echo - text a\n2 echo - text b\n3 echo - text c\n";

// The files are named for the test, which may run beside the others.
std::string placed(const std::string &additions, std::vector<rule_entry> &rules) {
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    // The base file goes into the same directory as the file that includes it, because the
    // %include line gives its bare name.
    write_file(test + "_base.txt", base_rules);
    return read_rules(write_file(test + "_added.txt", "%include " + test + "_base.txt\n" + additions), rules);
}

TEST(RuleAdditions, GoBehindTheirAnchorsAndAreNumberedByPlace) {
    std::vector<rule_entry> rules;
    // Anchors count in the included file, not in the list as it grows. After x is placed the list
    // is a x b c, where the third rule is b, yet "%after 3" still means c and z lands last.
    ASSERT_EQ(placed("%after 1\n+ echo - text x\n%after 3\n+ echo - text z\n%after 1\n+ echo - text y\n", rules), "");
    std::string order;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        order += rules[i].pattern;
        // The numbers are those of the final places: b was 2 in the base file and becomes 4.
        EXPECT_EQ(rules[i].number, static_cast<int>(i) + 1);
    }
    EXPECT_EQ(order, "axybcz");
}

TEST(RuleAdditions, FaultsAreReported) {
    struct Case { const char *additions; const char *message; };
    // The base has three rules, so 4 is no anchor, and a numbered rule added without %after has to
    // carry on at 4.
    for (const Case &c : {Case{"%after 4\n+ echo - text x\n", "have no rule 4"},
                          Case{"+ echo - text x\n", "numbered + only after %after"},
                          Case{"%after 1\n2 echo - text x\n", "placed by %after is numbered +"},
                          Case{"5 echo - text x\n", "rule number 4 expected"},
                          Case{"%before 1\n", "directive expected"}}) {
        std::vector<rule_entry> rules;
        std::string error = placed(c.additions, rules);
        // Only a part of the message is compared, so the text around it may change freely.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.additions << " gave: " << error;
    }
}

}  // namespace
