// Build-time construction, last step: the minimised automaton as C++ code.
//
// Writes scanner_automaton.h, namespace scanner_code: match and run (see
// scanner/automaton.h), echo_run and echo_byte; then scanner_machine, which
// names the code and the tables of one dialect for the engine's templates. One label per state, a
// comment naming what the state has read and what it accepts, its moves as
// range tests or a switch on the byte, a run skip where
// the state loops on itself over at least wide_run_bytes bytes, and a note
// of the match where the back-up may need it.
#pragma once

#include <string>
#include <vector>

#include "scanner/dfa.h"
#include "scanner/rule_file.h"

// A self-loop over at least this many bytes is skipped as a run.
constexpr int wide_run_bytes = 16;

// True when a run in `state` may have to come back to the match that ends in
// it: it accepts, and one of its moves leads to a state that accepts nothing.
bool notes_match(const dfa &machine, int state);

// The bytes each of which is a whole match, by itself, of a rule that only
// echoes (the start state's move on it leads to a state without exits).
char_set echo_run_bytes(const dfa &machine, const std::vector<rule_entry> &rules);

// Where the code goes: its first line, the suffix of the dialect's file names
// ("" or e.g. "_1_1") and the namespace around it all ("" for none).
struct automaton_naming {
    std::string note;
    std::string suffix;
    std::string space;
};

std::string automaton_source(const dfa &machine, const std::vector<rule_entry> &rules,
                             const automaton_naming &naming);
