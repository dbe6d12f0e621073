// The scanner's generated tables for the default dialect: what the engine
// needs to know of the automaton's states besides their moves (which
// scanner_automaton.h holds as code), and the action of each rule.
//
// make_scanner writes them from rules.txt into the build tree (and those of
// the 1.1 dialect from rules_1_1.txt, in namespace java_1_1); the generated
// scanner_sizes.h declares them, with their element types and sizes.
#pragma once

#include "scanner/rule_action.h"
#include "scanner_sizes.h"  // generated: scanner_state, scanner_rule_number, the counts and the tables
