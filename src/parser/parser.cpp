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
// and nothing after that asks which dialect runs.
#include "parser/parser.h"

#include "driver/options.h"
#include "driver/output.h"
#include "parse_tables.h"
#if VORLEN_DIRECT_PARSER
#include "parse_states.h"
#include "parse_states_1_1.h"
#endif
#include "scanner/scanner.h"
#include "tokens.h"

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

constexpr int initial_stack_capacity = 150;
constexpr int no_token = no_held_token;

// parse state
int initial_stack[initial_stack_capacity];   // used until the first growth, then never again
int *state_stack = initial_stack;
int stack_capacity = initial_stack_capacity;

// Doubles the capacity: the first time into fresh storage, later by reallocation.
// A capacity that no int can index counts as a failed allocation.
// Out of line: the engine's pushes stay small where they are inlined.
[[gnu::noinline, gnu::cold]] bool grow_stack() {
    if (stack_capacity > INT_MAX / 2) return false;
    int capacity = stack_capacity * 2;
    std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(int);
    int *grown = nullptr;
    if (stack_capacity == initial_stack_capacity) {
        grown = static_cast<int *>(std::malloc(bytes));
        if (grown) std::memcpy(grown, state_stack, sizeof initial_stack);
    } else {
        grown = static_cast<int *>(std::realloc(state_stack, bytes));
    }
    if (!grown) return false;
    state_stack = grown;
    stack_capacity = capacity;
    return true;
}

// The gotos and climbs remembered (parse_engine.inc): one per slot, in one
// word the key (state below, nonterminal, token) above the end state.
constexpr int climb_slot_bits = 14;

// The bits that hold the numbers 0 to count - 1.
constexpr int bits_for(int count) { return count <= 1 ? 0 : 1 + bits_for((count + 1) / 2); }

#include "parser/parse_engine.inc"   // on the default dialect's tables

}  // namespace

#include "dialect_parsers.inc"   // generated: the same engine in every other dialect's namespace, on its tables

parse_failure parse_failure_point;

void parser_reset() {
    parse_failure_point = parse_failure();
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
#define VORLEN_PARSE_IN(id, name) \
    if (options.dialect == dialect_id::id) return parse_out_of_line<id::parse_dialect>();
    VORLEN_OTHER_DIALECTS(VORLEN_PARSE_IN)
#undef VORLEN_PARSE_IN
    return parse_dialect();
}
