// Coverage-guided fuzzing of the whole filter, in process.
//
// Each input runs twice through the real driver, scanner, parser and trace
// code, from memory into memory: once read in one piece and once cut into
// small reads (so CR LF pairs and blocks split anywhere), after a reset of all
// process-wide state. Both runs must give the same bytes and status, and the
// output must fit the input (output_check). The scanner's limit exit comes
// back here by longjmp from the exit handler; the frames it skips (parse,
// scan_token, yylook, exit_process) hold nothing with a destructor.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/test_hooks.h"
#include "output_check.h"

namespace {

std::string captured;
std::jmp_buf limit_exit;
volatile int exit_status = 0;

void capture(const char *bytes, std::size_t length) { captured.append(bytes, length); }

[[noreturn]] void exit_to_fuzzer(int status) {
    exit_status = status;
    std::longjmp(limit_exit, 1);
}

// The run itself, in a frame of its own that holds no object, for setjmp.
int run_guarded() {
    if (setjmp(limit_exit) != 0)
        return exit_status;
    int status = run_filter();
    output_flush();
    return status;
}

int run_once(const std::uint8_t *data, std::size_t size, std::size_t read_size, std::string &output) {
    captured.clear();
    reset_process_state();
    input_from_memory(data, size, read_size);
    output_to_memory(capture);
    set_exit_handler(exit_to_fuzzer);
    int status = run_guarded();
    reset_process_state();
    output = captured;
    return status;
}

[[noreturn]] void report(const char *what, const std::string &detail) {
    std::fprintf(stderr, "invariant broken: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string whole, pieces;
    int status = run_once(data, size, size, whole);
    // 1 to 8 bytes per read, chosen by the input so the fuzzer explores it too.
    std::size_t read_size = 1 + (size ? data[size / 2] % 8 : 0);
    int status_in_pieces = run_once(data, size, read_size, pieces);
    if (status != status_in_pieces || whole != pieces)
        report("small reads change the run", "status " + std::to_string(status) + " and " +
                                                 std::to_string(status_in_pieces));
    std::string problem =
        check_output(std::string_view(reinterpret_cast<const char *>(data), size), whole, status);
    if (!problem.empty())
        report("output does not fit the input", problem);
    return 0;
}
