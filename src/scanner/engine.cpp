// The scanner engine: one longest-match attempt over the generated automaton.
//
// An attempt runs the automaton over the input buffer while it still has
// somewhere to go, noting the end of the longest match. The characters read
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

// Runs the automaton from `state` over [from, stop) while it has somewhere to
// go, noting the longest match (its length counted from `first`). Returns
// where it stopped: at `stop`, or at the byte that leads to the dead state.
static const unsigned char *run_automaton(scanner_state &state, const unsigned char *first,
                                          const unsigned char *from, const unsigned char *stop) {
    scanner_state at = state;
    const unsigned char *next_byte = from;
    for (; next_byte < stop; ++next_byte) {
        scanner_state next = scanner_next[at][scanner_byte_class[*next_byte]];
        if (next == scanner_dead_state)
            break;
        at = next;
        if (scanner_accepts[at] != 0) {
            matched_rule = scanner_accepts[at];
            matched_length = static_cast<int>(next_byte + 1 - first);
        }
    }
    state = at;
    return next_byte;
}

// Steps 1-4 of an attempt from input_cursor: reads until the automaton stops
// and notes the longest match. Leaves input_cursor at the attempt's first
// byte (moved along with a refill) and returns how many bytes it read from
// the buffer: the one that showed the end included, the 0 of end of input not.
static int read_longest() {
    scanner_state state = scanner_start_state;
    int length = 0;  // bytes that moved the automaton
    matched_rule = 0;
    matched_length = 0;
    for (;;) {
        int available = static_cast<int>(std::min<long>(input_limit - input_cursor, token_limit));
        const unsigned char *stopped =
            run_automaton(state, input_cursor, input_cursor + length, input_cursor + available);
        length = static_cast<int>(stopped - input_cursor);
        if (length < available)
            return length + (scanner_has_exit[state] ? 1 : 0);
        if (!scanner_has_exit[state])
            return length;
        // One more character must be read: beyond the buffer, or the 513th.
        bool at_end = false;
        if (input_cursor + length == input_limit) {
            input_cursor = input_limit;
            at_end = !input_fill();
            input_cursor -= length;
        }
        if (length == token_limit)
            too_long();
        if (at_end)
            return length;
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

int yylook() {
    if (input_cursor < input_limit && scanner_lone_rule[*input_cursor] != 0) {
        int rule = scanner_lone_rule[*input_cursor];
        take_match(1);
        return rule;
    }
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

const char *take_lone_run(int rule, std::size_t &length) {
    unsigned char *run = input_cursor;
    unsigned char *end = run;
    while (end < input_limit && scanner_lone_rule[*end] == rule)
        ++end;
    length = static_cast<std::size_t>(end - run);
    if (length > 0) {
        token_text[0] = static_cast<char>(end[-1]);
        token_text[1] = '\0';
        token_length = 1;
        input_cursor = end;
    }
    return reinterpret_cast<const char *>(run);
}
