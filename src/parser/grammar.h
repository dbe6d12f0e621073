// The grammar as the table construction sees it: symbols, productions, the
// expected conflicts. read_grammar fills it from the token list and the
// grammar file; every later phase of the construction only reads it.
#pragma once

#include <string>
#include <vector>

// Symbols are indexed densely: terminals first (index 0 is end of input, then
// the tokens in the order of their numbers), then the nonterminals, the
// augmented start symbol first. A nonterminal's number in the tables is its
// index minus terminal_count, so the augmented start symbol is number 0 and
// the grammar's own nonterminals are 1, 2, ...
struct Production {
    int number;              // as written in the grammar file; production 0 is the augmented start
    int lhs;                 // symbol index of the left side
    std::vector<int> rhs;    // symbol indexes of the right side
    std::string action;      // tracing action run on reduction; empty for none
};

// An expected shift/reduce conflict: `terminal` is shifted instead of reducing `production`.
struct ExpectedConflict {
    int terminal;
    int production;
};

// A side start symbol (a %start line after the first): its augmented
// production S'_k -> S end-of-input comes after the grammar's own productions
// and S'_k after all other nonterminals, so that neither moves a number of
// the grammar's own; both stay out of the tables' rules and nonterminals.
struct SideStart {
    int symbol;       // S
    int production;   // S'_k -> S end-of-input
};

struct Grammar {
    // symbols
    std::vector<std::string> symbol_names;   // by symbol index
    std::vector<int> token_numbers;          // by terminal index: 0, then 257, 258, ...
    int terminal_count = 0;
    int start_symbol = -1;                   // the grammar's own start symbol (the first %start)
    std::vector<SideStart> side_starts;      // the further %start lines, in order
    // productions, indexed by number
    std::vector<Production> productions;
    std::vector<ExpectedConflict> expected_conflicts;
};

extern Grammar grammar;

inline int symbol_count() { return static_cast<int>(grammar.symbol_names.size()); }
inline bool is_terminal(int symbol) { return symbol < grammar.terminal_count; }
// The number of a nonterminal in the tables (the augmented start symbol is 0).
inline int nonterminal_number(int symbol) { return symbol - grammar.terminal_count; }
// Both without the side starts' augmented symbols and productions.
inline int nonterminal_count() {
    return symbol_count() - grammar.terminal_count - 1 - static_cast<int>(grammar.side_starts.size());
}
inline int production_count() {
    return static_cast<int>(grammar.productions.size() - grammar.side_starts.size());
}

// Reads the token list (lines "NUMBER TK_NAME", numbers without gaps) and the
// grammar file. On any fault in either it returns false with a message that
// names the file and line in `error`.
bool read_grammar(const std::string &tokens_path, const std::string &grammar_path, std::string &error);
