// The special values of the parse tables, shared by the construction that
// writes them and the engine that reads them.
#pragma once

// shift_base of a state that shifts no token; accessing_symbol of state 0.
constexpr int no_shift_marker = -10000000;
// default_action of a state whose action depends on the lookahead.
constexpr int exception_group_marker = -2;
// In exception_table: the first element of the pair opening a group (-1, state)
// and of the pair closing it (-2, default); and the action accept.
constexpr int group_start_code = -1;
constexpr int group_end_code = -2;
constexpr int accept_code = -1;
// rule_step packs a rule's left side above its rule_length_code, which is below 256.
constexpr int rule_step_lhs_shift = 8;
// The engine's held token when none is held (0 is end of input).
constexpr int no_held_token = -1;
