// The scanner: the longest-match engine over the token rules and scan_token.
#pragma once

#include <cstddef>

// The longest text one match attempt may read.
constexpr int token_limit = 512;

// The text of the current match, 0-terminated; empty at end of input.
extern char token_text[token_limit + 1];
// Length of token_text.
extern int token_length;

// The text of the most recent TK_IDENTIFIER token handed to the parser.
extern char identifier_text[token_limit + 1];

// The pushback store is the stretch of the input block at input_cursor: a
// character given back is stepped back over, and read again from there.
// Next character: the first of the pushback store if it holds any, else the
// next of standard input; 0 at end of input.
int read_char();
// Gives a character back; the next read_char returns it.
void push_back(int ch);
// One match attempt: the number (1..110) of the winning rule with token_text
// holding the match, or 0 at end of input with token_text empty.
int yylook();
// Takes at once the bytes at the input position that are each a whole match
// of `rule` by itself, as far as the input read so far holds them (a run of
// blanks): the same as that many yylook calls. Returns them and their number;
// token_text holds the last.
const char *take_lone_run(int rule, std::size_t &length);
// Moves the input position to `end`, past a run of such bytes that starts at
// it; token_text then holds the last of them, as after that many matches.
void take_run_to(const unsigned char *end);
// The next token number for the parser (257..354), or 0 at end of input.
int scan_token();
// Copies the rest of a block comment after its opening "/*".
void block_comment();

// Back to the state at program start (tests and the fuzzer only): pushback
// store and texts empty.
void scanner_reset();
