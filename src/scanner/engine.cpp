// The scanner engine: one longest-match attempt over the automaton's code.
//
// An attempt runs the automaton (scanner_code::match, generated) over the input
// block from input_cursor for as long as it has a move, then takes the
// longest match: the state it stopped in when that accepts, else the match
// noted on the way. The characters read beyond the match are given back by
// leaving input_cursor at the match's end, so the pushback store is simply
// the stretch of the block at input_cursor that the last attempt read.
// Every character read counts against token_limit, including the one that
// shows where a token ends and the 0 of end of input; the 513th read ends
// the process. A match stays where it is in the block: its text is copied
// out only when a message asks for it, or before a refill moves the block.
// The attempt and scan_token are compiled once per dialect from the same
// text (scan_engine.inc) over that dialect's automaton and tables; nothing in
// them asks which dialect runs. Each is written once over a sink
// (token_queue.h): handed over at once, or queued for a trial parse.
#include "scanner/scanner.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "driver/input.h"
#include "driver/output.h"
#include "scanner/byte_runs.h"
#include "scanner/tables.h"
#include "scanner/token_queue.h"
#include "dialect_scanners.h"  // generated: every dialect's scanner_machine and tokens

static_assert(input_history >= token_limit, "an attempt steps back over all it read, also across a refill");
static_assert(input_history + input_lookahead_room >= longest_match_limit, "a refill keeps the longest match whole");
static_assert(input_slack >= byte_runs::overread, "a run may be tested 16 bytes at a time up to the block's end");

char token_text[longest_match_limit + 1];
int token_length;

const unsigned char *token_start = reinterpret_cast<unsigned char *>(token_text);

// The most recent identifier handed to the parser, found the same way.
static char identifier_text[longest_match_limit + 1];
static const unsigned char *identifier_start = reinterpret_cast<unsigned char *>(identifier_text);
static int identifier_length;

// Copies [from, from + length) to `to` and ends it with a 0, unless it is there already.
static void copy_text(char *to, const unsigned char *from, int length) {
    if (from != reinterpret_cast<unsigned char *>(to))
        std::memmove(to, from, static_cast<std::size_t>(length));
    to[length] = '\0';
}

const char *scanned_text() {
    copy_text(token_text, token_start, token_length);
    return token_text;
}

void copy_last_identifier(char *to, std::size_t room) {
    copy_text(to, identifier_start, std::min(identifier_length, static_cast<int>(room) - 1));
}

// The limit of the dialect that runs, for its message.
static int match_limit = token_limit;

#define VORLEN_MATCH_LIMIT(id, name) id::scanner_match_limit,
static constexpr int match_limits[] = {scanner_match_limit, VORLEN_OTHER_DIALECTS(VORLEN_MATCH_LIMIT)};
#undef VORLEN_MATCH_LIMIT
static_assert(std::size(match_limits) == dialect_count);

void scanner_select(dialect_id dialect) {
    match_limit = match_limits[static_cast<int>(dialect)];
    name_reader_select(dialect);
}

void keep_identifier() {
    identifier_start = token_start;
    identifier_length = token_length;
}

void scanner_reset() {
    token_length = 0;
    token_text[0] = '\0';
    token_start = reinterpret_cast<unsigned char *>(token_text);
    identifier_length = 0;
    identifier_text[0] = '\0';
    identifier_start = reinterpret_cast<unsigned char *>(identifier_text);
    match_limit = token_limit;
    name_reader_reset();
    queue_head = queue_count = skipped_count = 0;
    queue_kept_from = nullptr;
    queue_final = false;
}

// Before the block moves: the texts still there are copied out.
static void save_texts() {
    scanned_text();
    token_start = reinterpret_cast<unsigned char *>(token_text);
    copy_last_identifier(identifier_text, sizeof identifier_text);
    identifier_start = reinterpret_cast<unsigned char *>(identifier_text);
}

bool scanner_refill(int kept) {
    echo_pending();
    name_reader_before_refill();
    save_texts();
    input_cursor = input_limit;
    bool more = input_fill(static_cast<std::size_t>(kept));
    input_cursor -= kept;
    name_reader_after_refill();
    echo_restart(input_cursor);
    return more;
}

