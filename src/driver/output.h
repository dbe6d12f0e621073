// The shared output stream, the echo writer and the diagnostics.
//
// Every byte the instrumenter writes goes through one buffered stream that
// turns each LF into CR LF. Source bytes enter it through echo_char, which
// keeps line_number and column_number: the counters therefore describe
// positions in the input, never in the output. Diagnostics go through
// report_unexpected, which counts them in error_count; inserted texts and the
// scanner's limit message are formatted writes that move no counter.
#pragma once

#include <cstddef>

// Position just after the last echoed byte: line from 1, column from 0.
extern int line_number;
extern int column_number;
// Number of diagnostics reported so far; decides the exit status.
extern int error_count;

// Opens the standard streams (decides buffered or console behaviour).
void output_open();

// Writes one source byte and moves the counters.
void echo_char(unsigned char ch);
// Writes the scanner's current match through echo_char.
void echo_token();
// Writes source bytes as that many echo_char calls would, in bulk.
void echo_text(const char *text, std::size_t length);
// The same for a text that holds no LF and can be read for plain_text_copy
// bytes (a token other than a literal): one fixed-size copy when it is short.
void echo_plain(const char *text, std::size_t length);
constexpr std::size_t plain_text_copy = 32;

// For a writer that puts source bytes into the stream itself and moves the
// counters as echo_char would (the scanner's whitespace runs): the place for
// `length` more bytes in the buffer, or nullptr on a console or when the
// buffer has less room. output_used(end) then takes the bytes up to end.
char *output_room(std::size_t length);
void output_used(char *end);

// Writes text that is not source (inserted calls, messages): no counter moves.
// On a console the text goes out as a whole.
void output_write(const char *text, std::size_t length);
// printf-style formatted output_write.
void output_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Counts an error and writes "%d(%d): %s, \"%s\" unexpected\n".
void report_unexpected(const char *message);
// Reports the first byte of token_text as an unexpected character.
void report_bad_char();

// Writes out everything the stream holds. Write failures are ignored.
void output_flush();
// Flushes the stream and ends the process with the given status.
[[noreturn]] void exit_process(int status);

// Test hooks, for the tests and the fuzzer only (see driver/test_hooks.h).
// Each time the buffer is written out, its bytes (LF already as CR LF) go to
// the sink instead of standard output.
using output_sink = void (*)(const char *bytes, std::size_t length);
void output_to_memory(output_sink sink);
// exit_process calls the handler after flushing, in place of exit. The handler
// must not return (it longjmps back to the caller of the run).
using exit_handler = void (*)(int status);
void set_exit_handler(exit_handler handler);
// Back to the state at program start: counters 0, empty buffer, standard
// output, no handlers.
void output_reset();
