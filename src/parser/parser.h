// The parser engine: one LALR(1) parse of standard input.
#pragma once

#include <cstdint>

// Parses the whole input: 0 when it was accepted, 1 when the parse failed.
int parse();
// A trial parse over the tables of the dialect that runs: would the tokens
// ahead be accepted from start symbol `start` (0 the grammar's own, then its
// side start symbols in the order of their %start lines) within `max_tokens`
// tokens? True when the goto on that symbol from its start state is reached
// (parse_accept_state); false on a syntax error, when a token beyond
// `max_tokens` (or beyond what the look-ahead holds) is needed, or when the
// trial's stack (trial_stack_room states) is full. The tokens are
// `held_token` (none: no_held_token), then the next ones the scanner
// recognises, peeked and not handed over; no tracing action runs and nothing
// is reported or echoed.
bool trial_parse(int start, int held_token, int max_tokens);
// Test hook: a real parse that peeks `ahead` tokens before each fetch and
// takes its tokens from the queue, for the proof that a queued token is
// handed over as scan_token hands it over.
int parse_peeking(int ahead);
// Back to the state at program start (tests and the fuzzer only): frees a
// grown state stack and returns to the static one.
void parser_reset();

// Where the parse stood when it reported a syntax error: the token it could
// not take (0 at end of input) and its stack of states, the bottom first,
// with the accessing symbol of every state in the tables of the dialect that
// ran (its states are numbered by those). Set only when the error is
// reported; read by the channel's notes.
struct parse_failure {
    int token = 0;
    const int *states = nullptr;
    int depth = 0;
    const std::int32_t *accessing_symbols = nullptr;
    // When the error is a construct the release read does not have yet
    // (--dialect=7 and a lambda): what it is, and the release that added it.
    const char *construct = nullptr;
    int construct_release = 0;
    // When the error follows a word the release read took for a name, which
    // that release makes a keyword ("enum E {" in 1.4): the release.
    int word_release = 0;
    const char *word = nullptr;
    // When the token it could not take is a word the release read makes a
    // keyword, where a name could stand ("int assert = 1;" in 1.4): the
    // release that made it one.
    int keyword_release = 0;
};
extern parse_failure parse_failure_point;
