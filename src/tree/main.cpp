// vorlen-tree SRC DEST: the order of a run. The roots are checked, the
// filter is found beside this program, the record of DEST is read, the tree
// is walked, the pool does the entries, the record is written again, and one
// summary line ends the run.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "tree/tree.hpp"

namespace {

using namespace tree;

// The filter installed beside this program: found through /proc/self/exe,
// so the build tree and an installed prefix both work.
bool find_filter(FilterIdentity* filter) {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "vorlen-tree: cannot find this program's directory: %s\n", std::strerror(errno));
        return false;
    }
    std::string directory(self, static_cast<std::size_t>(length));
    filter->program = directory.substr(0, directory.rfind('/') + 1) + "vorlen";
    const char* path = filter->program.c_str();
    struct stat status;
    if (stat(path, &status) != 0 || access(path, X_OK) != 0) {
        std::fprintf(stderr, "vorlen-tree: the filter beside this program: %s: %s\n", shown_path(path).c_str(),
                     std::strerror(errno));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        std::fprintf(stderr, "vorlen-tree: the filter beside this program: %s: not a regular file\n",
                     shown_path(path).c_str());
        return false;
    }
    filter->binary = identity_of(status);
    return true;
}

// The filter's version line: the record's when the program file is the one
// the record names, else asked of the program (a process less on a rerun).
bool know_version(FilterIdentity* filter, const Record& record) {
    if (!record.filter_version.empty() && same(record.filter_binary, filter->binary)) {
        filter->version = record.filter_version;
        return true;
    }
    std::string why;
    if (filter_version(filter->program, &filter->version, &why)) return true;
    std::fprintf(stderr, "vorlen-tree: the filter beside this program: %s: %s\n", shown_path(filter->program).c_str(),
                 why.c_str());
    return false;
}

// The filter's arguments, judged by the filter itself before any work: a
// value it refuses is a usage error of this run.
bool filter_arguments_taken(const FilterIdentity& filter, int* status) {
    std::string complaint, why;
    if (filter_takes_arguments(filter, &complaint, &why)) return true;
    if (!complaint.empty()) {
        std::fprintf(stderr, "vorlen-tree: %s\nTry 'vorlen-tree --help' for more information.\n", complaint.c_str());
        *status = exit_usage;
    } else {
        std::fprintf(stderr, "vorlen-tree: the filter beside this program: %s: %s\n",
                     shown_path(filter.program).c_str(), why.c_str());
        *status = exit_failure;
    }
    return false;
}

// The patterns' word on each Java file of the walk.
void mark_excluded(Tree* tree, const std::vector<PathPattern>& patterns) {
    if (patterns.empty()) return;
    for (Entry& entry : tree->entries) {
        if (entry.kind == EntryKind::java && excluded_by(patterns, entry.relative)) entry.kind = EntryKind::excluded;
    }
}

// The patterns as the record keeps them.
std::vector<std::string> recorded_patterns(const std::vector<PathPattern>& patterns) {
    std::vector<std::string> lines;
    for (const PathPattern& pattern : patterns) lines.push_back((pattern.include ? "include " : "exclude ") + pattern.text);
    return lines;
}

unsigned available_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

bool same_filter(const Record& record, const FilterIdentity& filter) {
    return record.filter_version == filter.version && same(record.filter_binary, filter.binary) &&
           record.filter_arguments == filter.arguments;
}

// The record's entry of each entry of the walk. The record lists its files
// in the walk's order, so while the tree is as it was they are taken in
// turn; from the first that differs on, they are looked up by path.
class RecordIndex {
public:
    explicit RecordIndex(const Record& record) : files_(record.files) {}
    const Made* find(const std::string& path) {
        if (by_path_.empty() && next_ < files_.size() && files_[next_].first == path) return &files_[next_++].second;
        if (by_path_.empty()) {
            by_path_.reserve(files_.size());
            for (const auto& [recorded, made] : files_) by_path_.emplace(recorded, &made);
        }
        auto found = by_path_.find(path);
        return found == by_path_.end() ? nullptr : found->second;
    }

private:
    const std::vector<std::pair<std::string, Made>>& files_;
    std::size_t next_ = 0;
    std::unordered_map<std::string, const Made*> by_path_;
};

