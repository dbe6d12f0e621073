// The walk: lists SRC depth first, each directory's names in byte order, and
// creates DEST's copy of every directory on the way.
//
// Every directory of SRC and DEST is opened relative to its parent's
// descriptor with O_NOFOLLOW, so a link to a directory is listed as a link
// and never entered, and no write can land outside DEST through a link that
// stands in DEST where SRC has a directory. The directories of both trees
// stay open for the workers, as many as the limit of open files allows, so a
// worker looks a file up by its name alone (a whole path from the root, in
// many threads at once, contends on the dentries of the shared ancestors);
// the others are opened again along their path when needed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tree/tree.hpp"

namespace tree {
namespace {

// Descriptors kept free for the workers (a source, a temporary file, a pipe
// each) and for the standard streams.
constexpr rlim_t reserved_descriptors = 64;
constexpr rlim_t descriptors_per_job = 8;

constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int dest_directory_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int source_directory_flags = dest_directory_flags;

struct Walk {
    Tree tree;
    bool check;
    std::size_t cacheable;          // descriptors of directories that may stay open
};

struct Name {
    std::string text;
    unsigned char type;
};

std::string failure_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void add_failure(Walk& walk, const std::string& relative, std::string text) {
    Entry entry;
    entry.relative = relative;
    entry.kind = EntryKind::failure;
    entry.failure = std::move(text);
    walk.tree.entries.push_back(std::move(entry));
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

// DEST's copy of a source directory, created when missing; -1 with errno.
int make_dest_directory(int parent_fd, const std::string& name, int source_fd) {
    struct stat status;
    mode_t mode = fstat(source_fd, &status) == 0 ? (status.st_mode & 0777) | S_IRWXU : 0777;
    if (mkdirat(parent_fd, name.c_str(), mode) != 0 && errno != EEXIST) return -1;
    int fd = openat(parent_fd, name.c_str(), dest_directory_flags);
    if (fd < 0) return -1;
    if (fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) {
        close(fd);
        errno = ENOTDIR;
        return -1;
    }
    return fd;
}

void walk_directory(Walk& walk, int source_fd, int index, int dest_fd);

// Whether a descriptor of a directory met now may stay open: the first ones
// met, nearest the root, while the budget lasts.
bool take_from_budget(Walk& walk) {
    if (walk.cacheable == 0) return false;
    --walk.cacheable;
    return true;
}

void keep_or_close(Walk& walk, int fd, int* kept) {
    if (fd < 0) return;
    if (take_from_budget(walk)) {
        *kept = fd;
    } else {
        close(fd);
    }
}

void enter_subdirectory(Walk& walk, int source_parent, int parent, int dest_parent, const std::string& name) {
    const std::string relative = walk.tree.directories[parent].relative.empty()
                                     ? name
                                     : walk.tree.directories[parent].relative + '/' + name;
    int source_fd = openat(source_parent, name.c_str(), directory_flags);
    if (source_fd < 0) {
        add_failure(walk, relative, failure_text("cannot open the directory"));
        return;
    }
    int dest_fd = -1;
    if (!walk.check && (dest_fd = make_dest_directory(dest_parent, name, source_fd)) < 0) {
        add_failure(walk, relative, failure_text("cannot make the directory in DEST; left out"));
        close(source_fd);
        return;
    }
    int index = static_cast<int>(walk.tree.directories.size());
    walk.tree.directories.push_back({relative, parent, name, -1, -1});
    walk_directory(walk, source_fd, index, dest_fd);
}

// Lists the directory `index` (source_fd, consumed) and walks its
// subdirectories; keeps both descriptors for the workers if the budget allows.
void walk_directory(Walk& walk, int source_fd, int index, int dest_fd) {
    const std::string relative = walk.tree.directories[index].relative;
    int listing = dup(source_fd);
    std::vector<Name> names;
    if (listing < 0 || !list_names(listing, &names)) {
        add_failure(walk, relative, failure_text("cannot list the directory"));
    }
    for (const Name& name : names) {
        if (interrupted()) break;
        if (name.type == DT_DIR) {
            enter_subdirectory(walk, source_fd, index, dest_fd, name.text);
            continue;
        }
        Entry entry;
        entry.relative = relative.empty() ? name.text : relative + '/' + name.text;
        entry.name = name.text;
        entry.directory = index;
        entry.kind = kind_of(name.type, name.text);
        walk.tree.entries.push_back(std::move(entry));
    }
    keep_or_close(walk, source_fd, &walk.tree.directories[index].source_fd);
    keep_or_close(walk, dest_fd, &walk.tree.directories[index].dest_fd);
}

// Raises the soft limit of open files to the hard one and returns how many
// DEST directories may stay open.
std::size_t descriptor_budget(unsigned jobs) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    rlim_t reserved = reserved_descriptors + descriptors_per_job * jobs;
    return limit.rlim_cur > reserved ? static_cast<std::size_t>(limit.rlim_cur - reserved) : 0;
}

}  // namespace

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

Tree walk_tree(const Roots& roots, bool check, unsigned jobs) {
    Walk walk;
    walk.check = check;
    walk.cacheable = descriptor_budget(jobs);
    walk.tree.directories.push_back({"", -1, "", -1, -1});
    int source_fd = open(roots.source.c_str(), directory_flags & ~O_NOFOLLOW);
    if (source_fd < 0) {
        add_failure(walk, "", failure_text("cannot open the directory"));
        return std::move(walk.tree);
    }
    int dest_fd = -1;
    if (!check && (dest_fd = open(roots.destination.c_str(), dest_directory_flags & ~O_NOFOLLOW)) < 0) {
        add_failure(walk, "", failure_text("cannot open DEST"));
        close(source_fd);
        return std::move(walk.tree);
    }
    walk.cacheable += 2;     // the roots stay open whatever the budget
    walk_directory(walk, source_fd, 0, dest_fd);
    return std::move(walk.tree);
}

int open_directory(const Tree& tree, const Roots& roots, int index) {
    const Directory& directory = tree.directories[index];
    if (directory.dest_fd >= 0) return directory.dest_fd;
    if (directory.parent < 0) return open(roots.destination.c_str(), dest_directory_flags & ~O_NOFOLLOW);
    int parent_fd = open_directory(tree, roots, directory.parent);
    if (parent_fd < 0) return -1;
    int fd = openat(parent_fd, directory.name.c_str(), dest_directory_flags);
    int saved = errno;
    release_directory(tree, directory.parent, parent_fd);
    errno = saved;
    return fd;
}

void release_directory(const Tree& tree, int index, int fd) {
    if (fd >= 0 && fd != tree.directories[index].dest_fd) close(fd);
}

int open_source_directory(const Tree& tree, const Roots& roots, int index) {
    const Directory& directory = tree.directories[index];
    if (directory.source_fd >= 0) return directory.source_fd;
    if (directory.parent < 0) return open(roots.source.c_str(), source_directory_flags & ~O_NOFOLLOW);
    int parent_fd = open_source_directory(tree, roots, directory.parent);
    if (parent_fd < 0) return -1;
    int fd = openat(parent_fd, directory.name.c_str(), source_directory_flags);
    int saved = errno;
    release_source_directory(tree, directory.parent, parent_fd);
    errno = saved;
    return fd;
}

void release_source_directory(const Tree& tree, int index, int fd) {
    if (fd >= 0 && fd != tree.directories[index].source_fd) close(fd);
}

}  // namespace tree
