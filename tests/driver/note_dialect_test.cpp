// The notes of the channel follow the dialect: a limit that a dialect lifts
// gives no note there (the 1.1 grammar accepts the input: no error at all),
// one it keeps still does. The runs are in memory with the reports collected
// as the batch mode's reply holds them.
#include <string>

#include <gtest/gtest.h>

#include "driver/memory_run.h"
#include "driver/options.h"

namespace {

using namespace std::string_literals;

struct dialect_case {
    std::string input;
    const char *note_start;   // the start of the note under the early dialect
    bool kept_by_java_1_1;
};

const dialect_case cases[] = {
    {"class A {\n    void f() throws E { }\n}\n"s, "the dialect has no throws clause", false},
    {"class A {\n    class B { }\n}\n"s, "the dialect has no nested classes", false},
    {"class A {\n    float x = 2f;\n}\n"s, "a float or double literal needs a point", false},
    {"class A {\n    private volatile Object x;\n}\n"s, "the dialect reads volatile as a name", false},
    {"class A {\n}\n// end"s, "a // comment needs a line end", false},
    {"class A {\n    List<String> x;\n}\n"s, "the dialect has no generic types", true},
    {"class A {\n    @Deprecated int x;\n}\n"s, "the dialect has no annotations", true},
    {"class A {\0 }\n"s, "vorlen reads a NUL byte", true},
};

std::string reports_of(const std::string &input, dialect_id dialect) {
    options_reset();
    options.dialect = dialect;
    std::string output, reports;
    run_in_memory(reinterpret_cast<const unsigned char *>(input.data()), input.size(), input.size(), output, &reports);
    options_reset();
    return reports;
}

TEST(NoteDialects, EachNoteHoldsForTheDialectsOfItsRow) {
    for (const dialect_case &c : cases) {
        std::string early = reports_of(c.input, dialect_id::java_1_0);
        std::string later = reports_of(c.input, dialect_id::java_1_1);
        EXPECT_NE(early.find(std::string(": note: ") + c.note_start), std::string::npos) << c.input << early;
        EXPECT_EQ(later.find(std::string(": note: ") + c.note_start) != std::string::npos, c.kept_by_java_1_1)
            << c.input << later;
        EXPECT_EQ(later.find(": error: ") != std::string::npos, c.kept_by_java_1_1) << c.input << later;
    }
}

}  // namespace
