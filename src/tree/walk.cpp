// The walk: lists SRC and creates DEST's copy of every directory on the way.
// Each directory of DEST is listed too, beside its source: a temporary file
// that an earlier run left (killed before it could remove it) is removed,
// and any other name that SRC does not have is counted, or with --delete
// removed, the whole of it, through descriptors opened without following
// links, so nothing outside DEST is touched.
// Directories are listed by a pool of listers, each taking the directory
// queued last and queuing its subdirectories; the listings are then spliced
// into one list, depth first with each directory's names in byte order, so
// the order never depends on which lister was quicker.
//
// Every directory of SRC and DEST is opened relative to its parent's
// descriptor with O_NOFOLLOW, so a link to a directory is listed as a link
// and never entered, and no write can land outside DEST through a link that
// stands in DEST where SRC has a directory. The directories of both trees
// stay open for the workers, as many as half the room the limit of open
// files leaves allows, so a worker looks a file up by its name alone (a whole
// path from the root, in many threads at once, contends on the dentries of
// the shared ancestors). The other half holds a listed directory open until
// its subdirectories are opened from it. A directory not kept is opened
// again from the nearest one at hand when needed; each worker keeps the last
// two it opened, so a deep tree under a small limit costs each worker about
// one open per level, not one per level for every file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "tree/tree.hpp"

