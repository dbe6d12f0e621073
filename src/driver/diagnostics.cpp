// The diagnostics channel (see diagnostics.h for the form of its lines).
//
// A line is put together in a fixed buffer without its name prefix (its
// longest part, a token of longest_match_limit bytes each escaped to four, fits),
// then goes either to a small buffer for standard error, written out when
// full and at exit (on a terminal after each line), or to the reply buffer of the batch mode. The reply keeps
// at most reply_room bytes of whole lines, so that its memory stays flat
// whatever the input: the lines past that are counted, and one last note, at
// the position of the first of them, says how many were left off. A line of
// the reply starts with its kind's word, which the left-off note skips.
#include "driver/diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "scanner/scanner.h"

bool channel_open = false;

namespace {

constexpr std::size_t line_room = 4 * longest_match_limit + 1024;
constexpr std::size_t stderr_room = 4096;
constexpr std::size_t reply_room = 1 << 20;
constexpr std::size_t left_off_room = 128;

bool to_reply = false;
std::string channel_name = "<stdin>";  // escaped like a message, once per run
note_finder find_note = nullptr;

char line[line_room];
std::size_t line_used = 0;
bool line_has_position = false;  // `NAME:` then the position, else `NAME: `

char stderr_buffer[stderr_room];
std::size_t stderr_used = 0;
bool stderr_each_line = false;  // a terminal sees each report as it is made

char reply[reply_room + left_off_room];
std::size_t reply_used = 0;
unsigned long long reply_left_off = 0;
char left_off_position[48];     // `LINE:COLUMN:` of the first line left off
std::size_t left_off_at = 0;

void put(const char *text, std::size_t length) {
    length = std::min(length, line_room - line_used);
    std::memcpy(line + line_used, text, length);
    line_used += length;
}

void put(const char *text) { put(text, std::strlen(text)); }

// Bytes below 32 and 127 as \n, \r, \t or \xHH; all others as they are.
template <class Sink>
void escape(const char *text, Sink sink) {
    static constexpr char hex[] = "0123456789abcdef";
    for (; *text != '\0'; ++text) {
        auto byte = static_cast<unsigned char>(*text);
        char escaped[4] = {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
        if (byte >= 32 && byte != 127) {
            sink(text, 1);
        } else if (byte == '\n' || byte == '\r' || byte == '\t') {
            escaped[1] = byte == '\n' ? 'n' : byte == '\r' ? 'r' : 't';
            sink(escaped, 2);
        } else {
            sink(escaped, 4);
        }
    }
}

void put_escaped(const char *text) {
    escape(text, [](const char *bytes, std::size_t length) { put(bytes, length); });
}

// The kind's word in front of a line of the reply; nothing on standard error.
void put_kind(const char *word) {
    if (!to_reply)
        return;
    put(word);
    put(" ");
}

void put_position(long long line_number, long long column) {
    char position[48];
    int length = std::snprintf(position, sizeof position, "%lld:%lld: ", line_number, column);
    put(position, static_cast<std::size_t>(length));
    line_has_position = true;
}

void write_stderr(const char *text, std::size_t length) {
    while (length > 0) {
        ssize_t written = write(2, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void to_stderr(const char *text, std::size_t length) {
    if (length > stderr_room - stderr_used)
        channel_flush();
    if (length > stderr_room) {
        write_stderr(text, length);
        return;
    }
    std::memcpy(stderr_buffer + stderr_used, text, length);
    stderr_used += length;
}

// Sends the line built so far, ended by LF, and starts the next.
void end_line() {
    if (line_used == line_room)
        --line_used;
    line[line_used++] = '\n';
    if (to_reply) {
        if (line_used <= reply_room - reply_used) {
            std::memcpy(reply + reply_used, line, line_used);
            reply_used += line_used;
        } else if (reply_left_off++ == 0) {
            // Every report line has a position after its kind; the first left off gives the note its own.
            const char *kind_end = static_cast<const char *>(std::memchr(line, ' ', line_used));
            const char *start = kind_end != nullptr ? kind_end + 1 : line;
            const char *end = static_cast<const char *>(std::memchr(start, ' ', line_used - (start - line)));
            left_off_at = end != nullptr ? static_cast<std::size_t>(end - start) : 0;
            std::memcpy(left_off_position, start, std::min(left_off_at, sizeof left_off_position));
        }
    } else {
        to_stderr(channel_name.data(), channel_name.size());
        to_stderr(": ", line_has_position ? 1 : 2);
        to_stderr(line, line_used);
        if (stderr_each_line)
            channel_flush();
    }
    line_used = 0;
    line_has_position = false;
}

}  // namespace

void channel_to_stderr(const char *name) {
    channel_open = true;
    to_reply = false;
    channel_name.clear();
    escape(name, [](const char *bytes, std::size_t length) { channel_name.append(bytes, length); });
    stderr_each_line = isatty(2) != 0;
}

void channel_to_reply() {
    channel_open = true;
    to_reply = true;
}

void channel_set_note_finder(note_finder finder) { find_note = finder; }

const char *report_kind_word(report_kind kind) {
    switch (kind) {
    case report_kind::syntax_error: return "syntax";
    case report_kind::stack_overflow: return "stack-overflow";
    case report_kind::unexpected_character: return "character";
    case report_kind::too_long: return "too-long";
    case report_kind::early_end: return "early-end";
    case report_kind::frame_name: return "frame-name";
    }
    return "syntax";
}

void channel_error(report_kind kind, long long line_number, long long column, const char *head, const char *token) {
    put_kind(report_kind_word(kind));
    put_position(line_number, column);
    put("error: ");
    put_escaped(head);
    if (token != nullptr) {
        put(", \"");
        put_escaped(token);
        put("\" unexpected");
    }
    end_line();
    const char *note = find_note != nullptr ? find_note(kind) : nullptr;
    if (note == nullptr)
        return;
    put_kind("note");
    put_position(line_number, column);
    put("note: ");
    put(note);
    end_line();
}

void channel_warning(report_kind kind, long long line_number, long long column, const char *text) {
    put_kind(report_kind_word(kind));
    put_position(line_number, column);
    put("warning: ");
    put(text);
    end_line();
}

void warning_to_stderr(const char *name, long long line_number, long long column, const char *text) {
    channel_name.clear();
    escape(name, [](const char *bytes, std::size_t length) { channel_name.append(bytes, length); });
    put_position(line_number, column);
    put("warning: ");
    put(text);
    end_line();
}

void report_stream_failure(bool reading, int error) {
    const char *what = reading ? (to_reply ? "cannot read the input" : "cannot read standard input")
                               : (to_reply ? "cannot write the output" : "cannot write standard output");
    char reason[256];
    std::snprintf(reason, sizeof reason, "%s: %s", what, std::strerror(error));
    if (!channel_open) {
        to_stderr("vorlen: ", 8);
        to_stderr(reason, std::strlen(reason));
        to_stderr("\n", 1);
        return;
    }
    // A reply for a failed run holds its reason alone: its other reports are
    // of a run that did not end.
    if (to_reply)
        channel_clear_reply();
    put_kind("stream");
    put("error: ");
    put_escaped(reason);
    end_line();
}

void channel_flush() {
    write_stderr(stderr_buffer, stderr_used);
    stderr_used = 0;
}

void channel_end_reply() {
    if (reply_left_off == 0)
        return;
    int length = std::snprintf(reply + reply_used, left_off_room, "note %.*s note: %llu more report lines left off\n",
                               static_cast<int>(std::min(left_off_at, sizeof left_off_position)), left_off_position,
                               reply_left_off);
    reply_used += static_cast<std::size_t>(length);
    reply_left_off = 0;
}

const char *channel_reply_text() { return reply; }

std::size_t channel_reply_length() { return reply_used; }

void channel_clear_reply() {
    reply_used = 0;
    reply_left_off = 0;
}

void channel_reset() {
    channel_open = to_reply = stderr_each_line = false;
    channel_name = "<stdin>";
    find_note = nullptr;
    line_used = stderr_used = 0;
    line_has_position = false;
    channel_clear_reply();
}
