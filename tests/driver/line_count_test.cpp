// The line and column counters past 2^31, through each way the echo writer
// puts source bytes: byte by byte, a short text, a long text with line ends,
// and 16-byte pieces. Reaching there through the program takes 2^31 line
// ends (bad_input.py many_lines does that once); the counters are set close
// to it instead.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "driver/test_hooks.h"

namespace {

std::string written;

void keep(const char *bytes, std::size_t length) { written.append(bytes, length); }

std::string report_after(void (*echo)(), long long line, long long column) {
    reset_process_state();
    written.clear();
    output_to_memory(keep);
    line_number = line;
    column_number = column;
    echo();
    output_flush();
    std::size_t echoed = written.size();
    report_unexpected("syntax error");
    output_flush();
    reset_process_state();
    return written.substr(echoed);
}

void two_line_ends_byte_by_byte() {
    echo_char('\n');
    echo_char('\n');
}

void two_line_ends_as_a_short_text() { echo_text("\n\nab", 4); }

void two_line_ends_in_a_long_text() {
    std::string text = std::string(70, ' ') + "\n" + std::string(70, ' ') + "\nab";
    echo_text(text.data(), text.size());
}

void two_line_ends_in_pieces() {
    std::string text = std::string(20, ' ') + "\n" + std::string(20, ' ') + "\nab";
    echo_text(text.data(), text.size());
}

void a_long_line() { echo_text(std::string(100, ' ').data(), 100); }

TEST(LineCount, GoesPastTwoToTheThirtyOneInEveryEchoPath) {
    EXPECT_EQ(report_after(two_line_ends_byte_by_byte, INT_MAX, 7), "2147483649(0): syntax error, \"\" unexpected\r\n");
    EXPECT_EQ(report_after(two_line_ends_as_a_short_text, INT_MAX, 7), "2147483649(2): syntax error, \"\" unexpected\r\n");
    EXPECT_EQ(report_after(two_line_ends_in_a_long_text, INT_MAX, 7), "2147483649(2): syntax error, \"\" unexpected\r\n");
    EXPECT_EQ(report_after(two_line_ends_in_pieces, INT_MAX, 7), "2147483649(2): syntax error, \"\" unexpected\r\n");
}

TEST(LineCount, ColumnsGoPastTwoToTheThirtyOne) {
    EXPECT_EQ(report_after(a_long_line, 3, INT_MAX), "3(2147483747): syntax error, \"\" unexpected\r\n");
}

}  // namespace
