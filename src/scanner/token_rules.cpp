// The actions of the token rules that scan_token does not take itself, and
// block_comment.
//
// Every match is dealt with the moment it is found: tokens, whitespace and
// line comments are echoed, a block comment is copied to its end, an
// unexpected character is reported and dropped. Echoing a match only moves
// echo_end past it (the echo writer copies the stretch out when something
// else is written), so a hook that writes before a token's echo runs while
// echo_end is still at the token's start. Only a token ends the loop, so when
// scan_token returns, everything before the token and the token itself have
// been echoed, and nothing read ahead of it has.
#include "driver/input.h"
#include "driver/output.h"
#include "scanner/byte_runs.h"
#include "scanner/scanner.h"
#include "scanner/tables.h"
#include "dialect_scanners.h"  // generated: every dialect's scanner_machine and tokens

#include <string_view>

// The rule actions, the name reader and the notes are compiled once and use
// the default dialect's token numbers with every dialect's tables: each
// dialect's token list begins with the default's, name for name.
constexpr bool begins_with_default_tokens(int first, int last, const char *const *names) {
    if (first != first_token || last < last_token)
        return false;
    for (int t = first_token; t <= last_token; ++t)
        if (std::string_view(names[t - first_token]) != token_names[t - first_token])
            return false;
    return true;
}
#define VORLEN_SAME_TOKENS(id, name)                                                         \
    static_assert(begins_with_default_tokens(id::first_token, id::last_token, id::token_names), \
                  "the tokens of dialect " name " begin with the default dialect's, numbered alike");
VORLEN_OTHER_DIALECTS(VORLEN_SAME_TOKENS)
#undef VORLEN_SAME_TOKENS

static int run_token_action(const rule_action &action) {
    if (action.before_echo)
        action.before_echo();
    echo_match();
    if (action.after_echo)
        action.after_echo();
    if (action.token == TK_IDENTIFIER)
        keep_identifier();
    return action.token;
}

template <class Machine>
int run_match_action_in(int rule) {
    if (rule == 0) {
        echo_restart(input_cursor);  // past a NUL, which is not echoed
        return 0;
    }
    const rule_action &action = Machine::rules[rule];
    switch (action.kind) {
    case rule_kind::token:
        return run_token_action(action);
    case rule_kind::echo:
        // The blanks after it are each a match of their own, echoed alike.
        input_cursor = Machine::echo_run(input_cursor, input_limit);
        echo_match();
        break;
    case rule_kind::comment:
        echo_match();
        block_comment();
        break;
    case rule_kind::unexpected:
        report_bad_char();
        echo_restart(input_cursor);
        break;
    }
    return scan_on;
}

template int run_match_action_in<scanner_machine>(int rule);
#define VORLEN_RULE_ACTIONS(id, name) template int run_match_action_in<id::scanner_machine>(int rule);
VORLEN_OTHER_DIALECTS(VORLEN_RULE_ACTIONS)
#undef VORLEN_RULE_ACTIONS

// The first '*' or NUL from `at` (or `stop`): none of the bytes before it
// can end a comment.
static const unsigned char *comment_text_end(const unsigned char *at, const unsigned char *stop) {
#if defined(__SSE2__)
    using namespace byte_runs;
    return skip_until(at, stop, [](lanes bytes) { return either(equal(bytes, '*'), equal(bytes, 0)); });
#else
    while (at < stop && *at != '*' && *at != 0)
        ++at;
    return at;
#endif
}

// Copies "/* ... */" after its opening "/*" up to and including the closing
// "*/", or up to end of input or a NUL, which ends it silently (the NUL is
// read and not echoed).
void block_comment() {
    bool after_star = false;
    for (;;) {
        const unsigned char *at = after_star ? input_cursor : comment_text_end(input_cursor, input_limit);
        if (at == input_limit) {
            input_cursor = input_limit;
            echo_match();
            if (!scanner_refill(0))
                return;
            continue;
        }
        unsigned char byte = *at;
        input_cursor = at + 1;
        if (byte == 0) {
            echo_end = at;
            echo_restart(input_cursor);
            return;
        }
        if (after_star && byte == '/') {
            echo_match();
            return;
        }
        after_star = byte == '*';
    }
}
