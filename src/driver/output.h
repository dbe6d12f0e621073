// The shared output stream, the echo writer and the diagnostics.
//
// Every byte the instrumenter writes goes through one buffered stream that
// turns each LF into CR LF. Source bytes enter it through the echo writer,
// which keeps line_number and column_number: the counters therefore describe
// positions in the input, never in the output. The scanner echoes by
// stretches of the input block, written out only when something else must
// follow them. Diagnostics go through report_unexpected, which counts them in
// error_count; inserted texts and the scanner's limit message are writes that
// move no counter.
#pragma once

#include <cstddef>

#include "driver/diagnostics.h"

// Position just after the last echoed byte: line from 1, column from 0. Wide
// enough that no input, however long, makes them wrap.
extern long long line_number;
extern long long column_number;
// Number of diagnostics reported so far; decides the exit status.
extern int error_count;

// Opens the standard streams (decides buffered or console behaviour).
void output_open();

// The echo by stretches. The scanner echoes a match by moving echo_end past
// it in the input block; the bytes [echo_start, echo_end) then count as
// echoed, and go into the stream (each LF as CR LF, moving the counters) when
// anything else is written, when the counters are read for a message, before
// a refill moves the block, and at exit. Both are null until the first block
// is read; a refill starts a new stretch where the block has moved to.
extern const unsigned char *echo_start;
extern const unsigned char *echo_end;
// True on a console, which gets every match at once: the scanner writes each
// stretch out as soon as it has echoed a match.
extern bool echo_each_match;
// Puts the stretch into the stream; echo_start becomes echo_end.
void echo_pending();
// Puts the stretch into the stream and starts a new, empty one at `at`
// (past a byte that is not echoed, or where a refill has moved the block).
void echo_restart(const unsigned char *at);

// Writes one source byte and moves the counters (after the pending stretch).
void echo_char(unsigned char ch);
// Writes the scanner's current match through echo_char.
void echo_token();
// Writes source bytes as that many echo_char calls would, in bulk.
void echo_text(const char *text, std::size_t length);

// Writes text that is not source (inserted calls, messages): no counter moves.
// On a console the text goes out as a whole.
void output_write(const char *text, std::size_t length);
// printf-style formatted output_write.
void output_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Counts an error and writes "%d(%d): %s, \"%s\" unexpected\n" with the
// counters after the pending stretch and the current match's text; also on
// the diagnostics channel when it is open.
void report_unexpected(const char *message, report_kind kind = report_kind::syntax_error);
// Reports the first byte of the current match as an unexpected character.
void report_bad_char();
// Writes the message and a line end (no counter moves, no error is counted);
// also on the channel, where the match that reached the limit began.
void report_limit(const char *message);

// With the channel open, after the parse: a warning on the channel when a
// NUL or a byte 26 ended the input before its end (driver/diagnostics.h).
// Nothing is written inline and no error is counted.
void report_early_end();

// A warning of the exact form's frame names, just after the last byte
// echoed: on the channel, or with it closed on standard error, named `name`.
// Nothing is written inline and no error is counted.
void report_frame_name_warning(const char *text, const char *name);

// Writes out everything the stream holds, the pending stretch included.
void output_flush();
// Flushes the stream, closes standard output and ends the process with the
// given status (3 instead when the flush or the close failed).
[[noreturn]] void exit_process(int status);

// A read of the input or a write or close of the output failed with `error`:
// reports it (driver/diagnostics.h) and ends the run with status 3. After a
// failed read, what the stream holds is written out first.
enum class stream_side { input, output };
[[noreturn]] void fail_stream(stream_side side, int error);

// The batch mode: from now on the output goes to `descriptor` instead of
// standard output (output_reset goes back to 1), and the count of bytes
// written to it since the reset.
void output_to_descriptor(int descriptor);
unsigned long long output_bytes_written();
// Closes the output descriptor unless exit_process has (after a failed run).
void output_abandon();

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