namespace tree {
namespace {

// Descriptors kept free for the workers (a source, a temporary file, a pipe
// each) and for the standard streams.
constexpr rlim_t reserved_descriptors = 64;
constexpr rlim_t descriptors_per_job = 8;

// Listers beyond a few gained nothing on a tree of 50 folders in the page
// cache (5.5 ms with one, 3.7 ms with four, 6 ms with fifteen, whose starting
// costs more than they list); on a cold or remote tree they overlap the waits.
constexpr unsigned most_listers = 4;

// The table of descriptors is grown up front to this size at most (8 bytes
// and two bits a slot).
constexpr rlim_t most_descriptors_prepared = 65536;

// Directories are listed through directory_flags; a descriptor that only
// leads to the files and directories inside (on either side) is a path one.
constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int path_directory_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A directory waiting to be listed. Only the root is queued with its two
// descriptors; a subdirectory is opened when a lister takes it, so the
// directories in the queue hold no descriptors however wide the tree.
struct Task {
    int index;
    int source_fd = -1;
    int dest_fd = -1;
};

// The way from a directory kept open down to a directory's parent, on one
// side of the tree: the names below the base, outermost first.
struct Route {
    int base_fd = -1;
    std::vector<std::string> names;
};

// A directory's descriptors held, beyond those kept for the workers, until
// every subdirectory of it has been opened from them: one open for each,
// rather than a walk down from the nearest directory kept.
struct Held {
    int source_fd = -1;
    int dest_fd = -1;
    std::size_t pending = 0;                // subdirectories not yet opened
};

// One item of a directory's listing, in name order: an entry, or the place
// of a subdirectory whose own listing is spliced in there.
struct Piece {
    Entry entry;
    int subdirectory = -1;
};

// A subdirectory met by a lister, before it has an index.
struct Found {
    std::size_t piece;
    std::string name;
};

// The shared state of the listers. Everything but the constants is guarded
// by `lock`; a lister holds it only to take a task and to file a listing.
struct Walk {
    bool check;
    bool delete_extra;
    std::size_t cacheable;                  // descriptors of directories that may stay open
    std::size_t holdable;                   // descriptors that may be held for subdirectories
    std::mutex lock;
    std::condition_variable changed;        // a task was queued, or none is pending
    std::vector<Task> tasks;                // taken last first, so that few directories are held
    std::size_t pending = 0;                // directories queued or being listed
    std::vector<Directory> directories;
    std::vector<Held> held;                 // by directory index
    std::vector<std::vector<Piece>> listings;   // by directory index
    std::size_t stale_temporaries = 0;
    std::size_t extra = 0;
    std::size_t deleted = 0;
};

// What one directory of DEST held beyond its source.
struct Extra {
    std::size_t stale_temporaries = 0;
    std::size_t extra = 0;
    std::size_t deleted = 0;
};

struct Name {
    std::string text;
    unsigned char type;
};

std::string failure_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

Piece failure_piece(const std::string& relative, std::string text) {
    Piece piece;
    piece.entry.relative = relative;
    piece.entry.kind = EntryKind::failure;
    piece.entry.failure = std::move(text);
    return piece;
}

bool ends_with_java(const std::string& name) {
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".java") == 0;
}

EntryKind kind_of(unsigned char type, const std::string& name) {
    switch (type) {
    case DT_REG: return ends_with_java(name) ? EntryKind::java : EntryKind::file;
    case DT_LNK: return EntryKind::symlink;
    default: return EntryKind::special;
    }
}

unsigned char type_from_mode(mode_t mode) {
    if (S_ISDIR(mode)) return DT_DIR;
    if (S_ISREG(mode)) return DT_REG;
    if (S_ISLNK(mode)) return DT_LNK;
    return DT_UNKNOWN;
}

// The names in an open directory (consumed), sorted; false with errno set.
bool list_names(int fd, std::vector<Name>* names) {
    DIR* directory = fdopendir(fd);
    if (directory == nullptr) {
        int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    errno = 0;
    while (dirent* item = readdir(directory)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        unsigned char type = item->d_type;
        struct stat status;
        if (type == DT_UNKNOWN && fstatat(dirfd(directory), item->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            type = type_from_mode(status.st_mode);
        }
        names->push_back({item->d_name, type});
    }
    int saved = errno;
    closedir(directory);
    errno = saved;
    std::sort(names->begin(), names->end(), [](const Name& a, const Name& b) { return a.text < b.text; });
    return saved == 0;
}

// A name of DEST that is not a directory where SRC now has one (a copy of a
// file that became a directory, a link): removed itself, never followed.
// False with errno set when it is a directory or cannot be removed.
bool remove_non_directory(int parent_fd, const std::string& name) {
    struct stat status;
    if (fstatat(parent_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return unlinkat(parent_fd, name.c_str(), 0) == 0;
}

// DEST's copy of a source directory, created when missing or in the place of
// a file or a link; -1 with errno. It is opened first, as on a rerun it is there.
int make_dest_directory(int parent_fd, const std::string& name, int source_fd) {
    struct stat status;
    int fd = openat(parent_fd, name.c_str(), path_directory_flags);
    if (fd < 0 && (errno == ENOTDIR || errno == ELOOP) && remove_non_directory(parent_fd, name)) errno = ENOENT;
    if (fd < 0 && errno == ENOENT) {
        mode_t mode = fstat(source_fd, &status) == 0 ? (status.st_mode & 0777) | S_IRWXU : 0777;
        if (mkdirat(parent_fd, name.c_str(), mode) != 0 && errno != EEXIST) return -1;
        fd = openat(parent_fd, name.c_str(), path_directory_flags);
    }
    if (fd < 0) return -1;
    if (fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) {
        close(fd);
        errno = ENOTDIR;
        return -1;
    }
    return fd;
}

std::string joined_relative(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + '/' + name;
}

// Whether a descriptor of a directory may stay open for the workers, or be
// held for its subdirectories, while the budgets last (under the lock).
void keep_or_close(Walk& walk, int fd, int* kept, int* held, bool has_subdirectories) {
    if (fd < 0) return;
    if (walk.cacheable > 0) {
        --walk.cacheable;
        *kept = fd;
    } else if (has_subdirectories && walk.holdable > 0) {
        --walk.holdable;
        *held = fd;
    } else {
        close(fd);
    }
}

// A subdirectory of `index` has been opened: once all have been, what was
// held for them is closed (under the lock).
void release_held(Walk& walk, int index) {
    Held& held = walk.held[index];
    if (held.pending == 0 || --held.pending > 0) return;
    for (int* fd : {&held.source_fd, &held.dest_fd}) {
        if (*fd < 0) continue;
        close(*fd);
        *fd = -1;
        ++walk.holdable;
    }
}

// The route to the parent of directory `index` (under the lock): the
// parent's held descriptor, else the way down from the nearest directory
// kept. The root's descriptors are always kept, so every route has a base.
Route route_to_parent(const Walk& walk, int Directory::*kept_fd, int Held::*held_fd, int index) {
    Route route;
    int at = walk.directories[index].parent;
    if (walk.held[at].*held_fd >= 0) {
        route.base_fd = walk.held[at].*held_fd;
        return route;
    }
    while (walk.directories[at].*kept_fd < 0 && walk.directories[at].parent >= 0) {
        route.names.push_back(walk.directories[at].name);
        at = walk.directories[at].parent;
    }
    route.base_fd = walk.directories[at].*kept_fd;
    std::reverse(route.names.begin(), route.names.end());
    return route;
}

// The directory at the end of a route; the base itself when the route is
// empty. -1 with errno set.
int follow(const Route& route) {
    int fd = route.base_fd;
    for (const std::string& name : route.names) {
        int next = openat(fd, name.c_str(), path_directory_flags);
        int saved = errno;
        if (fd != route.base_fd) close(fd);
        errno = saved;
        if (next < 0) return -1;
        fd = next;
    }
    return fd;
}

void leave(const Route& route, int fd) {
    int saved = errno;
    if (fd >= 0 && fd != route.base_fd) close(fd);
    errno = saved;
}

// What a lister needs to open a queued subdirectory, copied under the lock.
struct Opening {
    std::string name;
    Route source;
    Route dest;
};

// Opens a queued subdirectory through its parents and makes its copy in
// DEST. False when it cannot; the failure is then its listing, in the place
// of the subdirectory in its parent's.
bool open_subdirectory(const Walk& walk, const Opening& opening, const std::string& relative, Task* task,
                       std::vector<Piece>* pieces) {
    int parent_fd = follow(opening.source);
    task->source_fd = parent_fd < 0 ? -1 : openat(parent_fd, opening.name.c_str(), directory_flags);
    leave(opening.source, parent_fd);
    if (task->source_fd < 0) {
        pieces->push_back(failure_piece(relative, failure_text("cannot open the directory")));
        return false;
    }
    if (walk.check) return true;
    parent_fd = follow(opening.dest);
    task->dest_fd = parent_fd < 0 ? -1 : make_dest_directory(parent_fd, opening.name, task->source_fd);
    leave(opening.dest, parent_fd);
    if (task->dest_fd < 0) {
        pieces->push_back(failure_piece(relative, failure_text("cannot make the directory in DEST; left out")));
        close(task->source_fd);
        task->source_fd = -1;
        return false;
    }
    return true;
}

// The digits at `at` in name, and where they end; 0 when there are none.
std::size_t digits_at(const std::string& name, std::size_t at) {
    std::size_t end = at;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    return end - at;
}

// Exactly the names temporary_name makes: .vorlen-tree-PID-N.tmp.
bool is_temporary(const std::string& name) {
    static const std::string prefix = ".vorlen-tree-", suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    std::size_t pid = digits_at(name, prefix.size());
    std::size_t dash = prefix.size() + pid;
    if (pid == 0 || dash >= name.size() || name[dash] != '-') return false;
    std::size_t count = digits_at(name, dash + 1);
    return count > 0 && dash + 1 + count == name.size() - suffix.size();
}

// Whether the directory `name` in the parent is the root of a mount (of
// another filesystem, or a bind mount of this one); by its device where the
// system does not tell.
bool is_mount_point(int parent_fd, const std::string& name) {
    struct statx inner, outer;
    if (statx(parent_fd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &inner) != 0) return false;
    if ((inner.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (inner.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    return statx(parent_fd, ".", 0, STATX_BASIC_STATS, &outer) == 0 &&
           (inner.stx_dev_major != outer.stx_dev_major || inner.stx_dev_minor != outer.stx_dev_minor);
}

// Removes a name of DEST and, for a directory, everything below it; a link
// is removed as a link. A mount point is never entered, as `rm
// --one-file-system` does: what is beside it goes, and the removal fails
// with EXDEV. False with errno set.
bool remove_all(int parent_fd, const std::string& name, unsigned char type) {
    if (type != DT_DIR) return unlinkat(parent_fd, name.c_str(), 0) == 0;
    if (is_mount_point(parent_fd, name)) {
        errno = EXDEV;
        return false;
    }
    int fd = openat(parent_fd, name.c_str(), directory_flags);
    if (fd < 0) return (errno == ENOTDIR || errno == ELOOP) && unlinkat(parent_fd, name.c_str(), 0) == 0;
    int listing = dup(fd);
    std::vector<Name> names;
    bool listed = listing >= 0 && list_names(listing, &names);
    bool removed = listed;
    int error = listed ? 0 : errno;
    for (const Name& inner : names) {
        if (!remove_all(fd, inner.text, inner.type)) {
            removed = false;
            if (error == 0 || errno == EXDEV) error = errno;
        }
    }
    close(fd);
    if (removed && unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0) return true;
    if (error != 0) errno = error;
    return false;
}

// One name that DEST holds and SRC does not.
void handle_extra(const Walk& walk, int fd, const std::string& relative, const Name& name, bool root,
                  std::vector<Piece>* pieces, Extra* extra) {
    if (root && name.text == record_name) return;
    std::string path = joined_relative(relative, name.text);
    if (is_temporary(name.text)) {
        if (unlinkat(fd, name.text.c_str(), 0) != 0) {
            pieces->push_back(failure_piece(path, failure_text("cannot remove an earlier run's temporary file from DEST")));
        } else {
            ++extra->stale_temporaries;
        }
    } else if (walk.delete_extra) {
        if (!remove_all(fd, name.text, name.type)) {
            pieces->push_back(failure_piece(
                path, errno == EXDEV ? "cannot delete it from DEST: it is or holds a mount point, and --delete "
                                       "never crosses into another filesystem"
                                     : failure_text("cannot delete it from DEST")));
        } else {
            ++extra->deleted;
        }
    } else {
        ++extra->extra;
    }
}

// Whether SRC's name has a copy in DEST: a directory, a regular file or a
// link has; anything else (a FIFO, a socket, a device) is left out, so a name
// of DEST beside it is one without a source.
bool mirrored(const Name& name) { return name.type == DT_DIR || name.type == DT_REG || name.type == DT_LNK; }

// Compares DEST's copy of a directory with its source's sorted names.
void list_extra(const Walk& walk, const Task& task, const std::string& relative, const std::vector<Name>& source,
                std::vector<Piece>* pieces, Extra* extra) {
    int fd = openat(task.dest_fd, ".", directory_flags);
    int listing = fd < 0 ? -1 : dup(fd);
    std::vector<Name> names;
    if (listing < 0 || !list_names(listing, &names)) {
        pieces->push_back(failure_piece(relative, failure_text("cannot list the directory in DEST")));
    }
    auto in_source = source.begin();
    for (const Name& name : names) {
        while (in_source != source.end() && in_source->text < name.text) ++in_source;
        if (in_source != source.end() && in_source->text == name.text && mirrored(*in_source)) continue;
        handle_extra(walk, fd, relative, name, task.index == 0, pieces, extra);
    }
    if (fd >= 0) close(fd);
}

// The listing of one directory, its subdirectories not yet listed.
std::vector<Piece> list_directory(const Walk& walk, const Task& task, const std::string& relative,
                                  std::vector<Found>* found, Extra* extra) {
    std::vector<Piece> pieces;
    int listing = dup(task.source_fd);
    std::vector<Name> names;
    if (listing < 0 || !list_names(listing, &names)) {
        pieces.push_back(failure_piece(relative, failure_text("cannot list the directory")));
    } else if (!walk.check && task.dest_fd >= 0) {
        list_extra(walk, task, relative, names, &pieces, extra);
    }
    for (const Name& name : names) {
        if (interrupted()) break;
        if (name.type == DT_DIR) {
            found->push_back({pieces.size(), name.text});
            pieces.emplace_back();
            continue;
        }
        Piece piece;
        piece.entry.relative = joined_relative(relative, name.text);
        piece.entry.name = name.text;
        piece.entry.directory = task.index;
        piece.entry.kind = kind_of(name.type, name.text);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// Files a listing: its subdirectories get their indices and are queued.
void file_listing(Walk& walk, const Task& task, std::vector<Piece> pieces, std::vector<Found>& found,
                  const Extra& extra) {
    std::lock_guard<std::mutex> guard(walk.lock);
    walk.stale_temporaries += extra.stale_temporaries;
    walk.extra += extra.extra;
    walk.deleted += extra.deleted;
    for (Found& sub : found) {
        int index = static_cast<int>(walk.directories.size());
        const std::string relative = joined_relative(walk.directories[task.index].relative, sub.name);
        walk.directories.push_back({relative, task.index, sub.name, -1, -1});
        walk.held.emplace_back();
        walk.listings.emplace_back();
        walk.tasks.push_back({index});
        pieces[sub.piece].subdirectory = index;
    }
    walk.listings[task.index] = std::move(pieces);
    Directory& directory = walk.directories[task.index];
    Held& held = walk.held[task.index];
    held.pending = found.size();
    keep_or_close(walk, task.source_fd, &directory.source_fd, &held.source_fd, !found.empty());
    keep_or_close(walk, task.dest_fd, &directory.dest_fd, &held.dest_fd, !found.empty());
    walk.pending += found.size();
    walk.pending -= 1;
    walk.changed.notify_all();
}

// A lister: takes directories off the queue until none is left to list.
void list_directories(Walk& walk) {
    for (;;) {
        Task task{0};
        std::string relative;
        Opening opening;
        {
            std::unique_lock<std::mutex> guard(walk.lock);
            walk.changed.wait(guard, [&] { return !walk.tasks.empty() || walk.pending == 0; });
            if (walk.tasks.empty()) return;
            task = walk.tasks.back();
            walk.tasks.pop_back();
            relative = walk.directories[task.index].relative;
            if (task.index != 0) {
                opening.name = walk.directories[task.index].name;
                opening.source = route_to_parent(walk, &Directory::source_fd, &Held::source_fd, task.index);
                if (!walk.check) opening.dest = route_to_parent(walk, &Directory::dest_fd, &Held::dest_fd, task.index);
            }
        }
        std::vector<Found> found;
        std::vector<Piece> pieces;
        Extra extra;
        bool opened = task.index == 0 || open_subdirectory(walk, opening, relative, &task, &pieces);
        if (task.index != 0) {
            std::lock_guard<std::mutex> guard(walk.lock);
            release_held(walk, walk.directories[task.index].parent);
        }
        if (opened) {
            pieces = list_directory(walk, task, relative, &found, &extra);
        }
        file_listing(walk, task, std::move(pieces), found, extra);
    }
}

// The entries in the walk's order: each directory's listing, with every
// subdirectory's listing spliced in at its name.
void splice(std::vector<std::vector<Piece>>& listings, int index, std::vector<Entry>* entries) {
    for (Piece& piece : listings[index]) {
        if (piece.subdirectory >= 0) {
            splice(listings, piece.subdirectory, entries);
        } else {
            entries->push_back(std::move(piece.entry));
        }
    }
}

// How many directories may stay open: the limit of open files less what
// the workers and the standard streams need.
std::size_t descriptor_budget(unsigned jobs) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    rlim_t reserved = reserved_descriptors + descriptors_per_job * jobs;
    return limit.rlim_cur > reserved ? static_cast<std::size_t>(limit.rlim_cur - reserved) : 0;
}
}  // namespace

// The kernel grows a process's table of descriptors by doubling it, and in a
// process of several threads each growth waits for an RCU grace period (20
// to 35 ms here, every time the walk's descriptors passed 64, 128, ...).
// Growing it once, while the process has one thread, costs nothing of that.
void prepare_descriptors() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    }
    rlim_t highest = std::min<rlim_t>(limit.rlim_cur, most_descriptors_prepared) - 1;
    int any = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (any < 0) return;
    int highest_slot = fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(highest));
    close(any);
    if (highest_slot >= 0) close(highest_slot);
}

unsigned jobs_within_descriptors(unsigned jobs) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return jobs;
    rlim_t room = limit.rlim_cur > reserved_descriptors ? limit.rlim_cur - reserved_descriptors : 0;
    rlim_t most = std::max<rlim_t>(room / descriptors_per_job, 1);
    return static_cast<unsigned>(std::min<rlim_t>(jobs, most));
}

bool make_destination(const Roots& roots) {
    const std::string& path = roots.destination;
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "vorlen-tree: cannot make %s: %s\n", shown_path(prefix).c_str(), std::strerror(errno));
            return false;
        }
        if (slash == std::string::npos) break;
    }
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        std::fprintf(stderr, "vorlen-tree: %s: error: DEST is not a directory\n",
                     shown_path(roots.shown_destination).c_str());
        return false;
    }
    Roots made = roots;
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        std::fprintf(stderr, "vorlen-tree: %s: %s\n", shown_path(path).c_str(), std::strerror(errno));
        return false;
    }
    made.destination = real;
    std::free(real);
    return roots_apart(made);
}

