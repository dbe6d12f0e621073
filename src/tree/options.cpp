// The command line: a table of long options read with getopt_long, as the
// filter reads its own. Options may stand before or after the operands
// (getopt_long permutes them) until `--`. The filter's options are passed on
// as given, the last --dialect only; the filter itself judges them
// (check_filter_arguments).
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tree/tree.hpp"

namespace tree {
namespace {

// The message in apply spells this limit out as 1024, so the two have to change together.
constexpr unsigned most_jobs = 1024;

constexpr const char* help_text =
    "usage: vorlen-tree [OPTION]... SRC DEST\n"
    "       vorlen-tree --check [OPTION]... SRC [DEST]\n"
    "\n"
    "Writes a mirror of the tree SRC under DEST: every *.java file goes through\n"
    "the vorlen beside this program, every other file is copied unchanged. A\n"
    "file vorlen rejects is copied unchanged and reported on standard error as\n"
    "PATH:LINE:COLUMN: error: MESSAGE.\n"
    "\n"
    "  -j, --jobs=N       run N files at a time (default: the processors\n"
    "                     available, fewer when open files are scarce)\n"
    "  --check            read and report, write nothing (DEST may be left out)\n"
    "  --force            redo files whose copy in DEST is up to date\n"
    "  --delete           remove what DEST holds without a source in SRC\n"
    "  --include=GLOB     trace the Java files GLOB matches; with any --include,\n"
    "                     a Java file no pattern matches is not traced\n"
    "  --exclude=GLOB     copy the Java files GLOB matches untraced\n"
    "                     GLOB: * and ? within a name, ** across names, [...];\n"
    "                     with a / it is anchored at SRC, without one it matches\n"
    "                     a name at any depth; a directory matched matches all\n"
    "                     below it; the last pattern that matches decides\n"
    "  --dialect=V        passed on to vorlen: the language read (see vorlen --help)\n"
    "  --exact            passed on to vorlen: traced bodies in try/finally,\n"
    "                     frames named as the JVM does\n"
    "  -h, --help         show this text\n"
    "  --version          show the version\n"
    "\n"
    "Exit status: 0 every Java file traced (or excluded), 1 some left untraced,\n"
    "2 a failure (a file that could not be read or written is never counted\n"
    "as traced), 3 a usage error, as for vorlen.\n";

// Codes start at 256, above every character value, so a long-only option cannot be mistaken for
// 'j' or 'h', nor for the ':' and '?' by which getopt_long reports errors.
enum OptionCode { opt_check = 256, opt_force, opt_delete, opt_dialect, opt_exact, opt_include, opt_exclude, opt_version };

// With a null flag, getopt_long returns the last field, so --jobs and -j reach the same case in
// apply. It also accepts unambiguous abbreviations: --dia means --dialect, while --d fits --delete
// too and is refused. A new name can therefore break a shortening that worked before. The zero row
// ends the table.
const option long_options[] = {
    {"jobs", required_argument, nullptr, 'j'},
    {"check", no_argument, nullptr, opt_check},
    {"force", no_argument, nullptr, opt_force},
    {"delete", no_argument, nullptr, opt_delete},
    {"include", required_argument, nullptr, opt_include},
    {"exclude", required_argument, nullptr, opt_exclude},
    {"dialect", required_argument, nullptr, opt_dialect},
    {"exact", no_argument, nullptr, opt_exact},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, opt_version},
    {nullptr, 0, nullptr, 0},
};

// The filter's two options wait here until the whole command line is read; filter_arguments_for
// then turns them into the list kept in Options.
struct Parsed {
    Options options;
    std::optional<std::string> dialect;     // the last --dialect given
    bool exact = false;
};

// `problem` is a format with one %s, the argument it is about.
void usage_error(const char* problem, const char* argument) {
    std::fprintf(stderr, "vorlen-tree: ");
    // The problem is itself the format, so text from the command line goes in only as the
    // argument, where a % is printed as it stands.
    std::fprintf(stderr, problem, argument);
    std::fprintf(stderr, "\nTry 'vorlen-tree --help' for more information.\n");
}

bool parse_jobs(const char* text, unsigned* jobs) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    // The first character must be a digit because strtoul would accept leading blanks and a sign.
    // "8x" stops at the x and is refused; a number too large comes back as ULONG_MAX and fails the
    // upper limit, so errno needs no look. Zero is refused too: main reads jobs == 0 as "not
    // given" and counts the processors.
    if (*text < '0' || *text > '9' || *end != '\0' || value < 1 || value > most_jobs) return false;
    *jobs = static_cast<unsigned>(value);
    return true;
}

