// Coverage-guided fuzzing of the whole filter, in process.
//
// Each input runs twice through the real driver, scanner, parser and trace
// code, from memory into memory: once read in one piece and once cut into
// small reads (so CR LF pairs and blocks split anywhere), after a reset of all
// process-wide state. Both runs must give the same bytes and status, and the
// output must fit the input (output_check). A third run with the diagnostics
// channel open must give the same bytes and status, and reports that are each
// one well-formed line. The scanner's limit exit comes back into
// run_in_memory instead of ending the fuzzing process.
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

bool is_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Each line `LINE:COLUMN: error: ...` or `LINE:COLUMN: note: ...`, both
// numbers from 1, no control byte; an error line for a status other than 0.
std::string check_reports(std::string_view reports, int status) {
    bool any_error = false;
    while (!reports.empty()) {
        std::size_t end = reports.find('\n');
        if (end == std::string_view::npos) return "a report without its line end";
        std::string_view line = reports.substr(0, end);
        reports.remove_prefix(end + 1);
        std::size_t colon = line.find(':'), second = line.find(':', colon + 1);
        if (colon == std::string_view::npos || second == std::string_view::npos) return std::string(line);
        std::string_view row = line.substr(0, colon), column = line.substr(colon + 1, second - colon - 1);
        std::string_view rest = line.substr(second);
        if (!is_digits(row) || !is_digits(column) || row[0] == '0' || column[0] == '0') return std::string(line);
        if (rest.substr(0, 9) != ": error: " && rest.substr(0, 8) != ": note: ") return std::string(line);
        for (char byte : line)
            if (static_cast<unsigned char>(byte) < 32 || byte == 127) return "a control byte in " + std::string(line);
        any_error = any_error || rest.substr(0, 9) == ": error: ";
    }
    if (any_error != (status != 0)) return "status " + std::to_string(status) + " and the reports disagree";
    return "";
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
    // Once more with the diagnostics channel open: the output is the same and
    // every report is one well-formed line.
    std::string with_channel, reports;
    int status_with_channel = run_in_memory(data, size, size, with_channel, &reports);
    if (status_with_channel != status || with_channel != whole)
        report("the channel changes the run", "status " + std::to_string(status_with_channel));
    problem = check_reports(reports, status);
    if (!problem.empty())
        report("a report line is malformed", problem);
    return 0;
}
