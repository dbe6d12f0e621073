// construct_tables: the phases of the table construction in order, stopping
// with a message when the grammar cannot be read or has a conflict that the
// grammar file does not expect.
#include "parser/construction.h"

bool construct_tables(const std::string &tokens_path, const std::string &grammar_path, std::string &error) {
    automaton = Automaton();
    if (!read_grammar(tokens_path, grammar_path, error)) return false;
    build_states();
    find_lookaheads();
    choose_actions();
    std::vector<std::string> conflicts = unexpected_conflicts();
    if (!conflicts.empty()) {
        error = grammar_path + ": the grammar has conflicts it does not expect:";
        for (const std::string &message : conflicts) error += "\n  " + message;
        return false;
    }
    choose_defaults();
    pack_tables();
    return true;
}
