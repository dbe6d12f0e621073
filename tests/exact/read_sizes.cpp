// The exact form does not depend on how the input arrives: every case below
// the folder given (in the dialect named, the default if none) is run in one
// process, one after the other, with the
// input read 1, 2, 3, 5, 7, 64 and 4096 bytes at a time, and each run must
// give the case's output and status. Small reads move the block inside the
// names being read (a comment in a package name, an identifier cut in two),
// and a case cut off inside a name must leave nothing behind for the next.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/memory_run.h"
#include "driver/options.h"

namespace {

std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int expected_status(const std::filesystem::path &input) {
    std::filesystem::path status = input;
    status.replace_extension(".status");
    return std::filesystem::exists(status) ? std::stoi(read_file(status)) : 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: read_sizes CASE-FOLDER [DIALECT]\n");
        return 2;
    }
    // The dialect as the command line would choose it, its release included.
    std::string dialect = "--dialect=" + std::string(argc == 3 ? argv[2] : "1.0");
    char *arguments[] = {argv[0], dialect.data(), nullptr};
    parse_options(2, arguments);
    std::vector<std::filesystem::path> inputs;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(argv[1]))
        if (entry.path().extension() == ".in") inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    options.exact = true;
    int failures = 0, runs = 0;
    for (std::size_t read_size : {1, 2, 3, 5, 7, 64, 4096}) {
        for (const auto &input : inputs) {
            std::string bytes = read_file(input), output;
            std::filesystem::path out = input;
            out.replace_extension(".out");
            int status = run_in_memory(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                                       read_size, output);
            ++runs;
            if (output != read_file(out) || status != expected_status(input)) {
                std::printf("%s, read %zu bytes at a time: output or status %d differs\n", input.c_str(),
                            read_size, status);
                ++failures;
            }
        }
    }
    std::printf("%d passed, %d failed\n", runs - failures, failures);
    return failures == 0 && runs > 0 ? 0 : 1;
}
