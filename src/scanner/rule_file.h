// Build-time construction: reads the token list and the token rules.
//
// tokens.txt holds "NUMBER NAME" lines; rules.txt holds one rule a line as
// "NUMBER ACTION HOOK FORM PATTERN" (its own header explains the fields).
// Blank lines and lines starting with '#' are skipped in both. A dialect's
// files add to another's: "%include FILE" reads the file beside them first;
// in a rule file, "%after N" places the rules after it, numbered "+", right
// behind rule N of the included list. The readers check what a line can show
// by itself; cross-checks live in check_rules.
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
    std::string file;         // the rule file it was read from (its name), and
    int line = 0;             // its line there, for messages
};

// The file `name` in the folder of `path`: where "%include name" in `path` reads.
std::string beside(const std::string &path, const std::string &name);

// Each returns an empty string on success, else a message naming the line.
std::string read_tokens(const std::string &path, std::vector<token_entry> &tokens);
// The rules come out in order of priority, each numbered by its place (1, 2, ...).
std::string read_rules(const std::string &path, std::vector<rule_entry> &rules);
// "%limit N": the longest text one match attempt may read, N bytes (the
// default, 512, is the early dialects'); an included file's limit holds
// unless the including file gives its own.
constexpr int default_match_limit = 512;
std::string read_match_limit(const std::string &path, int &limit);
// Numbers run without gaps (tokens from 257, rules from 1) and every token
// rule names a listed token.
std::string check_rules(const std::vector<token_entry> &tokens, const std::vector<rule_entry> &rules);

// The NFA of all rules, each accepting its own number.
std::string rules_nfa(const std::vector<rule_entry> &rules, nfa &machine);
