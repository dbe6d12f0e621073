// The filter as a child process, and what an interrupt does.
//
// Each worker keeps one `vorlen --batch` child for file after file: starting
// a process costs more than filtering a file. The child's standard input is
// one end of a socket pair; for each file the worker sends a byte and the
// file's name with the source and the temporary file as descriptors
// (SCM_RIGHTS), and reads back
// one reply, `STATUS WRITTEN LENGTH\n` and LENGTH bytes of report lines,
// each after the word of its kind (driver/batch.cpp), which alone tells what
// a report is about; the words are split off before the lines are shown. A
// child that dies, or answers with anything else, fails that one file and
// is started again for the next.
//
// SIGINT, SIGTERM and SIGHUP (those not inherited ignored) are blocked in
// every thread and taken by one watcher thread with sigwait, so no work
// happens in a signal handler: the watcher sets the interrupted flag and
// kills every filter process; each worker then sees its child end, removes
// its temporary file and stops, and the main thread ends the process by the
// same signal. A child is waited for without being reaped (WNOWAIT) and
// struck off the list before it is reaped, so the watcher never kills a
// process that reused its pid.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "tree/tree.hpp"

extern char** environ;

namespace tree {
namespace {

// A reply's header is three decimal numbers; anything longer is no header.
constexpr std::size_t longest_header = 64;

std::atomic<int> caught_signal{0};

std::mutex children_lock;
std::vector<pid_t> running_children;     // guarded by children_lock

// The stopping signals that this process was not started ignoring: one it
// inherits ignored (nohup, a shell's trap '' HUP) stays ignored.
sigset_t stopping_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action;
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        sigaddset(&set, signal);
    }
    return set;
}

void watch_signals(sigset_t set) {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    {
        std::lock_guard<std::mutex> guard(children_lock);
        caught_signal = signal;
        for (pid_t child : running_children) kill(child, SIGTERM);
    }
    // A second signal while the workers wind down ends the process at once.
    while (sigwait(&set, &signal) != 0) {
    }
    die_by_signal(signal);
}

bool add_child(pid_t child) {
    std::lock_guard<std::mutex> guard(children_lock);
    if (caught_signal != 0) {
        kill(child, SIGTERM);
        return false;
    }
    running_children.push_back(child);
    return true;
}

void remove_child(pid_t child) {
    std::lock_guard<std::mutex> guard(children_lock);
    auto found = std::find(running_children.begin(), running_children.end(), child);
    if (found != running_children.end()) running_children.erase(found);
}

