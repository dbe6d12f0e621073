// The command line: a table of long options read with getopt_long.
#include "driver/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

filter_options options;

namespace {

constexpr const char *program_name = "vorlen";

constexpr const char *usage_text =
    "Usage: vorlen [OPTION]... < IN.java > OUT.java\n"
    "Copy one Java compilation unit from standard input to standard output,\n"
    "inserting calls to the Vorlen tracing runtime into every method body.\n"
    "\n"
    "  vorlen --diagnostics=stderr --stdin-name=Foo.java < Foo.java > Out.java\n"
    "\n"
    "Without --diagnostics=stderr, errors go only inline into the output\n"
    "(Out.java), and nothing is shown on the terminal.\n"
    "\n"
    VORLEN_DIALECT_HELP
    "  --exact                put each traced body in try/finally and name its frame\n"
    "                         as the JVM does (package.Class.method); wrap no return\n"
    "  --diagnostics=stderr   also write every report to standard error as\n"
    "                         NAME:LINE:COLUMN: error: MESSAGE, with a note\n"
    "                         where the error is a known limit of the dialect\n"
    "  --stdin-name=PATH      the NAME of those lines (default <stdin>), and the\n"
    "                         file whose name a compact source file's class takes\n"
    "  --batch                serve file after file for vorlen-tree over the\n"
    "                         socket on standard input\n"
    "  -h, --help             show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Options are written in full: an abbreviation such as --ex is a usage error.\n"
    "\n"
    "Exit status: 0 accepted, 1 a match longer than 512 characters,\n"
    "2 an error was reported, 3 a usage error, or reading the input or\n"
    "writing the output failed.\n";

bool stdin_name_given = false;

// One code per option; each option is a row of long_options and a case of apply.
enum option_code { opt_help = 256, opt_version, opt_dialect, opt_exact, opt_diagnostics, opt_stdin_name, opt_batch };

const option long_options[] = {
    {"dialect", required_argument, nullptr, opt_dialect},
    {"exact", no_argument, nullptr, opt_exact},
    {"help", no_argument, nullptr, opt_help},
    {"version", no_argument, nullptr, opt_version},
    {"diagnostics", required_argument, nullptr, opt_diagnostics},
    {"stdin-name", required_argument, nullptr, opt_stdin_name},
    {"batch", no_argument, nullptr, opt_batch},
    {nullptr, 0, nullptr, 0},
};

// `problem` is a format with one %s, the argument it is about.
[[noreturn]] void usage_error(const char *problem, const char *argument) {
    char text[512];
    std::snprintf(text, sizeof text, problem, argument);   // problem is always one of the literals below
    std::fprintf(stderr, "%s: %s\n", program_name, text);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", program_name);
    std::exit(usage_or_io_status);
}

// A failed write of the text is a failed write of standard output like any other.
[[noreturn]] void print_and_exit(const char *text) {
    std::fputs(text, stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) std::exit(0);
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program_name, std::strerror(errno));
    std::exit(usage_or_io_status);
}

// getopt_long's own messages would name the program by argv[0]; these name it vorlen.
[[noreturn]] void bad_option(int code, char **argv) {
    const char *given = argv[optind - 1];
    if (code == ':') usage_error("option '%s' requires an argument", given);
    if (optopt != 0 && std::strncmp(given, "--", 2) != 0) {
        const char letter[2] = {static_cast<char>(optopt), '\0'};
        usage_error("invalid option -- '%s'", letter);
    }
    usage_error("unrecognized option '%s'", given);
}

struct dialect_choice {
    const char *name;
    dialect_id dialect;
    int release;
};
#define VORLEN_DIALECT_CHOICE(id, name, release) {name, dialect_id::id, release},
constexpr dialect_choice dialect_choices[] = {VORLEN_DIALECT_VALUES(VORLEN_DIALECT_CHOICE)};
#undef VORLEN_DIALECT_CHOICE

void set_dialect(const char *value) {
    for (const dialect_choice &choice : dialect_choices) {
        if (std::strcmp(value, choice.name) == 0) {
            options.dialect = choice.dialect;
            options.release = choice.release;
            return;
        }
    }
    usage_error("invalid argument '%s' for '--dialect' (valid: " VORLEN_DIALECT_NAMES ")", value);
}

// getopt_long also takes a unique prefix of a long option; vorlen takes
// only the full name, so that --ex cannot come to mean another option later.
void refuse_abbreviation(const char *given, const option &matched) {
    const char *name = given + 2;
    std::size_t length = std::strcspn(name, "=");
    if (length != std::strlen(matched.name) || std::strncmp(name, matched.name, length) != 0)
        usage_error("unrecognized option '%s'", given);
}

// An operand is most often a file meant as the input.
[[noreturn]] void unexpected_operand(const char *operand) {
    if (operand[0] == '-' || operand[0] == '\0') usage_error("unexpected argument '%s'", operand);
    char text[512];
    std::snprintf(text, sizeof text, "unexpected argument '%s' (vorlen reads standard input: vorlen < %s)", operand,
                  operand);
    usage_error("%s", text);
}

void apply(int code, char **argv) {
    switch (code) {
    case opt_dialect: set_dialect(optarg); break;
    case 'h':
    case opt_help: print_and_exit(usage_text);
    case opt_version: print_and_exit("vorlen " VORLEN_VERSION "\n");
    case opt_exact: options.exact = true; break;
    case opt_diagnostics:
        if (std::strcmp(optarg, "stderr") != 0) usage_error("invalid argument '%s' for '--diagnostics' (valid: stderr)", optarg);
        options.diagnostics_to_stderr = true;
        break;
    case opt_stdin_name:
        options.stdin_name = options.source_name = optarg;
        stdin_name_given = true;
        break;
    case opt_batch: options.batch = true; break;
    default: bad_option(code, argv);
    }
}

}  // namespace

void parse_options(int argc, char **argv) {
    // '+': stop at the first operand instead of permuting, so that an operand
    // is reported as one; ':': a missing argument is told apart from an unknown option.
    opterr = 0;
    int code;
    int at = optind;
    int index = -1;
    while ((code = getopt_long(argc, argv, "+:h", long_options, &index)) != -1) {
        if (index >= 0) refuse_abbreviation(argv[at], long_options[index]);
        apply(code, argv);
        at = optind;
        index = -1;
    }
    if (optind < argc) unexpected_operand(argv[optind]);
    // The batch mode's reports go into its replies; a second channel would do nothing.
    if (options.batch && options.diagnostics_to_stderr) usage_error("%s", "--batch and --diagnostics exclude each other");
    if (options.batch && stdin_name_given) usage_error("%s", "--batch takes no --stdin-name");
}

void options_reset() {
    options = filter_options();
    stdin_name_given = false;
}
