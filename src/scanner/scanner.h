// The scanner: the longest-match engine over the token rules and scan_token.
#pragma once

#include <cstddef>

// The longest text one match attempt may read.
constexpr int token_limit = 512;

// The text of the current match, 0-terminated; empty at end of input. A match
// is not copied as it is found: scanned_text() makes token_text from it when
// asked (a message quotes it) and returns it.
extern char token_text[token_limit + 1];
const char *scanned_text();
// Length of the current match.
extern int token_length;

// Copies the text of the most recent TK_IDENTIFIER token handed to the
// parser, 0-terminated, into `to` (room for token_limit + 1 bytes).
void copy_last_identifier(char *to);

// The pushback store is the stretch of the input block at input_cursor: a
// character read beyond a match is stepped back over, and read again from
// there.
// The engine runs on the automaton and tables of one dialect: Machine is a
// generated scanner_machine, ::scanner_machine for the default dialect and
// java_1_1::scanner_machine for 1.1. Each routine is compiled for both.
struct scanner_machine;
namespace java_1_1 {
struct scanner_machine;
}

// One match attempt: the number (1..110 by rules.txt) of the winning rule,
// with the input position past the match; or 0 at end of input with the
// current match empty.
template <class Machine>
int yylook_in();
// The next token number for the parser (257..354, 355 in 1.1), or 0 at end
// of input. Everything before the token and the token itself have been echoed.
template <class Machine>
int scan_token_in();
// Both for the default dialect.
int yylook();
int scan_token();
// Copies the rest of a block comment after its opening "/*".
void block_comment();

// Between the engine and the rule actions. The current match, up to
// input_cursor, counts as echoed (a console gets it at once).
void echo_match();
// Notes the current match as the last identifier.
void keep_identifier();
// Runs the action of `rule` on the current match (rule 0: end of input):
// returns the token to hand on, 0 at end of input, or scan_on to go on.
constexpr int scan_on = -1;
template <class Machine>
int run_match_action_in(int rule);
// Reads the next block when the `kept` bytes from input_cursor are the last
// of the current one: they move with the block, and input_cursor stays at
// their start. What has been echoed goes into the stream first, and a new
// stretch starts at input_cursor. False when the input has ended.
bool scanner_refill(int kept);

// Back to the state at program start (tests and the fuzzer only): pushback
// store and texts empty.
void scanner_reset();
