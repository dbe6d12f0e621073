// A token that was queued for a trial parse is handed over as scan_token
// hands one over: every input below the folders given is run in one process
// with a parse that peeks 1, 2, 5 or token_queue_room tokens before each
// fetch and takes its tokens from the queue, and each run must give the
// bytes, the status and the reports of the plain parse. In both dialects and
// both forms, with the input read whole and 1 byte at a time (so that the
// block moves under the queued tokens at every byte).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/filter.h"
#include "driver/memory_run.h"
#include "driver/options.h"
#include "scanner/scanner.h"

namespace {

std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool is_input(const std::filesystem::path &path) {
    std::string extension = path.extension().string();
    return extension != ".out" && extension != ".status" && extension != ".args";
}

struct result {
    std::string output, reports;
    int status;
    bool operator==(const result &) const = default;
};

result run(const std::string &bytes, std::size_t read_size, int ahead) {
    filter_peek_ahead(ahead);
    result r;
    r.status = run_in_memory(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), read_size, r.output,
                             &r.reports);
    filter_peek_ahead(0);
    return r;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i)
        for (const auto &entry : std::filesystem::recursive_directory_iterator(argv[i]))
            if (entry.is_regular_file() && is_input(entry.path())) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    int failures = 0, runs = 0;
    for (dialect_id dialect : {dialect_id::java_1_0, dialect_id::java_1_1}) {
        for (bool exact : {false, true}) {
            options.dialect = dialect;
            options.exact = exact;
            for (const auto &input : inputs) {
                std::string bytes = read_file(input);
                for (std::size_t read_size : {bytes.size() + 1, std::size_t{1}}) {
                    result plain = run(bytes, read_size, 0);
                    for (int ahead : {1, 2, 5, token_queue_room}) {
                        ++runs;
                        if (run(bytes, read_size, ahead) == plain) continue;
                        ++failures;
                        std::printf("%s (%s%s, read %zu at a time, %d ahead): output, status or reports differ\n",
                                    input.c_str(), dialect == dialect_id::java_1_1 ? "1.1" : "1.0",
                                    exact ? ", exact" : "", read_size, ahead);
                    }
                }
            }
        }
    }
    std::printf("%d runs, %d differed\n", runs, failures);
    return failures == 0 && runs > 0 ? 0 : 1;
}