// The record's entries that may be trusted, by entry: a Java file's only
// when the patterns treat it as they did (traced or excluded), and a traced
// one's only when the filter is the same.
Previous trusted_entries(const Record& record, const Tree& tree, const FilterIdentity& filter) {
    Previous previous;
    previous.by_entry.assign(tree.entries.size(), nullptr);
    if (record.files.empty()) return previous;
    RecordIndex index(record);
    bool filter_same = same_filter(record, filter);
    for (std::size_t k = 0; k < tree.entries.size(); ++k) {
        const Entry& entry = tree.entries[k];
        bool excluded = entry.kind == EntryKind::excluded;
        bool java = entry.kind == EntryKind::java || excluded;
        if (!java && entry.kind != EntryKind::file) continue;
        const Made* found = index.find(entry.relative);
        if (found == nullptr) continue;
        const Made& made = *found;
        if (made.java != java || excluded != (made.outcome == Outcome::excluded)) continue;
        if (entry.kind == EntryKind::java && !filter_same) continue;
        previous.by_entry[k] = &made;
    }
    return previous;
}

// The record after this run: every file made or found up to date, and the
// entries of files not reached before an interrupt. Nothing when it would
// say what the record in DEST says already.
std::optional<Record> new_record(const Record& old, const Tree& tree, const FilterIdentity& filter,
                                 const std::vector<std::string>& patterns, const Previous& previous,
                                 const std::vector<Result>& results) {
    auto kept = [&](std::size_t k) -> const Made* {
        const Result& result = results[k];
        if (result.made) return result.made.get();
        if (result.recorded != nullptr) return result.recorded;
        return result.outcome == Outcome::interrupted ? previous.by_entry[k] : nullptr;
    };
    bool changed = !same_filter(old, filter) || old.patterns != patterns;
    std::size_t files = 0;
    for (std::size_t k = 0; k < results.size(); ++k) {
        changed = changed || results[k].made != nullptr;
        files += kept(k) != nullptr;
    }
    if (!changed && files == old.files.size()) return std::nullopt;
    Record record;
    record.filter_version = filter.version;
    record.filter_binary = filter.binary;
    record.filter_arguments = filter.arguments;
    record.patterns = patterns;
    record.files.reserve(files);
    for (std::size_t k = 0; k < results.size(); ++k) {
        if (const Made* made = kept(k)) record.files.emplace_back(tree.entries[k].relative, *made);
    }
    return record;
}

