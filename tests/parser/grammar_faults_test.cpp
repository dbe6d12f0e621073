// Faults in the grammar data stop the table construction with a message that
// names them: each case edits the real grammar file and names the message.
#include "parser/construction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

struct Fault {
    const char *name;
    const char *remove;    // a line to take out, or ""
    const char *add;       // a line to add at the end, or ""
    const char *message;   // part of the error
};

// The numbers follow the real grammar, whose last production is 255: an added 256 continues the
// numbering, 257 leaves a gap and 255 repeats. A change in the grammar's production count must be
// carried over here. Each name becomes a test name and part of a file name, so it must be unique
// and hold only letters, digits and underscores.
const Fault faults[] = {
    {"dangling_else_not_expected", "%shift TK_ELSE over 127", "",
     "on TK_ELSE: shift/reduce conflict with production 127 (not expected"},
    {"second_empty_production", "", "256 Empty :", "reduce/reduce conflict between productions 255 and 256"},
    {"expected_conflict_missing", "", "%shift TK_COMMA over 142",
     "the expected shift of TK_COMMA over production 142 does not occur"},
    {"expected_conflict_listed_twice", "", "%shift TK_ELSE over 127",
     "the expected shift of TK_ELSE over production 127 does not occur"},
    {"gap_in_numbers", "", "257 Statement : TK_SEMICOLON", "without gaps"},
    {"repeated_number", "", "255 Statement : TK_SEMICOLON", "without gaps"},
    {"unknown_token", "", "256 Statement : TK_GOTO", "TK_GOTO is not a token"},
    {"nonterminal_without_production", "", "256 Statement : Goto", "Goto has no production"},
    {"unreachable_nonterminal", "", "256 Orphan : TK_SEMICOLON", "Orphan cannot be reached"},
    {"token_as_left_side", "", "256 TK_GOTO : TK_SEMICOLON", "cannot read this line"},
    {"action_without_name", "", "256 Statement : TK_SEMICOLON =>", "cannot read this line"},
    {"conflict_on_unknown_token", "", "%shift TK_GOTO over 127", "%shift needs a token"},
    {"start_symbol_unknown", "%start CompilationUnit", "%start Program", "%start must name a nonterminal"},
};

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string edited_grammar(const Fault &fault) {
    std::istringstream in(read_file(GRAMMAR_FILE));
    std::string result;
    bool removed = false;
    for (std::string line; std::getline(in, line);) {
        // Whole lines are compared, and only the first match is taken out. The test for "" keeps a
        // case without a removal from dropping a blank line.
        if (!removed && *fault.remove && line == fault.remove) {
            removed = true;
            continue;
        }
        // getline strips the line end; putting it back also ensures that the added text starts on
        // its own line.
        result += line + "\n";
    }
    // A removal that matches nothing would leave its fault out of the grammar, so the case fails
    // here and names the line.
    EXPECT_TRUE(removed || !*fault.remove) << "no line " << fault.remove;
    return result + fault.add + "\n";
}

class GrammarFaultTest : public testing::TestWithParam<Fault> {};

TEST_P(GrammarFaultTest, StopsTheConstruction) {
    const Fault &fault = GetParam();
    std::string path = testing::TempDir() + "grammar_" + fault.name + ".txt";
    // The unnamed stream is destroyed when this statement ends, which flushes and closes the file
    // before the construction reads it.
    std::ofstream(path) << edited_grammar(fault);
    std::string error;
    // Both checks are non-fatal, so the temporary file is removed even when one fails.
    EXPECT_FALSE(construct_tables(TOKENS_FILE, path, error));
    EXPECT_NE(error.find(fault.message), std::string::npos) << error;
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Grammar, GrammarFaultTest, testing::ValuesIn(faults),
                         [](const testing::TestParamInfo<Fault> &info) { return std::string(info.param.name); });

// The unedited grammar is sound, so the cases above fail for their edit alone.
TEST(GrammarFault, TheRealGrammarBuilds) {
    std::string error;
    EXPECT_TRUE(construct_tables(TOKENS_FILE, GRAMMAR_FILE, error)) << error;
}

}  // namespace
