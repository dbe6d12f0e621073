// Reads the token list and the grammar file into `grammar`.
//
// Nonterminals get their indexes in the order of their first production, so
// the right sides may name nonterminals defined further down. Every fault a
// maintainer can make in the data (a gap in the numbers, an unknown name, an
// unreachable nonterminal, a malformed directive) is reported with its file
// and line, and nothing half-read is used.
#include "parser/grammar.h"
#include "parser/table_format.h"
#include "scanner/rule_file.h"

#include <fstream>
#include <map>
#include <sstream>

// Reading runs in two stages. The line readers first collect raw records in which symbols are
// still names, and build_grammar then turns the names into indexes once every left side is known.
// Symbols are added in a fixed order (tokens, $accept, the other left sides, the side starts), and
// the indexes used by the later phases rest on that order. The name map and the pending directive
// lines are shared by the helpers here, and read_grammar clears them with the grammar before each
// read. Each step returns false with `error` set, which ends the read, so `grammar` may then be
// partly filled and callers must go by the result.
Grammar grammar;

namespace {

// Symbols stay as strings here because a right side may name a nonterminal that is defined later.
// Path and line are kept for messages given after the file is closed, when records from several
// included files are mixed.
struct RawProduction {
    std::string path;   // the file and line it was read from
    int line;
    int number;
    std::string lhs;
    std::vector<std::string> rhs;
    std::string action;
};

// A %zero-width or %restricted line, resolved once every symbol is known.
struct RawLookahead {
    std::string path;
    int line;
    std::vector<std::string> words;
};

// The production stays an unchecked number until the whole grammar is read, since its upper limit
// is not known before then.
struct RawConflict {
    std::string path;
    int line;
    std::string token;
    int production;
};

// Tokens and nonterminals share this one map; an index below terminal_count tells a token from a
// nonterminal.
std::map<std::string, int> symbol_index;
// Holds the %since and %construct lines too, in reading order across included files.
std::vector<RawLookahead> raw_lookaheads;

std::string where(const std::string &path, int line) {
    return path + ":" + std::to_string(line) + ": ";
}

// The words of one line, with a comment from '#' to the line end removed.
std::vector<std::string> words_of(const std::string &line) {
    // Without a '#', find gives npos and substr takes the whole line. A '#' inside a word cuts the
    // line there as well.
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

bool parse_number(const std::string &text, int &value) {
    // Nine digits at most keeps the value within a 32-bit int, so the sum below cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // For "48" the value goes 0, 4, 48. A bad character further on leaves the partial value
        // behind, so callers use it only when the result is true.
        value = value * 10 + (c - '0');
    }
    return true;
}

bool is_token_name(const std::string &name) { return name.rfind("TK_", 0) == 0; }

int add_symbol(const std::string &name) {
    // The index is the size before the push, which keeps indexes dense. Adding a name twice would
    // point the map at the newer index, so names from the input are looked up before they are
    // added.
    int index = static_cast<int>(grammar.symbol_names.size());
    grammar.symbol_names.push_back(name);
    symbol_index[name] = index;
    return index;
}

// The terminals: end of input, then the token list the scanner is built from,
// whose numbers rise by one from the first.
bool read_terminals(const std::string &path, std::string &error) {
    std::vector<token_entry> tokens;
    // read_tokens hands back its message as the result; an empty one means success.
    error = read_tokens(path, tokens);
    if (!error.empty()) return false;
    // Takes index 0 with token number 0, so symbol_names and token_numbers stay parallel. The name
    // contains blanks, so no word of a grammar line can match it.
    add_symbol("end of input");
    grammar.token_numbers.push_back(0);
    for (const token_entry &token : tokens) {
        int previous = grammar.token_numbers.back();
        if (!is_token_name(token.name) || symbol_index.count(token.name)) {
            error = path + ": bad or repeated token " + token.name;
            return false;
        }
        // `previous` is 0 only for the first token, which may therefore have any positive number.
        // After 257 only 258 is accepted.
        if (token.number <= 0 || (previous != 0 && token.number != previous + 1)) {
            error = path + ": token numbers must rise by one, at " + token.name;
            return false;
        }
        add_symbol(token.name);
        grammar.token_numbers.push_back(token.number);
    }
    // Must be set before any nonterminal is added: is_terminal and nonterminal_number both depend
    // on it, and every symbol added later counts as a nonterminal.
    grammar.terminal_count = static_cast<int>(grammar.symbol_names.size());
    // End of input is already counted, so one real token makes two.
    if (grammar.terminal_count < 2) { error = path + ": no tokens"; return false; }
    return true;
}

// "%start Name" (the first is the grammar's own start symbol, every further
// one a side start), "%shift TK_X over 127", or a look-ahead line
// (%zero-width, %restricted), kept until every symbol is known
bool read_directive(const std::vector<std::string> &words, const std::string &path, int line,
                    std::vector<std::string> &starts, std::vector<RawConflict> &conflicts) {
    if (words[0] == "%start" && words.size() == 2) {
        // Only collected here; build_grammar checks that the name is a nonterminal, which cannot
        // be known yet.
        starts.push_back(words[1]);
        return true;
    }
    if ((words[0] == "%zero-width" || words[0] == "%restricted" || words[0] == "%since" || words[0] == "%construct") &&
        words.size() >= 2) {
        // Only the keyword and the presence of one argument are checked here. The resolvers rely
        // on that when they read words[1] without testing the size.
        raw_lookaheads.push_back({path, line, words});
        return true;
    }
    int production = 0;
    if (words[0] == "%shift" && words.size() == 4 && words[2] == "over" && parse_number(words[3], production)) {
        conflicts.push_back({path, line, words[1], production});
        return true;
    }
    return false;
}

// "48 ModifiedMethodNameMark :  => trace_capture_name"
bool read_production(const std::vector<std::string> &words, int line, RawProduction &production) {
    production.line = line;
    // Three words are the least, as in "48 Name :", which is a production with an empty right
    // side.
    if (words.size() < 3 || !parse_number(words[0], production.number) || words[2] != ":") return false;
    production.lhs = words[1];
    size_t i = 3;
    // For the example above, i starts at 3 and stops there on "=>", so the right side is empty; i
    // + 2 is 5, the word count, and the action is words[4].
    for (; i < words.size() && words[i] != "=>"; ++i) production.rhs.push_back(words[i]);
    if (i < words.size()) {
        if (i + 2 != words.size()) return false;
        production.action = words[i + 1];
    }
    // A token cannot be a left side, so tokens and nonterminals never compete for a name.
    // Right-side names are checked later, in resolve.
    return !is_token_name(production.lhs);
}

// "%include grammar.txt" reads that file, beside this one, at this point: a
// dialect's grammar is another's plus the lines after the %include.
bool read_grammar_lines(const std::string &path, std::vector<RawProduction> &productions,
                        std::vector<std::string> &starts, std::vector<RawConflict> &conflicts, std::string &error) {
    std::ifstream in(path);
    if (!in) { error = path + ": cannot open"; return false; }
    // Counted per file, so messages from an included file give its own line numbers.
    int line_no = 0;
    for (std::string line; std::getline(in, line);) {
        ++line_no;
        std::vector<std::string> words = words_of(line);
        if (words.empty()) continue;
        bool ok = false;
        if (words[0] == "%include" && words.size() == 2) {
            // The included lines go into the same lists at this point, so a %start in a file
            // included first becomes the grammar's own start. The error is passed on unchanged
            // because it already names the inner file.
            if (!read_grammar_lines(beside(path, words[1]), productions, starts, conflicts, error)) return false;
            ok = true;
        } else if (words[0][0] == '%') {
            ok = read_directive(words, path, line_no, starts, conflicts);
        } else {
            RawProduction production;
            production.path = path;
            ok = read_production(words, line_no, production);
            productions.push_back(production);
        }
        if (!ok) { error = where(path, line_no) + "cannot read this line"; return false; }
    }
    return true;
}

// Production numbers must be exactly 1..N; the result is indexed by number.
bool order_by_number(std::vector<RawProduction> &productions, std::string &error) {
    // Slot 0 stays an empty filler, so that a production's number is its index.
    std::vector<RawProduction> ordered(productions.size() + 1);
    std::vector<bool> seen(productions.size() + 1, false);
    for (RawProduction &p : productions) {
        // With N productions, N distinct numbers within 1..N must fill every slot, so no separate
        // test for gaps is needed. Of the numbers 1, 2, 4, the 4 is refused because it is above 3.
        if (p.number < 1 || p.number > static_cast<int>(productions.size()) || seen[p.number]) {
            error = where(p.path, p.line) + "production numbers must run from 1 without gaps or repeats";
            return false;
        }
        seen[p.number] = true;
        ordered[p.number] = p;
    }
    productions.swap(ordered);
    return true;
}

bool resolve(const RawProduction &raw, Production &production, std::string &error) {
    production.number = raw.number;
    // at() needs the left side to be in the map already; build_grammar adds them all before the
    // first call.
    production.lhs = symbol_index.at(raw.lhs);
    production.action = raw.action;
    for (const std::string &name : raw.rhs) {
        auto found = symbol_index.find(name);
        if (found == symbol_index.end()) {
            error = where(raw.path, raw.line) + name + (is_token_name(name) ? " is not a token" : " has no production");
            return false;
        }
        production.rhs.push_back(found->second);
    }
    return true;
}

void mark_reachable(int symbol, std::vector<bool> &reachable) {
    if (reachable[symbol]) return;
    // Marked before descending, so a recursive rule ends at the test above instead of looping.
    // Tokens get marked too but have no productions to follow.
    reachable[symbol] = true;
    for (const Production &p : grammar.productions)
        if (p.lhs == symbol)
            for (int s : p.rhs) mark_reachable(s, reachable);
}

bool check_reachable(const std::string &path, std::string &error) {
    std::vector<bool> reachable(grammar.symbol_names.size(), false);
    // $accept is the first symbol added after the tokens, so its index is terminal_count.
    mark_reachable(grammar.terminal_count, reachable);
    // The side starts' augmented symbols stand in no right side, so they have to be roots
    // themselves. Nonterminals used only by a side start are reached through them.
    for (const SideStart &side : grammar.side_starts) mark_reachable(grammar.productions[side.production].lhs, reachable);
    // Starts after the tokens: a token that no production uses is not an error.
    for (int s = grammar.terminal_count; s < symbol_count(); ++s) {
        if (!reachable[s]) {
            error = path + ": nonterminal " + grammar.symbol_names[s] + " cannot be reached from the start symbol";
            return false;
        }
    }
    return true;
}

// A token a %shift or look-ahead line names, as a terminal index, or -1.
int token_index(const std::string &name) {
    auto found = symbol_index.find(name);
    return found == symbol_index.end() || !is_terminal(found->second) || found->second == 0 ? -1 : found->second;
}

bool resolve_conflicts(const std::vector<RawConflict> &conflicts, std::string &error) {
    for (const RawConflict &c : conflicts) {
        int token = token_index(c.token);
        // production_count includes production 0 but not the side starts, so with 500 productions
        // in the grammar file it is 501 and 1..500 are accepted.
        if (token < 0 || c.production < 1 || c.production >= production_count()) {
            error = where(c.path, c.line) + "%shift needs a token and a production number";
            return false;
        }
        grammar.expected_conflicts.push_back({token, c.production});
    }
    return true;
}

// "%zero-width TK_Z before|after TK_T trial Start"
bool resolve_zero_width(const RawLookahead &raw, std::string &error) {
    const std::vector<std::string> &w = raw.words;
    ZeroWidthToken zero;
    // The size test is repeated so that a line of the wrong length gives -1 instead of reading
    // past its end.
    zero.token = w.size() == 6 ? token_index(w[1]) : -1;
    int real = w.size() == 6 ? token_index(w[3]) : -1;
    zero.start = -1;
    for (size_t k = 0; w.size() == 6 && k < grammar.side_starts.size(); ++k)
        if (grammar.symbol_names[grammar.side_starts[k].symbol] == w[5]) zero.start = static_cast<int>(k) + 1;
    // A line without exactly six words already has token -1, and the || stops there, before w[2]
    // and w[4] are read.
    if (zero.token < 0 || real < 0 || (w[2] != "before" && w[2] != "after") || w[4] != "trial" || zero.start < 0) {
        error = where(raw.path, raw.line) + "%zero-width needs TOKEN before|after TOKEN trial SIDE_START";
        return false;
    }
    (w[2] == "before" ? zero.before : zero.after) = real;
    grammar.zero_width_tokens.push_back(zero);
    return true;
}

// The tokens of a list from words[from] up to "then" or the end; false on an unknown name.
bool read_token_list(const std::vector<std::string> &words, size_t &at, std::vector<int> &tokens,
                     const std::vector<int> &restricted) {
    // `at` is left on "then" or at the end of the words, which is how the caller knows whether a
    // second list follows.
    for (; at < words.size() && words[at] != "then"; ++at) {
        if (words[at] == "restricted") {
            // `restricted` has one entry per %restricted line, so a word with several lines is
            // inserted several times and counts that often towards the length limit.
            tokens.insert(tokens.end(), restricted.begin(), restricted.end());
            continue;
        }
        int token = token_index(words[at]);
        if (token < 0) return false;
        tokens.push_back(token);
    }
    return true;
}

// "%restricted TK_W [if|unless TOKENS [then TOKENS]]"
bool resolve_restricted(const RawLookahead &raw, const std::vector<int> &restricted, std::string &error) {
    const std::vector<std::string> &w = raw.words;
    RestrictedWord word;
    word.token = token_index(w[1]);
    bool ok = word.token >= 0;
    size_t at = 3;
    if (ok && w.size() > 2) {
        // Any word other than "if" gives unless_next for the moment; the next line refuses
        // whatever is neither "if" nor "unless".
        word.mode = w[2] == "if" ? RestrictedMode::if_next : RestrictedMode::unless_next;
        ok = (w[2] == "if" || w[2] == "unless") && read_token_list(w, at, word.next, restricted) && !word.next.empty();
        if (ok && at < w.size()) {
            // Steps over "then"; the list after it must not be empty.
            ++at;
            ok = read_token_list(w, at, word.then_next, restricted) && !word.then_next.empty();
        }
    }
    ok = ok && word.next.size() < restricted_list_room && word.then_next.size() < restricted_list_room;
    if (!ok) {
        error = where(raw.path, raw.line) + "%restricted needs TOKEN [if|unless TOKENS [then TOKENS]], each list shorter than " +
                std::to_string(restricted_list_room);
        return false;
    }
    grammar.restricted_words.push_back(word);
    return true;
}

// "%since RELEASE TK_WORD..."
bool resolve_since(const RawLookahead &raw, std::string &error) {
    const std::vector<std::string> &w = raw.words;
    int release = 0;
    bool ok = w.size() >= 3 && parse_number(w[1], release);
    for (size_t k = 2; ok && k < w.size(); ++k) {
        int token = token_index(w[k]);
        ok = token >= 0;
        // "%since 5 TK_ENUM" gives the pair TK_ENUM, 5: one entry for each word listed, with the
        // token first although the line has the release first.
        if (ok) grammar.keywords_since.push_back({token, release});
    }
    if (!ok) error = where(raw.path, raw.line) + "%since needs a release number and tokens";
    return ok;
}

// "%construct RELEASE NAME TK_TOKEN... PRODUCTION..."
bool resolve_construct(const RawLookahead &raw, std::string &error) {
    const std::vector<std::string> &w = raw.words;
    ConstructSince construct;
    // Four words are the least: the directive, release, name and one token or production.
    bool ok = w.size() >= 4 && parse_number(w[1], construct.release);
    if (ok) {
        construct.name = w[2];
        for (char &c : construct.name)
            if (c == '_') c = ' ';
    }
    for (size_t k = 3; ok && k < w.size(); ++k) {
        int number = 0;
        // A word of digits is a production number and anything else must be a token. A number of
        // ten or more digits does not parse, so it is looked up as a token and refused.
        if (parse_number(w[k], number)) {
            ok = number >= 1 && number < production_count();
            construct.productions.push_back(number);
        } else {
            int token = token_index(w[k]);
            ok = token >= 0;
            construct.tokens.push_back(token);
        }
    }
    if (!ok) {
        error = where(raw.path, raw.line) + "%construct needs a release, a name, and tokens or production numbers";
        return false;
    }
    grammar.constructs_since.push_back(construct);
    return true;
}

bool resolve_lookaheads(std::string &error) {
    // All restricted words are gathered before any line is resolved, so "restricted" in a list
    // also covers words whose lines come later. An unknown name is left out here and reported by
    // the second loop.
    std::vector<int> restricted;
    for (const RawLookahead &raw : raw_lookaheads)
        if (raw.words[0] == "%restricted" && token_index(raw.words[1]) >= 0)
            restricted.push_back(token_index(raw.words[1]));
    for (const RawLookahead &raw : raw_lookaheads) {
        // read_directive stores only four keywords, so the last branch is %restricted.
        bool ok = raw.words[0] == "%zero-width" ? resolve_zero_width(raw, error)
                  : raw.words[0] == "%since"    ? resolve_since(raw, error)
                  : raw.words[0] == "%construct" ? resolve_construct(raw, error)
                                                 : resolve_restricted(raw, restricted, error);
        if (!ok) return false;
    }
    return true;
}

// The nonterminal a %start line names, or -1.
int start_nonterminal(const std::string &name) {
    auto found = symbol_index.find(name);
    return found == symbol_index.end() || is_terminal(found->second) ? -1 : found->second;
}

// S'_k -> S end-of-input for each side start S, after everything else.
bool add_side_starts(const std::vector<std::string> &starts, const std::string &path, std::string &error) {
    // Entry 0 is the grammar's own start, which build_grammar has already handled.
    for (size_t k = 1; k < starts.size(); ++k) {
        int symbol = start_nonterminal(starts[k]);
        // The $accept_ name is in the map once a side start has been added, so this lookup catches
        // a symbol named twice.
        if (symbol < 0 || symbol == grammar.start_symbol || symbol_index.count("$accept_" + starts[k])) {
            error = path + ": %start " + starts[k] + " must name another nonterminal, once";
            return false;
        }
        int augmented = add_symbol("$accept_" + starts[k]);
        // The next free index is also the number: after productions 0..500 the first side start
        // gets 501 and the second 502.
        int number = static_cast<int>(grammar.productions.size());
        // The 0 on the right side is the terminal index of end of input.
        grammar.productions.push_back({number, augmented, {symbol, 0}, ""});
        grammar.side_starts.push_back({symbol, number});
    }
    return true;
}

bool build_grammar(std::vector<RawProduction> &raw, const std::vector<std::string> &starts,
                   const std::vector<RawConflict> &conflicts, const std::string &path, std::string &error) {
    if (raw.empty()) { error = path + ": no productions"; return false; }
    if (!order_by_number(raw, error)) return false;
    // Added straight after the tokens, which makes it nonterminal number 0 in the tables.
    int augmented = add_symbol("$accept");
    // Runs after the sort, so nonterminal indexes follow production numbers and not the order of
    // lines. Every left side is in the map before any right side is resolved.
    for (size_t n = 1; n < raw.size(); ++n)
        if (!symbol_index.count(raw[n].lhs)) add_symbol(raw[n].lhs);
    grammar.start_symbol = starts.empty() ? -1 : start_nonterminal(starts[0]);
    if (grammar.start_symbol < 0) {
        error = path + ": %start must name a nonterminal";
        return false;
    }
    // Pushed first, so that the productions that follow land at the index equal to their number.
    grammar.productions.push_back({0, augmented, {grammar.start_symbol, 0}, ""});
    for (size_t n = 1; n < raw.size(); ++n) {
        Production production;
        if (!resolve(raw[n], production, error)) return false;
        grammar.productions.push_back(production);
    }
    // The side starts come first: the reachability check uses them as roots, production_count
    // subtracts them when later steps check numbers, and %zero-width looks up its trial start
    // among them.
    return add_side_starts(starts, path, error) && check_reachable(path, error) &&
           resolve_conflicts(conflicts, error) && resolve_lookaheads(error);
}

}  // namespace

bool read_grammar(const std::string &tokens_path, const std::string &grammar_path, std::string &error) {
    // Drops whatever an earlier read left, so a second call does not meet old names as repeated
    // tokens.
    grammar = Grammar();
    symbol_index.clear();
    raw_lookaheads.clear();
    std::vector<RawProduction> raw;
    std::vector<std::string> starts;
    std::vector<RawConflict> conflicts;
    // The && chain stops at the first failure, so `error` keeps that step's message.
    return read_terminals(tokens_path, error) && read_grammar_lines(grammar_path, raw, starts, conflicts, error) &&
           build_grammar(raw, starts, conflicts, grammar_path, error);
}