// Each reason says what the files it counts have, so that it reads right
// for one file and for many: `(1 with a syntax error, 3 with unexpected characters)`.
std::string untraced_reasons(const Counts& counts) {
    static constexpr const char* names[rejection_kinds] = {
        "",
        "with a syntax error",
        "with unexpected characters",
        "with a token too long",
        "with a parser stack overflow",
        "ended early by a NUL or Ctrl-Z byte",
    };
    std::string reasons;
    for (int k = 1; k < rejection_kinds; ++k) {
        if (counts.by_reason[k] == 0) continue;
        reasons += (reasons.empty() ? " (" : ", ") + std::to_string(counts.by_reason[k]) + ' ' + names[k];
    }
    return reasons.empty() ? reasons : reasons + ')';
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

//   vorlen-tree: 40 traced, 2 untraced (1 with a syntax error, 1 with a token too long), 3 copied, 12 up to date
void write_summary(const Counts& counts, const Tree& tree, bool check) {
    std::string line = "vorlen-tree: " + std::to_string(counts.traced) + " traced, " + std::to_string(counts.untraced) +
                       " untraced" + untraced_reasons(counts);
    if (counts.excluded) line += ", " + std::to_string(counts.excluded) + " excluded";
    line += ", " + std::to_string(counts.copied) + " copied";
    if (counts.up_to_date) line += ", " + std::to_string(counts.up_to_date) + " up to date";
    if (counts.left_out) line += ", " + std::to_string(counts.left_out) + " left out";
    if (counts.failed) line += ", " + std::to_string(counts.failed) + " failed";
    if (tree.deleted) line += ", " + std::to_string(tree.deleted) + " deleted from DEST";
    if (tree.extra) {
        line += ", " + counted(tree.extra, "name", "names") + " in DEST without a source (--delete removes them)";
    }
    if (tree.stale_temporaries) {
        line += ", " + counted(tree.stale_temporaries, "temporary file", "temporary files") + " of an earlier run removed";
    }
    if (check) line += "; checked only, nothing written";
    std::fprintf(stderr, "%s\n", line.c_str());
}

[[noreturn]] void end_interrupted() {
    std::fprintf(stderr, "vorlen-tree: interrupted; files already in DEST are complete, a new run finishes the rest\n");
    die_by_signal(interrupting_signal());
}

// Ends the run without taking apart the tree, the record and the results
// one allocation at a time (a tenth of an up-to-date rerun): the system
// takes the memory back whole. Standard error is unbuffered; standard output
// holds nothing, but is flushed like every stream.
[[noreturn]] void end_now(int status) {
    std::fflush(nullptr);
    _exit(status);
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int status = exit_usage;
    std::optional<Options> options = parse_options(argc, argv, &status);
    if (!options) return status;
    FilterIdentity filter;
    filter.arguments = options->filter_arguments;
    if (!find_filter(&filter)) return exit_failure;
    if (!filter_arguments_taken(filter, &status)) return status;
    std::optional<Roots> roots = resolve_roots(*options);
    if (!roots) return exit_failure;
    copy_mode(0);   // reads the umask before any thread could
    prepare_descriptors();
    unsigned jobs = jobs_within_descriptors(options->jobs != 0 ? options->jobs : available_processors());
    start_signal_watcher();
    bool writing = !roots->destination.empty() && !options->check;
    Descriptor dest;
    if (writing) {
        if (!make_destination(*roots)) return exit_failure;
        dest.fd = open(roots->destination.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dest.fd < 0) {
            std::fprintf(stderr, "vorlen-tree: %s: %s\n", shown_path(roots->shown_destination).c_str(),
                         std::strerror(errno));
            return exit_failure;
        }
        if (!destination_usable(dest.fd, roots->shown_destination, options->delete_extra)) return exit_failure;
    }
    // The record is read while the tree is walked: on an up-to-date tree
    // reading it costs a third of the walk.
    Record old;
    std::thread reader;
    if (writing) reader = std::thread([&] { old = read_record(dest.fd); });
    Tree tree = walk_tree(*roots, !writing, options->delete_extra, jobs);
    if (reader.joinable()) reader.join();
    if (interrupted()) end_interrupted();
    mark_excluded(&tree, options->patterns);
    if (writing && !know_version(&filter, old)) return exit_failure;
    Previous previous = trusted_entries(old, tree, filter);
    Job job{*roots, tree, filter, previous, !writing, options->force};
    std::vector<Result> results;
    Counts counts = run_pool(job, jobs, &results);
    bool recorded = true;
    if (writing) {
        std::optional<Record> record =
            new_record(old, tree, filter, recorded_patterns(options->patterns), previous, results);
        if (record && !write_record(dest.fd, *record)) {
            std::fprintf(stderr, "vorlen-tree: %s: error: cannot write the record of DEST: %s\n",
                         shown_path(joined(roots->shown_destination, record_name)).c_str(), std::strerror(errno));
            recorded = false;
        }
    }
    if (interrupted()) end_interrupted();
    write_summary(counts, tree, !writing);
    int ending = counts.failed > 0 || !recorded ? exit_failure
                 : counts.untraced > 0           ? exit_some_untraced
                                                 : exit_all_traced;
    end_now(ending);
}
