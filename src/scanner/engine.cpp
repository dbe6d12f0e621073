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
#include "scanner/scanner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver/input.h"
#include "driver/output.h"
#include "scanner/byte_runs.h"
#include "scanner/tables.h"
#include "scanner_automaton.h"  // generated: scanner_code::match and run
#include "tokens.h"

static_assert(input_history >= token_limit, "an attempt steps back over all it read, also across a refill");
static_assert(input_slack >= byte_runs::overread, "a run may be tested 16 bytes at a time up to the block's end");

char token_text[token_limit + 1];
int token_length;

// Where the text of the current match is: in the input block, or in
// token_text once it has been copied there.
static const unsigned char *token_start = reinterpret_cast<unsigned char *>(token_text);

// The most recent identifier handed to the parser, found the same way.
static char identifier_text[token_limit + 1];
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

void copy_last_identifier(char *to) {
    copy_text(to, identifier_start, identifier_length);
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
}

// Before the block moves: the texts still there are copied out.
static void save_texts() {
    scanned_text();
    token_start = reinterpret_cast<unsigned char *>(token_text);
    copy_last_identifier(identifier_text);
    identifier_start = reinterpret_cast<unsigned char *>(identifier_text);
}

bool scanner_refill(int kept) {
    echo_pending();
    save_texts();
    input_cursor = input_limit;
    bool more = input_fill();
    input_cursor -= kept;
    echo_restart(input_cursor);
    return more;
}

[[noreturn]] static void too_long() {
    char message[64];
    std::snprintf(message, sizeof message, "Input string too long, limit %d", token_limit);
    report_limit(message);
    exit_process(1);
}

static bool state_has_exit(int state) { return scanner_has_exit[state]; }

// The match of an attempt that ended (did not run out) as `stop` says:
// input_cursor moves past it. Returns its rule, 0 when there is none.
static int take_match(const scanner_stop &stop, const scanner_noted &noted) {
    int rule = stop.rule;
    const unsigned char *end = stop.at;
    if (rule == 0) {
        rule = noted.rule;
        end = noted.end;
    }
    if (rule == 0)
        return 0;
    token_start = input_cursor;
    token_length = static_cast<int>(end - input_cursor);
    input_cursor = end;
    return rule;
}

// Only a 0 first character matches nothing: end of input, or a NUL, which is
// the last byte any attempt reads and so all that the store holds. `read`
// bytes of the block were read, the NUL included; they are dropped.
static int no_match(int read) {
    input_cursor += read;
    token_start = reinterpret_cast<unsigned char *>(token_text);
    token_length = 0;
    token_text[0] = '\0';
    return 0;
}

// An attempt anywhere: it may need a refill, reach the limit or find the end
// of input. The bytes it has moved over stay in the block across a refill,
// which moves them, so what is noted moves with them.
[[gnu::noinline]] static int careful_attempt() {
    scanner_noted noted{0, nullptr};
    int state = scanner_start_state;
    int length = 0;  // bytes moved over
    for (;;) {
        int available = static_cast<int>(std::min<long>(input_limit - input_cursor, token_limit));
        scanner_stop stop = scanner_code::run(state, input_cursor + length, input_cursor + available, noted);
        state = stop.state;
        length = static_cast<int>(stop.at - input_cursor);
        bool exit = state_has_exit(state);
        if (length < available || !exit) {
            int rule = take_match(stop, noted);
            return rule != 0 ? rule : no_match(length + (length < available && exit ? 1 : 0));
        }
        // One more character must be read: beyond the block, or the 513th.
        bool at_end = false;
        if (input_cursor + length == input_limit) {
            const unsigned char *before = input_cursor;
            at_end = !scanner_refill(length);
            if (noted.rule != 0)
                noted.end += input_cursor - before;
        }
        if (length == token_limit)
            too_long();
        if (at_end) {
            int rule = take_match({input_cursor + length, state, scanner_accepts[state]}, noted);
            return rule != 0 ? rule : no_match(length);
        }
    }
}

// The first part of every attempt: with more than token_limit bytes in the
// block, one run from the start state, which needs no refill because it
// stops at the limit at the latest. False when the block holds fewer
// (nothing has run then).
[[gnu::always_inline]] inline bool quick_run(scanner_stop &stop, scanner_noted &noted) {
    const unsigned char *first = input_cursor;
    if (input_limit - first <= token_limit)
        return false;
    stop = scanner_code::match(first, first + token_limit, noted);
    return true;
}

// The rest of an attempt: the match a quick run found, else a careful
// attempt (also for one that found no match: a NUL, read again there).
static int finish_attempt(bool ran, const scanner_stop &stop, const scanner_noted &noted) {
    if (ran) {
        if (stop.rule == 0 && stop.at == input_cursor + token_limit && state_has_exit(stop.state))
            too_long();
        if (int rule = take_match(stop, noted))
            return rule;
    }
    return careful_attempt();
}

int yylook() {
    scanner_stop stop;
    scanner_noted noted;
    bool ran = quick_run(stop, noted);
    return finish_attempt(ran, stop, noted);
}

void echo_match() {
    echo_end = input_cursor;
    if (echo_each_match)
        echo_pending();
}

// The commonest matches, a token without hooks and whitespace, are dealt
// with here as soon as the quick run has found them; the others go through
// their rule's action.
int scan_token() {
    for (;;) {
        // Blanks before a token, the commonest match, are taken before the
        // automaton starts: a test of one byte, where the start state's
        // choice among all the first bytes is a jump that is often mispredicted.
        if (input_cursor < input_limit && scanner_code::echo_byte(*input_cursor)) {
            input_cursor = scanner_code::echo_run(input_cursor, input_limit);
            echo_match();
        }
        scanner_stop stop;
        scanner_noted noted;
        bool ran = quick_run(stop, noted);
        int quick = ran ? scanner_quick_action[stop.rule] : 0;
        if (quick > 0) {
            token_start = input_cursor;
            token_length = static_cast<int>(stop.at - input_cursor);
            input_cursor = stop.at;
            echo_match();
            if (quick == TK_IDENTIFIER)
                keep_identifier();
            return quick;
        }
        if (quick == echo_quick_action) {
            input_cursor = scanner_code::echo_run(stop.at, input_limit);
            echo_match();
            continue;
        }
        int token = run_match_action(finish_attempt(ran, stop, noted));
        if (token != scan_on)
            return token;
    }
}
