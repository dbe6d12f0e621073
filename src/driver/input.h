// Standard input in text mode.
//
// Standard input is read in large blocks and translated in place with the
// text-mode rules: CR LF arrives as one LF (also across two reads), a lone CR
// stays CR, a byte 26 ends a file or a pipe (a console drops it and the rest
// of its line, and a line that begins with it ends the input), and a failed
// read (anything but end of input) ends the run with status 3 through
// fail_stream (driver/output.h). The scanner reads the translated bytes straight from
// the block ([input_cursor, input_limit), refilled by input_fill); input_byte
// delivers them one at a time, 0 at end of input again and again (a NUL byte
// in the input is also delivered as 0).
#pragma once

#include <cstddef>

// The bytes of the current block not yet delivered: [input_cursor, input_limit).
// The input_history bytes before input_cursor are always there to be written,
// and after a refill they hold the last bytes delivered before it, so a reader
// may step back over up to that many bytes it has read.
extern const unsigned char *input_cursor;
extern const unsigned char *input_limit;
// Where the bytes still held begin: [input_kept_from, input_limit) is input
// delivered or to be delivered, in order (the kept history and the block).
// Read only when a report is made.
extern const unsigned char *input_kept_from;
constexpr std::size_t input_history = 512;
// More bytes that a refill can keep in front of the new block, for the
// scanner's look-ahead (input_fill's `keep`).
constexpr std::size_t input_lookahead_room = 128 * 1024;
// Bytes past input_limit that may be read (never used): a short run can be
// copied in one fixed-size piece.
constexpr std::size_t input_slack = 32;

// Called with input_cursor at input_limit: reads and translates the next
// block; false when the input has ended and nothing is left to deliver. The
// last max(input_history, keep) bytes delivered stay in front of it; `keep`
// is at most input_history + input_lookahead_room.
bool input_fill(std::size_t keep = input_history);
// Reads the next block and returns its first byte, or 0 at end of input.
int input_refill();

inline int input_byte() {
    return input_cursor < input_limit ? *input_cursor++ : input_refill();
}

// True once input_byte has returned 0 for the end of input, as opposed to a
// 0 that stands for a NUL byte.
bool input_at_end();

// Report time only: true when the block holds the last of the input (no
// more is read), and true while input_kept_from is still the input's start.
bool input_all_read();
bool input_held_from_start();

// Report time only, after the parse took the end of input: true when a NUL
// byte (*byte 0) or a byte 26 (*byte 26) ended the input with bytes after it
// (*unread of them, as they are in the input, CR LF as two), for a file or a
// pipe whose blocks were kept as read (input_open with the channel open).
// The rest of the input is read to count it unless it is a regular file.
bool input_ended_early(int *byte, long long *unread);

// Opens standard input (decides file-or-pipe or console behaviour).
void input_open();
// From now on the input is read from `descriptor` instead of standard input
// (the batch mode; input_reset goes back to 0).
void input_from_descriptor(int descriptor);

// Test hooks, for the tests and the fuzzer only (see driver/test_hooks.h).
// From now on the input is [bytes, bytes + size), read as a file or a pipe,
// at most read_size bytes per read; the bytes must outlive the run.
void input_from_memory(const unsigned char *bytes, std::size_t size, std::size_t read_size);
// Back to the state at program start: standard input, nothing read.
void input_reset();
