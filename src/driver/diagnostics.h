// The diagnostics channel: every report once more, one line each, for an
// editor, a build tool or vorlen-tree.
//
// With the channel open, each report the filter writes inline on standard
// output is also given as
//
//   NAME:LINE:COLUMN: error: MESSAGE
//   NAME:LINE:COLUMN: note: TEXT          (only where a note applies)
//
// a failed read or write as `NAME: error: REASON`, and an input that a NUL or
// Ctrl-Z byte ended before its end (the parse took that byte as the end of
// input) as
//
//   NAME:LINE:COLUMN: warning: a NUL byte ends the input here; N bytes after it are not read
//
// at that byte (`a Ctrl-Z byte (26)`; `1 byte after it is not read`), for a
// file or a pipe, not a terminal; N counts the bytes as they are in the input
// (a CR LF is two), read to the end to count them when the input is not a
// regular file. No warning changes the exit status. The exact form warns of
// a compact source file whose class it cannot name as javac does:
//
//   NAME:LINE:COLUMN: warning: the fields and methods at the top level make this a compact source file, ...
//
// at the end of the first field or method at the top level (also with the
// channel closed, on standard error: no name is written wrong in silence).
//
// MESSAGE is the inline message without its `LINE(COLUMN): ` (`syntax error, "x" unexpected`), with
// every byte below 32 and byte 127 escaped, so that a report is always one
// line: LF as \n, CR as \r, tab as \t, any other as \xHH (two lower-case hex
// digits). A backslash of the source stays as it is: the escaped form is for
// reading, the inline report is the exact one. LINE counts from 1 and COLUMN
// from 1, in bytes of the text-mode input (CR LF counts as one byte):
//   - a syntax error (and a stack overflow) stands at the first byte of the
//     token named; at end of input, just after the last byte read. A token
//     over several lines stands at its start too, unless the start of its
//     first line is no longer held (of the blocks read before the current
//     one only the last 512 bytes are kept): then just after its last byte;
//   - an unexpected character stands at that character;
//   - the scanner's limit stands where the match that grew too long began;
//   - an early end stands at the byte that ended the input.
// The channel goes to standard error (NAME from --stdin-name, else <stdin>,
// escaped alike), or, in the batch mode, into a buffer for the reply without
// the `NAME:` prefix and with the report's kind in front instead, one word and a space
// (report_kind_word): `syntax 3:7: error: ...`, `note 3:7: note: ...`,
// `stream error: cannot write the output: ...`, so that the reader of the
// reply never has to read a message to know what it is about. Nothing of
// this runs unless the channel is open, and then only when a report is made.
#pragma once

#include <cstddef>

// What a report is about; decides its position and the notes that can apply.
enum class report_kind { syntax_error, stack_overflow, unexpected_character, too_long, early_end, frame_name };

// The word of a reply line: `syntax`, `stack-overflow`, `character`,
// `too-long`, `early-end`, `frame-name`; the notes are `note`, a failed read
// or write `stream`.
const char *report_kind_word(report_kind kind);

// True once the channel is opened; read at report time only.
extern bool channel_open;

// Opens the channel on standard error, each line prefixed with `name:`.
void channel_to_stderr(const char *name);
// Opens the channel into the reply buffer of the batch mode: no prefix.
void channel_to_reply();

// The note for a report, or nullptr; asked once per report on the channel.
using note_finder = const char *(*)(report_kind kind);
void channel_set_note_finder(note_finder finder);

// An error at LINE:COLUMN: `head` then, when `token` is not null,
// `, "TOKEN" unexpected`; followed by its note where one applies.
void channel_error(report_kind kind, long long line, long long column, const char *head, const char *token);
// A warning at LINE:COLUMN: `warning: TEXT`.
void channel_warning(report_kind kind, long long line, long long column, const char *text);
// The same line on standard error with the channel closed, named `name`.
void warning_to_stderr(const char *name, long long line, long long column, const char *text);
// A failed read (reading) or write of the run's streams, with the system's
// reason for `error`: on the channel `error: REASON`, without a position;
// with the channel closed `vorlen: REASON` on standard error. In the reply
// of the batch mode the line replaces the run's other reports. REASON is
// `cannot read standard input: ...` or `cannot write standard output: ...`
// (in the batch mode `the input`, `the output`).
void report_stream_failure(bool reading, int error);

// Writes out what the channel holds for standard error (failures ignored:
// there is nowhere left to tell of them).
void channel_flush();
// Ends the reply of the current run: past the reply's room, a last line
// `LINE:COLUMN: note: N more report lines left off` at the position of the
// first line left off (the lines kept are the first ones).
void channel_end_reply();
// The reply buffer's text: the report lines of the current run.
const char *channel_reply_text();
std::size_t channel_reply_length();
// Empties the reply buffer for the next run.
void channel_clear_reply();

// Back to the state at program start: closed, no finder, empty buffers.
void channel_reset();
