// The command line: vorlen-tree [--check] [--force] [--delete] [-j N]
// [--dialect=1.0|1.1] [--exact] SRC DEST. Options may stand anywhere before
// `--`; -j takes its number joined (-j8) or as the next argument, --jobs and
// --dialect their value after `=` or as the next argument. The filter's
// options are checked here and passed on in one canonical form, so that the
// record sees the same arguments however they were written.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tree/tree.hpp"

namespace tree {
namespace {

constexpr unsigned most_jobs = 1024;

constexpr const char* help_text =
    "usage: vorlen-tree [--check] [--force] [--delete] [-j N] [--dialect=1.0|1.1]\n"
    "                   [--exact] SRC DEST\n"
    "       vorlen-tree --check [-j N] [--dialect=1.0|1.1] [--exact] SRC\n"
    "\n"
    "Writes a mirror of the tree SRC under DEST: every *.java file goes through\n"
    "the vorlen beside this program, every other file is copied unchanged. A\n"
    "file vorlen rejects is copied unchanged and reported as\n"
    "PATH:LINE:COLUMN: error: MESSAGE.\n"
    "\n"
    "  -j, --jobs N  run N files at a time (default: the processors available)\n"
    "  --check       read and report, write nothing (DEST may be left out)\n"
    "  --force       redo files whose copy in DEST is up to date\n"
    "  --delete      remove what DEST holds without a source in SRC\n"
    "  --dialect=1.0|1.1\n"
    "                the language read: the early dialect (the default) or\n"
    "                Java 1.1; passed on to vorlen\n"
    "  --exact       passed on to vorlen: traced bodies in try/finally, frames\n"
    "                named as the JVM does\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 every Java file traced, 1 some left untraced, 2 usage error\n"
    "or a failure (a file that could not be read or written is never counted\n"
    "as traced).\n";

void usage_error(const char* format, const char* detail) {
    std::fprintf(stderr, "vorlen-tree: ");
    std::fprintf(stderr, format, detail);
    std::fprintf(stderr, "\nTry 'vorlen-tree --help' for more information.\n");
}

bool parse_jobs(const char* text, unsigned* jobs) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0' || value < 1 || value > most_jobs) return false;
    *jobs = static_cast<unsigned>(value);
    return true;
}

// The filter's dialect, checked here so that a wrong one is a usage error of
// this program rather than of every filter process.
bool parse_dialect(const char* text, bool* java_1_1) {
    if (std::strcmp(text, "1.0") != 0 && std::strcmp(text, "1.1") != 0) return false;
    *java_1_1 = text[2] == '1';
    return true;
}

// The filter's arguments in their one canonical form and order. The default
// dialect is not written, so a run that names it is the same as one that
// does not.
std::vector<std::string> filter_arguments_for(bool java_1_1, bool exact) {
    std::vector<std::string> arguments;
    if (java_1_1) arguments.emplace_back("--dialect=1.1");
    if (exact) arguments.emplace_back("--exact");
    return arguments;
}

}  // namespace

std::optional<Options> parse_options(int argc, char** argv, int* status) {
    Options options;
    std::vector<std::string> operands;
    *status = exit_failure;
    bool options_ended = false;
    bool java_1_1 = false;      // the last --dialect given wins
    bool exact = false;
    for (int k = 1; k < argc; ++k) {
        const char* argument = argv[k];
        if (options_ended || argument[0] != '-' || argument[1] == '\0') {
            operands.emplace_back(argument);
        } else if (std::strcmp(argument, "--") == 0) {
            options_ended = true;
        } else if (std::strcmp(argument, "--help") == 0) {
            std::fputs(help_text, stdout);
            *status = exit_all_traced;
            return std::nullopt;
        } else if (std::strcmp(argument, "--version") == 0) {
            std::printf("vorlen-tree %s\n", VORLEN_VERSION);
            *status = exit_all_traced;
            return std::nullopt;
        } else if (std::strcmp(argument, "--check") == 0) {
            options.check = true;
        } else if (std::strcmp(argument, "--force") == 0) {
            options.force = true;
        } else if (std::strcmp(argument, "--delete") == 0) {
            options.delete_extra = true;
        } else if (std::strcmp(argument, "--exact") == 0) {
            exact = true;
        } else if (std::strcmp(argument, "--dialect") == 0) {
            if (k + 1 == argc || !parse_dialect(argv[k + 1], &java_1_1)) {
                usage_error("%s needs a dialect, 1.0 or 1.1", argument);
                return std::nullopt;
            }
            ++k;
        } else if (std::strncmp(argument, "--dialect=", 10) == 0) {
            if (!parse_dialect(argument + 10, &java_1_1)) {
                usage_error("not a dialect, 1.0 or 1.1: '%s'", argument + 10);
                return std::nullopt;
            }
        } else if (std::strcmp(argument, "-j") == 0 || std::strcmp(argument, "--jobs") == 0) {
            if (k + 1 == argc || !parse_jobs(argv[k + 1], &options.jobs)) {
                usage_error("%s needs a number of jobs from 1 to 1024", argument);
                return std::nullopt;
            }
            ++k;
        } else if (std::strncmp(argument, "-j", 2) == 0 || std::strncmp(argument, "--jobs=", 7) == 0) {
            const char* number = argument[1] == 'j' ? argument + 2 : argument + 7;
            if (!parse_jobs(number, &options.jobs)) {
                usage_error("not a number of jobs from 1 to 1024: '%s'", number);
                return std::nullopt;
            }
        } else {
            usage_error("unknown option '%s'", argument);
            return std::nullopt;
        }
    }
    std::size_t wanted = options.check ? 1 : 2;
    if (operands.size() < wanted || operands.size() > 2) {
        usage_error("%s", options.check ? "--check takes SRC and, if given, DEST" : "needs SRC and DEST");
        return std::nullopt;
    }
    if (operands.size() == 2 && operands[1].empty()) {
        usage_error("%s", "DEST is empty");
        return std::nullopt;
    }
    options.filter_arguments = filter_arguments_for(java_1_1, exact);
    options.source = operands[0];
    if (operands.size() == 2) options.destination = operands[1];
    return options;
}

}  // namespace tree
