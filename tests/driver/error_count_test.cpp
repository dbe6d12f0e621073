// The error count decides the exit status, so it must never come back to 0.
// Reaching the largest count through the program would take 2^31 reported
// bytes of input; the count is set close to it instead.
#include <climits>

#include <gtest/gtest.h>

#include "driver/test_hooks.h"

namespace {

void discard(const char *, std::size_t) {}

TEST(ErrorCount, StopsAtTheLargestCountInsteadOfWrappingToZero) {
    reset_process_state();
    output_to_memory(discard);
    error_count = INT_MAX - 1;
    report_unexpected("syntax error");
    EXPECT_EQ(error_count, INT_MAX);
    report_unexpected("syntax error");
    EXPECT_EQ(error_count, INT_MAX);
    reset_process_state();
    EXPECT_EQ(error_count, 0);
}

}  // namespace
