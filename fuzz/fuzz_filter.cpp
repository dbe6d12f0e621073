// Coverage-guided fuzzing of the whole filter, in process.
//
// Each input runs twice through the real driver, scanner, parser and trace
// code, from memory into memory: once read in one piece and once cut into
// small reads (so CR LF pairs and blocks split anywhere), after a reset of all
// process-wide state. Both runs must give the same bytes and status, and the
// output must fit the input (output_check). The same again in the 1.1 dialect
// (--dialect=1.1), whose tables the engines then run on; where the default
// dialect accepts the input and `throws` is not a word of it (an identifier
// there, a keyword in 1.1), 1.1 must give the same bytes and status. The
// scanner's limit exit comes back into run_in_memory instead of ending the
// fuzzing process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/memory_run.h"
#include "driver/options.h"
#include "output_check.h"

namespace {

[[noreturn]] void report(const char *what, const std::string &detail) {
    std::fprintf(stderr, "invariant broken: %s: %s\n", what, detail.c_str());
    std::abort();
}

// True when `throws` stands in the input as a word of its own.
bool has_throws_word(std::string_view input) {
    auto word_byte = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    };
    for (std::size_t at = input.find("throws"); at != std::string_view::npos; at = input.find("throws", at + 1)) {
        bool starts = at == 0 || !word_byte(input[at - 1]);
        bool ends = at + 6 == input.size() || !word_byte(input[at + 6]);
        if (starts && ends)
            return true;
    }
    return false;
}

// Both runs of the dialect in `options` and the check of the output; returns the status.
int run_checked(const std::uint8_t *data, std::size_t size, std::string &whole) {
    std::string pieces;
    int status = run_in_memory(data, size, size, whole);
    // 1 to 8 bytes per read, chosen by the input so the fuzzer explores it too.
    std::size_t read_size = 1 + (size ? data[size / 2] % 8 : 0);
    int status_in_pieces = run_in_memory(data, size, read_size, pieces);
    if (status != status_in_pieces || whole != pieces)
        report("small reads change the run", "status " + std::to_string(status) + " and " +
                                                 std::to_string(status_in_pieces));
    std::string problem =
        check_output(std::string_view(reinterpret_cast<const char *>(data), size), whole, status,
                     options.dialect == dialect_id::java_1_1);
    if (!problem.empty())
        report("output does not fit the input", problem);
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string early, java_1_1;
    options.dialect = dialect_id::java_1_0;
    int status = run_checked(data, size, early);
    options.dialect = dialect_id::java_1_1;
    int status_1_1 = run_checked(data, size, java_1_1);
    options.dialect = dialect_id::java_1_0;
    std::string_view input(reinterpret_cast<const char *>(data), size);
    if (status == 0 && !has_throws_word(input) && (status_1_1 != 0 || java_1_1 != early))
        report("--dialect=1.1 differs on an input the default dialect accepts", "status " + std::to_string(status_1_1));
    return 0;
}
