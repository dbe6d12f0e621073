// The parser engine: one LALR(1) parse over the generated tables, calling the
// scanner for a token only when the current state needs one.
//
// A state that shifts nothing and has one reduction (the no-shift marker with
// a rule as its default) must not fetch a token: it reduces at once. That
// decides where inserted text lands, e.g. the enter text right behind a method
// body's opening brace. A fetched token stays held through any number of
// reductions until it is shifted. The stack keeps nothing but state numbers.
// The engine is compiled once per dialect from the same text
// (parse_engine.inc) over that dialect's tables; parse picks one at start,
// and nothing after that asks which dialect runs. The same text serves a
// trial parse, which runs no action, reports nothing and reads tokens the
// scanner has peeked without handing them over: the real parse's fetch
// points, and so the inserted texts, are those of the loop alone.
#include "parser/parser.h"

#include "driver/options.h"
#include "driver/output.h"
#include "parse_tables.h"
#include "scanner/scanner.h"
#include "tokens.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

// Tables: a shift of token t in state s sits at action_table[shift_base[s] + t]
// and a goto on nonterminal A from state u at action_table[goto_base[A] + u + 1]
// (the default goto at goto_base[A]); an entry counts only when the accessing
// symbol of the state it names is t (or -A). default_action is a rule, 0 for
// error, or -2: then exception_table holds the group (-1, s), (token, action)...,
// (-2, default), where an action -1 accepts; exception_group_at[s] is where
// the pairs after (-1, s) begin.

#include "parser/engine_state.inc"  // the state stack and the constants every engine shares
#include "parser/parse_engine.inc"   // on the default dialect's tables

}  // namespace

#include "dialect_parsers.inc"   // generated: the same engine in every other dialect's namespace, on its tables

parse_failure parse_failure_point;

void parser_reset() {
    parse_failure_point = parse_failure();
    release_read = 0;
    refused_construct = -1;
    refused_rule = 0;
    demoted_word = demoted_word_seen{};
    if (state_stack != initial_stack)
        std::free(state_stack);
    state_stack = initial_stack;
    stack_capacity = initial_stack_capacity;
    // What is remembered follows from the constant tables alone; it is
    // forgotten all the same, so that every run starts as a fresh process does.
    forget_climbs();
#define VORLEN_FORGET_CLIMBS(id, name) id::forget_climbs();
    VORLEN_OTHER_DIALECTS(VORLEN_FORGET_CLIMBS)
#undef VORLEN_FORGET_CLIMBS
}

// Out of line, so that no other dialect's engine is inlined beside the
// default one: the default dialect's loop keeps the registers it has when it
// is alone.
template <int (*parse_in_dialect)()>
[[gnu::noinline]] static int parse_out_of_line() { return parse_in_dialect(); }

int parse() {
    release_read = options.release;
#define VORLEN_PARSE_IN(id, name) \
    if (options.dialect == dialect_id::id) return parse_out_of_line<id::parse_dialect>();
    VORLEN_OTHER_DIALECTS(VORLEN_PARSE_IN)
#undef VORLEN_PARSE_IN
    return parse_dialect();
}

bool trial_parse(int start, int held_token, int max_tokens) {
#define VORLEN_TRIAL_IN(id, name) \
    if (options.dialect == dialect_id::id) return id::trial_parse_dialect(start, held_token, max_tokens);
    VORLEN_OTHER_DIALECTS(VORLEN_TRIAL_IN)
#undef VORLEN_TRIAL_IN
    return trial_parse_dialect(start, held_token, max_tokens);
}

int parse_peeking(int ahead) {
#define VORLEN_PARSE_PEEKING_IN(id, name) \
    if (options.dialect == dialect_id::id) return id::parse_dialect_peeking(ahead);
    VORLEN_OTHER_DIALECTS(VORLEN_PARSE_PEEKING_IN)
#undef VORLEN_PARSE_PEEKING_IN
    return parse_dialect_peeking(ahead);
}
