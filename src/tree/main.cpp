// vorlen-tree SRC DEST: the order of a run. The roots are checked, the
// filter is found beside this program, the tree is walked, the pool does
// the entries, and one summary line ends the run.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "tree/tree.hpp"

namespace {

using namespace tree;

// The filter installed beside this program: found through /proc/self/exe,
// so the build tree and an installed prefix both work.
bool find_filter(std::string* path, struct timespec* modified) {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "vorlen-tree: cannot find this program's directory: %s\n", std::strerror(errno));
        return false;
    }
    std::string directory(self, static_cast<std::size_t>(length));
    *path = directory.substr(0, directory.rfind('/') + 1) + "vorlen";
    struct stat status;
    if (stat(path->c_str(), &status) != 0 || access(path->c_str(), X_OK) != 0) {
        std::fprintf(stderr, "vorlen-tree: the filter beside this program: %s: %s\n", shown_path(*path).c_str(),
                     std::strerror(errno));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        std::fprintf(stderr, "vorlen-tree: the filter beside this program: %s: not a regular file\n",
                     shown_path(*path).c_str());
        return false;
    }
    *modified = status.st_mtim;
    return true;
}

unsigned available_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

std::string untraced_reasons(const Counts& counts) {
    static constexpr const char* names[] = {"", "syntax error", "unexpected character", "too long", "stack overflow",
                                            "report unreadable"};
    std::string reasons;
    for (int k = 1; k < 6; ++k) {
        if (counts.by_reason[k] == 0) continue;
        reasons += (reasons.empty() ? " (" : ", ") + std::to_string(counts.by_reason[k]) + ' ' + names[k];
    }
    return reasons.empty() ? reasons : reasons + ')';
}

//   vorlen-tree: 40 traced, 2 untraced (1 syntax error, 1 too long), 3 copied, 12 up to date, 1 failed
void write_summary(const Counts& counts, bool check) {
    std::string line = "vorlen-tree: " + std::to_string(counts.traced) + " traced, " + std::to_string(counts.untraced) +
                       " untraced" + untraced_reasons(counts) + ", " + std::to_string(counts.copied) + " copied";
    if (counts.up_to_date) line += ", " + std::to_string(counts.up_to_date) + " up to date";
    if (counts.left_out) line += ", " + std::to_string(counts.left_out) + " left out";
    if (counts.failed) line += ", " + std::to_string(counts.failed) + " failed";
    if (check) line += "; checked only, nothing written";
    std::fprintf(stderr, "%s\n", line.c_str());
}

[[noreturn]] void end_interrupted() {
    std::fprintf(stderr, "vorlen-tree: interrupted; files already in DEST are complete, a new run finishes the rest\n");
    die_by_signal(interrupting_signal());
}

}  // namespace

int main(int argc, char** argv) {
    int status = exit_failure;
    std::optional<Options> options = parse_options(argc, argv, &status);
    if (!options) return status;
    std::optional<Roots> roots = resolve_roots(*options);
    std::string vorlen;
    struct timespec vorlen_time {};
    if (!roots || !find_filter(&vorlen, &vorlen_time)) return exit_failure;
    unsigned jobs = options->jobs != 0 ? options->jobs : available_processors();
    copy_mode(0);   // reads the umask before any thread could
    prepare_descriptors();
    start_signal_watcher();
    bool writing = !roots->destination.empty() && !options->check;
    if (writing && !make_destination(*roots)) return exit_failure;
    Tree tree = walk_tree(*roots, !writing, jobs);
    if (interrupted()) end_interrupted();
    Job job{*roots, tree, vorlen, vorlen_time, !writing, options->force};
    Counts counts = run_pool(job, jobs);
    if (interrupted()) end_interrupted();
    write_summary(counts, !writing);
    if (counts.failed > 0) return exit_failure;
    return counts.untraced > 0 ? exit_some_untraced : exit_all_traced;
}
