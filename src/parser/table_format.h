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

// The look-ahead decisions of a grammar that is not LALR(1) by itself, by
// token number (0 for none); each list ends with a 0.
//
// A zero-width token: given to the parser in front of the real token
// `before` (or of the one that follows `after`) where its state would shift
// it and a trial parse from side start `start` accepts the tokens ahead.
struct zero_width_rule {
    int token;
    int before;
    int after;
    int start;
};
// A restricted word: taken as its keyword token only where the parser would
// shift it; where an identifier would be shifted too, as the keyword when
// (if_next) the next token is in `next` and the one after in `then_next`
// (when that is not empty), or (unless_next) the next is not in `next`.
// A word that is a keyword from release `release` of Java on, and an
// identifier before.
struct keyword_since {
    int token;
    int release;
};

enum class restricted_mode { keyword, if_next, unless_next };
constexpr int restricted_list_room = 32;
struct restricted_rule {
    int token;
    restricted_mode mode;
    int next[restricted_list_room];
    int then_next[restricted_list_room];
};
