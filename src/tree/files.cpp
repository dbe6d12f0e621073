// Files in DEST: written under a temporary name in their final directory,
// renamed into place when complete, removed when anything goes wrong.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "tree/tree.hpp"

namespace tree {
namespace {

// Both copy loops check interrupted() once per chunk, so this size also bounds how much is copied
// before an interrupt is noticed.
constexpr std::size_t copy_chunk = 1 << 20;
constexpr int name_attempts = 100;

// Copies from offset to the end of the source, at the same position in both files; pread and
// pwrite leave the descriptors' own positions alone.
bool copy_by_reading(int from, int to, off_t offset) {
    std::vector<char> buffer(copy_chunk);
    for (;;) {
        if (interrupted()) {
            errno = EINTR;
            return false;
        }
        ssize_t got = pread(from, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        // pwrite may take less than it was given: with got 1000 and a first put of 600, the next
        // round writes 400 bytes at offset + 600.
        for (ssize_t written = 0; written < got;) {
            ssize_t put = pwrite(to, buffer.data() + written, static_cast<std::size_t>(got - written), offset + written);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return false;
            written += put;
        }
        offset += got;
    }
}

std::atomic<unsigned long> temporary_count{0};

}  // namespace

std::string temporary_name() {
    char name[64];
    std::snprintf(name, sizeof name, ".vorlen-tree-%ld-%lu.tmp", static_cast<long>(getpid()),
                  temporary_count.fetch_add(1));
    return name;
}

TemporaryFile::TemporaryFile(int directory_fd, const std::string& final_name)
    : directory_fd_(directory_fd), final_name_(final_name) {}

// A name still set means the file was never renamed into place, so it is removed here; commit()
// clears the name on success.
TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlinkat(directory_fd_, name_.c_str(), 0);
}

bool TemporaryFile::open() {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        std::string name = temporary_name();
        // O_EXCL refuses a name that already exists, and the next attempt draws a new count.
        fd_ = openat(directory_fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            name_ = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool TemporaryFile::commit() {
    int fd = fd_;
    // Given up before the close, so the destructor cannot close the same number again, whether or
    // not close succeeds.
    fd_ = -1;
    if (close(fd) != 0) return false;
    if (renameat(directory_fd_, name_.c_str(), directory_fd_, final_name_.c_str()) != 0) return false;
    name_.clear();
    return true;
}

bool copy_contents(int from, int to) {
    off_t in = 0, out = 0;
    for (;;) {
        if (interrupted()) {
            errno = EINTR;
            return false;
        }
        ssize_t moved = copy_file_range(from, &in, to, &out, copy_chunk, 0);
        if (moved == 0) return true;
        if (moved > 0) continue;
        if (errno == EINTR) continue;
        // The kernel cannot copy between these two files; in and out have advanced equally, so
        // reading resumes at in.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            return copy_by_reading(from, to, in);
        }
        return false;
    }
}

bool read_whole(int fd, std::string* text) {
    text->clear();
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
        ssize_t got = pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        text->append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
}

mode_t copy_mode(mode_t source_mode) {
    static const mode_t mask = [] {
        // umask can only be read by setting it, hence the restore. With mask 022, a source mode of
        // 04775 gives 0755.
        mode_t current = umask(0);
        umask(current);
        return current;
    }();
    return source_mode & 0777 & ~mask;
}

}  // namespace tree
