// A stand-in for the scanner and the parser that drives the stream layer from
// standard input, so the driver can be tested at its edge on its own.
//
//   stream_probe            copies every byte (NUL too) through echo_char and
//                           ends with the counters: "[line L, column C]\n"
//   stream_probe scan [T]   a toy scanner: words, single blanks and single
//                           punctuation bytes are echoed through echo_token,
//                           any other byte goes to report_bad_char, a NUL or
//                           the end ends the run; with T, the first token equal
//                           to T (or the end, when T is empty) is reported as
//                           a syntax error and ends the run
//   stream_probe insert N   copies like the default, then writes an inserted
//                           text naming an identifier of N letters "x"
#include <cstring>
#include <string>

#include "driver/input.h"
#include "driver/output.h"
#include "scanner/scanner.h"

char token_text[longest_match_limit + 1];
int token_length;
const char *scanned_text() { return token_text; }

namespace {

void copy_input() {
    for (;;) {
        int ch = input_byte();
        if (ch == 0 && input_at_end())
            return;
        echo_char(static_cast<unsigned char>(ch));
    }
}

bool is_word_byte(int ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

bool is_echoed_byte(int ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\f' || std::strchr("{}()[];,.=+-*/<>!&|?:~%^'\"", ch) != nullptr;
}

// Reads one toy token into token_text; returns its first byte, 0 at the end.
int next_token(int &held) {
    int first = held >= 0 ? held : input_byte();
    held = -1;
    int length = 0;
    if (first != 0)
        token_text[length++] = static_cast<char>(first);
    if (is_word_byte(first)) {
        int ch;
        while (is_word_byte(ch = input_byte()) && length < token_limit)
            token_text[length++] = static_cast<char>(ch);
        held = ch;
    }
    token_text[length] = 0;
    token_length = length;
    return first;
}

[[noreturn]] void scan(const char *error_token) {
    int held = -1;
    for (;;) {
        int first = next_token(held);
        if (first == 0)
            break;
        if (is_word_byte(first) || is_echoed_byte(first)) {
            echo_token();
            if (error_token != nullptr && std::strcmp(token_text, error_token) == 0) {
                report_unexpected("syntax error");
                exit_process(2);
            }
        } else {
            report_bad_char();
        }
    }
    if (error_token != nullptr && *error_token == 0)
        report_unexpected("syntax error");
    exit_process(error_count != 0 ? 2 : 0);
}

}  // namespace

int main(int argc, char **argv) {
    input_open();
    output_open();
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "scan")
        scan(argc > 2 ? argv[2] : nullptr);
    copy_input();
    if (mode == "insert") {
        std::string name(std::stoul(argv[2]), 'x');
        output_printf("{Vorlen.Vorlen.leave(\"%s\", this);\n", name.c_str());
        exit_process(0);
    }
    output_printf("[line %lld, column %lld]\n", line_number, column_number);
    exit_process(0);
}
