// The scanner's generated tables: what the engine needs to know of the
// automaton's states besides their moves (which scanner_automaton.h holds as
// code), and the action of each rule.
//
// make_scanner writes them from rules.txt into the build tree. State 0 is
// dead (no byte leaves it) and state 1 is the start; byte 0 leads every
// state to 0.
#pragma once

#include <cstdint>

#include "scanner_sizes.h"  // generated: scanner_state, scanner_rule_number and the counts

constexpr scanner_state scanner_dead_state = 0;
constexpr scanner_state scanner_start_state = 1;

// Lowest rule a state accepts, 0 for none.
extern const scanner_rule_number scanner_accepts[scanner_state_count];
// True when some byte leads from the state to a live state.
extern const bool scanner_has_exit[scanner_state_count];
// By rule: its token number when the rule does nothing but hand on a token
// (no hook); echo_quick_action when it echoes its match and nothing else
// (then the bytes after it that are each such a match are echoed with it);
// else 0, and entry 0 is 0. The commonest matches need no other look-up.
constexpr int echo_quick_action = -1;
extern const std::int16_t scanner_quick_action[scanner_rule_count + 1];

enum class rule_kind : std::uint8_t { token, echo, comment, unexpected };

struct rule_action {
    rule_kind kind;
    int token;              // token number, for token rules
    void (*before_echo)();  // hook, or nullptr
    void (*after_echo)();   // hook, or nullptr
};

// Action by rule number; entry 0 is unused.
extern const rule_action scanner_rules[scanner_rule_count + 1];
