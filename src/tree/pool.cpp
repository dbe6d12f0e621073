// The workers and the one thread that writes to standard error.
//
// Workers take the entries from a shared index into an order that visits the
// directories in turn, one entry of each, and file each result in its slot:
// creating and renaming a file locks its directory, so workers that all write
// into one directory wait on each other (half the speed at 15 workers on a
// tree of folders of 100 files). The main thread writes the reports slot by slot,
// so the order on standard error is the walk's whatever finished first. On a
// terminal it keeps one progress line below them, redrawn in place at most
// every tenth of a second and cleared before anything else is written.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "tree/tree.hpp"

namespace tree {
namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(100);
// The main thread looks for finished entries this often rather than being
// woken for each: a wake-up per entry cost more than an up-to-date entry.
constexpr auto report_interval = std::chrono::milliseconds(20);
constexpr std::size_t narrowest_progress = 20;
constexpr std::size_t default_width = 80;

struct Shared {
    const Job& job;
    const std::vector<Entry>& entries;
    std::vector<std::size_t> order;          // entries in the order they are taken
    std::vector<Result> results;             // results[k] is the worker's until done[k]
    std::vector<std::atomic<bool>> done;     // set (release) when results[k] is filed
    std::atomic<std::size_t> finished{0};
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> latest{0};      // the entry started last, for the progress line
    std::mutex lock;                         // only for waiting on `changed`
    std::condition_variable changed;         // all finished, or a worker ended
};

void work(Shared& shared) {
    for (;;) {
        std::size_t n = shared.next.fetch_add(1);
        if (n >= shared.entries.size() || interrupted()) break;
        std::size_t k = shared.order[n];
        shared.latest = k;
        shared.results[k] = process_entry(shared.job, shared.entries[k]);
        shared.done[k].store(true, std::memory_order_release);
        if (shared.finished.fetch_add(1) + 1 == shared.entries.size()) {
            std::lock_guard<std::mutex> guard(shared.lock);
            shared.changed.notify_one();
        }
    }
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.changed.notify_one();
}

// The entries' indices, one of each directory in turn: the first entry of
// every directory, then the second of each, and so on.
std::vector<std::size_t> directories_in_turn(const std::vector<Entry>& entries) {
    std::vector<std::vector<std::size_t>> by_directory;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        std::size_t directory = static_cast<std::size_t>(entries[k].directory);
        if (directory >= by_directory.size()) by_directory.resize(directory + 1);
        by_directory[directory].push_back(k);
    }
    std::vector<std::size_t> order;
    order.reserve(entries.size());
    for (std::size_t round = 0; order.size() < entries.size(); ++round) {
        for (const std::vector<std::size_t>& members : by_directory) {
            if (round < members.size()) order.push_back(members[round]);
        }
    }
    return order;
}

void write_error(const std::string& text) {
    for (std::size_t written = 0; written < text.size();) {
        ssize_t put = write(STDERR_FILENO, text.data() + written, text.size() - written);
        if (put <= 0) return;
        written += static_cast<std::size_t>(put);
    }
}

std::size_t terminal_width() {
    struct winsize size;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return default_width;
}

// The shown path cut to its last `room` characters behind "...", UTF-8
// sequences kept whole.
std::string tail_fitting(const std::string& text, std::size_t room) {
    auto is_lead = [&](std::size_t k) { return (static_cast<unsigned char>(text[k]) & 0xc0) != 0x80; };
    std::size_t characters = 0;
    for (std::size_t k = 0; k < text.size(); ++k) characters += is_lead(k);
    if (characters <= room) return text;
    std::size_t start = text.size(), kept = 0;
    while (start > 0 && kept + 3 < room) {
        --start;
        kept += is_lead(start);
    }
    return "..." + text.substr(start);
}

class Progress {
public:
    explicit Progress(std::size_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
    void draw(std::size_t done, const std::string& current);
    void clear();
    void maybe_draw(std::size_t done, const std::string& current);

private:
    std::size_t total_;
    bool shown_;
    bool on_screen_ = false;
    std::chrono::steady_clock::time_point last_{};
};

void Progress::draw(std::size_t done, const std::string& current) {
    if (!shown_) return;
    char head[64];
    int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
    std::snprintf(head, sizeof head, "\r\033[K%zu/%zu %d%% ", done, total_, percent);
    std::size_t width = terminal_width();
    std::size_t room = width > narrowest_progress ? width - (std::strlen(head) - 4) - 1 : 0;
    write_error(head + tail_fitting(current, room));
    on_screen_ = true;
    last_ = std::chrono::steady_clock::now();
}

void Progress::maybe_draw(std::size_t done, const std::string& current) {
    if (shown_ && std::chrono::steady_clock::now() - last_ >= redraw_interval) draw(done, current);
}

void Progress::clear() {
    if (!on_screen_) return;
    write_error("\r\033[K");
    on_screen_ = false;
}

void count(Counts& counts, const Result& result) {
    switch (result.outcome) {
    case Outcome::traced: ++counts.traced; break;
    case Outcome::untraced:
        ++counts.untraced;
        ++counts.by_reason[static_cast<int>(result.reason)];
        break;
    case Outcome::copied: ++counts.copied; break;
    case Outcome::up_to_date: ++counts.up_to_date; break;
    case Outcome::failed: ++counts.failed; break;
    case Outcome::left_out: ++counts.left_out; break;
    case Outcome::interrupted: break;
    }
}

std::string current_name(const Shared& shared) {
    std::size_t k = shared.latest.load();
    return k < shared.entries.size() ? shown_path(joined(shared.job.roots.shown_source, shared.entries[k].relative)) : "";
}

// Writes every result that is ready, in order, from `*written` on.
void write_ready(Shared& shared, std::size_t* written, Counts& counts, Progress& progress) {
    {
        std::unique_lock<std::mutex> guard(shared.lock);
        shared.changed.wait_for(guard, report_interval, [&] { return shared.finished == shared.entries.size(); });
    }
    std::vector<Result> ready;
    while (*written < shared.entries.size() && shared.done[*written].load(std::memory_order_acquire)) {
        ready.push_back(std::move(shared.results[(*written)++]));
    }
    std::size_t finished = shared.finished;
    bool reported = false;
    for (const Result& result : ready) {
        count(counts, result);
        if (result.report.empty()) continue;
        progress.clear();
        write_error(result.report);
        reported = true;
    }
    if (*written < shared.entries.size()) {
        if (reported) progress.draw(finished, current_name(shared));
        else progress.maybe_draw(finished, current_name(shared));
    }
}

}  // namespace

Counts run_pool(const Job& job, unsigned jobs) {
    Shared shared{job, job.tree.entries, directories_in_turn(job.tree.entries),
                  std::vector<Result>(job.tree.entries.size()), std::vector<std::atomic<bool>>(job.tree.entries.size()),
                  {}, {}, {}, {}, {}};
    std::vector<std::thread> workers;
    std::size_t count_of_workers = std::min<std::size_t>(jobs, std::max<std::size_t>(shared.entries.size(), 1));
    for (std::size_t k = 0; k < count_of_workers; ++k) workers.emplace_back(work, std::ref(shared));
    Counts counts;
    Progress progress(shared.entries.size());
    std::size_t written = 0;
    while (written < shared.entries.size() && !interrupted()) write_ready(shared, &written, counts, progress);
    for (std::thread& worker : workers) worker.join();
    progress.clear();
    return counts;
}

}  // namespace tree
