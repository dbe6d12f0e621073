// Coverage-guided fuzzing of the whole filter, in process.
//
// Each input runs twice through the real driver, scanner, parser and trace
// code, from memory into memory: once read in one piece and once cut into
// small reads (so CR LF pairs and blocks split anywhere), after a reset of all
// process-wide state. Both runs must give the same bytes and status, and the
// output must fit the input (output_check). A third run with the diagnostics
// channel open must give the same bytes and status, and reports that are each
// one well-formed line. The same again in the 1.1 dialect (--dialect=1.1),
// whose tables the engines then run on; where the default dialect accepts the
// input and neither `throws` nor `volatile` is a word of it (identifiers
// there, keywords in 1.1), 1.1 must give the same bytes and status. In each dialect the exact
// form (--exact) must end with the status of the default form, read in one
// piece or in small reads alike. A parse that peeks 1 to 64 tokens (chosen by
// the input) before every fetch and takes its tokens from the scanner's
// queue must give the same bytes and status, in small reads too. The
// scanner's limit exit comes back into run_in_memory instead of ending the
// fuzzing process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/filter.h"
#include "driver/memory_run.h"
#include "driver/options.h"
#include "output_check.h"
#include "scanner/scanner.h"

namespace {

[[noreturn]] void report(const char *what, const std::string &detail) {
    std::fprintf(stderr, "invariant broken: %s: %s\n", what, detail.c_str());
    std::abort();
}

bool is_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Each line `KIND LINE:COLUMN: error: ...`, `note LINE:COLUMN: note: ...` or
// `early-end LINE:COLUMN: warning: ...`, both numbers from 1, no control
// byte; an error line for a status other than 0.
std::string check_reports(std::string_view reports, int status) {
    bool any_error = false;
    while (!reports.empty()) {
        std::size_t end = reports.find('\n');
        if (end == std::string_view::npos) return "a report without its line end";
        std::string_view line = reports.substr(0, end);
        reports.remove_prefix(end + 1);
        std::size_t kind_end = line.find(' ');
        if (kind_end == std::string_view::npos || kind_end == 0) return "a report without its kind: " + std::string(line);
        line.remove_prefix(kind_end + 1);
        std::size_t colon = line.find(':'), second = line.find(':', colon + 1);
        if (colon == std::string_view::npos || second == std::string_view::npos) return std::string(line);
        std::string_view row = line.substr(0, colon), column = line.substr(colon + 1, second - colon - 1);
        std::string_view rest = line.substr(second);
        if (!is_digits(row) || !is_digits(column) || row[0] == '0' || column[0] == '0') return std::string(line);
        if (rest.substr(0, 9) != ": error: " && rest.substr(0, 8) != ": note: " && rest.substr(0, 11) != ": warning: ")
            return std::string(line);
        for (char byte : line)
            if (static_cast<unsigned char>(byte) < 32 || byte == 127) return "a control byte in " + std::string(line);
        any_error = any_error || rest.substr(0, 9) == ": error: ";
    }
    if (any_error != (status != 0)) return "status " + std::to_string(status) + " and the reports disagree";
    return "";
}

// True when `word` stands in the input as a word of its own.
bool has_word(std::string_view input, std::string_view word) {
    auto word_byte = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    };
    for (std::size_t at = input.find(word); at != std::string_view::npos; at = input.find(word, at + 1)) {
        bool starts = at == 0 || !word_byte(input[at - 1]);
        bool ends = at + word.size() == input.size() || !word_byte(input[at + word.size()]);
        if (starts && ends)
            return true;
    }
    return false;
}

// The keywords that 1.1 adds: names in the default dialect.
bool has_keyword_of_1_1_only(std::string_view input) { return has_word(input, "throws") || has_word(input, "volatile"); }

// The three runs of the dialect in `options` and their checks; returns the status.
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
    // Once more with the diagnostics channel open: the output is the same and
    // every report is one well-formed line.
    std::string with_channel, reports;
    int status_with_channel = run_in_memory(data, size, size, with_channel, &reports);
    if (status_with_channel != status || with_channel != whole)
        report("the channel changes the run", "status " + std::to_string(status_with_channel));
    problem = check_reports(reports, status);
    if (!problem.empty())
        report("a report line is malformed", problem);
    // Tokens peeked ahead and taken from the queue are handed over as scanned.
    std::string peeked;
    filter_peek_ahead(1 + (size ? data[size / 4] % token_queue_room : 0));
    int status_peeking = run_in_memory(data, size, read_size, peeked);
    filter_peek_ahead(0);
    if (status_peeking != status || peeked != whole)
        report("peeking ahead changes the run", "status " + std::to_string(status_peeking));
    return status;
}

// The exact form of the dialect in `options`: the status of the default
// form's run, and the same bytes whether read whole or in small reads.
void run_exact(const std::uint8_t *data, std::size_t size, int default_status) {
    std::string whole, pieces;
    options.exact = true;
    int status = run_in_memory(data, size, size, whole);
    std::size_t read_size = 1 + (size ? data[size / 3] % 8 : 0);
    int status_in_pieces = run_in_memory(data, size, read_size, pieces);
    options.exact = false;
    if (status != default_status)
        report("--exact changes the status", std::to_string(default_status) + " and " + std::to_string(status));
    if (status_in_pieces != status || pieces != whole)
        report("small reads change the exact form", "status " + std::to_string(status_in_pieces));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string early, java_1_1;
    options.dialect = dialect_id::java_1_0;
    int status = run_checked(data, size, early);
    run_exact(data, size, status);
    options.dialect = dialect_id::java_1_1;
    int status_1_1 = run_checked(data, size, java_1_1);
    run_exact(data, size, status_1_1);
    options.dialect = dialect_id::java_1_0;
    std::string_view input(reinterpret_cast<const char *>(data), size);
    if (status == 0 && !has_keyword_of_1_1_only(input) && (status_1_1 != 0 || java_1_1 != early))
        report("--dialect=1.1 differs on an input the default dialect accepts", "status " + std::to_string(status_1_1));
    return 0;
}
