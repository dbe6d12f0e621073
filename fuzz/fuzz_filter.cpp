// Coverage-guided fuzzing of the whole filter, in process.
//
// Each input runs twice through the real driver, scanner, parser and trace
// code, from memory into memory: once read in one piece and once cut into
// small reads (so CR LF pairs and blocks split anywhere), after a reset of all
// process-wide state. Both runs must give the same bytes and status, and the
// output must fit the input (output_check). The scanner's limit exit comes
// back into run_in_memory instead of ending the fuzzing process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/memory_run.h"
#include "output_check.h"

namespace {

[[noreturn]] void report(const char *what, const std::string &detail) {
    std::fprintf(stderr, "invariant broken: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string whole, pieces;
    int status = run_in_memory(data, size, size, whole);
    // 1 to 8 bytes per read, chosen by the input so the fuzzer explores it too.
    std::size_t read_size = 1 + (size ? data[size / 2] % 8 : 0);
    int status_in_pieces = run_in_memory(data, size, read_size, pieces);
    if (status != status_in_pieces || whole != pieces)
        report("small reads change the run", "status " + std::to_string(status) + " and " +
                                                 std::to_string(status_in_pieces));
    std::string problem =
        check_output(std::string_view(reinterpret_cast<const char *>(data), size), whole, status);
    if (!problem.empty())
        report("output does not fit the input", problem);
    return 0;
}
