// Build-time construction: reads tokens.txt and rules.txt into plain lists.
//
// A rule's pattern is the rest of its line after the blanks that follow the
// form field, without trailing blanks or CR, so a pattern may hold blanks
// inside (the whitespace rule's [ \t\n\v\f]). Nothing here interprets the pattern: the
// NFA builder does, and its errors come back with the rule's line number.
#include "scanner/rule_file.h"

#include <fstream>
#include <set>
#include <utility>


namespace {

// Turns the token list and the rule list into vectors of entries, then checks them against each
// other and feeds the rules to the NFA builder. Both readers share one line loop, which skips
// blank and comment lines and passes each other line to a parser that takes it apart field by
// field from a moving position. Errors travel as strings: empty means success, and the first
// message ends the work. The readers look at single lines only, so numbering gaps and unknown
// token names surface in check_rules, which needs both finished lists.
constexpr int first_token_number = 257;
// Counting CR as a blank lets files with CRLF line ends parse like the others: a line holding just
// CR is skipped, and no field keeps one at its end.
constexpr const char *blanks = " \t\r";

bool is_content(const std::string &line) {
    std::size_t first = line.find_first_not_of(blanks);
    return first != std::string::npos && line[first] != '#';
}

std::string at_line(const std::string &path, int line, const std::string &what) {
    return path + ":" + std::to_string(line) + ": " + what;
}

// Splits off the next blank-separated field starting at `pos`.
std::string next_field(const std::string &line, std::size_t &pos) {
    std::size_t begin = line.find_first_not_of(blanks, pos);
    if (begin == std::string::npos) {
        pos = line.size();
        return {};
    }
    std::size_t end = line.find_first_of(blanks, begin);
    if (end == std::string::npos)
        end = line.size();
    pos = end;
    return line.substr(begin, end - begin);
}

// Digits only, so a sign is refused. The limit of six digits keeps the value at 999999 or below,
// so std::stoi cannot throw out of range. `out` is untouched on failure.
bool parse_number(const std::string &field, int &out) {
    if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos || field.size() > 6)
        return false;
    out = std::stoi(field);
    return true;
}

// "-", "before:NAME" or "after:NAME"
bool parse_hook(const std::string &field, rule_entry &rule) {
    if (field == "-")
        return true;
    // The first colon splits the field, and a name must follow it: "before:" fails here, while
    // ":x" fails below because its left part is empty.
    std::size_t colon = field.find(':');
    if (colon == std::string::npos || colon + 1 == field.size())
        return false;
    std::string when = field.substr(0, colon);
    std::string name = field.substr(colon + 1);
    if (when == "before")
        rule.before_echo = name;
    else if (when == "after")
        rule.after_echo = name;
    else
        return false;
    return true;
}

void parse_action(const std::string &field, rule_entry &rule) {
    if (field == "echo")
        rule.kind = action_kind::echo;
    else if (field == "comment")
        rule.kind = action_kind::comment;
    else if (field == "unexpected")
        rule.kind = action_kind::unexpected;
    else {
        // Any other word is taken as a token name, so a misspelt "ecko" passes here and is
        // reported by check_rules as an unknown token.
        rule.kind = action_kind::token;
        rule.token = field;
    }
}

// A rule numbered + is placed by %after and takes its number from its place.
std::string parse_rule_line(const std::string &line, rule_entry &rule, bool &numbered) {
    std::size_t pos = 0;
    std::string number = next_field(line, pos);
    numbered = number != "+";
    if (numbered && !parse_number(number, rule.number))
        return "rule number or + expected";
    std::string action = next_field(line, pos);
    if (action.empty())
        return "action expected";
    parse_action(action, rule);
    if (!parse_hook(next_field(line, pos), rule))
        return "hook expected: -, before:NAME or after:NAME";
    std::string form = next_field(line, pos);
    if (form != "text" && form != "pattern")
        return "form expected: text or pattern";
    rule.plain_text = form == "text";
    std::size_t begin = line.find_first_not_of(blanks, pos);
    std::size_t end = line.find_last_not_of(blanks);
    if (begin == std::string::npos)
        return "pattern expected";
    rule.pattern = line.substr(begin, end + 1 - begin);
    if (rule.kind != action_kind::token && !(rule.before_echo.empty() && rule.after_echo.empty()))
        return "hooks belong to token rules only";
    return {};
}

// Calls read_line(line, number) for every line that is not blank or a
// comment; stops at the first message it returns.
template <typename LineReader>
std::string read_content_lines(const std::string &path, LineReader read_line) {
    std::ifstream in(path);
    if (!in)
        return path + ": cannot open";
    std::string line;
    // Skipped lines are counted too, so a message gives the line's true place in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!is_content(line))
            continue;
        std::string error = read_line(line, number);
        if (!error.empty())
            return at_line(path, number, error);
    }
    return {};
}

// "%include FILE" names a file beside `path`; "%after N" starts the rules
// placed after rule N of the included file. Returns the directive's word and
// its argument, or an empty word for a line of data.
std::pair<std::string, std::string> directive_of(const std::string &line) {
    std::size_t pos = line.find_first_not_of(blanks);
    if (line[pos] != '%')
        return {};
    std::string word = next_field(line, pos);
    std::string argument = next_field(line, pos);
    if (argument.empty() || !next_field(line, pos).empty())
        return {word, ""};
    return {word, argument};
}