// Waits for a child to end and reaps it, struck off the list in between.
int reap(pid_t child) {
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    remove_child(child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The signal mask a filter starts with: nothing blocked.
const sigset_t& no_signals() {
    static const sigset_t none = [] {
        sigset_t set;
        sigemptyset(&set);
        return set;
    }();
    return none;
}

int null_device() {
    static const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    return fd;
}

std::vector<char*> argument_vector(const std::vector<std::string>& arguments) {
    std::vector<char*> vector{const_cast<char*>("vorlen")};
    for (const std::string& argument : arguments) vector.push_back(const_cast<char*>(argument.c_str()));
    vector.push_back(nullptr);
    return vector;
}

// vfork, not posix_spawn: the child borrows this thread's stack, where
// posix_spawn maps and unmaps a stack of its own for every child, and in a
// process of many threads each unmap stops them all to flush their TLBs.
// The child makes only async-signal-safe calls and tells an exec failure
// through exec_error, which it shares with the parent until it execs or
// exits. Returns the child, listed for the watcher, or -1 with errno set
// (the child, if any, reaped).
pid_t start_child(const std::string& program, const std::vector<std::string>& arguments, int stdin_fd,
                  int stdout_fd, int stderr_fd = -1) {
    std::vector<char*> argv = argument_vector(arguments);
    const char* path = program.c_str();
    const sigset_t& mask = no_signals();
    volatile int exec_error = 0;
    pid_t child = vfork();
    if (child == 0) {
        if (dup2(stdin_fd, STDIN_FILENO) >= 0 && dup2(stdout_fd, STDOUT_FILENO) >= 0 &&
            (stderr_fd < 0 || dup2(stderr_fd, STDERR_FILENO) >= 0)) {
            pthread_sigmask(SIG_SETMASK, &mask, nullptr);
            execve(path, argv.data(), environ);
        }
        exec_error = errno;
        _exit(127);
    }
    if (child < 0) return -1;
    bool listed = add_child(child);
    if (exec_error != 0 || !listed) {
        int saved = exec_error != 0 ? exec_error : EINTR;
        reap(child);
        errno = saved;
        return -1;
    }
    return child;
}

std::string signal_name(int signal) {
    const char* name = sigabbrev_np(signal);
    return name != nullptr ? "SIG" + std::string(name) : std::to_string(signal);
}

// The request: 'F', the file's name and a NUL, with the two descriptors.
bool send_file(int socket, int input_fd, int output_fd, const std::string& name) {
    std::string request = 'F' + name + '\0';
    struct iovec part = {request.data(), request.size()};
    alignas(struct cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    struct msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    struct cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(2 * sizeof(int));
    int descriptors[2] = {input_fd, output_fd};
    std::memcpy(CMSG_DATA(header), descriptors, sizeof descriptors);
    for (;;) {
        ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(request.size())) return true;
        if (sent < 0 && errno == EINTR) continue;
        return false;
    }
}

// Appends what the socket holds to *buffer; 0 at its end, -1 on an error.
ssize_t receive_more(int socket, std::string* buffer) {
    char chunk[1 << 16];
    for (;;) {
        ssize_t got = recv(socket, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got > 0) buffer->append(chunk, static_cast<std::size_t>(got));
        return got;
    }
}

bool parse_header(const std::string& line, FilterReply* reply, long long* length) {
    int status = 0, consumed = 0;
    long long written = 0;
    if (std::sscanf(line.c_str(), "%d %lld %lld%n", &status, &written, length, &consumed) != 3) return false;
    if (static_cast<std::size_t>(consumed) != line.size() || line[0] < '0' || line[0] > '9') return false;
    if (status < 0 || written < 0 || *length < 0) return false;
    reply->status = status;
    reply->written = written;
    return true;
}

ReportKind kind_of_word(std::string_view word) {
    static constexpr std::pair<std::string_view, ReportKind> words[] = {
        {"syntax", ReportKind::syntax},       {"stack-overflow", ReportKind::stack_overflow},
        {"character", ReportKind::character}, {"too-long", ReportKind::too_long},
        {"early-end", ReportKind::early_end}, {"note", ReportKind::note},
        {"stream", ReportKind::stream},       {"frame-name", ReportKind::frame_name},
    };
    for (const auto& [text, kind] : words) {
        if (word == text) return kind;
    }
    return ReportKind::other;
}

// The reply's lines, each `KIND TEXT`: the kinds apart, the texts as they are shown.
void split_kinds(const std::string& lines, FilterReply* reply) {
    reply->reports.clear();
    reply->kinds.clear();
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find('\n', at) + 1;
        std::size_t space = lines.find(' ', at);
        std::size_t text = space < end ? space + 1 : at;
        reply->kinds.push_back(kind_of_word(std::string_view(lines).substr(at, text == at ? 0 : space - at)));
        reply->reports.append(lines, text, end - text);
        at = end;
    }
}

enum class Received { reply, ended, malformed };

Received receive_reply(int socket, FilterReply* reply) {
    std::string buffer;
    std::size_t line_end;
    while ((line_end = buffer.find('\n')) == std::string::npos) {
        if (buffer.size() > longest_header) return Received::malformed;
        ssize_t got = receive_more(socket, &buffer);
        if (got <= 0) return buffer.empty() ? Received::ended : Received::malformed;
    }
    long long length = 0;
    if (!parse_header(buffer.substr(0, line_end), reply, &length)) return Received::malformed;
    buffer.erase(0, line_end + 1);
    while (buffer.size() < static_cast<unsigned long long>(length)) {
        if (receive_more(socket, &buffer) <= 0) return Received::malformed;
    }
    if (buffer.size() != static_cast<unsigned long long>(length)) return Received::malformed;
    if (!buffer.empty() && buffer.back() != '\n') buffer += '\n';
    split_kinds(buffer, reply);
    return Received::reply;
}

}  // namespace

FilterProcess::~FilterProcess() {
    if (child_ >= 0) end();
}

bool FilterProcess::start(std::string* why) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        *why = std::string("cannot make a socket for vorlen: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> arguments{"--batch"};
    arguments.insert(arguments.end(), filter_.arguments.begin(), filter_.arguments.end());
    pid_t child = start_child(filter_.program, arguments, ends[1], null_device());
    int saved = errno;
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        *why = "cannot run " + shown_path(filter_.program) + ": " + std::strerror(saved);
        return false;
    }
    child_ = child;
    socket_ = ends[0];
    return true;
}

