// The workers and the one thread that writes to standard error.
//
// Workers take the entries from a shared index into an order that visits the
// directories in turn, one entry of each (with one worker, the walk's order):
// creating and renaming a file locks its directory, so workers that all write
// into one directory wait on each other (half the speed at 15 workers on a
// tree of folders of 100 files). Each worker files its result under the entry
// and marks it done; the main thread looks over the entries taken and not yet
// reported and writes the reports of those done, so a report comes out as
// soon as its file is done, and with one worker in the walk's order. Workers
// share no counter but the index of the next entry: one more written per
// entry by every worker bounces between their caches, and an up-to-date entry
// costs only two stat calls. On a terminal the main thread keeps one progress
// line below the reports, redrawn in place at most every tenth of a second,
// cut to the terminal's width, and cleared before anything else is written.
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
constexpr std::size_t narrowest_path = 8;      // "..." and a few characters
constexpr std::size_t default_width = 80;

struct Shared {
    const Job& job;
    const std::vector<Entry>& entries;
    std::vector<std::size_t> order;          // entries in the order they are taken
    std::vector<Result>& results;            // results[k] is the worker's until done[k]
    std::vector<std::atomic<bool>> done;     // set (release) when results[k] is filed
    bool progress_shown;
    std::atomic<std::size_t> next{0};        // the next place in `order` to take
    std::atomic<std::size_t> latest{0};      // the entry started last, kept only for the progress line
    std::mutex lock;                         // guards ended_workers; for waiting on `changed`
    std::condition_variable changed;         // a worker ended
    std::size_t ended_workers = 0;
};

void work(Shared& shared) {
    FilterProcess filter(shared.job.filter);
    Worker worker{filter, {}, {}};
    for (;;) {
        std::size_t n = shared.next.fetch_add(1, std::memory_order_relaxed);
        if (n >= shared.entries.size() || interrupted()) break;
        std::size_t k = shared.order[n];
        if (shared.progress_shown) shared.latest.store(k, std::memory_order_relaxed);
        shared.results[k] = process_entry(shared.job, k, worker);
        shared.done[k].store(true, std::memory_order_release);
    }
    std::lock_guard<std::mutex> guard(shared.lock);
    ++shared.ended_workers;
    shared.changed.notify_one();
}

// The entries' indices, one of each directory in turn: the first entry of
// every directory, then the second of each, and so on; with one job, the
// walk's order.
std::vector<std::size_t> directories_in_turn(const std::vector<Entry>& entries, unsigned jobs) {
    std::vector<std::size_t> order;
    order.reserve(entries.size());
    if (jobs == 1) {
        for (std::size_t k = 0; k < entries.size(); ++k) order.push_back(k);
        return order;
    }
    std::vector<std::vector<std::size_t>> by_directory;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        std::size_t directory = static_cast<std::size_t>(entries[k].directory);
        if (directory >= by_directory.size()) by_directory.resize(directory + 1);
        by_directory[directory].push_back(k);
    }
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

// Seconds as the progress line shows them: 42 s, 3 min 5 s, 2 h 10 min.
std::string duration(double seconds) {
    long whole = static_cast<long>(seconds + 0.5);
    if (whole < 60) return std::to_string(whole) + " s";
    if (whole < 3600) return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    return std::to_string(whole / 3600) + " h " + std::to_string(whole / 60 % 60) + " min";
}

class Progress {
public:
    explicit Progress(std::size_t total)
        : total_(total), shown_(isatty(STDERR_FILENO) == 1), started_(std::chrono::steady_clock::now()) {}
    void draw(std::size_t done, const std::string& current);
    void clear();
    void maybe_draw(std::size_t done, const std::string& current);
    bool shown() const { return shown_; }

private:
    std::string head(std::size_t done) const;

    std::size_t total_;
    bool shown_;
    bool on_screen_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point last_{};
};

// The rate and the time left are shown once a second has passed and some
// files are done, so that neither rests on the first few files alone.
std::string Progress::head(std::size_t done) const {
    int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
    std::string text = std::to_string(done) + '/' + std::to_string(total_) + ' ' + std::to_string(percent) + "% ";
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    if (elapsed >= 1 && done > 0) {
        double rate = static_cast<double>(done) / elapsed;
        text += std::to_string(static_cast<long>(rate + 0.5)) + " files/s, " +
                duration(static_cast<double>(total_ - done) / rate) + " left ";
    }
    return text;
}

// The line never reaches the terminal's last column, so it never wraps: the
// path is cut at its start, and on a terminal too narrow for the counts the
// counts are cut too.
void Progress::draw(std::size_t done, const std::string& current) {
    if (!shown_) return;
    std::size_t width = terminal_width() - 1;
    std::string line = head(done);
    if (line.size() + narrowest_path <= width) line += tail_fitting(current, width - line.size());
    if (line.size() > width) line.resize(width);
    write_error("\r\033[K" + line);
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
    case Outcome::excluded: ++counts.excluded; break;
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

// The main thread's view of what it has reported: every place of `order`
// before `lowest` is, and some after it are.
struct Reported {
    std::vector<bool> places;
    std::size_t lowest = 0;
    std::size_t count = 0;
};

// Writes the report of every entry done since the last look, in the order
// taken; returns whether all workers have ended.
bool write_ready(Shared& shared, Reported& reported, std::size_t workers, Counts& counts, Progress& progress) {
    bool ended;
    {
        std::unique_lock<std::mutex> guard(shared.lock);
        ended = shared.changed.wait_for(guard, report_interval, [&] { return shared.ended_workers == workers; });
    }
    std::size_t taken = std::min(shared.next.load(), shared.entries.size());
    std::string reports;        // written at once, not a write per file
    for (std::size_t n = reported.lowest; n < taken; ++n) {
        std::size_t k = shared.order[n];
        if (reported.places[n] || !shared.done[k].load(std::memory_order_acquire)) continue;
        reported.places[n] = true;
        ++reported.count;
        const Result& result = shared.results[k];
        count(counts, result);
        append_report(shared.job, k, result, &reports);
    }
    while (reported.lowest < taken && reported.places[reported.lowest]) ++reported.lowest;
    if (!reports.empty()) {
        progress.clear();
        write_error(reports);
    }
    if (reported.count < shared.entries.size()) {
        if (!reports.empty()) progress.draw(reported.count, current_name(shared));
        else progress.maybe_draw(reported.count, current_name(shared));
    }
    return ended;
}

}  // namespace

Counts run_pool(const Job& job, unsigned jobs, std::vector<Result>* results) {
    std::size_t total = job.tree.entries.size();
    results->clear();
    results->resize(total);
    for (Result& result : *results) result.outcome = Outcome::interrupted;
    Progress progress(total);
    Shared shared{job, job.tree.entries, directories_in_turn(job.tree.entries, jobs), *results,
                  std::vector<std::atomic<bool>>(total), progress.shown(), {}, {}, {}, {}, 0};
    std::vector<std::thread> workers;
    std::size_t count_of_workers = std::min<std::size_t>(jobs, std::max<std::size_t>(total, 1));
    for (std::size_t k = 0; k < count_of_workers; ++k) workers.emplace_back(work, std::ref(shared));
    Counts counts;
    Reported reported;
    reported.places.assign(total, false);
    // After the workers have ended, one more look finds what they did last.
    while (!write_ready(shared, reported, count_of_workers, counts, progress) && !interrupted()) {
    }
    if (!interrupted()) write_ready(shared, reported, count_of_workers, counts, progress);
    for (std::thread& worker : workers) worker.join();
    progress.clear();
    return counts;
}

}  // namespace tree
