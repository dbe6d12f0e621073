// The shared output stream, the echo writer and the diagnostics.
//
// Every writer puts its bytes into one 4096-byte buffer, each LF as CR LF, so
// bytes leave in exactly the order of the calls. The buffer is written out
// when full and at exit; on a console also after each echoed byte and after
// each whole formatted text. Only the echo writer moves line_number and
// column_number. The scanner's echo is a stretch of the input block that is
// copied in only when something else is written, the counters are read or
// the block moves: every writer here puts the stretch in first, so the order
// of the bytes is that of the matches and the writes. Failures are checked
// only where the buffer is written out: a failed write (ENOSPC, EIO, EPIPE
// when SIGPIPE is ignored) or close ends the run with status 3 and a message
// (driver/diagnostics.h); SIGPIPE keeps its default, so a reader that went
// away ends the filter as it ends cat.
#include "driver/output.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/diagnostics.h"
#include "driver/input.h"
#include "driver/options.h"
#include "scanner/scanner.h"

long long line_number = 1;
long long column_number = 0;
int error_count = 0;

const unsigned char *echo_start = nullptr;
const unsigned char *echo_end = nullptr;
bool echo_each_match = false;

namespace {

constexpr std::size_t stream_buffer_size = 4096;
// Room for any text formatted in one go without a heap buffer; longer texts
// get one of their exact size.
constexpr std::size_t format_buffer_size = 1024;
constexpr std::size_t bad_char_message_size = 1024;
// Below this length echo_text goes byte by byte rather than search for line ends.
constexpr std::size_t short_text_length = 64;
// Source bytes are put in pieces of this many where that can be done.
constexpr std::size_t source_piece = 16;

char stream_buffer[stream_buffer_size];
std::size_t stream_used = 0;

bool console_output = false;  // decided once by output_open
int output_descriptor = 1;
unsigned long long bytes_written = 0;
bool run_failed = false;      // a read or write failed and was reported: the run is ending

// Test hooks: where the buffer goes instead of standard output, and what
// ends the process instead of exit.
output_sink memory_sink = nullptr;
exit_handler exit_hook = nullptr;

void write_out() {
    if (memory_sink) {
        memory_sink(stream_buffer, stream_used);
        stream_used = 0;
        return;
    }
    const char *next = stream_buffer;
    std::size_t left = stream_used;
    stream_used = 0;
    while (left > 0) {
        ssize_t written = write(output_descriptor, next, left);
        if (written > 0) {
            next += written;
            left -= static_cast<std::size_t>(written);
            bytes_written += static_cast<unsigned long long>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            fail_stream(stream_side::output, written < 0 ? errno : EIO);
        }
    }
}

inline void put_raw(char byte) {
    if (stream_used == stream_buffer_size)
        write_out();
    stream_buffer[stream_used++] = byte;
}

inline void put_byte(char byte) {
    if (byte == '\n')
        put_raw('\r');
    put_raw(byte);
}

// Appends bytes that hold no LF. Like put_raw, it writes the buffer out only
// when another byte arrives for a full buffer, so the writes are cut alike.
void put_run(const char *run, std::size_t length) {
    while (length > stream_buffer_size - stream_used) {
        std::size_t room = stream_buffer_size - stream_used;
        std::memcpy(stream_buffer + stream_used, run, room);
        stream_used = stream_buffer_size;
        run += room;
        length -= room;
        write_out();
    }
    std::memcpy(stream_buffer + stream_used, run, length);
    stream_used += length;
}

// Appends [text, end) up to and including its first LF (as CR LF), or all of
// it when it holds none; returns where the rest begins.
const char *put_line(const char *text, const char *end) {
    auto *line_feed = static_cast<const char *>(std::memchr(text, '\n', static_cast<std::size_t>(end - text)));
    if (line_feed == nullptr) {
        put_run(text, static_cast<std::size_t>(end - text));
        return end;
    }
    put_run(text, static_cast<std::size_t>(line_feed - text));
    put_raw('\r');
    put_raw('\n');
    return line_feed + 1;
}

}  // namespace

void output_open() {
    console_output = !memory_sink && isatty(output_descriptor) != 0;
    echo_each_match = console_output;
}

void output_to_descriptor(int descriptor) { output_descriptor = descriptor; }

unsigned long long output_bytes_written() { return bytes_written; }

static void put_source_byte(unsigned char ch) {
    if (ch == '\n') {
        column_number = 0;
        ++line_number;
    } else {
        ++column_number;
    }
    put_byte(static_cast<char>(ch));
    if (console_output)
        write_out();
}

void echo_char(unsigned char ch) {
    echo_pending();
    put_source_byte(ch);
}

// A short text with room for it (each byte may double) goes straight into
// the buffer; the column is the count of bytes after its last LF.
static void put_short_text(const char *text, std::size_t length) {
    char *to = stream_buffer + stream_used;
    std::size_t after_line_feed = static_cast<std::size_t>(column_number);
    for (std::size_t i = 0; i < length; ++i) {
        char byte = text[i];
        ++after_line_feed;
        if (byte == '\n') {
            *to++ = '\r';
            after_line_feed = 0;
            ++line_number;
        }
        *to++ = byte;
    }
    column_number = static_cast<long long>(after_line_feed);
    stream_used = static_cast<std::size_t>(to - stream_buffer);
}

