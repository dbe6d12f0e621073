// The parser engine: one LALR(1) parse over the generated tables, calling the
// scanner for a token only when the current state needs one.
//
// A state that shifts nothing and has one reduction (the no-shift marker with
// a rule as its default) must not fetch a token: it reduces at once. That
// decides where inserted text lands, e.g. the enter text right behind a method
// body's opening brace. A fetched token stays held through any number of
// reductions until it is shifted. The stack keeps nothing but state numbers.
#include "parser/parser.h"

#include "driver/output.h"
#include "parse_tables.h"
#if VORLEN_DIRECT_PARSER
#include "parse_states.h"
#endif
#include "scanner/scanner.h"
#include "tokens.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// Report time only: where the parse stood, for the notes of the channel.
void note_failure(int held_token, int top) {
    parse_failure_point = {held_token, state_stack, top + 1};
}

int fetch_token() {
    int token = scan_token();
    return token < 0 ? 0 : token;
}

#if !VORLEN_DIRECT_PARSER
// The target of the shift of `token` in state s, or -1.
int shift_target(int s, int token) {
    int i = shift_base[s] + token;
    if (i >= 0 && i < action_table_size && accessing_symbol[action_table[i]] == token) return action_table[i];
    return -1;
}

// The action of the group of state s for `token`: a rule, 0 for error, negative for accept.
int exception_action(int s, int token) {
    int i = exception_group_at[s];
    while (exception_table[i] != token && exception_table[i] >= 0) i += 2;
    return exception_table[i + 1];
}

int goto_target(int nonterminal, int from) {
    int i = goto_base[nonterminal] + from + 1;
    if (i < action_table_size && accessing_symbol[action_table[i]] == -nonterminal) return action_table[i];
    return action_table[goto_base[nonterminal]];
}

// A rule of one symbol without a tracing action: length code 2.
bool is_unit_rule(int rule) { return (rule_step[rule] & 0xff) == 2; }

// Unit-rule climbs. An operand climbs one rule of one symbol per precedence
// level (primary, unary, multiplicative, ... expression) before the token
// after it can be shifted; each step pops one state and takes a goto from
// the same state below, reads no token that is not already held, and runs no
// tracing action. Where such a climb ends depends on nothing but the state
// below, the nonterminal it starts from and the held token (or that none is
// held, where it stops at the first state that would read one), so the engine
// remembers the end of each climb it has made and goes there directly the
// next time. The steps it skips would only push and pop states at the same
// stack position, so neither the output nor a stack growth changes. A goto
// that starts no climb is remembered the same way (its end is its target):
// a remembered goto is one read, where the table lookup is three that wait
// on each other.

// The gotos and climbs remembered: one per slot, in one word the key (state
// below, nonterminal, token) above the end state.
constexpr int climb_slot_bits = 14;
constexpr int state_bits = 9;
constexpr int nonterminal_bits = 7;
constexpr int token_bits = 7;
constexpr std::uint32_t climb_end_mask = (1u << state_bits) - 1;
// The token part of a key: 0 for end of input, 1.. for the tokens, and this while none is held.
constexpr std::uint32_t no_token_key = (1u << token_bits) - 1;
static_assert(parse_state_count <= (1 << state_bits), "a state fits a state field");
static_assert(parse_nonterminal_count < (1 << nonterminal_bits), "a nonterminal fits its field");
static_assert(last_token - first_token + 1 < static_cast<int>(no_token_key), "a token fits its field");
static_assert(state_bits + nonterminal_bits + token_bits + state_bits <= 32, "a key and an end state fit one word");

std::uint32_t climb_memory[1u << climb_slot_bits];   // 0: empty (no key is 0, no climb starts from nonterminal 0)

// The climb itself: from `state`, entered by a goto from `below`, follow the
// unit rules for as long as the state's action is one of them. Stops where
// the state shifts the held token, would read a token, accepts, fails, or
// reduces by any other rule.
int climb_unit_rules(int below, int state, int held_token) {
    for (;;) {
        if (shift_base[state] != no_shift_marker) {
            if (held_token == no_token || shift_target(state, held_token) >= 0) return state;
        }
        int action = default_action[state];
        if (action == exception_group_marker) {
            if (held_token == no_token) return state;
            action = exception_action(state, held_token);
        }
        if (action <= 0 || !is_unit_rule(action)) return state;
        state = goto_target(rule_step[action] >> rule_step_lhs_shift, below);
    }
}