Tree walk_tree(const Roots& roots, bool check, bool delete_extra, unsigned jobs) {
    Walk walk;
    walk.check = check;
    walk.delete_extra = delete_extra;
    // Half the budget is for holding directories until their subdirectories
    // are opened; the roots stay open whatever the budget.
    std::size_t budget = descriptor_budget(jobs);
    walk.holdable = budget / 2;
    walk.cacheable = budget - walk.holdable + 2;
    walk.directories.push_back({"", -1, "", -1, -1});
    walk.held.emplace_back();
    walk.listings.emplace_back();
    Tree tree;
    int source_fd = open(roots.source.c_str(), directory_flags & ~O_NOFOLLOW);
    if (source_fd < 0) {
        tree.directories = std::move(walk.directories);
        tree.entries.push_back(failure_piece("", failure_text("cannot open the directory")).entry);
        return tree;
    }
    int dest_fd = -1;
    if (!check && (dest_fd = open(roots.destination.c_str(), path_directory_flags & ~O_NOFOLLOW)) < 0) {
        tree.directories = std::move(walk.directories);
        tree.entries.push_back(failure_piece("", failure_text("cannot open DEST")).entry);
        close(source_fd);
        return tree;
    }
    walk.tasks.push_back({0, source_fd, dest_fd});
    walk.pending = 1;
    std::vector<std::thread> listers;
    for (unsigned k = 0; k < std::min(jobs, most_listers); ++k) listers.emplace_back(list_directories, std::ref(walk));
    for (std::thread& lister : listers) lister.join();
    for (Held& held : walk.held) {   // left held by an interrupted walk
        for (int fd : {held.source_fd, held.dest_fd}) {
            if (fd >= 0) close(fd);
        }
    }
    splice(walk.listings, 0, &tree.entries);
    tree.directories = std::move(walk.directories);
    tree.stale_temporaries = walk.stale_temporaries;
    tree.extra = walk.extra;
    tree.deleted = walk.deleted;
    return tree;
}

