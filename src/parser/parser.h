// The parser engine: one LALR(1) parse of standard input.
#pragma once

// Parses the whole input: 0 when it was accepted, 1 when the parse failed.
int parse();
// Back to the state at program start (tests and the fuzzer only): frees a
// grown state stack and returns to the static one.
void parser_reset();
