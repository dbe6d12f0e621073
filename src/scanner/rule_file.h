// Build-time construction: reads the token list and the token rules.
//
// tokens.txt holds "NUMBER NAME" lines; rules.txt holds one rule a line as
// "NUMBER ACTION HOOK FORM PATTERN" (its own header explains the fields).
// Blank lines and lines starting with '#' are skipped in both. The readers
// check what a line can show by itself; cross-checks live in check_rules.
#pragma once

#include <string>
#include <vector>

#include "scanner/nfa.h"

struct token_entry {
    int number = 0;
    std::string name;  // e.g. "TK_IDENTIFIER"
};

enum class action_kind { token, echo, comment, unexpected };

struct rule_entry {
    int number = 0;
    action_kind kind = action_kind::token;
    std::string token;        // the token name, for token rules
    std::string before_echo;  // hook run before the echo, or empty
    std::string after_echo;   // hook run after the echo, or empty
    bool plain_text = false;  // the pattern is matched exactly as written
    std::string pattern;
    int line = 0;             // line in rules.txt, for messages
};

// Each returns an empty string on success, else a message naming the line.
std::string read_tokens(const std::string &path, std::vector<token_entry> &tokens);
std::string read_rules(const std::string &path, std::vector<rule_entry> &rules);
// Numbers run without gaps (tokens from 257, rules from 1) and every token
// rule names a listed token.
std::string check_rules(const std::vector<token_entry> &tokens, const std::vector<rule_entry> &rules);

// The NFA of all rules, each accepting its own number.
std::string rules_nfa(const std::vector<rule_entry> &rules, nfa &machine);
