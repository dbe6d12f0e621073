// scan_token and block_comment: the actions of the token rules.
//
// Every match is dealt with the moment yylook finds it: tokens, whitespace
// and line comments are echoed, a block comment is copied to its end, an
// unexpected character is reported and dropped. Only a token ends the loop,
// so when scan_token returns, everything before the token and the token
// itself have been echoed, and nothing read ahead of it has.
#include <cstring>

#include "driver/output.h"
#include "scanner/scanner.h"
#include "scanner/tables.h"
#include "tokens.h"

// The token echo; token_length spares it a search for the terminator.
static void echo_match() { echo_text(token_text, static_cast<std::size_t>(token_length)); }

// Whitespace comes in runs, each byte a match of its own: echoes the rest of the run at once.
static void echo_lone_run(int rule) {
    std::size_t length;
    const char *run = take_lone_run(rule, length);
    echo_text(run, length);
}

static int run_token_action(const rule_action &action) {
    if (action.before_echo)
        action.before_echo();
    echo_match();
    if (action.after_echo)
        action.after_echo();
    if (action.token == TK_IDENTIFIER)
        std::memcpy(identifier_text, token_text, static_cast<std::size_t>(token_length) + 1);
    return action.token;
}

int scan_token() {
    for (;;) {
        int rule = yylook();
        if (rule == 0)
            return 0;
        const rule_action &action = scanner_rules[rule];
        switch (action.kind) {
        case rule_kind::token:
            return run_token_action(action);
        case rule_kind::echo:
            echo_match();
            echo_lone_run(rule);
            break;
        case rule_kind::comment:
            echo_match();
            block_comment();
            break;
        case rule_kind::unexpected:
            report_bad_char();
            break;
        }
    }
}

// Copies "/* ... */" after its opening "/*" up to and including the closing
// "*/", or up to end of input (or a NUL), which ends it silently.
void block_comment() {
    for (;;) {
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
