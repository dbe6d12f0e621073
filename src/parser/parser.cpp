// The parser engine: one LALR(1) parse over the generated tables, calling the
// scanner for a token only when the current state needs one.
//
// A state that shifts nothing and has one reduction (the no-shift marker with
// a rule as its default) must not fetch a token: it reduces at once. That
// decides where inserted text lands, e.g. the enter text right behind a method
// body's opening brace. A fetched token stays held through any number of
// reductions until it is shifted. The stack keeps nothing but state numbers.
// The engine is a template over one dialect's tables and scanner, compiled
// once for each; parse picks one at start and nothing later asks which.
#include "parser/parser.h"

#include "driver/options.h"
#include "driver/output.h"
#include "parse_tables.h"
#include "parse_tables_1_1.h"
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

// A dialect: its parse tables and the scanner that runs on its automaton.
struct dialect_1_0 {
    using tables = ::parse_table_set;
    static int scan() { return scan_token_in<::scanner_machine>(); }
};
struct dialect_1_1 {
    using tables = java_1_1::parse_table_set;
    static int scan() { return scan_token_in<java_1_1::scanner_machine>(); }
};

template <class Dialect>
int fetch_token() {
    int token = Dialect::scan();
    return token < 0 ? 0 : token;
}

#if !VORLEN_DIRECT_PARSER
// The target of the shift of `token` in state s, or -1.
template <class T>
int shift_target(int s, int token) {
    int i = T::shift_base[s] + token;
    if (i >= 0 && i < T::action_table_size && T::accessing_symbol[T::action_table[i]] == token) return T::action_table[i];
    return -1;
}

// The action of the group of state s for `token`: a rule, 0 for error, negative for accept.
template <class T>
int exception_action(int s, int token) {
    int i = T::exception_group_at[s];
    while (T::exception_table[i] != token && T::exception_table[i] >= 0) i += 2;
    return T::exception_table[i + 1];
}

template <class T>
int goto_target(int nonterminal, int from) {
    int i = T::goto_base[nonterminal] + from + 1;
    if (i < T::action_table_size && T::accessing_symbol[T::action_table[i]] == -nonterminal) return T::action_table[i];
    return T::action_table[T::goto_base[nonterminal]];
}

// A rule of one symbol without a tracing action: length code 2.
template <class T>
bool is_unit_rule(int rule) { return (T::rule_step[rule] & 0xff) == 2; }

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
// below, nonterminal, token) above the end state. The fields are as wide as
// the dialect's tables need; the word is 32 bits where they fit, else 64.
constexpr int climb_slot_bits = 14;
constexpr int token_bits = 7;
// The token part of a key: 0 for end of input, 1.. for the tokens, and this while none is held.
constexpr std::uint32_t no_token_key = (1u << token_bits) - 1;
static_assert(last_token - first_token + 2 < static_cast<int>(no_token_key), "a token of either dialect fits its field");

constexpr int bits_for(int count) { return count <= 1 ? 0 : 1 + bits_for((count + 1) / 2); }

template <class T>
struct climb_memory {
    static constexpr int state_bits = bits_for(T::state_count);
    static constexpr int nonterminal_bits = bits_for(T::nonterminal_count + 1);
    static constexpr int word_bits = state_bits + nonterminal_bits + token_bits + state_bits;
    using word = std::conditional_t<word_bits <= 32, std::uint32_t, std::uint64_t>;
    static_assert(word_bits <= 64, "a key and an end state fit one word");
    static constexpr word end_mask = (word{1} << state_bits) - 1;

    static inline word slots[1u << climb_slot_bits];   // 0: empty (no key is 0, no climb starts from nonterminal 0)

    // held_token is no_token, 0 or a token number: fetch_token makes a negative
    // result of the scanner 0, and the scanner returns nothing else.
    static word key(int below, int nonterminal, int held_token) {
        word token = held_token == no_token ? no_token_key
                     : held_token == 0      ? 0
                                            : static_cast<word>(held_token - first_token + 1);
        return (static_cast<word>(below) << nonterminal_bits | static_cast<word>(nonterminal)) << token_bits | token;
    }
    static word &slot(word key) {
        if constexpr (sizeof(word) == 4)
            return slots[(key * 2654435761u) >> (32 - climb_slot_bits)];
        else
            return slots[(key * 0x9E3779B97F4A7C15ull) >> (64 - climb_slot_bits)];
    }
    static void forget() { std::memset(slots, 0, sizeof slots); }
};

