// Between the scanner's recogniser and its hand-over: the token queue.
//
// Recognising a token finds its rule, its text and what stands in front of
// it (blanks and comments to echo, characters to report or drop, the limit)
// and commits nothing; handing it over does what that calls for (the echo up
// to the token's end, the hooks around its echo, keeping an identifier, the
// reports, the limit's exit) at the moment the parser takes the token. The
// recogniser is one text over two sinks: handed_over does each part at once,
// which is the queue of length one that every real parse without look-ahead
// runs on; queued writes the parts into the queue, for a trial parse that
// peeks ahead. Queued bytes stay in the block: a refill keeps everything
// from the earliest byte not handed over, within input_lookahead_room.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/input.h"
#include "scanner/rule_action.h"
#include "scanner/scanner.h"

// Where the text of the current match is: in the input block, or in
// token_text once it has been copied there.
extern const unsigned char *token_start;

// What stands between two tokens besides what is echoed: a byte that is not.
enum class skipped_kind : std::uint8_t {
    unexpected,  // reported, then dropped
    dropped,     // a NUL that ends a block comment: dropped without a word
};
struct skipped_byte {
    skipped_kind kind;
    const unsigned char *at;
};

// One recognised token (or the end of input, or the limit), with the bytes it
// skips before it: skipped[skipped_from .. skipped_to).
struct queue_entry {
    const rule_action *action;    // the token rule; nullptr at end of input and at the limit
    int token;                    // the token number, 0 at end of input
    bool limit;                   // the attempt at `start` read past token_limit
    const unsigned char *start;   // the text, in the block
    int length;
    const unsigned char *resume;  // where the next text begins (past a NUL at end of input)
    int skipped_from, skipped_to;
};

constexpr int skipped_room = 4 * token_queue_room;

// The queue: queue[queue_head .. queue_head + queue_count). While it holds
// anything or a peek runs, queue_kept_from is the first byte not handed over
// (else null),
// and queue_final tells that it ends at the end of input or at the limit.
extern queue_entry queue[token_queue_room];
extern int queue_head;
extern int queue_count;
extern skipped_byte skipped[skipped_room];
extern int skipped_count;
extern const unsigned char *queue_kept_from;
extern bool queue_final;

// What a refill while recognising says: more input, the input ended, or (for
// the queue only) the bytes to keep would pass the look-ahead room.
enum class refill_result { more, ended, full };

// The recogniser's results besides token numbers and scan_on: an attempt or a
// token abandoned because the look-ahead room is full, and a recognition that
// reached the limit (queued only; handed over, the limit ends the run).
constexpr int recognise_full = -2;
constexpr int recognise_limit = -3;

// The match being recognised for the queue, and the bytes skipped before it.
extern const unsigned char *queued_match_start;
extern int queued_match_length;

// Starts a new stretch of the queue at input_cursor when it is empty, and
// moves what it holds to the front of its arrays.
void queue_open();
// A recognition for the queue begins at input_cursor; abandoned (the room
// ran out), input_cursor goes back there and its skipped bytes are dropped.
void queue_begin_recognition();
void queue_abandon_recognition();
// After a peek: an empty queue gives the block back to scan_token.
void queue_end_peek();
// A refill while recognising for the queue: keeps the block from
// queue_kept_from and moves every pointer into it with the bytes (queue_move).
refill_result queue_refill();
void queue_move(std::ptrdiff_t by);
// Notes a skipped byte before the token being recognised; false when there
// is no room for it.
bool queue_skip(skipped_kind kind, const unsigned char *at);
// Appends a record for the match at queued_match_start: a token, the end of
// input or the limit.
void queue_push(const rule_action *action, int token, bool limit, const unsigned char *resume);
// Hands over the first queued record and returns its token.
int hand_over_queued();

// Hands over the token of a rule, whose text (token_start, token_length)
// ends at `end`, as `token` (the rule's own, or the identifier a restricted
// word stands for): hooks, echo, identifier.
int hand_over_token(const rule_action &action, const unsigned char *end, int token);
// Echoes up to `at`.
void echo_up_to(const unsigned char *at);
[[noreturn]] void too_long();

// Does each part the moment it is recognised.
struct handed_over {
    static constexpr bool queues = false;
    static void match(const unsigned char *start, int length) {
        token_start = start;
        token_length = length;
    }
    static void no_match();
    static void echo_to(const unsigned char *at) { echo_up_to(at); }
    static refill_result refill(int kept) { return scanner_refill(kept) ? refill_result::more : refill_result::ended; }
    [[noreturn]] static void limit(const unsigned char *) { too_long(); }
    static int token(const rule_action &action) { return hand_over_token(action, input_cursor, action.token); }
    static bool unexpected();
    static bool drop(const unsigned char *at);
    static int end_of_input();
};

// Writes each part into the queue.
struct queued {
    static constexpr bool queues = true;
    static void match(const unsigned char *start, int length) {
        queued_match_start = start;
        queued_match_length = length;
    }
    static void no_match() { match(input_cursor, 0); }
    static void echo_to(const unsigned char *) {}
    static refill_result refill(int) { return queue_refill(); }
    static void limit(const unsigned char *attempt) {
        match(attempt, 0);
        queue_push(nullptr, 0, true, attempt);
    }
    static int token(const rule_action &action) {
        queue_push(&action, action.token, false, queued_match_start + queued_match_length);
        return action.token;
    }
    static bool unexpected() { return queue_skip(skipped_kind::unexpected, queued_match_start); }
    static bool drop(const unsigned char *at) { return queue_skip(skipped_kind::dropped, at); }
    static int end_of_input() {
        queue_push(nullptr, 0, false, input_cursor);
        return 0;
    }
};
