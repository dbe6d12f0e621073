// The filter as a child process, and what an interrupt does.
//
// SIGINT, SIGTERM and SIGHUP (those not inherited ignored) are blocked in every thread and taken by one
// watcher thread with sigwait, so no work happens in a signal handler: the
// watcher sets the interrupted flag and kills every running filter; each
// worker then sees its child end, removes its temporary file and stops, and
// the main thread ends the process by the same signal. A child is waited
// for without being reaped (WNOWAIT) and struck off the list before it is
// reaped, so the watcher never kills a process that reused its pid.
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "tree/tree.hpp"

extern char** environ;

namespace tree {
namespace {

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
    running_children.erase(std::find(running_children.begin(), running_children.end(), child));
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

}  // namespace

// vfork, not posix_spawn: the child borrows this thread's stack, where
// posix_spawn maps and unmaps a stack of its own for every child, and in a
// process of many threads each unmap stops them all to flush their TLBs
// (twice the time per file at 15 workers). The child makes only
// async-signal-safe calls and tells an exec failure through exec_error,
// which it shares with the parent until it execs or exits.
int run_filter(const std::string& program, int stdin_fd, int stdout_fd) {
    const char* path = program.c_str();
    char* arguments[] = {const_cast<char*>("vorlen"), nullptr};
    const sigset_t& mask = no_signals();
    volatile int exec_error = 0;
    pid_t child = vfork();
    if (child == 0) {
        if (dup2(stdin_fd, STDIN_FILENO) >= 0 && dup2(stdout_fd, STDOUT_FILENO) >= 0) {
            pthread_sigmask(SIG_SETMASK, &mask, nullptr);
            execve(path, arguments, environ);
        }
        exec_error = errno;
        _exit(127);
    }
    if (child < 0) return -1;
    bool listed = add_child(child);
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    if (listed) remove_child(child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (exec_error != 0) {
        errno = exec_error;
        return -1;
    }
    return status;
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
