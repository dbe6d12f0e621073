// Writing out what the table construction built.
#pragma once

#include <string>

// parse_tables.h, parse_tables.cpp and parse_actions.cpp in `directory`.
bool write_tables(const std::string &directory);
// parse_states.h in `directory`: the decisions of the tables as code (engine_writer.cpp).
bool write_engine(const std::string &directory);
// The readable account of every state.
bool write_report(const std::string &path);

// Shared by the writers: the first line of every generated file; a file
// written under a temporary name and renamed when whole, so an interrupted
// build never leaves half of one behind; an item as "N Lhs : a . b".
const char *generated_note();
bool write_whole_file(const std::string &path, const std::string &text);
std::string item_text(int item);
