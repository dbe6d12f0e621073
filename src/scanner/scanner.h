// The scanner: the longest-match engine over the token rules and scan_token.
#pragma once

#include <cstddef>

#include "dialects.h"  // generated from src/dialects.txt

// The longest text one match attempt may read in the early dialects; the
// rule file of a dialect may set its own (%limit), up to longest_match_limit.
constexpr int token_limit = 512;
constexpr int longest_match_limit = 128 * 1024;

// The text of the current match, 0-terminated; empty at end of input. A match
// is not copied as it is found: scanned_text() makes token_text from it when
// asked (a message quotes it) and returns it.
extern char token_text[longest_match_limit + 1];
const char *scanned_text();
// Length of the current match.
extern int token_length;

// Copies the text of the most recent TK_IDENTIFIER token handed to the
// parser, 0-terminated, into `to` (room for `room` bytes; a longer name is cut).
void copy_last_identifier(char *to, std::size_t room);
// Chooses the scanner of the dialect that runs (its match limit, the name
// reader's matcher), once at start.
enum class dialect_id : int;
void scanner_select(dialect_id dialect);

// The pushback store is the stretch of the input block at input_cursor: a
// character read beyond a match is stepped back over, and read again from
// there.
// One match attempt: the number of the winning rule (1 to scanner_rule_count),
// with the input position past the match; or 0 at end of input with the
// current match empty.
int yylook();
// The next token number for the parser (first_token to last_token), or 0 at
// end of input:
// one token recognised and handed over at once. Everything before the token
// and the token itself have been echoed. Only for a parse that never peeks
// (the queue is empty); one that does takes its tokens with take_token.
int scan_token();

// The look-ahead of a trial parse: tokens recognised ahead of the parser and
// not handed over (nothing echoed, reported or hooked), at most
// token_queue_room of them, whose bytes and what stands before them fit
// input_lookahead_room (driver/input.h).
constexpr int token_queue_room = 64;
// Recognises tokens into the queue until it holds `count` (at most
// token_queue_room), the end of input (token 0) is queued, or the look-ahead
// bound or the limit is reached; returns how many tokens it holds.
int peek_tokens(int count);
// The number of the queued token `index` (0 is the next to be handed over),
// for index < tokens_queued().
int queued_token(int index);
// The queued token `index` is to be handed over as `token`: the identifier
// that a restricted word stands for where the parser takes it as a name.
void retag_queued_token(int index, int token);
int tokens_queued();
// The next token for a parse that peeks: the first queued one handed over
// (echo, hooks, reports as scan_token would have done them), else scan_token.
int take_token();
// The end of what has been handed over: where a hook's reading of the passed
// text starts and stops.
const unsigned char *scanner_handed_to();

// The same for every other dialect, on its own automaton and tables (rule
// numbers by its rule file, token numbers up to its last_token), in its
// namespace (java_1_1::scan_token).
#define VORLEN_DIALECT_SCANNER(id, name) \
    namespace id {                       \
    int yylook();                        \
    int scan_token();                    \
    int peek_tokens(int count);          \
    int take_token();                    \
    struct scanner_machine;              \
    }
VORLEN_OTHER_DIALECTS(VORLEN_DIALECT_SCANNER)
#undef VORLEN_DIALECT_SCANNER

// The generated automaton and tables of a dialect, for the rule actions:
// ::scanner_machine for the default dialect, e.g. java_1_1::scanner_machine.
struct scanner_machine;

// Copies the rest of a block comment after its opening "/*" through the
// sink; false when the look-ahead room ran out on the way (queue only).
template <class Sink>
bool block_comment();

// Between the engine and the rule actions. The current match, up to
// input_cursor, counts as echoed (a console gets it at once).
void echo_match();
// Notes the current match as the last identifier.
void keep_identifier();
// Runs the action of `rule` on the current match (rule 0: end of input)
// through the sink (scanner/token_queue.h): returns the token to hand on, 0
// at end of input, or scan_on to go on.
constexpr int scan_on = -1;
template <class Machine, class Sink>
int run_match_action_in(int rule);
// Reads the next block when the `kept` bytes from input_cursor are the last
// of the current one: they move with the block, and input_cursor stays at
// their start. What has been echoed goes into the stream first, and a new
// stretch starts at input_cursor. False when the input has ended.
bool scanner_refill(int kept);

// The longest match of the dialect's rules at `at` within [at, stop) (up to
// 15 bytes past `stop` must be readable), without taking it: the action of
// its rule, nullptr for none, and in `end` where it ends. A text the scanner
// has passed matches here as it matched there, as long as `stop` is not
// before that match's end.
struct rule_action;
template <class Machine>
const rule_action *match_at(const unsigned char *at, const unsigned char *stop, const unsigned char *&end);

// The name reader: the identifier and "." tokens that follow a point of the
// input, read back from the text the scanner has already passed there, so
// that the scanner itself does nothing more per token. Started at
// scanner_handed_to() (a hook calls it right after a keyword's echo); until it is
// taken, every refill first reads what the block still holds. Only one
// name is read at a time.
// The reader matches with the automaton of the dialect that runs, chosen
// once at start (the default dialect's until then).
void name_reader_select(dialect_id dialect);
void name_reader_start();
// Reads on up to scanner_handed_to() and returns the name: the texts of the
// identifier and "." tokens from the start up to the first other token, in
// one piece ("java.util"), empty if the first token is neither. A name
// longer than name_reader_room - 1 bytes is cut there. The reader stops.
constexpr int name_reader_room = 1024;
const char *name_reader_take();
// Called by the refills: what the block holds is read before it moves, and
// the reader goes on from scanner_handed_to() afterwards.
void name_reader_before_refill();
void name_reader_after_refill();
// Stops the reader without a name (scanner_reset).
void name_reader_reset();

// Back to the state at program start (tests and the fuzzer only): pushback
// store and texts empty, no name being read.
void scanner_reset();
