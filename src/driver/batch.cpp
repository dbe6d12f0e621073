// The batch mode: one filter process serves file after file for vorlen-tree.
//
// The protocol (vorlen-tree's side is src/tree; both keep to this text):
//
// `vorlen --batch [--dialect=..] [--exact]` runs as one long-lived process per
// worker; the options given apply to every file (--diagnostics and
// --stdin-name are usage errors with --batch).
//
// - Descriptor 0 is one end of a Unix-domain stream socket (socketpair).
//   Standard output is not used; standard error carries only a fatal message
//   of the process itself (`vorlen: batch: ...`, then status 3).
// - Request: the parent sends (one sendmsg) the byte 'F', the file's name
//   (its last component, at most 255 bytes, no NUL; empty for a file without
//   one) and a NUL byte, with two descriptors in one SCM_RIGHTS control
//   message: first the input (read from its current offset to end of input),
//   second the output (written from its current offset, 0 for a fresh
//   temporary file). The parent closes its copies as it likes; the child
//   closes both when the file is done. End of the socket (recvmsg returns 0)
//   ends the child with status 0. A request that is not so, read in one
//   recvmsg with exactly two descriptors, is fatal.
// - The child runs one filter run over the input into the output, exactly as
//   `vorlen OPTIONS --stdin-name=NAME < input > output` would (same bytes,
//   same status; the name is what names a compact source file's class),
//   except that SIGPIPE is ignored: an output that is a pipe without a reader
//   is a failed write (status 3), not the end of the process.
// - Reply, in one write: a header line `STATUS WRITTEN LENGTH\n` in decimal,
//   then LENGTH bytes of report lines. STATUS is the status that run would
//   exit with (0, 1, 2, or 3 when reading the input or writing or closing the
//   output failed); WRITTEN is the number of bytes written to the output
//   descriptor (after the final flush), so the parent can check the file's
//   length. The report lines are the diagnostics channel's lines
//   (driver/diagnostics.h) without the `NAME:` prefix, each ended by LF and
//   each after one word for its kind and a space:
//     KIND LINE:COLUMN: error: MESSAGE
//     note LINE:COLUMN: note: TEXT
//     early-end LINE:COLUMN: warning: TEXT
//     frame-name LINE:COLUMN: warning: TEXT
//   KIND is `syntax`, `stack-overflow`, `character` (an unexpected character)
//   or `too-long` (the scanner's limit); `early-end` tells that a NUL or
//   Ctrl-Z byte ended the input with bytes after it, whatever STATUS is;
//   `frame-name` that the exact form could not name a compact source file's
//   class as javac does (the file is traced all the same). The
//   parent tells the reports apart by these words alone, never by a message.
//   Column from 1, control bytes of the message escaped (\n, \r, \t, \xHH),
//   so every report is one line. With STATUS 3 the reply holds one line
//     stream error: REASON
//   without a position (`stream error: cannot write the output: No space left
//   on device`, `stream error: cannot read the input: Is a directory`) and
//   nothing else. The lines kept are at most 1 MiB, so that the child's memory
//   stays flat whatever the input; past that, one last line
//   `note LINE:COLUMN: note: N more report lines left off`, at the position of
//   the first line left off, counts the rest.
// - Between files every room of process-wide state is reset
//   (reset_process_state), so each file sees exactly what a fresh process
//   would. The scanner's 512-character limit ends only that file's run
//   (STATUS 1): its exit comes back here through the exit handler.
// - If the child dies or the reply is short or malformed, the parent fails
//   that one file and starts a new child for the next.
#include "driver/batch.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/filter.h"
#include "driver/options.h"
#include "driver/test_hooks.h"

namespace {

constexpr int request_socket = 0;
constexpr char file_request = 'F';
// 'F', a file name of at most 255 bytes, its NUL, and one byte more to tell a longer one.
constexpr std::size_t request_room = 1 + 255 + 1 + 1;

char file_name[request_room];

std::jmp_buf run_end;
volatile int run_status = 0;

[[noreturn]] void fatal(const char *what, int error) {
    std::fprintf(stderr, "vorlen: batch: %s%s%s\n", what, error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
    std::exit(usage_or_io_status);
}

// Every end of a run (the normal one, the scanner's limit, a failed read or
// write) comes back to run_guarded through here.
[[noreturn]] void back_to_batch(int status) {
    run_status = status;
    std::longjmp(run_end, 1);
}

// The run in a frame of its own that holds no object, for setjmp; the frames
// the jump skips (parse, the scanner, exit_process) hold nothing with a destructor.
int run_guarded() {
    if (setjmp(run_end) != 0)
        return run_status;
    exit_process(run_filter());
}

// A request's bytes are 'F', a name without NUL and a NUL.
bool well_formed(const char *request, std::size_t length) {
    return length >= 2 && length < request_room && request[0] == file_request && request[length - 1] == '\0' &&
           std::memchr(request, '\0', length) == request + length - 1;
}

// Waits for the next request: true with its two descriptors and the file's
// name in file_name, false at the end of the socket.
bool receive_request(int &input, int &output) {
    char request[request_room];
    iovec data{request, sizeof request};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = recvmsg(request_socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got == 0)
        return false;
    if (got < 0)
        fatal("cannot read the request", errno);
    int received[4];
    std::size_t count = 0;
    for (cmsghdr *part = CMSG_FIRSTHDR(&message); part != nullptr; part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS)
            continue;
        std::size_t in_part = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < in_part && count < 4; ++i)
            std::memcpy(&received[count++], CMSG_DATA(part) + i * sizeof(int), sizeof(int));
    }
    if (!well_formed(request, static_cast<std::size_t>(got)) || count != 2 || (message.msg_flags & MSG_CTRUNC) != 0) {
        for (std::size_t i = 0; i < count; ++i)
            close(received[i]);
        fatal("malformed request (expected 'F', a file name and a NUL, with two descriptors)", 0);
    }
    std::memcpy(file_name, request + 1, static_cast<std::size_t>(got) - 1);
    input = received[0];
    output = received[1];
    return true;
}

void send_reply(int status, unsigned long long written, const char *reports, std::size_t length) {
    char header[64];
    int header_length = std::snprintf(header, sizeof header, "%d %llu %zu\n", status, written, length);
    iovec parts[2] = {{header, static_cast<std::size_t>(header_length)}, {const_cast<char *>(reports), length}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    while (parts[0].iov_len + parts[1].iov_len > 0) {
        ssize_t sent = sendmsg(request_socket, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0)
            fatal("cannot write the reply", errno);
        // A short write: step over what went and send the rest.
        for (iovec &part : parts) {
            std::size_t step = std::min(part.iov_len, static_cast<std::size_t>(sent));
            part.iov_base = static_cast<char *>(part.iov_base) + step;
            part.iov_len -= step;
            sent -= static_cast<ssize_t>(step);
        }
        message.msg_iov = parts[0].iov_len > 0 ? parts : parts + 1;
        message.msg_iovlen = parts[0].iov_len > 0 ? 2 : 1;
    }
}

void serve_file(int input, int output) {
    reset_process_state();
    filter_source_name(file_name[0] != '\0' ? file_name : nullptr);
    input_from_descriptor(input);
    output_to_descriptor(output);
    set_exit_handler(back_to_batch);
    int status = run_guarded();
    output_abandon();
    close(input);
    channel_end_reply();
    send_reply(status, output_bytes_written(), channel_reply_text(), channel_reply_length());
}

}  // namespace

int run_batch() {
    std::signal(SIGPIPE, SIG_IGN);
    int input, output;
    while (receive_request(input, output))
        serve_file(input, output);
    reset_process_state();
    return 0;
}
