// The token queue: what a trial parse's peeks recognised, kept until the
// parser takes each token, and handed over then exactly as scan_token would
// have done it the moment it recognised the token.
#include "scanner/token_queue.h"

#include <algorithm>

#include "driver/input.h"
#include "driver/output.h"

queue_entry queue[token_queue_room];
int queue_head = 0;
int queue_count = 0;
skipped_byte skipped[skipped_room];
int skipped_count = 0;
const unsigned char *queue_kept_from = nullptr;
bool queue_final = false;

const unsigned char *queued_match_start = nullptr;
int queued_match_length = 0;

// The recognition in progress: where it began, and its first skipped byte.
static const unsigned char *recognition_start = nullptr;
// An index into `skipped`, not a pointer, so a moving block leaves it valid.
static int recognition_skipped_from = 0;

// Handing over only advances queue_head, while queue_push appends at queue_head + queue_count
// without checking for room. Moving the remaining entries to the front makes the whole array
// available again.
void queue_open() {
    if (queue_count == 0) {
        queue_head = skipped_count = 0;
        queue_kept_from = input_cursor;
        return;
    }
    if (queue_head == 0)
        return;
    // Read before the copy below overwrites the entries. With first_skipped 3, an entry's range
    // 3..5 becomes 0..2 and still names the same two bytes.
    int first_skipped = queue[queue_head].skipped_from;
    std::copy(queue + queue_head, queue + queue_head + queue_count, queue);
    std::copy(skipped + first_skipped, skipped + skipped_count, skipped);
    for (int i = 0; i < queue_count; ++i) {
        queue[i].skipped_from -= first_skipped;
        queue[i].skipped_to -= first_skipped;
    }
    skipped_count -= first_skipped;
    queue_head = 0;
}

// Nothing queued: the parser's scan_token owns the block again.
static void queue_close() {
    queue_head = skipped_count = 0;
    queue_kept_from = nullptr;
    queue_final = false;
}

// Run before each queue_push: the mark set here is where the pushed entry's skipped range begins.
void queue_begin_recognition() {
    recognition_start = queued_match_start = input_cursor;
    recognition_skipped_from = skipped_count;
}

// Undoes a recognition that has pushed nothing yet; entries queued earlier keep their skipped
// bytes.
void queue_abandon_recognition() {
    input_cursor = recognition_start;
    skipped_count = recognition_skipped_from;
    if (queue_count == 0)
        queue_close();
}

void queue_end_peek() {
    if (queue_count == 0)
        queue_close();
}

// recognition_start moves too, or abandoning after a refill would set input_cursor to a stale
// place.
void queue_move(std::ptrdiff_t by) {
    queue_kept_from += by;
    recognition_start += by;
    queued_match_start += by;
    for (int i = queue_head; i < queue_head + queue_count; ++i) {
        queue[i].start += by;
        queue[i].resume += by;
    }
    for (int i = 0; i < skipped_count; ++i)
        skipped[i].at += by;
}

bool queue_skip(skipped_kind kind, const unsigned char *at) {
    if (skipped_count == skipped_room)
        return false;
    skipped[skipped_count++] = {kind, at};
    return true;
}

// The entry owns the bytes noted since recognition began: a mark of 3 and a skipped_count of 5
// give 3..5, two bytes.
void queue_push(const rule_action *action, int token, bool limit, const unsigned char *resume) {
    queue[queue_head + queue_count++] = {action,
                                         token,
                                         limit,
                                         queued_match_start,
                                         queued_match_length,
                                         resume,
                                         recognition_skipped_from,
                                         skipped_count};
    if (limit || action == nullptr)
        queue_final = true;
}

// A limit record carries no token, so two tokens followed by the limit count as 2.
int tokens_queued() {
    bool ends_in_limit = queue_count != 0 && queue[queue_head + queue_count - 1].limit;
    return queue_count - (ends_in_limit ? 1 : 0);
}

int queued_token(int index) { return queue[queue_head + index].token; }

void retag_queued_token(int index, int token) { queue[queue_head + index].token = token; }

// A byte that was not echoed, as the scanner dealt with it when it met it.
static void hand_over_skipped(const skipped_byte &byte) {
    // Echoing up to the byte and restarting one past it leaves just this byte out of the echo.
    echo_up_to(byte.at);
    if (byte.kind == skipped_kind::unexpected) {
        token_start = byte.at;
        token_length = 1;
        report_bad_char();
    }
    echo_restart(byte.at + 1);
}

int hand_over_queued() {
    // A copy, because the slot is given up before the hand-over is finished.
    const queue_entry taken = queue[queue_head];
    for (int i = taken.skipped_from; i < taken.skipped_to; ++i)
        hand_over_skipped(skipped[i]);
    echo_up_to(taken.start);
    ++queue_head;
    if (--queue_count == 0)
        queue_close();
    else
        queue_kept_from = taken.resume;
    // Tested before the null action, which a limit record has as well; too_long does not return.
    if (taken.limit)
        too_long();
    if (taken.action == nullptr) {
        handed_over::no_match();
        echo_restart(taken.resume);
        return 0;
    }
    token_start = taken.start;
    token_length = taken.length;
    // Passes the queued number rather than the action's own, so that a retagged token reaches the
    // parser as retagged.
    return hand_over_token(*taken.action, taken.resume, taken.token);
}
