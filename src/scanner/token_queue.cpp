// The token queue: what a trial parse's peeks recognised, kept until the
// parser takes each token, and handed over then exactly as scan_token would
// have done it the moment it recognised the token.
#include "scanner/token_queue.h"

#include <algorithm>

#include "driver/input.h"
#include "driver/output.h"

token_queue lookahead;

void queue_open() {
    if (lookahead.count == 0) {
        lookahead.head = lookahead.skipped_count = 0;
        lookahead.kept_from = input_cursor;
        return;
    }
    if (lookahead.head == 0)
        return;
    int first_skipped = lookahead.entries[lookahead.head].skipped_from;
    std::copy(lookahead.entries + lookahead.head, lookahead.entries + lookahead.head + lookahead.count, lookahead.entries);
    std::copy(lookahead.skipped + first_skipped, lookahead.skipped + lookahead.skipped_count, lookahead.skipped);
    for (int i = 0; i < lookahead.count; ++i) {
        lookahead.entries[i].skipped_from -= first_skipped;
        lookahead.entries[i].skipped_to -= first_skipped;
    }
    lookahead.skipped_count -= first_skipped;
    lookahead.head = 0;
}

// Nothing queued: the parser's scan_token owns the block again.
static void queue_close() {
    lookahead.head = lookahead.skipped_count = 0;
    lookahead.kept_from = nullptr;
    lookahead.final = false;
}

void queue_begin_recognition() {
    lookahead.recognition_start = lookahead.match_start = input_cursor;
    lookahead.recognition_skipped_from = lookahead.skipped_count;
}

void queue_abandon_recognition() {
    input_cursor = lookahead.recognition_start;
    lookahead.skipped_count = lookahead.recognition_skipped_from;
    if (lookahead.count == 0)
        queue_close();
}

void queue_end_peek() {
    if (lookahead.count == 0)
        queue_close();
}

void queue_move(std::ptrdiff_t by) {
    lookahead.kept_from += by;
    lookahead.recognition_start += by;
    lookahead.match_start += by;
    for (int i = lookahead.head; i < lookahead.head + lookahead.count; ++i) {
        lookahead.entries[i].start += by;
        lookahead.entries[i].resume += by;
    }
    for (int i = 0; i < lookahead.skipped_count; ++i)
        lookahead.skipped[i].at += by;
}

bool queue_skip(skipped_kind kind, const unsigned char *at) {
    if (lookahead.skipped_count == skipped_room)
        return false;
    lookahead.skipped[lookahead.skipped_count++] = {kind, at};
    return true;
}

void queue_push(const rule_action *action, int token, bool limit, const unsigned char *resume) {
    lookahead.entries[lookahead.head + lookahead.count++] = {action,
                                         token,
                                         limit,
                                         lookahead.match_start,
                                         lookahead.match_length,
                                         resume,
                                         lookahead.recognition_skipped_from,
                                         lookahead.skipped_count};
    if (limit || action == nullptr)
        lookahead.final = true;
}

int tokens_queued() {
    bool ends_in_limit = lookahead.count != 0 && lookahead.entries[lookahead.head + lookahead.count - 1].limit;
    return lookahead.count - (ends_in_limit ? 1 : 0);
}

int queued_token(int index) { return lookahead.entries[lookahead.head + index].token; }

void retag_queued_token(int index, int token) { lookahead.entries[lookahead.head + index].token = token; }

// A byte that was not echoed, as the scanner dealt with it when it met it.
static void hand_over_skipped(const skipped_byte &byte) {
    echo_up_to(byte.at);
    if (byte.kind == skipped_kind::unexpected) {
        token_start = byte.at;
        token_length = 1;
        report_bad_char();
    }
    echo_restart(byte.at + 1);
}

int hand_over_queued() {
    const queue_entry taken = lookahead.entries[lookahead.head];
    for (int i = taken.skipped_from; i < taken.skipped_to; ++i)
        hand_over_skipped(lookahead.skipped[i]);
    echo_up_to(taken.start);
    ++lookahead.head;
    if (--lookahead.count == 0)
        queue_close();
    else
        lookahead.kept_from = taken.resume;
    if (taken.limit)
        too_long();
    if (taken.action == nullptr) {
        handed_over::no_match();
        echo_restart(taken.resume);
        return 0;
    }
    token_start = taken.start;
    token_length = taken.length;
    return hand_over_token(*taken.action, taken.resume, taken.token);
}