#if defined(__SSE2__)
// Puts [text, end) into the buffer 16 bytes at a time, each LF as CR LF, for
// as long as 16 bytes are left and the buffer has room for them at double
// size; returns where it stopped. Moves the counters.
static const char *put_pieces(const char *text, const char *end) {
    char *to = stream_buffer + stream_used;
    char *const last_room = stream_buffer + stream_buffer_size - 2 * source_piece;
    const char *line_start = nullptr;  // just after the last LF put
    const char *first = text;
    while (end - text >= static_cast<std::ptrdiff_t>(source_piece) && to <= last_room) {
        __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), piece);
        auto line_feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(piece, _mm_set1_epi8('\n'))));
        if (line_feeds == 0) {
            to += source_piece;
            text += source_piece;
            continue;
        }
        // Up to the first LF the copy stands; the LF goes in as CR LF and
        // the next piece begins after it.
        int before = std::countr_zero(line_feeds);
        to += before;
        *to++ = '\r';
        *to++ = '\n';
        text += before + 1;
        line_start = text;
        ++line_number;
    }
    column_number = line_start ? text - line_start : column_number + (text - first);
    stream_used = static_cast<std::size_t>(to - stream_buffer);
    return text;
}
#endif

// Source bytes as that many put_source_byte calls would put them, in bulk.
static void put_source(const char *text, std::size_t length) {
#if defined(__SSE2__)
    if (!console_output && length >= source_piece) {
        const char *rest = put_pieces(text, text + length);
        length -= static_cast<std::size_t>(rest - text);
        text = rest;
    }
#endif
    bool short_text = length < short_text_length;
    // Most whitespace runs and literals are short: no search for line ends.
    if (!console_output && short_text && 2 * length <= stream_buffer_size - stream_used) {
        put_short_text(text, length);
        return;
    }
    // A console takes each byte at once; a short text without room goes the same way.
    if (console_output || short_text) {
        for (std::size_t i = 0; i < length; ++i)
            put_source_byte(static_cast<unsigned char>(text[i]));
        return;
    }
    const char *end = text + length;
    while (text < end) {
        const char *rest = put_line(text, end);
        if (rest[-1] == '\n') {
            column_number = 0;
            ++line_number;
        } else {
            column_number += rest - text;
        }
        text = rest;
    }
}

void echo_text(const char *text, std::size_t length) {
    echo_pending();
    put_source(text, length);
}

void echo_pending() {
    if (echo_start != echo_end)
        put_source(reinterpret_cast<const char *>(echo_start), static_cast<std::size_t>(echo_end - echo_start));
    echo_start = echo_end;
}

void echo_restart(const unsigned char *at) {
    echo_pending();
    echo_start = echo_end = at;
}

void echo_token() {
    echo_text(scanned_text(), static_cast<std::size_t>(token_length));
}

void output_write(const char *text, std::size_t length) {
    echo_pending();
    for (const char *end = text + length; text < end;)
        text = put_line(text, end);
    if (console_output)
        write_out();
}

void output_printf(const char *format, ...) {
    char local[format_buffer_size];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof local) {
        output_write(local, static_cast<std::size_t>(length));
    } else if (length >= 0) {
        std::size_t size = static_cast<std::size_t>(length) + 1;
        std::unique_ptr<char[]> text(new char[size]);
        std::vsnprintf(text.get(), size, format, again);
        output_write(text.get(), static_cast<std::size_t>(length));
    }
    va_end(again);
}

// The unexpected characters dropped so far on line dropped_line: the channel
// gives columns of the input, where they still stand, not of the echo.
static long long dropped_line = 0;
static long long dropped_on_line = 0;

static long long dropped_before_column() { return dropped_line == line_number ? dropped_on_line : 0; }

// Where the token just reported begins, column from 1: it is the last match
// echoed, so it ends where the counters stand. A token that holds an LF (a
// string literal) is looked for in the input still held, from its end back
// to the LF before it; if the line's start is no longer held, the position
// is the one just after the token. Columns are of the input: the unexpected
// characters dropped before the token on its line count.
static void token_start(const char *text, int length, long long &line, long long &column) {
    line = line_number;
    column = column_number + 1;
    int breaks = 0;
    for (int i = 0; i < length; ++i)
        breaks += text[i] == '\n';
    if (breaks == 0) {
        column += dropped_before_column() - length;
        return;
    }
    const unsigned char *end = echo_end;
    auto size = static_cast<std::size_t>(length);
    if (end == nullptr || static_cast<std::size_t>(end - input_kept_from) < size ||
        std::memcmp(end - size, text, size) != 0)
        return;
    const unsigned char *start = end - size;
    const unsigned char *line_start = start;
    while (line_start > input_kept_from && line_start[-1] != '\n')
        --line_start;
    if (line_start > input_kept_from || input_held_from_start()) {
        line -= breaks;
        column = (start - line_start) + 1;
    }
}

