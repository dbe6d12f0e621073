// The actions of the token rules that scan_token does not take itself, and
// block_comment, each through a sink (token_queue.h): handed over at once,
// or queued for a trial parse and handed over when the parser takes the token.
//
// Handed over, every match is dealt with the moment it is found: tokens,
// whitespace and line comments are echoed, a block comment is copied to its
// end, an unexpected character is reported and dropped. Echoing a match only moves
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
#include "scanner/token_queue.h"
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

int hand_over_token(const rule_action &action, const unsigned char *end, int token) {
    if (action.before_echo)
        action.before_echo();
    echo_up_to(end);
    if (action.after_echo)
        action.after_echo();
    if (token == TK_IDENTIFIER)
        keep_identifier();
    return token;
}

bool handed_over::unexpected() {
    report_bad_char();
    echo_restart(input_cursor);
    return true;
}

bool handed_over::drop(const unsigned char *at) {
    echo_end = at;
    echo_restart(at + 1);
    return true;
}

int handed_over::end_of_input() {
    echo_restart(input_cursor);  // past a NUL, which is not echoed
    return 0;
}

template <class Machine, class Sink>
int run_match_action_in(int rule) {
    if constexpr (Sink::queues) {
        if (rule < 0)  // recognise_full, recognise_limit
            return rule;
    }
    if (rule == 0)
        return Sink::end_of_input();
    const rule_action &action = Machine::rules[rule];
    switch (action.kind) {
    case rule_kind::token:
        return Sink::token(action);
    case rule_kind::echo:
        // The blanks after it are each a match of their own, echoed alike.
        input_cursor = Machine::echo_run(input_cursor, input_limit);
        Sink::echo_to(input_cursor);
        break;
    case rule_kind::comment:
        Sink::echo_to(input_cursor);
        if (!block_comment<Sink>())
            return recognise_full;
        break;
    case rule_kind::unexpected:
        if (!Sink::unexpected())
            return recognise_full;
        break;
    }
    return scan_on;
}

template int run_match_action_in<scanner_machine, handed_over>(int rule);
template int run_match_action_in<scanner_machine, queued>(int rule);
#define VORLEN_RULE_ACTIONS(id, name)                                            \
    template int run_match_action_in<id::scanner_machine, handed_over>(int rule); \
    template int run_match_action_in<id::scanner_machine, queued>(int rule);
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
// read and not echoed). False when the queue's room ran out.
template <class Sink>
bool block_comment() {
    bool after_star = false;
    for (;;) {
        const unsigned char *at = after_star ? input_cursor : comment_text_end(input_cursor, input_limit);
        if (at == input_limit) {
            input_cursor = input_limit;
            Sink::echo_to(input_cursor);
            refill_result refilled = Sink::refill(0);
            if (refilled != refill_result::more)
                return refilled == refill_result::ended;
            continue;
        }
        unsigned char byte = *at;
        input_cursor = at + 1;
        if (byte == 0)
            return Sink::drop(at);
        if (after_star && byte == '/') {
            Sink::echo_to(input_cursor);
            return true;
        }
        after_star = byte == '*';
    }
}

template bool block_comment<handed_over>();
template bool block_comment<queued>();