// getopt_long's own messages would name the program by argv[0].
void bad_option(int code, char** argv) {
    const char* given = argv[optind - 1];
    if (code == ':') {
        usage_error("option '%s' requires an argument", given);
    } else if (optopt != 0 && std::strncmp(given, "--", 2) != 0) {
        // Only short options get here. For --check=x optopt may hold the option's code, 256, which
        // does not fit a char; the test for "--" sends that case to the message below.
        const char letter[2] = {static_cast<char>(optopt), '\0'};
        usage_error("invalid option -- '%s'", letter);
    } else {
        usage_error("unrecognized option '%s'", given);
    }
}

// One option into *parsed; false after a usage error or once the help or the
// version is shown (then *status is 0).
bool apply(int code, char** argv, Parsed* parsed, int* status) {
    Options& options = parsed->options;
    switch (code) {
    case 'j':
        if (parse_jobs(optarg, &options.jobs)) return true;
        usage_error("not a number of jobs from 1 to 1024: '%s'", optarg);
        return false;
    case opt_check: options.check = true; return true;
    case opt_force: options.force = true; return true;
    case opt_delete: options.delete_extra = true; return true;
    case opt_include:
    case opt_exclude:
        // Both kinds go into one list in the order given, since the last pattern that matches
        // decides, whether it includes or excludes.
        if (add_pattern(&options.patterns, optarg, code == opt_include)) return true;
        usage_error("not a path pattern (an empty one, or a [ without its ]): '%s'", optarg);
        return false;
    case opt_dialect: parsed->dialect = optarg; return true;
    case opt_exact: parsed->exact = true; return true;
    // Takes effect as soon as it is reached: --help --jobs=0 shows the text and ends with 0, but
    // --jobs=0 --help is a usage error.
    case 'h':
        std::fputs(help_text, stdout);
        *status = exit_all_traced;
        return false;
    case opt_version:
        std::printf("vorlen-tree %s\n", VORLEN_VERSION);
        *status = exit_all_traced;
        return false;
    default: bad_option(code, argv); return false;
    }
}

// The filter's arguments in one order, whatever the order given.
std::vector<std::string> filter_arguments_for(const Parsed& parsed) {
    // The record keeps this list and same_filter in main.cpp compares it element by element, so a
    // changed order here would make a rerun distrust its traced files.
    std::vector<std::string> arguments;
    if (parsed.dialect) arguments.push_back("--dialect=" + *parsed.dialect);
    if (parsed.exact) arguments.emplace_back("--exact");
    return arguments;
}

// Relies on getopt_long having returned -1: by then the operands stand together from optind on.
bool take_operands(int argc, char** argv, Options* options) {
    std::vector<std::string> operands(argv + optind, argv + argc);
    std::size_t wanted = options->check ? 1 : 2;
    if (operands.size() < wanted || operands.size() > 2) {
        usage_error("%s", options->check ? "--check takes SRC and, if given, DEST" : "needs SRC and DEST");
        return false;
    }
    // An empty destination means "none given" to resolve_roots and main, so an empty argument has
    // to be stopped here, with --check as well.
    if (operands.size() == 2 && operands[1].empty()) {
        usage_error("%s", "DEST is empty");
        return false;
    }
    options->source = operands[0];
    if (operands.size() == 2) options->destination = operands[1];
    return true;
}

}  // namespace

std::optional<Options> parse_options(int argc, char** argv, int* status) {
    Parsed parsed;
    *status = exit_usage;
    opterr = 0;
    int code;
    // The leading ':' makes a missing argument come back as ':' instead of '?', which bad_option
    // needs to tell the two apart.
    while ((code = getopt_long(argc, argv, ":hj:", long_options, nullptr)) != -1) {
        if (!apply(code, argv, &parsed, status)) return std::nullopt;
    }
    // Has to follow the loop, since --check may come after the operands and changes how many are
    // needed.
    if (!take_operands(argc, argv, &parsed.options)) return std::nullopt;
    parsed.options.filter_arguments = filter_arguments_for(parsed);
    return parsed.options;
}

}  // namespace tree
