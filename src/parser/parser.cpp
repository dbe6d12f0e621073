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
#include "scanner/scanner.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Tables: a shift of token t in state s sits at action_table[shift_base[s] + t]
// and a goto on nonterminal A from state u at action_table[goto_base[A] + u + 1]
// (the default goto at goto_base[A]); an entry counts only when the accessing
// symbol of the state it names is t (or -A). default_action is a rule, 0 for
// error, or -2: then exception_table holds the group (-1, s), (token, action)...,
// (-2, default), where an action -1 accepts.

constexpr int initial_stack_capacity = 150;
constexpr int no_token = -1;

// parse state
int initial_stack[initial_stack_capacity];   // used until the first growth, then never again
int *state_stack = initial_stack;
int stack_capacity = initial_stack_capacity;
int held_token = no_token;                    // the lookahead fetched and not yet shifted, 0 at end of input

// Doubles the capacity: the first time into fresh storage, later by reallocation.
// A capacity that no int can index counts as a failed allocation.
bool grow_stack() {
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

void hold_token() {
    if (held_token != no_token) return;
    int token = scan_token();
    held_token = token < 0 ? 0 : token;
}

// The target of the shift of held_token in state s, or -1.
int shift_target(int s) {
    int i = shift_base[s] + held_token;
    if (i >= 0 && i < action_table_size && accessing_symbol[action_table[i]] == held_token) return action_table[i];
    return -1;
}

// The action of the group of state s for held_token: a rule, 0 for error, negative for accept.
int exception_action(int s) {
    int i = 0;
    while (exception_table[i] != group_start_code || exception_table[i + 1] != s) i += 2;
    for (i += 2; exception_table[i] != held_token && exception_table[i] >= 0; i += 2) {}
    return exception_table[i + 1];
}

int goto_target(int nonterminal, int from) {
    int i = goto_base[nonterminal] + from + 1;
    if (i < action_table_size && accessing_symbol[action_table[i]] == -nonterminal) return action_table[i];
    return action_table[goto_base[nonterminal]];
}

}  // namespace

void parser_reset() {
    if (state_stack != initial_stack)
        std::free(state_stack);
    state_stack = initial_stack;
    stack_capacity = initial_stack_capacity;
    held_token = no_token;
}

// The current state and the index of the top entry live in locals; a growth
// moves the storage and leaves the index as it is. A reduction pops its right
// side and leaves the top at the state below, where the goto target is pushed.
int parse() {
    int state = 0;
    int top = -1;   // the index of the top entry of state_stack
    held_token = no_token;
    for (;;) {
        if (++top == stack_capacity) {
            if (!grow_stack()) {
                report_unexpected("yacc stack overflow");
                return 1;
            }
        }
        state_stack[top] = state;
        if (shift_base[state] != no_shift_marker) {
            hold_token();
            int target = shift_target(state);
            if (target >= 0) {
                state = target;
                held_token = no_token;
                continue;
            }
        }
        int action = default_action[state];
        if (action == exception_group_marker) {
            hold_token();
            action = exception_action(state);
            if (action < 0) return 0;
        }
        if (action == 0) {
            report_unexpected("syntax error");
            return 1;
        }
        int step = rule_step[action];
        top -= (step & 0xff) >> 1;
        state = goto_target(step >> rule_step_lhs_shift, state_stack[top]);
        if (step & 1) run_rule_action(action);
    }
}