refill_result queue_refill() {
    const unsigned char *from = queue_kept_from;
    auto kept = static_cast<std::size_t>(input_limit - from);
    if (kept > input_history + input_lookahead_room)
        return refill_result::full;
    echo_pending();
    name_reader_before_refill();
    save_texts();
    const unsigned char *cursor = input_cursor;
    input_cursor = input_limit;
    bool more = input_fill(kept);
    std::ptrdiff_t moved = (input_cursor - static_cast<std::ptrdiff_t>(kept)) - from;
    queue_move(moved);
    input_cursor = cursor + moved;
    name_reader_after_refill();
    echo_restart(queue_kept_from);
    return more ? refill_result::more : refill_result::ended;
}

[[noreturn]] void too_long() {
    char message[64];
    std::snprintf(message, sizeof message, "Input string too long, limit %d", match_limit);
    report_limit(message);
    exit_process(1);
}

template <class Machine>
const rule_action *match_at(const unsigned char *at, const unsigned char *stop, const unsigned char *&end) {
    scanner_noted noted{0, nullptr};
    scanner_stop run = Machine::run(scanner_start_state, at, stop, noted);
    int rule = run.rule;
    end = run.at;
    if (rule == 0 && run.at == stop)
        rule = Machine::accepts[run.state];
    if (rule == 0) {
        rule = noted.rule;
        end = noted.end;
    }
    return rule == 0 ? nullptr : &Machine::rules[rule];
}

template const rule_action *match_at<scanner_machine>(const unsigned char *, const unsigned char *,
                                                      const unsigned char *&);
#define VORLEN_MATCH_AT(id, name) \
    template const rule_action *match_at<id::scanner_machine>(const unsigned char *, const unsigned char *, \
                                                              const unsigned char *&);
VORLEN_OTHER_DIALECTS(VORLEN_MATCH_AT)
#undef VORLEN_MATCH_AT

// The match of an attempt that ended (did not run out) as `stop` says:
// input_cursor moves past it. Returns its rule, 0 when there is none.
template <class Sink>
static int take_match(const scanner_stop &stop, const scanner_noted &noted) {
    int rule = stop.rule;
    const unsigned char *end = stop.at;
    if (rule == 0) {
        rule = noted.rule;
        end = noted.end;
    }
    if (rule == 0)
        return 0;
    Sink::match(input_cursor, static_cast<int>(end - input_cursor));
    input_cursor = end;
    return rule;
}

// Only a 0 first character matches nothing: end of input, or a NUL, which is
// the last byte any attempt reads and so all that the store holds. `read`
// bytes of the block were read, the NUL included; they are dropped.
template <class Sink>
static int no_match(int read) {
    Sink::no_match();
    input_cursor += read;
    return 0;
}

void handed_over::no_match() {
    token_start = reinterpret_cast<unsigned char *>(token_text);
    token_length = 0;
    token_text[0] = '\0';
}

void echo_up_to(const unsigned char *at) {
    echo_end = at;
    if (echo_each_match)
        echo_pending();
}

void echo_match() { echo_up_to(input_cursor); }

const unsigned char *scanner_handed_to() { return queue_kept_from ? queue_kept_from : input_cursor; }

namespace {
#include "scanner/scan_engine.inc"   // on the default dialect's automaton and tables
}  // namespace

#include "dialect_scanners.inc"   // generated: the same engine in every other dialect's namespace

int yylook() { return attempt_match(); }
int scan_token() { return next_token<handed_over>(); }
int peek_tokens(int count) { return peek_into_queue(count); }
int take_token() { return queue_count != 0 ? hand_over_queued() : scan_token(); }

#define VORLEN_SCANNER_ENTRIES(id, name)                                \
    int id::yylook() { return attempt_match(); }                      \
    int id::scan_token() { return next_token<handed_over>(); }        \
    int id::peek_tokens(int count) { return peek_into_queue(count); } \
    int id::take_token() { return queue_count != 0 ? hand_over_queued() : id::scan_token(); }
VORLEN_OTHER_DIALECTS(VORLEN_SCANNER_ENTRIES)
#undef VORLEN_SCANNER_ENTRIES
