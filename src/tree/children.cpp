// The filter as a child process, and what an interrupt does.
//
// SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken by one
// watcher thread with sigwait, so no work happens in a signal handler: the
// watcher sets the interrupted flag and kills every running filter; each
// worker then sees its child end, removes its temporary file and stops, and
// the main thread ends the process by the same signal. A child is waited
// for without being reaped (WNOWAIT) and struck off the list before it is
// reaped, so the watcher never kills a process that reused its pid.
#include <pthread.h>
#include <spawn.h>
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

sigset_t stopping_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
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

struct SpawnSettings {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSettings(int stdin_fd, int stdout_fd) {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
        posix_spawnattr_init(&attributes);
        sigset_t none, defaults = stopping_signals();
        sigemptyset(&none);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

int run_filter(const std::string& program, int stdin_fd, int stdout_fd) {
    SpawnSettings settings(stdin_fd, stdout_fd);
    pid_t child = 0;
    char* arguments[] = {const_cast<char*>("vorlen"), nullptr};
    int error = posix_spawn(&child, program.c_str(), &settings.actions, &settings.attributes, arguments, environ);
    if (error != 0) {
        errno = error;
        return -1;
    }
    bool listed = add_child(child);
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    if (listed) remove_child(child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

void start_signal_watcher() {
    sigset_t set = stopping_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(watch_signals, set).detach();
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
