// The command line of the instrumenter.
//
// Options are parsed GNU style (long options, `--name=value` or `--name value`,
// `--` ends them), each written in full: a prefix is a usage error. `-h` is
// `--help`. With none given the filter behaves as it always has. Every option only selects something at start: the tables of a
// dialect, the insertion texts, a second channel for the reports. Nothing is
// decided again per token.
#pragma once

#include "dialects.h"  // generated from src/dialects.txt

// The language read: one of the list in src/dialects.txt, the first (the
// early dialect) by default.
#define VORLEN_DIALECT_ID(id, name) id,
enum class dialect_id : int { VORLEN_DIALECTS(VORLEN_DIALECT_ID) };
#undef VORLEN_DIALECT_ID

// Exit status of a usage error.
constexpr int usage_or_io_status = 3;

// Set once by parse_options before the run starts; read-only afterwards.
struct filter_options {
    dialect_id dialect = dialect_id::java_1_0;
    // The release of Java a dialect with release levels reads (--dialect=1.4
    // is release 4 on the tables of 25); 0 for the early dialects.
    int release = 0;
    // The exact form of the insertion: each body in try/finally, the calls
    // naming the frame as the JVM does, no return statement wrapped.
    bool exact = false;
    // --diagnostics=stderr: every report also on standard error, named by
    // --stdin-name (driver/diagnostics.h).
    bool diagnostics_to_stderr = false;
    const char *stdin_name = "<stdin>";
    // The same, only as given (nullptr without it): the exact form names a
    // compact source file's class for it.
    const char *source_name = nullptr;
    // --batch: file after file for vorlen-tree (driver/batch.h).
    bool batch = false;
};
extern filter_options options;

// Reads argv into `options`. --help and --version print to standard output
// and end the process with status 0; anything not understood prints one line
// and a hint to standard error and ends it with usage_or_io_status.
void parse_options(int argc, char **argv);

// Back to the defaults (tests and the fuzzer only).
void options_reset();
