// Writing out what the table construction built.
#pragma once

#include <string>

// The names of the table set being written: the grammar file named in the
// first line, the suffix of the file names ("" or e.g. "_1_1") and the
// namespace everything is written in ("" for none, else e.g. "java_1_1").
struct table_naming {
    std::string grammar_file = "src/parser/grammar.txt";
    std::string suffix;
    std::string space;

    std::string open() const { return space.empty() ? "" : "namespace " + space + " {\n\n"; }
    std::string close() const { return space.empty() ? "" : "\n}  // namespace " + space + "\n"; }
};
extern table_naming naming;

// parse_tables.h, parse_tables.cpp and parse_actions.cpp in `directory`
// (each name with naming.suffix before its extension).
bool write_tables(const std::string &directory);
// The readable account of every state.
bool write_report(const std::string &path);

// Shared by the writers: the first line of every generated file; a file
// written under a temporary name and renamed when whole, so an interrupted
// build never leaves half of one behind; an item as "N Lhs : a . b".
std::string generated_note();
bool write_whole_file(const std::string &path, const std::string &text);
std::string item_text(int item);