// held_token is no_token, 0 or a token number: fetch_token makes a negative
// result of the scanner 0, and the scanner returns nothing else.
std::uint32_t climb_key(int below, int nonterminal, int held_token) {
    std::uint32_t token = held_token == no_token ? no_token_key
                          : held_token == 0      ? 0
                                                 : static_cast<std::uint32_t>(held_token - first_token + 1);
    return (static_cast<std::uint32_t>(below) << nonterminal_bits | static_cast<std::uint32_t>(nonterminal))
               << token_bits |
           token;
}

// Where the goto on `nonterminal` from `below` and the climb from there end.
int goto_and_climb(int below, int nonterminal, int held_token) {
    std::uint32_t key = climb_key(below, nonterminal, held_token);
    std::uint32_t &slot = climb_memory[(key * 2654435761u) >> (32 - climb_slot_bits)];
    if (slot >> state_bits == key) return static_cast<int>(slot & climb_end_mask);
    int end = climb_unit_rules(below, goto_target(nonterminal, below), held_token);
    slot = key << state_bits | static_cast<std::uint32_t>(end);
    return end;
}

#endif

}  // namespace

parse_failure parse_failure_point;

void parser_reset() {
    parse_failure_point = parse_failure();
    if (state_stack != initial_stack)
        std::free(state_stack);
    state_stack = initial_stack;
    stack_capacity = initial_stack_capacity;
#if !VORLEN_DIRECT_PARSER
    // What is remembered follows from the constant tables alone; it is
    // forgotten all the same, so that every run starts as a fresh process does.
    std::memset(climb_memory, 0, sizeof climb_memory);
#endif
}

#if VORLEN_DIRECT_PARSER
namespace {

// What the generated decisions run on: the stack, the held token, the
// scanner and the reports. The held token and the index of the top entry
// live in the engine, which the generated code keeps as a local.
class DirectEngine {
public:
    [[gnu::always_inline]] bool push(int state) {
        if (++top == stack_capacity && !grow_stack()) [[unlikely]]
            return false;
        state_stack[top] = state;
        return true;
    }
    int lookahead() {
        if (held_token == no_held_token) held_token = fetch_token();
        return held_token;
    }
    int held() const { return held_token; }
    void shift() { held_token = no_held_token; }
    void reduce(int, int length) { top -= length; }
    void run_action(int rule) { run_rule_action(rule); }
    int below() const { return state_stack[top]; }
    int accept() { return 0; }
    int syntax_error() {
        note_failure(held_token, top);
        report_unexpected("syntax error");
        return 1;
    }
    int stack_overflow() {
        report_unexpected("yacc stack overflow", report_kind::stack_overflow);
        return 1;
    }

private:
    int top = -1;                     // the index of the top entry of state_stack
    int held_token = no_held_token;   // the lookahead fetched and not yet shifted, 0 at end of input
};

}  // namespace

int parse() { return run_parse_states(DirectEngine(), 0); }
#else
// The current state, the held token and the index of the top entry live in
// locals; a growth moves the storage and leaves the index as it is. A
// reduction pops its right side and leaves the top at the state below, where
// the end of its goto and of the climb after it is pushed.
int parse() {
    int state = 0;
    int top = -1;                 // the index of the top entry of state_stack
    int held_token = no_token;    // the lookahead fetched and not yet shifted, 0 at end of input
    for (;;) {
        if (++top == stack_capacity) {
            if (!grow_stack()) {
                report_unexpected("yacc stack overflow", report_kind::stack_overflow);
                return 1;
            }
        }
        state_stack[top] = state;
        if (shift_base[state] != no_shift_marker) {
            if (held_token == no_token) held_token = fetch_token();
            int target = shift_target(state, held_token);
            if (target >= 0) {
                state = target;
                held_token = no_token;
                continue;
            }
        }
        int action = default_action[state];
        if (action == exception_group_marker) {
            if (held_token == no_token) held_token = fetch_token();
            action = exception_action(state, held_token);
            if (action < 0) return 0;
        }
        if (action == 0) {
            note_failure(held_token, top);
            report_unexpected("syntax error");
            return 1;
        }
        int step = rule_step[action];
        top -= (step & 0xff) >> 1;
        int nonterminal = step >> rule_step_lhs_shift;
        int below = state_stack[top];
        if (step & 1) run_rule_action(action);
        state = goto_and_climb(below, nonterminal, held_token);
    }
}
#endif
