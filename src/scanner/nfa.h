// Build-time construction, first step: the token patterns as one Thompson NFA.
//
// Every pattern becomes a fragment with one entry and one exit state; the
// exit of rule N's fragment is marked as accepting N, and a shared start
// state reaches every rule's entry by an empty move. A state moves on a set
// of characters to one successor, or without input to any number of
// successors, or accepts. The character 0 is in no set: it is end of input.
#pragma once

#include <bitset>
#include <string>
#include <vector>

using char_set = std::bitset<256>;

struct nfa_state {
    char_set on;           // characters of the move to `next`; empty for an empty-move state
    int next = -1;         // successor on a character of `on`
    std::vector<int> empty;  // successors without input
    int accepts = 0;       // rule number accepted here, 0 for none
};

struct nfa {
    std::vector<nfa_state> states;
    int start = -1;
};

// The result of adding one pattern: empty error means success.
struct pattern_result {
    std::string error;  // what is wrong and where, e.g. "unclosed bracket at 4"
};

// Creates an NFA holding only its start state.
nfa make_nfa();

// Adds a rule written as a regular expression; its matches accept `rule`.
pattern_result add_pattern(nfa &machine, const std::string &pattern, int rule);
// Adds a rule that matches exactly `text`.
pattern_result add_text(nfa &machine, const std::string &text, int rule);

// The set a regular expression's single-character item stands for, for tests:
// parses `item` (e.g. "[^\\']" or "." or "\\n") and returns its set.
// Returns false when `item` is not exactly one character item.
bool parse_char_item(const std::string &item, char_set &out);
