// The scanner engine: one longest-match attempt over the generated automaton.
//
// An attempt runs the automaton over the input buffer while it still has
// somewhere to go, then backs up to the longest match. The characters read
// beyond it are given back by leaving input_cursor at the match's end, so the
// pushback store is simply the stretch of the buffer at input_cursor that the
// last attempt read: reading it again is reading the buffer again.
// Every character read counts against token_limit, including the one that
// shows where a token ends and the 0 of end of input; the 513th read ends the process.
#include "scanner/scanner.h"

#include <algorithm>
#include <cstring>

#include "driver/input.h"
#include "driver/output.h"
#include "scanner/tables.h"

static_assert(input_history >= token_limit, "an attempt steps back over all it read, also across a refill");
// Matches up to this long are copied in one fixed-size piece.
constexpr int short_token_copy = 32;

static_assert(input_slack >= short_token_copy, "a short match is copied in one fixed-size piece");

char token_text[token_limit + 1];
int token_length;
char identifier_text[token_limit + 1];

// The longest match of the current attempt: its rule (0 for none) and length.
static int matched_rule;
static int matched_length;

int read_char() {
    if (input_cursor == input_limit && !input_fill())
        return 0;
    return *input_cursor++;
}

void push_back(int ch) {
    *--input_cursor = static_cast<unsigned char>(ch);
}

void scanner_reset() {
    token_length = 0;
    token_text[0] = '\0';
    identifier_text[0] = '\0';
}

[[noreturn]] static void too_long() {
    output_printf("Input string too long, limit %d\n", token_limit);
    exit_process(1);
}

// Runs the automaton from `row` over [from, stop) while it has somewhere to
// go. Returns where it stopped: at `stop`, or at the byte that leads to the
// dead state. No match is noted on the way: most attempts end in an
// accepting state, and the others run their bytes again in back_up.
static const unsigned char *run_automaton(unsigned &row, const unsigned char *from, const unsigned char *stop) {
    unsigned at = row;
    const unsigned char *next_byte = from;
    for (; next_byte < stop; ++next_byte) {
        unsigned move = scanner_moves[at + scanner_byte_class[*next_byte]];
        if (move == 0)
            break;
        at = move;
    }
    row = at;
    return next_byte;
}

static int row_rule(unsigned row) { return scanner_accepts[row >> scanner_row_shift]; }

// Step 5 for an attempt that moved the automaton over `length` bytes at the
// cursor and ended in `row`: the longest match among them.
static void back_up(unsigned row, int length) {
    matched_rule = row_rule(row);
    matched_length = length;
    if (matched_rule != 0)
        return;
    row = scanner_start_row;
    for (int i = 0; i < length; ++i) {
        row = scanner_moves[row + scanner_byte_class[input_cursor[i]]];
        if (int rule = row_rule(row)) {
            matched_rule = rule;
            matched_length = i + 1;
        }
    }
}

static bool row_has_exit(unsigned row) { return scanner_has_exit[row >> scanner_row_shift]; }

// Steps 1-5 of an attempt from input_cursor: reads until the automaton stops
// and finds the longest match. Leaves input_cursor at the attempt's first
// byte (moved along with a refill) and returns how many bytes it read from
// the buffer: the one that showed the end included, the 0 of end of input not.
static int read_longest() {
    unsigned row = scanner_start_row;
    int length = 0;  // bytes that moved the automaton
    for (;;) {
        int available = static_cast<int>(std::min<long>(input_limit - input_cursor, token_limit));
        length = static_cast<int>(run_automaton(row, input_cursor + length, input_cursor + available) - input_cursor);
        bool exit = row_has_exit(row);
        if (length < available || !exit) {
            back_up(row, length);
            return length + (length < available && exit ? 1 : 0);
        }
        // One more character must be read: beyond the buffer, or the 513th.
        bool at_end = false;
        if (input_cursor + length == input_limit) {
            input_cursor = input_limit;
            at_end = !input_fill();
            input_cursor -= length;
        }
        if (length == token_limit)
            too_long();
        if (at_end) {
            back_up(row, length);
            return length;
        }
    }
}

// token_text = the match at the cursor, which then moves past it. The buffer
// holds input_slack readable bytes past its end, so a short match is one
// fixed-size copy.
static void take_match(int length) {
    if (length <= short_token_copy)
        std::memcpy(token_text, input_cursor, short_token_copy);
    else
        std::memcpy(token_text, input_cursor, static_cast<std::size_t>(length));
    token_text[length] = '\0';
    token_length = length;
    input_cursor += length;
}

// An attempt anywhere: it may need a refill, reach the limit or find the end of input.
[[gnu::noinline]] static int careful_attempt() {
    int read = read_longest();
    if (matched_rule == 0) {
        // Only a 0 first character matches nothing: end of input, or a NUL,
        // which is the last byte any attempt reads and so all the store holds.
        input_cursor += read;
        token_length = 0;
        token_text[0] = '\0';
        return 0;
    }
    take_match(matched_length);
    return matched_rule;
}

int yylook() {
    // With more than token_limit bytes in the buffer, an attempt that stops
    // before the limit needs no refill; one that finds no match (a NUL) or
    // runs to the limit is left to careful_attempt, which starts it again.
    // (scan_token takes a byte that is a whole match by itself before it
    // calls: the automaton would stop after that byte all the same.)
    const unsigned char *first = input_cursor;
    if (input_limit - first > token_limit) {
        unsigned row = scanner_start_row;
        int length = static_cast<int>(run_automaton(row, first, first + token_limit) - first);
        if (length < token_limit) {
            back_up(row, length);
            if (matched_rule != 0) {
                take_match(matched_length);
                return matched_rule;
            }
        }
    }
    return careful_attempt();
}

void take_run_to(const unsigned char *end) {
    if (end == input_cursor)
        return;
    token_text[0] = static_cast<char>(end[-1]);
    token_text[1] = '\0';
    token_length = 1;
    input_cursor += end - input_cursor;
}

const char *take_lone_run(int rule, std::size_t &length) {
    const unsigned char *run = input_cursor;
    const unsigned char *end = run;
    while (end < input_limit && scanner_lone_rule[*end] == rule)
        ++end;
    length = static_cast<std::size_t>(end - run);
    take_run_to(end);
    return reinterpret_cast<const char *>(run);
}