// The climb itself: from `state`, entered by a goto from `below`, follow the
// unit rules for as long as the state's action is one of them. Stops where
// the state shifts the held token, would read a token, accepts, fails, or
// reduces by any other rule.
template <class T>
int climb_unit_rules(int below, int state, int held_token) {
    for (;;) {
        if (T::shift_base[state] != no_shift_marker) {
            if (held_token == no_token || shift_target<T>(state, held_token) >= 0) return state;
        }
        int action = T::default_action[state];
        if (action == exception_group_marker) {
            if (held_token == no_token) return state;
            action = exception_action<T>(state, held_token);
        }
        if (action <= 0 || !is_unit_rule<T>(action)) return state;
        state = goto_target<T>(T::rule_step[action] >> rule_step_lhs_shift, below);
    }
}

// Where the goto on `nonterminal` from `below` and the climb from there end.
template <class T>
int goto_and_climb(int below, int nonterminal, int held_token) {
    using memory = climb_memory<T>;
    typename memory::word key = memory::key(below, nonterminal, held_token);
    typename memory::word &slot = memory::slot(key);
    if (slot >> memory::state_bits == key) return static_cast<int>(slot & memory::end_mask);
    int end = climb_unit_rules<T>(below, goto_target<T>(nonterminal, below), held_token);
    slot = key << memory::state_bits | static_cast<typename memory::word>(end);
    return end;
}

#endif

}  // namespace

void parser_reset() {
    if (state_stack != initial_stack)
        std::free(state_stack);
    state_stack = initial_stack;
    stack_capacity = initial_stack_capacity;
#if !VORLEN_DIRECT_PARSER
    // What is remembered follows from the constant tables alone; it is
    // forgotten all the same, so that every run starts as a fresh process does.
    climb_memory<dialect_1_0::tables>::forget();
    climb_memory<dialect_1_1::tables>::forget();
#endif
}

#if VORLEN_DIRECT_PARSER
namespace {

// What the generated decisions run on: the stack, the held token, the
// scanner and the reports. The held token and the index of the top entry
// live in the engine, which the generated code keeps as a local.
template <class Dialect>
class DirectEngine {
public:
    [[gnu::always_inline]] bool push(int state) {
        if (++top == stack_capacity && !grow_stack()) [[unlikely]]
            return false;
        state_stack[top] = state;
        return true;
    }
    int lookahead() {
        if (held_token == no_held_token) held_token = fetch_token<Dialect>();
        return held_token;
    }
    int held() const { return held_token; }
    void shift() { held_token = no_held_token; }
    void reduce(int, int length) { top -= length; }
    void run_action(int rule) { Dialect::tables::run_rule_action(rule); }
    int below() const { return state_stack[top]; }
    int accept() { return 0; }
    int syntax_error() {
        report_unexpected("syntax error");
        return 1;
    }
    int stack_overflow() {
        report_unexpected("yacc stack overflow");
        return 1;
    }

private:
    int top = -1;                     // the index of the top entry of state_stack
    int held_token = no_held_token;   // the lookahead fetched and not yet shifted, 0 at end of input
};

}  // namespace

int parse() {
    if (options.dialect == dialect_id::java_1_1) return java_1_1::run_parse_states(DirectEngine<dialect_1_1>(), 0);
    return run_parse_states(DirectEngine<dialect_1_0>(), 0);
}
#else
// The current state, the held token and the index of the top entry live in
// locals; a growth moves the storage and leaves the index as it is. A
// reduction pops its right side and leaves the top at the state below, where
// the end of its goto and of the climb after it is pushed.
namespace {

template <class Dialect>
int parse_in() {
    using T = typename Dialect::tables;
    int state = 0;
    int top = -1;                 // the index of the top entry of state_stack
    int held_token = no_token;    // the lookahead fetched and not yet shifted, 0 at end of input
    for (;;) {
        if (++top == stack_capacity) {
            if (!grow_stack()) {
                report_unexpected("yacc stack overflow");
                return 1;
            }
        }
        state_stack[top] = state;
        if (T::shift_base[state] != no_shift_marker) {
            if (held_token == no_token) held_token = fetch_token<Dialect>();
            int target = shift_target<T>(state, held_token);
            if (target >= 0) {
                state = target;
                held_token = no_token;
                continue;
            }
        }
        int action = T::default_action[state];
        if (action == exception_group_marker) {
            if (held_token == no_token) held_token = fetch_token<Dialect>();
            action = exception_action<T>(state, held_token);
            if (action < 0) return 0;
        }
        if (action == 0) {
            report_unexpected("syntax error");
            return 1;
        }
        int step = T::rule_step[action];
        top -= (step & 0xff) >> 1;
        int nonterminal = step >> rule_step_lhs_shift;
        int below = state_stack[top];
        if (step & 1) T::run_rule_action(action);
        state = goto_and_climb<T>(below, nonterminal, held_token);
    }
}

}  // namespace

int parse() {
    if (options.dialect == dialect_id::java_1_1) return parse_in<dialect_1_1>();
    return parse_in<dialect_1_0>();
}
#endif
