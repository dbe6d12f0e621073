// The parser engine: one LALR(1) parse of standard input.
#pragma once

// Parses the whole input: 0 when it was accepted, 1 when the parse failed.
int parse();
