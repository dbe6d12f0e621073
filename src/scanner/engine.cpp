// The scanner engine: one longest-match attempt over the generated automaton.
//
// An attempt runs the automaton over the input buffer while it still has
// somewhere to go, noting the end of the longest match. The characters read
// beyond it are given back by stepping input_cursor back over them, so the
// pushback store is the pushback_depth bytes at input_cursor, in input order.
// Every character read counts against token_limit, including the one that
// shows where a token ends and the 0 of end of input; the 513th read ends the process.
#include "scanner/scanner.h"

#include <algorithm>
#include <cstring>

#include "driver/input.h"
#include "driver/output.h"
#include "scanner/tables.h"

static_assert(input_history >= token_limit, "an attempt steps back over all it read, also across a refill");

char token_text[token_limit + 1];
int token_length;
char identifier_text[token_limit + 1];

// Characters given back and not read again yet: the bytes [input_cursor, input_cursor + pushback_depth).
static int pushback_depth;
// The longest match of the current attempt: its rule (0 for none) and length.
static int matched_rule;
static int matched_length;

int read_char() {
    if (pushback_depth > 0)
        --pushback_depth;
    else if (input_cursor == input_limit && !input_fill())
        return 0;
    return *input_cursor++;
}

void push_back(int ch) {
    *--input_cursor = static_cast<unsigned char>(ch);
    ++pushback_depth;
}

void scanner_reset() {
    pushback_depth = 0;
    token_length = 0;
    token_text[0] = '\0';
    identifier_text[0] = '\0';
}

[[noreturn]] static void too_long() {
    output_printf("Input string too long, limit %d\n", token_limit);
    exit_process(1);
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
        while (length < available) {
            scanner_state next = scanner_next[state][scanner_byte_class[input_cursor[length]]];
            if (next == scanner_dead_state)
                return length + (scanner_has_exit[state] ? 1 : 0);
            state = next;
            ++length;
            if (scanner_accepts[state] != 0) {
                matched_rule = scanner_accepts[state];
                matched_length = length;
            }
        }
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

// The byte at the cursor is a whole match of `rule` by itself.
static int take_lone_match(int rule) {
    token_text[0] = static_cast<char>(*input_cursor++);
    token_text[1] = '\0';
    token_length = 1;
    if (pushback_depth > 0)
        --pushback_depth;
    return rule;
}

int yylook() {
    if (input_cursor < input_limit && scanner_lone_rule[*input_cursor] != 0)
        return take_lone_match(scanner_lone_rule[*input_cursor]);
    int stored = pushback_depth;
    int read = std::max(stored, read_longest());
    if (matched_rule == 0) {
        // Only a 0 first character matches nothing: end of input. The store goes with it.
        input_cursor += read;
        pushback_depth = 0;
        token_length = 0;
        token_text[0] = '\0';
        return 0;
    }
    std::memcpy(token_text, input_cursor, static_cast<std::size_t>(matched_length));
    token_text[matched_length] = '\0';
    token_length = matched_length;
    input_cursor += matched_length;
    pushback_depth = read - matched_length;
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
        pushback_depth = std::max(0, pushback_depth - static_cast<int>(length));
        input_cursor = end;
    }
    return reinterpret_cast<const char *>(run);
}
