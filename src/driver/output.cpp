// The shared output stream, the echo writer and the diagnostics.
//
// Every writer puts its bytes into one 4096-byte buffer, each LF as CR LF, so
// bytes leave in exactly the order of the calls. The buffer is written out
// when full and at exit; on a console also after each echoed byte and after
// each whole formatted text. Only echo_char moves line_number and
// column_number. A failed write is not retried: from then on output is dropped,
// and a reader that went away raises no SIGPIPE, so neither ends the process.
#include "driver/output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "scanner/scanner.h"

int line_number = 1;
int column_number = 0;
int error_count = 0;

namespace {

constexpr std::size_t stream_buffer_size = 4096;
// Room for any text formatted in one go without a heap buffer; longer texts
// get one of their exact size.
constexpr std::size_t format_buffer_size = 1024;
constexpr std::size_t bad_char_message_size = 1024;
// Below this length echo_text goes byte by byte rather than search for line ends.
constexpr std::size_t short_text_length = 64;

char stream_buffer[stream_buffer_size];
std::size_t stream_used = 0;

bool console_output = false;  // decided once by output_open
bool write_failed = false;    // a write failed: the rest of the output is dropped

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
    while (left > 0 && !write_failed) {
        ssize_t written = write(1, next, left);
        if (written > 0) {
            next += written;
            left -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            write_failed = true;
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
    console_output = !memory_sink && isatty(1) != 0;
    std::signal(SIGPIPE, SIG_IGN);
}

void echo_char(unsigned char ch) {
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
    column_number = static_cast<int>(after_line_feed);
    stream_used = static_cast<std::size_t>(to - stream_buffer);
}

void echo_text(const char *text, std::size_t length) {
    bool short_text = length < short_text_length;
    // Most whitespace runs and literals are short: no search for line ends.
    if (!console_output && short_text && 2 * length <= stream_buffer_size - stream_used) {
        put_short_text(text, length);
        return;
    }
    // A console takes each byte at once; a short text without room goes the same way.
    if (console_output || short_text) {
        for (std::size_t i = 0; i < length; ++i)
            echo_char(static_cast<unsigned char>(text[i]));
        return;
    }
    const char *end = text + length;
    while (text < end) {
        const char *rest = put_line(text, end);
        if (rest[-1] == '\n') {
            column_number = 0;
            ++line_number;
        } else {
            column_number += static_cast<int>(rest - text);
        }
        text = rest;
    }
}

void echo_plain(const char *text, std::size_t length) {
    if (!console_output && length <= plain_text_copy && stream_used + plain_text_copy <= stream_buffer_size) {
        std::memcpy(stream_buffer + stream_used, text, plain_text_copy);
        stream_used += length;
        column_number += static_cast<int>(length);
        return;
    }
    echo_text(text, length);
}

char *output_room(std::size_t length) {
    if (console_output || length > stream_buffer_size - stream_used)
        return nullptr;
    return stream_buffer + stream_used;
}

void output_used(char *end) { stream_used = static_cast<std::size_t>(end - stream_buffer); }

void echo_token() {
    echo_text(token_text, static_cast<std::size_t>(token_length));
}

void output_write(const char *text, std::size_t length) {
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

void report_unexpected(const char *message) {
    if (error_count < INT_MAX)  // a count that wrapped round to 0 would report success
        ++error_count;
    output_printf("%d(%d): %s, \"%s\" unexpected\n", line_number, column_number, message, token_text);
}

void report_bad_char() {
    auto byte = static_cast<unsigned char>(token_text[0]);
    char message[bad_char_message_size];
    std::snprintf(message, sizeof message, "Unexpected character '%c'(%d) found in input", byte,
                  static_cast<int>(static_cast<signed char>(byte)));
    report_unexpected(message);
}

void output_flush() {
    write_out();
}

void exit_process(int status) {
    output_flush();
    if (exit_hook)
        exit_hook(status);
    std::exit(status);
}

void output_to_memory(output_sink sink) { memory_sink = sink; }

void set_exit_handler(exit_handler handler) { exit_hook = handler; }

void output_reset() {
    line_number = 1;
    column_number = 0;
    error_count = 0;
    stream_used = 0;
    console_output = write_failed = false;
    memory_sink = nullptr;
    exit_hook = nullptr;
}
