// Build-time construction: reads tokens.txt and rules.txt into plain lists.
//
// A rule's pattern is the rest of its line after the blanks that follow the
// form field, without trailing blanks or CR, so a pattern may hold blanks
// inside (rule 109's [ \t\n\v\f]). Nothing here interprets the pattern: the
// NFA builder does, and its errors come back with the rule's line number.
#include "scanner/rule_file.h"

#include <fstream>
#include <set>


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

std::string parse_rule_line(const std::string &line, rule_entry &rule) {
    std::size_t pos = 0;
    if (!parse_number(next_field(line, pos), rule.number))
        return "rule number expected";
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
    // `end` cannot lie before `begin`, since a non-blank was found there. For "7 echo - text a b
    // " the form field leaves pos at 13, begin is 14 and end is 16, so the pattern is the 3
    // characters "a b".
    rule.pattern = line.substr(begin, end + 1 - begin);
    // The scanner runs hooks in its token action alone, so a hook on another kind of rule would be
    // silently ignored.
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

}  // namespace

std::string read_tokens(const std::string &path, std::vector<token_entry> &tokens) {
    return read_content_lines(path, [&](const std::string &line, int) -> std::string {
        token_entry token;
        std::size_t pos = 0;
        if (!parse_number(next_field(line, pos), token.number))
            return "token number expected";
        token.name = next_field(line, pos);
        // The second next_field call must come back empty, which rejects anything after the name.
        if (token.name.empty() || !next_field(line, pos).empty())
            return "one token name expected";
        tokens.push_back(token);
        return {};
    });
}

std::string read_rules(const std::string &path, std::vector<rule_entry> &rules) {
    return read_content_lines(path, [&](const std::string &line, int number) -> std::string {
        rule_entry rule;
        rule.line = number;
        std::string error = parse_rule_line(line, rule);
        // A rule that failed halfway is dropped, but the rules read before it stay in `rules`.
        if (error.empty())
            rules.push_back(rule);
        return error;
    });
}

std::string check_rules(const std::vector<token_entry> &tokens, const std::vector<rule_entry> &rules) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // The position fixes the number: entry 0 must be 257, entry 1 must be 258. A gap, a repeat
        // or a swap is reported at the first entry out of step.
        if (tokens[i].number != first_token_number + static_cast<int>(i))
            return "token " + tokens[i].name + " should have the number " +
                   std::to_string(first_token_number + i);
        if (!names.insert(tokens[i].name).second)
            return "token " + tokens[i].name + " is listed twice";
    }
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const rule_entry &rule = rules[i];
        std::string where = "rules line " + std::to_string(rule.line) + ": ";
        // Rules count from 1 because the scanner uses rule 0 for end of input.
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
        // Stops at the first bad pattern; the rules before it have already gone into `machine`.
        if (!result.error.empty())
            return "rules line " + std::to_string(rule.line) + ": " + result.error;
    }
    return {};
}