OpenDirectories::~OpenDirectories() {
    for (Slot& slot : slots_) {
        if (slot.fd >= 0) close(slot.fd);
    }
}

int OpenDirectories::find(int index) const {
    for (const Slot& slot : slots_) {
        if (slot.index == index && slot.fd >= 0) return slot.fd;
    }
    return -1;
}

void OpenDirectories::keep(int index, int fd, int parent_index, int parent_fd) {
    for (Slot& slot : slots_) {
        if (slot.fd >= 0 && slot.fd != fd && slot.fd != parent_fd) close(slot.fd);
    }
    slots_[0] = {index, fd};
    slots_[1] = {parent_index, parent_fd};
}

namespace {

int ancestor(const Tree& tree, int index, int steps) {
    for (; steps > 0; --steps) index = tree.directories[index].parent;
    return index;
}

// A directory of one side of the tree (SRC or DEST, told by the field that
// keeps its descriptor open and by the side's root): a descriptor the walk
// keeps open or one the worker's cache holds is returned as it is; else the
// directory is opened down from the nearest one at hand, and it and its
// parent go into the cache. Going up costs no system call, and the cache
// makes a deep tree cost one open per level for each worker, not one per
// level for every file.
int open_on_side(const Tree& tree, int Directory::*kept_fd, const std::string& root, int index,
                 OpenDirectories& cache) {
    const std::vector<Directory>& directories = tree.directories;
    int at = index, steps = 0, base = -1;
    for (;; at = directories[at].parent, ++steps) {
        if ((base = directories[at].*kept_fd) >= 0 || (base = cache.find(at)) >= 0 || directories[at].parent < 0) break;
    }
    if (steps == 0 && base >= 0) return base;
    bool base_kept = base >= 0 && base == directories[at].*kept_fd;
    if (base < 0 && (base = open(root.c_str(), path_directory_flags & ~O_NOFOLLOW)) < 0) return -1;
    bool base_fresh = !base_kept && cache.find(at) != base;
    int parent_index = at, parent_fd = base, fd = base;
    bool parent_fresh = base_fresh;
    for (int step = steps - 1; step >= 0; --step) {
        int next = ancestor(tree, index, step);
        fd = openat(parent_fd, directories[next].name.c_str(), path_directory_flags);
        int saved = errno;
        if (fd < 0 || step > 0) {
            if (parent_fresh) close(parent_fd);
            if (fd < 0) {
                errno = saved;
                return -1;
            }
            parent_index = next;
            parent_fd = fd;
            parent_fresh = true;
        }
    }
    bool parent_kept = parent_fd == directories[parent_index].*kept_fd;
    if (steps == 0) cache.keep(index, fd, -1, -1);
    else cache.keep(index, fd, parent_kept ? -1 : parent_index, parent_kept ? -1 : parent_fd);
    return fd;
}

}  // namespace

int open_directory(const Tree& tree, const Roots& roots, int index, OpenDirectories& cache) {
    return open_on_side(tree, &Directory::dest_fd, roots.destination, index, cache);
}

int open_source_directory(const Tree& tree, const Roots& roots, int index, OpenDirectories& cache) {
    return open_on_side(tree, &Directory::source_fd, roots.source, index, cache);
}

}  // namespace tree
