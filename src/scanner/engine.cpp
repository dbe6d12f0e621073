// The scanner engine: one longest-match attempt over the generated automaton.
//
// An attempt reads while the automaton still has somewhere to go, recording
// the state after every character, then backs up to the last recorded state
// that accepts a rule, giving the characters beyond it back to the pushback
// store (LIFO, so they return in input order). Every character read counts
// against token_limit, including the one that shows where a token ends and
// the 0 of end of input; the 513th read ends the process.
#include "scanner/scanner.h"

#include "driver/input.h"
#include "driver/output.h"
#include "scanner/tables.h"

char token_text[token_limit + 1];
int token_length;
char identifier_text[token_limit + 1];

// Characters read beyond a match, waiting for the next read; the top is last.
static unsigned char pushback[token_limit];
static int pushback_depth;
// State after each character of the current attempt.
static scanner_state state_record[token_limit];

static inline int next_char() {
    return pushback_depth > 0 ? pushback[--pushback_depth] : input_byte();
}

static inline void give_back(int ch) { pushback[pushback_depth++] = static_cast<unsigned char>(ch); }

int read_char() { return next_char(); }

void push_back(int ch) { give_back(ch); }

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

// Steps 1-4 of an attempt: reads until the automaton stops; returns how many
// states were recorded (equal to token_length).
static int read_longest() {
    scanner_state state = scanner_start_state;
    token_length = 0;
    while (scanner_has_exit[state]) {
        int ch = next_char();
        if (token_length == token_limit)
            too_long();
        scanner_state next = scanner_next[state][scanner_byte_class[ch]];
        if (next == scanner_dead_state) {
            give_back(ch);
            break;
        }
        token_text[token_length] = static_cast<char>(ch);
        state_record[token_length++] = state = next;
    }
    return token_length;
}

int yylook() {
    for (int recorded = read_longest(); recorded > 0; --recorded) {
        int rule = scanner_accepts[state_record[recorded - 1]];
        if (rule != 0) {
            token_length = recorded;
            token_text[token_length] = '\0';
            return rule;
        }
        give_back(static_cast<unsigned char>(token_text[recorded - 1]));
    }
    // Only a 0 first character matches nothing: end of input.
    pushback_depth = 0;
    token_length = 0;
    token_text[0] = '\0';
    return 0;
}