std::string FilterProcess::end() {
    close(socket_);
    socket_ = -1;
    int status = reap(child_);
    child_ = -1;
    if (WIFSIGNALED(status)) return "vorlen was killed by signal " + signal_name(WTERMSIG(status));
    return "vorlen ended with exit status " + std::to_string(WEXITSTATUS(status));
}

bool FilterProcess::send(int input_fd, int output_fd, const std::string& name, std::string* why) {
    if (child_ < 0 && !start(why)) return false;
    if (send_file(socket_, input_fd, output_fd, name)) return true;
    // A child that ended while it waited for a file (killed from outside)
    // had nothing of this file: a new one takes it.
    end();
    if (!start(why)) return false;
    if (send_file(socket_, input_fd, output_fd, name)) return true;
    *why = end() + " before it took the file";
    return false;
}

bool FilterProcess::run(int input_fd, int output_fd, const std::string& name, FilterReply* reply,
                        std::string* why) {
    if (!send(input_fd, output_fd, name, why)) return false;
    switch (receive_reply(socket_, reply)) {
    case Received::reply: return true;
    case Received::ended: *why = end(); return false;
    case Received::malformed:
        kill(child_, SIGKILL);
        end();
        *why = "vorlen's reply does not read as one; it was stopped";
        return false;
    }
    return false;
}

int run_program(const std::string& program, const std::vector<std::string>& arguments, int stdout_fd,
                int stderr_fd) {
    pid_t child = start_child(program, arguments, null_device(), stdout_fd, stderr_fd);
    return child < 0 ? -1 : reap(child);
}

namespace {

// What a program run to ask it something wrote, and how it ended.
struct Answer {
    int status = 0;
    bool read = false;  // the text was read whole
    std::string text;
};

// Runs `program ARGUMENTS` and keeps what it writes to standard error (with
// standard output thrown away) or to standard output. False, with *why set,
// when it could not be run at all.
bool ask(const std::string& program, const std::vector<std::string>& arguments, bool from_stderr, Answer* answer,
         std::string* why) {
    int output = memfd_create("vorlen-answer", MFD_CLOEXEC);
    if (output < 0) {
        *why = std::strerror(errno);
        return false;
    }
    answer->status = from_stderr ? run_program(program, arguments, null_device(), output)
                                 : run_program(program, arguments, output);
    int saved = errno;
    answer->read = answer->status >= 0 && read_whole(output, &answer->text);
    close(output);
    if (answer->status < 0) {
        *why = std::string("cannot run it: ") + std::strerror(saved);
        return false;
    }
    return true;
}

}  // namespace

bool filter_takes_arguments(const FilterIdentity& filter, std::string* complaint, std::string* why) {
    if (filter.arguments.empty()) return true;
    std::vector<std::string> arguments = filter.arguments;
    arguments.emplace_back("--version");
    Answer answer;
    if (!ask(filter.program, arguments, true, &answer, why)) return false;
    int status = answer.status;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != exit_usage || !answer.read) {
        *why = "its --version gave no version line";
        return false;
    }
    // Its usage error, without its own name and its hint to its own --help.
    const std::string own_name = "vorlen: ";
    std::string line = answer.text.substr(0, answer.text.find('\n'));
    if (line.compare(0, own_name.size(), own_name) == 0) line.erase(0, own_name.size());
    *complaint = line;
    return false;
}

bool filter_version(const std::string& program, std::string* version, std::string* why) {
    Answer answer;
    if (!ask(program, {"--version"}, false, &answer, why)) return false;
    const std::string& text = answer.text;
    if (!WIFEXITED(answer.status) || WEXITSTATUS(answer.status) != 0 || !answer.read || text.empty() ||
        text.back() != '\n') {
        *why = "its --version gave no version line";
        return false;
    }
    *version = text.substr(0, text.find('\n'));
    return true;
}

// SIGPIPE is blocked too, not ignored: a write to a closed standard error
// then fails with EPIPE, and the filters, which unblock everything, still
// start with the default action (an ignored signal would stay ignored
// across exec).
void start_signal_watcher() {
    sigset_t set = stopping_signals();
    sigset_t blocked = set;
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    if (!sigisemptyset(&set)) std::thread(watch_signals, set).detach();
}

bool interrupted() { return caught_signal.load(std::memory_order_relaxed) != 0; }

int interrupting_signal() { return caught_signal; }

void die_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace tree
