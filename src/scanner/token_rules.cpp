// scan_token and block_comment: the actions of the token rules.
//
// Every match is dealt with the moment it is found (by yylook, or at once for
// a byte that is a whole match by itself): tokens, whitespace
// and line comments are echoed, a block comment is copied to its end, an
// unexpected character is reported and dropped. Only a token ends the loop,
// so when scan_token returns, everything before the token and the token
// itself have been echoed, and nothing read ahead of it has.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "driver/input.h"
#include "driver/output.h"
#include "scanner/scanner.h"
#include "scanner/tables.h"
#include "tokens.h"

// Whitespace comes in runs, each byte a match of its own: echoes the run at the cursor at once.
static void echo_lone_run(int rule) {
    std::size_t length;
    const char *run = take_lone_run(rule, length);
    echo_text(run, length);
}

// The bytes of a blank run put in the output at most this many at a time.
// When the output buffer has no room for that, a short piece still fits in
// all but its last few dozen bytes (the indentation of a line is mostly shorter).
constexpr std::size_t blank_piece = 256;
constexpr std::size_t short_blank_piece = 16;
// Each byte may go out as two (LF as CR LF), and spaces go in words of eight.
constexpr std::size_t piece_room(std::size_t piece) { return 2 * piece + sizeof(std::uint64_t); }
static_assert(input_slack >= sizeof(std::uint64_t), "a word of blanks may be read at the end of the buffer");

// How many blanks begin at `at` (up to eight) when the word there holds them.
static std::size_t leading_spaces(const unsigned char *at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    std::uint64_t others = word ^ 0x2020202020202020u;
    if (others == 0)
        return sizeof word;
    int bits = std::endian::native == std::endian::little ? std::countr_zero(others) : std::countl_zero(others);
    return static_cast<std::size_t>(bits / 8);
}

// Puts the run of `rule` bytes from [from, stop) into the output at `to`, as
// echo_char would; returns where the run stops.
static const unsigned char *put_blanks(const unsigned char *from, const unsigned char *stop, char *&to, int rule) {
    bool space_in_run = scanner_lone_rule[static_cast<unsigned char>(' ')] == rule;
    const unsigned char *at = from;
    while (at < stop) {
        unsigned char byte = *at;
        if (byte == ' ' && space_in_run) {
            // "\n        ": indentation goes out eight blanks at a time.
            std::size_t blanks = std::min(leading_spaces(at), static_cast<std::size_t>(stop - at));
            std::memcpy(to, "        ", sizeof(std::uint64_t));
            to += blanks;
            at += blanks;
            column_number += static_cast<int>(blanks);
        } else if (scanner_lone_rule[byte] != rule) {
            break;
        } else {
            if (byte == '\n') {
                *to++ = '\r';
                column_number = -1;
                ++line_number;
            }
            *to++ = static_cast<char>(byte);
            ++column_number;
            ++at;
        }
    }
    return at;
}

// Echoes the run of `rule` bytes at the cursor (a run of whitespace, each byte
// a match of its own), as far as the input read so far holds it, straight
// into the output buffer when it has room; token_text then holds the last.
static void echo_blank_run(int rule) {
    for (;;) {
        const unsigned char *from = input_cursor;
        std::size_t piece = blank_piece;
        char *to = output_room(piece_room(piece));
        if (to == nullptr) {
            piece = short_blank_piece;
            to = output_room(piece_room(piece));
        }
        if (to == nullptr) {
            echo_lone_run(rule);
            return;
        }
        std::size_t left = static_cast<std::size_t>(input_limit - from);
        const unsigned char *stop = from + std::min(left, piece);
        const unsigned char *end = put_blanks(from, stop, to, rule);
        output_used(to);
        take_run_to(end);
        if (end < stop || end == input_limit)
            return;
    }
}

// Only literals among the tokens may hold a line end.
static bool may_hold_line_end(int token) { return token == TK_STRING_LITERAL || token == TK_CHAR_LITERAL; }

static_assert(plain_text_copy <= sizeof token_text, "token_text can be read in one fixed-size piece");

static void keep_identifier() {
    if (token_length < static_cast<int>(plain_text_copy))
        std::memcpy(identifier_text, token_text, plain_text_copy);
    else
        std::memcpy(identifier_text, token_text, static_cast<std::size_t>(token_length) + 1);
}

static int run_token_action(const rule_action &action) {
    if (action.before_echo)
        action.before_echo();
    if (may_hold_line_end(action.token))
        echo_token();
    else
        echo_plain(token_text, static_cast<std::size_t>(token_length));
    if (action.after_echo)
        action.after_echo();
    if (action.token == TK_IDENTIFIER)
        keep_identifier();
    return action.token;
}

// Whitespace, a line comment, a block comment or an unexpected character.
static void run_other_action(const rule_action &action, int rule) {
    switch (action.kind) {
    case rule_kind::token:
        break;
    case rule_kind::echo:
        echo_token();
        echo_lone_run(rule);
        break;
    case rule_kind::comment:
        echo_token();
        block_comment();
        break;
    case rule_kind::unexpected:
        report_bad_char();
        break;
    }
}

int scan_token() {
    for (;;) {
        // A byte that is a whole match by itself needs no automaton; a blank
        // starts a run of them, the commonest match after a token, echoed at once.
        int rule = input_cursor < input_limit ? scanner_lone_rule[*input_cursor] : 0;
        if (rule != 0) {
            if (scanner_rules[rule].kind == rule_kind::echo) {
                echo_blank_run(rule);
                continue;
            }
            take_run_to(input_cursor + 1);
        } else {
            rule = yylook();
            if (rule == 0)
                return 0;
        }
        const rule_action &action = scanner_rules[rule];
        if (action.kind == rule_kind::token)
            return run_token_action(action);
        run_other_action(action, rule);
    }
}

// Echoes the bytes at the cursor, as far as the input read so far holds
// them, up to the next '*' or NUL: none of them can end the comment. A '*'
// may begin its close and a NUL ends it, so block_comment reads those itself.
static void echo_comment_text() {
    unsigned char *end = input_cursor;
    while (end < input_limit && *end != '*' && *end != 0)
        ++end;
    echo_text(reinterpret_cast<const char *>(input_cursor), static_cast<std::size_t>(end - input_cursor));
    input_cursor = end;
}

// Copies "/* ... */" after its opening "/*" up to and including the closing
// "*/", or up to end of input (or a NUL), which ends it silently.
void block_comment() {
    for (;;) {
        echo_comment_text();
        int ch = read_char();
        if (ch == 0)
            return;
        echo_char(static_cast<unsigned char>(ch));
        while (ch == '*') {
            ch = read_char();
            if (ch == 0)
                return;
            echo_char(static_cast<unsigned char>(ch));
            if (ch == '/')
                return;
        }
    }
}
