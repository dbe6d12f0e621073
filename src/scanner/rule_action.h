// What the scanner's generated tables are made of, shared by the tables of
// every dialect (scanner_sizes.h and scanner_sizes_1_1.h declare them).
//
// State 0 of every automaton is dead (no byte leaves it) and state 1 is the
// start; byte 0 leads every state to 0.
#pragma once

#include <cstdint>

constexpr int scanner_dead_state = 0;
constexpr int scanner_start_state = 1;

// In scanner_quick_action: the rule echoes its match and does nothing else.
constexpr int echo_quick_action = -1;

enum class rule_kind : std::uint8_t { token, echo, comment, unexpected };

struct rule_action {
    rule_kind kind;
    int token;              // token number, for token rules
    void (*before_echo)();  // hook, or nullptr
    void (*after_echo)();   // hook, or nullptr
};
