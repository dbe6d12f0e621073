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

// "%zero-width TK_BEGIN_CAST before TK_LPAREN trial CastTrial": a token that
// holds no bytes, which the parser is given in front of the real token
// `before` (or in front of whatever follows the token `after`) when its
// state would shift it and a trial parse from the side start `start` accepts
// the tokens ahead.
struct ZeroWidthToken {
    int token;        // terminal index
    int before = -1;  // terminal index, or -1
    int after = -1;   // terminal index, or -1
    int start;        // index of the side start (1 is the first %start after the grammar's own)
};

// "%restricted TK_VAR if TK_IDENTIFIER restricted": a word the scanner
// hands on as the keyword token, which the parser takes as one only where
// its state would shift it; where both the keyword and an identifier would
// be shifted, the tokens after it decide (`if`: keyword when the next one is
// in `next` and, with `then`, the one after it in `then_next`; `unless`: not
// the keyword when they are; neither: keyword). A word may have several lines;
// it is the keyword when every `if` line matches and no `unless` line does.
// "restricted" in a list stands for every restricted word.
// "%since 5 TK_ENUM": before release 5 of Java the word is an identifier
// (the dialect's release levels read with one grammar).
struct KeywordSince {
    int token;     // terminal index
    int release;
};

// "%construct 8 lambda_expressions TK_ARROW 488 489": what release R of Java
// added, refused before it: each token listed arrives as a token that no
// state shifts (a syntax error right there), each production listed is a
// syntax error when it would be reduced. The name (its _ read as blanks)
// is what the note of such an error says needs the release.
struct ConstructSince {
    int release;
    std::string name;
    std::vector<int> tokens;        // terminal indexes
    std::vector<int> productions;   // production numbers
};

enum class RestrictedMode { keyword, if_next, unless_next };
struct RestrictedWord {
    int token;   // terminal index
    RestrictedMode mode = RestrictedMode::keyword;
    std::vector<int> next, then_next;   // terminal indexes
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
    // look-ahead decisions, for grammars that are not LALR(1) by themselves
    std::vector<ZeroWidthToken> zero_width_tokens;
    std::vector<RestrictedWord> restricted_words;
    std::vector<KeywordSince> keywords_since;
    std::vector<ConstructSince> constructs_since;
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
