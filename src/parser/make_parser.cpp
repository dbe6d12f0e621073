// make_parser: builds the parse tables from the token list and the grammar
// file and writes them as C++ source, and a report of every state. It fails,
// and with it the build, when the grammar cannot be read or has a conflict
// that the grammar file does not expect.
//
//   make_parser TOKENS GRAMMAR OUTPUT_DIRECTORY REPORT [DIALECT]
//
// With DIALECT (e.g. 1_1) every file name ends in _DIALECT and everything in
// it is in namespace java_DIALECT, so that the tables of two dialects link
// side by side.
#include "parser/construction.h"
#include "parser/table_writer.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: make_parser TOKENS GRAMMAR OUTPUT_DIRECTORY REPORT [DIALECT]\n");
        return 2;
    }
    if (argc == 6) {
        naming.grammar_file = "src/parser/grammar_" + std::string(argv[5]) + ".txt";
        naming.suffix = "_" + std::string(argv[5]);
        naming.space = "java_" + std::string(argv[5]);
    }
    std::string error;
    if (!construct_tables(argv[1], argv[2], error)) {
        std::fprintf(stderr, "make_parser: %s\n", error.c_str());
        return 1;
    }
    if (!write_tables(argv[3]) || !write_report(argv[4])) {
        std::fprintf(stderr, "make_parser: cannot write the tables into %s or the report %s\n", argv[3], argv[4]);
        return 1;
    }
    return 0;
}
