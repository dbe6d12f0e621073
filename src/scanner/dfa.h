// Build-time construction, second step: the NFA as a minimal DFA over byte classes.
//
// Bytes that every character set of the NFA treats alike share one class, so
// a DFA row has one entry per class rather than per byte. State 0 is the dead
// state (every move stays there) and state 1 the start state. A state carries
// the lowest rule number among the NFA states it stands for, or 0; that is
// what makes the earlier rule win a tie of equal length.
#pragma once

#include <cstdint>
#include <vector>

#include "scanner/nfa.h"

constexpr int dead_dfa_state = 0;
constexpr int start_dfa_state = 1;

struct dfa {
    int class_count = 0;
    std::uint8_t byte_class[256] = {};  // class of each byte
    std::vector<int> next;              // next[state * class_count + class]
    std::vector<int> accepts;           // lowest accepted rule per state, 0 for none

    int state_count() const { return static_cast<int>(accepts.size()); }
    int step(int state, unsigned char byte) const { return next[state * class_count + byte_class[byte]]; }
    // True when some byte leads out of `state` to a live state.
    bool has_exit(int state) const;
};

// Folds the bytes into classes and runs the subset construction.
dfa build_dfa(const nfa &machine);
// Merges states that no input can tell apart; keeps 0 dead and 1 start.
dfa minimise(const dfa &machine);