// The rules of one file, merged into those of the file it includes. A rule
// keeps its number of the included list in `base` until the file is read;
// the rules placed by this file have base 0.
struct rule_merge {
    std::vector<rule_entry> &rules;
    std::vector<int> base;        // by position: the number in the included list, 0 if added here
    std::size_t place = 0;        // where the next "+" rule goes
    bool placing = false;         // a %after has been read

    std::string include(const std::string &path) {
        if (!rules.empty())
            return "%include must come before every rule";
        std::string error = read_rules(path, rules);
        base.clear();
        for (const rule_entry &rule : rules)
            base.push_back(rule.number);
        return error;
    }

    // After rule `number` of the included list, and after the rules this file
    // has already placed there.
    std::string after(const std::string &number) {
        int n = 0;
        if (!parse_number(number, n))
            return "%after needs a rule number";
        std::size_t at = 0;
        while (at < base.size() && base[at] != n)
            ++at;
        if (at == base.size())
            return "%after " + number + ": the included rules have no rule " + number;
        for (++at; at < base.size() && base[at] == 0; ++at) {
        }
        place = at;
        placing = true;
        return {};
    }

    std::string add(rule_entry &rule, bool numbered) {
        if (numbered == placing)
            return numbered ? "a rule placed by %after is numbered +" : "a rule is numbered + only after %after";
        if (numbered) {
            if (rule.number != static_cast<int>(rules.size()) + 1)
                return "rule number " + std::to_string(rules.size() + 1) + " expected";
            place = rules.size();
        }
        rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(place), rule);
        base.insert(base.begin() + static_cast<std::ptrdiff_t>(place), 0);
        ++place;
        return {};
    }

    // Priority is line order: each rule's number is its place in the merged list.
    void number_by_place() {
        for (std::size_t i = 0; i < rules.size(); ++i)
            rules[i].number = static_cast<int>(i) + 1;
    }
};

}  // namespace

std::string beside(const std::string &path, const std::string &name) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

std::string read_tokens(const std::string &path, std::vector<token_entry> &tokens) {
    return read_content_lines(path, [&](const std::string &line, int) -> std::string {
        auto [directive, argument] = directive_of(line);
        if (directive == "%include" && !argument.empty())
            return read_tokens(beside(path, argument), tokens);
        if (!directive.empty())
            return "only %include FILE is a directive here";
        token_entry token;
        std::size_t pos = 0;
        if (!parse_number(next_field(line, pos), token.number))
            return "token number expected";
        token.name = next_field(line, pos);
        if (token.name.empty() || !next_field(line, pos).empty())
            return "one token name expected";
        tokens.push_back(token);
        return {};
    });
}

std::string read_match_limit(const std::string &path, int &limit) {
    return read_content_lines(path, [&](const std::string &line, int) -> std::string {
        auto [directive, argument] = directive_of(line);
        if (directive == "%include" && !argument.empty())
            return read_match_limit(beside(path, argument), limit);
        if (directive != "%limit")
            return {};
        if (!parse_number(argument, limit) || limit < 1)
            return "%limit needs a number of bytes";
        return {};
    });
}

std::string read_rules(const std::string &path, std::vector<rule_entry> &rules) {
    rule_merge merge{rules, {}};
    for (const rule_entry &rule : rules)
        merge.base.push_back(rule.number);
    std::string error = read_content_lines(path, [&](const std::string &line, int number) -> std::string {
        auto [directive, argument] = directive_of(line);
        if (directive == "%include" && !argument.empty())
            return merge.include(beside(path, argument));
        if (directive == "%after" && !argument.empty())
            return merge.after(argument);
        if (directive == "%limit")
            return {};   // read_match_limit
        if (!directive.empty())
            return "directive expected: %include FILE, %after NUMBER or %limit NUMBER";
        rule_entry rule;
        rule.file = path.substr(path.find_last_of('/') + 1);
        rule.line = number;
        bool numbered = true;
        std::string line_error = parse_rule_line(line, rule, numbered);
        return line_error.empty() ? merge.add(rule, numbered) : line_error;
    });
    merge.number_by_place();
    return error;
}

std::string check_rules(const std::vector<token_entry> &tokens, const std::vector<rule_entry> &rules) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].number != first_token_number + static_cast<int>(i))
            return "token " + tokens[i].name + " should have the number " +
                   std::to_string(first_token_number + i);
        if (!names.insert(tokens[i].name).second)
            return "token " + tokens[i].name + " is listed twice";
    }
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const rule_entry &rule = rules[i];
        std::string where = rule.file + ":" + std::to_string(rule.line) + ": ";
        if (rule.number != static_cast<int>(i) + 1)
            return where + "rule number " + std::to_string(i + 1) + " expected";
        if (rule.kind == action_kind::token && names.count(rule.token) == 0)
            return where + "unknown token " + rule.token;
    }
    if (rules.empty())
        return "no rules";
    return {};
}

std::string rules_nfa(const std::vector<rule_entry> &rules, nfa &machine) {
    for (const rule_entry &rule : rules) {
        pattern_result result = rule.plain_text ? add_text(machine, rule.pattern, rule.number)
                                                : add_pattern(machine, rule.pattern, rule.number);
        if (!result.error.empty())
            return rule.file + ":" + std::to_string(rule.line) + ": " + result.error;
    }
    return {};
}
