// The parser engine: one LALR(1) parse of standard input.
#pragma once

// Parses the whole input: 0 when it was accepted, 1 when the parse failed.
int parse();
// Back to the state at program start (tests and the fuzzer only): frees a
// grown state stack and returns to the static one.
void parser_reset();

// Where the parse stood when it reported a syntax error: the token it could
// not take (0 at end of input) and its stack of states, the bottom first.
// Set only when the error is reported; read by the channel's notes.
struct parse_failure {
    int token = 0;
    const int *states = nullptr;
    int depth = 0;
};
extern parse_failure parse_failure_point;
