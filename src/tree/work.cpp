// One entry of the walk: a Java file traced (or, when the filter rejects it,
// copied unchanged and reported), another file copied, a link made again.
//
// A rejected file's copy keeps its source's modification time, so it is
// never newer than its source: every run takes it again and reports it
// again, and the exit status keeps saying that files are left untraced.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tree/tree.hpp"

namespace tree {
namespace {

struct Source {
    int fd = -1;
    struct stat status;
    ~Source() {
        if (fd >= 0) close(fd);
    }
};

// DEST's copy of the entry's directory, held for the time of one entry.
struct DestDirectory {
    const Job& job;
    int index;
    int fd;
    DestDirectory(const Job& job_, int index_)
        : job(job_), index(index_), fd(job_.check ? -1 : open_directory(job_.tree, job_.roots, index_)) {}
    ~DestDirectory() { release_directory(job.tree, index, fd); }
};

// The entry's directory in SRC, held for the time of one entry.
struct SourceDirectory {
    const Job& job;
    int index;
    int fd;
    SourceDirectory(const Job& job_, int index_)
        : job(job_), index(index_), fd(open_source_directory(job_.tree, job_.roots, index_)) {}
    ~SourceDirectory() { release_source_directory(job.tree, index, fd); }
};

std::string shown(const Job& job, const Entry& entry) { return shown_path(joined(job.roots.shown_source, entry.relative)); }

Result failure(const Job& job, const Entry& entry, const std::string& what) {
    Result result;
    result.outcome = Outcome::failed;
    result.report = shown(job, entry) + ": error: " + what + "\n";
    return result;
}

Result system_failure(const Job& job, const Entry& entry, const char* what) {
    if (interrupted()) return {Outcome::interrupted, Rejection::none, ""};
    return failure(job, entry, std::string(what) + ": " + std::strerror(errno));
}

bool newer(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// The copy in DEST is a file newer than the source (and than vorlen, for a
// Java file): nothing to do unless --force.
bool up_to_date(const Job& job, const Entry& entry, const struct stat& source, int dest_fd) {
    if (job.check || job.force) return false;
    struct stat copy;
    if (fstatat(dest_fd, entry.name.c_str(), &copy, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(copy.st_mode)) return false;
    if (!newer(copy.st_mtim, source.st_mtim)) return false;
    return entry.kind != EntryKind::java || newer(copy.st_mtim, job.vorlen_time);
}

bool open_source(int directory_fd, const Entry& entry, Source* source) {
    source->fd = openat(directory_fd, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (source->fd < 0 || fstat(source->fd, &source->status) != 0) return false;
    if (!S_ISREG(source->status.st_mode)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

std::string signal_name(int signal) {
    const char* name = sigabbrev_np(signal);
    return name != nullptr ? "SIG" + std::string(name) : std::to_string(signal);
}

// The rejection that decided: the message that ended the run, else the
// unexpected characters.
Rejection deciding(const std::vector<Diagnostic>& diagnostics) {
    Rejection reason = Rejection::unexpected_character;
    for (const Diagnostic& diagnostic : diagnostics) {
        if (diagnostic.kind != Rejection::unexpected_character) reason = diagnostic.kind;
    }
    return reason;
}

std::string report_lines(const std::string& path, const std::string& text, const std::vector<Diagnostic>& diagnostics,
                         int status) {
    std::string report;
    for (const Diagnostic& diagnostic : diagnostics) {
        if (diagnostic.kind == Rejection::unreadable) {
            report += path + ": error: " + diagnostic.message + " (exit status " + std::to_string(status) + ")\n";
            continue;
        }
        std::string where = path + ':' + std::to_string(diagnostic.line) + ':' + std::to_string(diagnostic.column);
        report += where + ": error: " + shown_path(diagnostic.message) + "\n";
        std::string note = limit_note(text, diagnostic);
        if (!note.empty()) report += where + ": note: " + note + "\n";
    }
    return report;
}

// What the filter said about a file it rejected, read from its output.
Result rejection(const Job& job, const Entry& entry, const Source& source, int output_fd, int status) {
    std::string raw, output;
    if (!read_whole(source.fd, &raw) || !read_whole(output_fd, &output)) {
        return system_failure(job, entry, "cannot read back the file or vorlen's output");
    }
    std::string text = text_mode_input(raw);
    std::vector<Diagnostic> diagnostics = read_filter_report(text, output, status);
    Result result;
    result.outcome = Outcome::untraced;
    result.reason = deciding(diagnostics);
    result.report = report_lines(shown(job, entry), text, diagnostics, status);
    return result;
}

// Replaces the filter's output in the temporary file by the source itself,
// with the source's modification time.
bool write_untraced(TemporaryFile& file, const Source& source) {
    if (ftruncate(file.fd(), 0) != 0 || !copy_contents(source.fd, file.fd())) return false;
    struct timespec times[2] = {{0, UTIME_OMIT}, source.status.st_mtim};
    return fchmod(file.fd(), copy_mode(source.status.st_mode)) == 0 && futimens(file.fd(), times) == 0 &&
           file.commit();
}

Result trace_file(const Job& job, const Entry& entry, const Source& source, int dest_fd) {
    TemporaryFile file(dest_fd, entry.name);
    int output_fd = job.check ? memfd_create("vorlen-output", MFD_CLOEXEC) : (file.open() ? file.fd() : -1);
    if (output_fd < 0) return system_failure(job, entry, "cannot make a temporary file in DEST");
    struct Closer {
        int fd;
        bool owned;
        ~Closer() {
            if (owned) close(fd);
        }
    } closer{output_fd, job.check};
    int status = run_filter(job.vorlen, source.fd, output_fd);
    if (interrupted()) return {Outcome::interrupted, Rejection::none, ""};
    if (status < 0) return system_failure(job, entry, ("cannot run " + shown_path(job.vorlen)).c_str());
    if (WIFSIGNALED(status)) {
        return failure(job, entry, std::string("vorlen was killed by signal ") + signal_name(WTERMSIG(status)) +
                                       "; the file is left out");
    }
    int exit_status = WEXITSTATUS(status);
    if (exit_status == 0) {
        if (!job.check && (fchmod(output_fd, copy_mode(source.status.st_mode)) != 0 || !file.commit())) {
            return system_failure(job, entry, "cannot write the traced file into DEST");
        }
        return {Outcome::traced, Rejection::none, ""};
    }
    if (exit_status != 1 && exit_status != 2) {
        return failure(job, entry, "vorlen ended with exit status " + std::to_string(exit_status));
    }
    Result result = rejection(job, entry, source, output_fd, exit_status);
    if (!job.check && result.outcome == Outcome::untraced && !write_untraced(file, source)) {
        return system_failure(job, entry, "cannot copy the untraced file into DEST");
    }
    return result;
}

Result copy_file(const Job& job, const Entry& entry, const Source& source, int dest_fd) {
    if (job.check) return {Outcome::copied, Rejection::none, ""};
    TemporaryFile file(dest_fd, entry.name);
    if (!file.open() || !copy_contents(source.fd, file.fd()) ||
        fchmod(file.fd(), copy_mode(source.status.st_mode)) != 0 || !file.commit()) {
        return system_failure(job, entry, "cannot copy the file into DEST");
    }
    return {Outcome::copied, Rejection::none, ""};
}

bool read_link(int directory_fd, const std::string& name, std::string* target) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlinkat(directory_fd, name.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target->assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// A symbolic link is made again with the same target (never followed); one
// already in DEST with that target is up to date unless --force.
Result copy_link(const Job& job, const Entry& entry, int source_fd, int dest_fd) {
    std::string target;
    if (!read_link(source_fd, entry.name, &target)) return system_failure(job, entry, "cannot read the link");
    if (job.check) return {Outcome::copied, Rejection::none, ""};
    std::vector<char> buffer(target.size() + 1);
    ssize_t length = readlinkat(dest_fd, entry.name.c_str(), buffer.data(), buffer.size());
    if (!job.force && length >= 0 && target.compare(0, std::string::npos, buffer.data(), static_cast<std::size_t>(length)) == 0) {
        return {Outcome::up_to_date, Rejection::none, ""};
    }
    std::string name = temporary_name();
    if (symlinkat(target.c_str(), dest_fd, name.c_str()) == 0) {
        if (renameat(dest_fd, name.c_str(), dest_fd, entry.name.c_str()) == 0) return {Outcome::copied, Rejection::none, ""};
        int saved = errno;
        unlinkat(dest_fd, name.c_str(), 0);
        errno = saved;
    }
    return system_failure(job, entry, "cannot make the link in DEST");
}

Result copy_regular(const Job& job, const Entry& entry, int source_fd) {
    DestDirectory directory(job, entry.directory);
    if (!job.check && directory.fd < 0) return system_failure(job, entry, "cannot open its directory in DEST");
    struct stat status;
    if (fstatat(source_fd, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return system_failure(job, entry, "cannot read the file");
    }
    if (up_to_date(job, entry, status, directory.fd)) return {Outcome::up_to_date, Rejection::none, ""};
    Source source;
    if (!open_source(source_fd, entry, &source)) {
        return errno == EINVAL || errno == ELOOP ? failure(job, entry, "no longer a regular file; left out")
                                                 : system_failure(job, entry, "cannot read the file");
    }
    return entry.kind == EntryKind::java ? trace_file(job, entry, source, directory.fd)
                                         : copy_file(job, entry, source, directory.fd);
}

}  // namespace

Result process_entry(const Job& job, const Entry& entry) {
    switch (entry.kind) {
    case EntryKind::failure: return failure(job, entry, entry.failure);
    case EntryKind::special:
        return {Outcome::left_out, Rejection::none,
                shown(job, entry) + ": warning: not a regular file, directory or symbolic link; left out\n"};
    case EntryKind::symlink:
    case EntryKind::java:
    case EntryKind::file: break;
    }
    SourceDirectory source(job, entry.directory);
    if (source.fd < 0) return system_failure(job, entry, "cannot open its directory in SRC");
    if (entry.kind != EntryKind::symlink) return copy_regular(job, entry, source.fd);
    DestDirectory directory(job, entry.directory);
    if (!job.check && directory.fd < 0) return system_failure(job, entry, "cannot open its directory in DEST");
    return copy_link(job, entry, source.fd, directory.fd);
}

}  // namespace tree