// Counts the error and writes its inline form after the pending stretch;
// returns the text of the current match.
static const char *report_inline(const char *message) {
    if (error_count < INT_MAX)  // a count that wrapped round to 0 would report success
        ++error_count;
    echo_pending();
    const char *token = scanned_text();
    output_printf("%lld(%lld): %s, \"%s\" unexpected\n", line_number, column_number, message, token);
    return token;
}

// Where a syntax error at the end of the input stands: just after the last
// byte, but on the last line rather than past it when the input ends with a
// line end whose line is still held.
static void end_of_input_position(long long &line, long long &column) {
    line = line_number;
    column = column_number + 1 + dropped_before_column();
    const unsigned char *end = echo_end;
    if (column_number != 0 || line_number == 1 || end == nullptr || end <= input_kept_from || end[-1] != '\n')
        return;
    const unsigned char *line_start = end - 1;
    while (line_start > input_kept_from && line_start[-1] != '\n')
        --line_start;
    if (line_start > input_kept_from || input_held_from_start()) {
        line = line_number - 1;
        column = (end - 1 - line_start) + 1;
    }
}

void report_unexpected(const char *message, report_kind kind) {
    const char *token = report_inline(message);
    if (!channel_open)
        return;
    long long line, column;
    if (kind == report_kind::syntax_error && token_length == 0 && input_at_end()) {
        // The inline report names an empty token; the channel says what it means.
        end_of_input_position(line, column);
        channel_error(kind, line, column, "syntax error at the end of the input", nullptr);
        return;
    }
    token_start(token, token_length, line, column);
    channel_error(kind, line, column, message, token);
}

void report_bad_char() {
    auto byte = static_cast<unsigned char>(scanned_text()[0]);
    char message[bad_char_message_size];
    std::snprintf(message, sizeof message, "Unexpected character '%c'(%d) found in input", byte,
                  static_cast<int>(static_cast<signed char>(byte)));
    const char *token = report_inline(message);
    if (!channel_open)
        return;
    long long column = column_number + 1 + dropped_before_column();
    dropped_on_line = column - column_number;
    dropped_line = line_number;
    channel_error(report_kind::unexpected_character, line_number, column, message, token);
}

void report_limit(const char *message) {
    output_printf("%s\n", message);
    if (channel_open)
        channel_error(report_kind::too_long, line_number, column_number + 1 + dropped_before_column(), message, nullptr);
}

void report_early_end() {
    if (!channel_open)
        return;
    // Counting may read a pipe to its end: what is written goes out first.
    output_flush();
    int byte = 0;
    long long unread = 0;
    if (!input_ended_early(&byte, &unread))
        return;
    char text[128];
    std::snprintf(text, sizeof text, "%s ends the input here; %lld %s after it %s not read",
                  byte == 0 ? "a NUL byte" : "a Ctrl-Z byte (26)", unread, unread == 1 ? "byte" : "bytes",
                  unread == 1 ? "is" : "are");
    channel_warning(report_kind::early_end, line_number, column_number + 1 + dropped_before_column(), text);
}

void report_frame_name_warning(const char *text, const char *name) {
    echo_pending();
    long long column = column_number + 1 + dropped_before_column();
    if (channel_open)
        channel_warning(report_kind::frame_name, line_number, column, text);
    else
        warning_to_stderr(name, line_number, column, text);
}

void output_flush() {
    echo_pending();
    write_out();
}

// The run ends here, after its output and its reports.
[[noreturn]] static void end_run(int status) {
    channel_flush();
    if (exit_hook)
        exit_hook(status);
    std::exit(status);
}

void fail_stream(stream_side side, int error) {
    bool first = !run_failed;
    run_failed = true;
    if (first) {
        report_stream_failure(side == stream_side::input, error);
        // What was read before a failed read is still written, as cat does;
        // a failure while writing it comes back here and adds nothing.
        if (side == stream_side::input) {
            echo_pending();
            write_out();
        }
    }
    end_run(usage_or_io_status);
}

// A standard output closed from the start (EBADF) that nothing was written to is no failure.
static void close_output() {
    if (memory_sink)
        return;
    int descriptor = output_descriptor;
    output_descriptor = -1;
    if (close(descriptor) == 0 || errno == EINTR)
        return;
    if (errno != EBADF || bytes_written != 0)
        fail_stream(stream_side::output, errno);
}

void output_abandon() {
    if (output_descriptor >= 0 && !memory_sink)
        close(output_descriptor);
    output_descriptor = -1;
}

void exit_process(int status) {
    output_flush();
    close_output();
    end_run(status);
}

void output_to_memory(output_sink sink) { memory_sink = sink; }

void set_exit_handler(exit_handler handler) { exit_hook = handler; }

void output_reset() {
    line_number = 1;
    column_number = 0;
    error_count = 0;
    stream_used = 0;
    echo_start = echo_end = nullptr;
    console_output = run_failed = echo_each_match = false;
    output_descriptor = 1;
    bytes_written = 0;
    dropped_line = dropped_on_line = 0;
    memory_sink = nullptr;
    exit_hook = nullptr;
}
