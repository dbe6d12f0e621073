// Standard input in text mode, translated a block at a time.
//
// input_fill reads one large block with read(2) and rewrites it in place:
// CR LF becomes LF, a byte 26 ends a file or a pipe, and on a console a byte 26
// drops the rest of its line (or ends the input at the start of a line). The
// invariant: [input_cursor, input_limit) holds only bytes ready to deliver,
// the last input_history bytes delivered stay right in front of them, and a CR
// at the end of a block is held back until the next read shows whether an LF
// follows it, so a pair split between two reads is still joined. With the
// diagnostics channel open, each block is also kept as it was read, so that an
// input ended early by a NUL or a byte 26 can say how many bytes it left.
#include "driver/input.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/diagnostics.h"
#include "driver/output.h"

namespace {

constexpr std::size_t block_size = 64 * 1024;
constexpr unsigned char carriage_return = 13;
constexpr unsigned char line_feed = 10;
constexpr unsigned char end_of_file_mark = 26;

// The history and the look-ahead's room, then one byte for a CR held back
// from the previous read, then the block, then the slack. Only the look-ahead
// reaches into its room, so without one those pages are never touched.
unsigned char buffer[input_history + input_lookahead_room + 1 + block_size + input_slack];
unsigned char *const block = buffer + input_history + input_lookahead_room + 1;

// Decided once by input_open.
bool console_input = false;
int input_descriptor = 0;

// Translation state carried from one block to the next.
bool input_ended = false;           // nothing more is read
bool history_dropped = false;       // some delivered bytes are no longer held
bool end_delivered = false;         // input_byte has returned 0 for the end of input
bool held_carriage_return = false;  // the previous block ended in a CR
bool dropping_line = false;         // console: skipping the rest of a line after Ctrl-Z
bool at_line_start = true;          // console: the next raw byte begins a line

// The current block as read, from its first byte to translate (a CR held back
// from the read before included) to the end of the read; kept only when
// keep_raw (the channel is open), for input_ended_early.
bool keep_raw = false;
unsigned char raw_block[1 + block_size];
std::size_t raw_length = 0;              // bytes in raw_block
std::size_t raw_translated = 0;          // of those, the ones translated (a CR held back is not)
const unsigned char *translated_start = block;   // where the translation of raw_block begins
long long end_mark_index = -1;           // index in raw_block of the byte 26 that ended the input

// Test hook: bytes in memory stand in for standard input, at most
// memory_read_size of them per read, so that reads can be cut anywhere.
bool memory_source = false;
const unsigned char *memory_next = nullptr;
std::size_t memory_left = 0;
std::size_t memory_read_size = 0;

std::size_t read_memory(unsigned char *into, std::size_t size) {
    std::size_t got = std::min({size, memory_left, memory_read_size});
    if (got == 0)
        return 0;
    std::memcpy(into, memory_next, got);
    memory_next += got;
    memory_left -= got;
    return got;
}

// Reads up to `size` bytes into `into`; 0 at end of input. A failed read
// ends the run (status 3).
std::size_t read_block(unsigned char *into, std::size_t size) {
    if (memory_source)
        return read_memory(into, size);
    for (;;) {
        ssize_t got = read(input_descriptor, into, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            fail_stream(stream_side::input, errno);
    }
}

unsigned char *find_byte(unsigned char *from, unsigned char *end, unsigned char byte) {
    return static_cast<unsigned char *>(std::memchr(from, byte, static_cast<std::size_t>(end - from)));
}

// File or pipe: CR LF -> LF in [from, end), stopping at the first byte 26.
// Returns the end of the translated bytes. The runs between the dropped CRs
// move down in one piece each.
unsigned char *translate_file_bytes(unsigned char *from, unsigned char *end) {
    if (unsigned char *mark = find_byte(from, end, end_of_file_mark)) {
        input_ended = true;
        end_mark_index = mark - from;
        end = mark;
    }
    unsigned char *to = from;
    while (unsigned char *cr = find_byte(from, end, carriage_return)) {
        bool dropped = cr + 1 < end && cr[1] == line_feed;
        unsigned char *run_end = dropped ? cr : cr + 1;
        if (to != from)
            std::memmove(to, from, static_cast<std::size_t>(run_end - from));
        to += run_end - from;
        from = cr + 1;
    }
    if (to != from)
        std::memmove(to, from, static_cast<std::size_t>(end - from));
    return to + (end - from);
}

// Console: as a file, except that a byte 26 drops the rest of its line, and a
// line that begins with it ends the input.
unsigned char *translate_console_bytes(unsigned char *from, unsigned char *end) {
    unsigned char *to = from;
    for (; from < end; ++from) {
        unsigned char byte = *from;
        bool line_started = at_line_start;
        at_line_start = byte == line_feed;
        if (dropping_line) {
            dropping_line = byte != line_feed;
            continue;
        }
        if (byte == end_of_file_mark) {
            if (line_started) {
                input_ended = true;
                break;
            }
            dropping_line = true;
            continue;
        }
        if (byte == carriage_return && from + 1 < end && from[1] == line_feed)
            continue;
        *to++ = byte;
    }
    return to;
}

// Moves the last `keep` bytes delivered so that they end at `start`.
void keep_history(unsigned char *start, std::size_t keep) {
    auto held = static_cast<std::size_t>(input_limit - input_kept_from);
    std::size_t kept = std::min(keep, held);
    history_dropped = history_dropped || kept < held;
    std::memmove(start - kept, input_limit - kept, kept);
    input_kept_from = start - kept;
}

void keep_raw_block(const unsigned char *start, const unsigned char *end, const unsigned char *read_end) {
    raw_length = static_cast<std::size_t>(read_end - start);
    raw_translated = static_cast<std::size_t>(end - start);
    std::memcpy(raw_block, start, raw_length);
    translated_start = start;
}

// Index in raw_block of the byte that translation put at `offset` from
// translated_start: the translation run again, counting.
std::size_t raw_index_of(std::size_t offset) {
    std::size_t delivered = 0, at = 0;
    for (; at < raw_translated; ++at) {
        bool dropped = raw_block[at] == carriage_return && at + 1 < raw_translated && raw_block[at + 1] == line_feed;
        if (dropped)
            continue;
        if (delivered++ == offset)
            break;
    }
    return at;
}

// The bytes of the input after the current block: a regular file's size
// says it, anything else is read to its end (a failed read ends the count).
long long bytes_after_block() {
    if (memory_source)
        return static_cast<long long>(memory_left);
    struct stat status;
    off_t offset = lseek(input_descriptor, 0, SEEK_CUR);
    if (fstat(input_descriptor, &status) == 0 && S_ISREG(status.st_mode) && offset >= 0)
        return status.st_size > offset ? static_cast<long long>(status.st_size - offset) : 0;
    long long count = 0;
    unsigned char rest[4096];
    for (;;) {
        ssize_t got = read(input_descriptor, rest, sizeof rest);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return count;
        count += got;
    }
}

// Reads the next block and translates it; false when it delivers nothing.
bool load_block(std::size_t keep) {
    unsigned char *start = block - 1;
    unsigned char *end = block;
    if (!held_carriage_return)
        start = end;
    keep_history(start, keep);
    if (held_carriage_return)
        *start = carriage_return;
    held_carriage_return = false;
    end_mark_index = -1;
    std::size_t got = read_block(block, block_size);
    if (got == 0)
        input_ended = true;
    end += got;
    // A CR that ends the block waits for the next read, unless the input is over.
    if (!input_ended && end > start && end[-1] == carriage_return) {
        held_carriage_return = true;
        --end;
    }
    if (keep_raw)
        keep_raw_block(start, end, block + got);
    unsigned char *translated = console_input ? translate_console_bytes(start, end)
                                              : translate_file_bytes(start, end);
    input_cursor = start;
    input_limit = translated;
    return input_cursor < input_limit;
}

}  // namespace

const unsigned char *input_cursor = block;
const unsigned char *input_limit = block;
const unsigned char *input_kept_from = block;

void input_open() {
    console_input = !memory_source && isatty(input_descriptor) != 0;
    keep_raw = channel_open && !console_input;
}

void input_from_descriptor(int descriptor) { input_descriptor = descriptor; }

void input_from_memory(const unsigned char *bytes, std::size_t size, std::size_t read_size) {
    memory_source = true;
    memory_next = bytes;
    memory_left = size;
    memory_read_size = std::max<std::size_t>(read_size, 1);
}

void input_reset() {
    input_cursor = input_limit = input_kept_from = block;
    input_descriptor = 0;
    console_input = input_ended = end_delivered = held_carriage_return = dropping_line = history_dropped = false;
    at_line_start = true;
    memory_source = false;
    memory_next = nullptr;
    memory_left = memory_read_size = 0;
    keep_raw = false;
    raw_length = raw_translated = 0;
    translated_start = block;
    end_mark_index = -1;
}

bool input_fill(std::size_t keep) {
    keep = std::max(keep, input_history);
    while (!input_ended) {
        if (load_block(keep))
            return true;
    }
    end_delivered = true;
    return false;
}

int input_refill() {
    return input_fill() ? *input_cursor++ : 0;
}

bool input_at_end() {
    return end_delivered;
}

bool input_all_read() { return input_ended; }

bool input_held_from_start() { return !history_dropped; }

bool input_ended_early(int *byte, long long *unread) {
    if (!keep_raw)
        return false;
    std::size_t index;
    if (!end_delivered) {
        // A NUL taken as the end: the last byte the scanner read.
        const unsigned char *nul = input_cursor - 1;
        if (nul < translated_start || nul >= input_limit || *nul != 0)
            return false;
        index = raw_index_of(static_cast<std::size_t>(nul - translated_start));
        *byte = 0;
    } else if (end_mark_index >= 0) {
        index = static_cast<std::size_t>(end_mark_index);
        *byte = end_of_file_mark;
    } else {
        return false;
    }
    *unread = static_cast<long long>(raw_length - index - 1) + bytes_after_block();
    return *unread > 0;
}
