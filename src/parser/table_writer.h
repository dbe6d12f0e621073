// Writing out what the table construction built.
#pragma once

#include <string>

// parse_tables.h, parse_tables.cpp and parse_actions.cpp in `directory`.
bool write_tables(const std::string &directory);
// The readable account of every state.
bool write_report(const std::string &path);
