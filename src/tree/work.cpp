// One entry of the walk: a Java file traced (or, when the filter rejects it,
// copied unchanged and reported), another file copied, a link made again.
//
// A file whose source and copy are both what the record says they were,
// made by the same filter, is up to date and not touched; a rejected one
// gives its reports again from the record. Whatever a file's copy is made
// of, its source is looked at again afterwards: one that changed or was
// replaced meanwhile is done once more, and if it changes again it is kept
// out of the record, so the next run redoes it; so is one whose time is too
// recent to tell a later change by.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "tree/tree.hpp"

namespace tree {
namespace {

constexpr int attempts_on_change = 2;

struct Source {
    int fd = -1;
    struct stat status;
    ~Source() {
        if (fd >= 0) close(fd);
    }
};

// DEST's copy of the entry's directory, for the time of one entry; -1 when checking.
int dest_directory(const Job& job, int index, Worker& worker) {
    return job.check ? -1 : open_directory(job.tree, job.roots, index, worker.copies);
}

int null_output() {
    static const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

std::string shown(const Job& job, const Entry& entry) { return shown_path(joined(job.roots.shown_source, entry.relative)); }

Result failure(const Job& job, const Entry& entry, const std::string& what) {
    Result result;
    result.outcome = Outcome::failed;
    result.report = shown(job, entry) + ": error: " + what + "\n";
    return result;
}

Result interruption() {
    Result result;
    result.outcome = Outcome::interrupted;
    return result;
}

Result system_failure(const Job& job, const Entry& entry, const char* what) {
    if (interrupted()) return interruption();
    return failure(job, entry, std::string(what) + ": " + std::strerror(errno));
}

Result outcome(Outcome kind) {
    Result result;
    result.outcome = kind;
    return result;
}

// Each report line of the filter with the file's path in front, appended.
void append_with_path(std::string* lines, const std::string& path, const std::string& reports) {
    for (std::size_t at = 0; at < reports.size();) {
        std::size_t stop = reports.find('\n', at);
        std::size_t end = stop == std::string::npos ? reports.size() : stop + 1;
        lines->append(path).append(1, ':').append(reports, at, end - at);
        at = end;
    }
}

std::string with_path(const std::string& path, const std::string& reports) {
    std::string lines;
    append_with_path(&lines, path, reports);
    return lines;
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

// The copy just renamed into place, as the record keeps it.
std::unique_ptr<Made> made_of(const Entry& entry, Outcome kind, const Source& source, int dest_fd) {
    auto made = std::make_unique<Made>();
    made->java = entry.kind == EntryKind::java || entry.kind == EntryKind::excluded;
    made->outcome = kind;
    made->source = identity_of(source.status);
    struct stat copy;
    if (dest_fd >= 0 && fstatat(dest_fd, entry.name.c_str(), &copy, AT_SYMLINK_NOFOLLOW) == 0) {
        made->copy = identity_of(copy);
    }
    return made;
}

// The record's word on an entry whose source stands as `status` now: the
// result it gives, or nothing when the entry has to be done. A rejected
// file's reports are left in the record for the thread that writes them
// (append_report): a worker that allocates nothing for an up-to-date entry
// never makes a heap of its own, whose making contends with every other
// thread's page faults.
std::optional<Result> from_record(const Job& job, std::size_t index, const struct stat& status, int dest_fd) {
    const Made* made = job.check || job.force ? nullptr : job.previous.by_entry[index];
    if (made == nullptr || !same(made->source, identity_of(status))) return std::nullopt;
    struct stat copy;
    const Entry& entry = job.tree.entries[index];
    if (fstatat(dest_fd, entry.name.c_str(), &copy, AT_SYMLINK_NOFOLLOW) != 0 || !same(made->copy, identity_of(copy))) {
        return std::nullopt;
    }
    bool counted_apart = made->outcome == Outcome::untraced || made->outcome == Outcome::excluded;
    Result result = outcome(counted_apart ? made->outcome : Outcome::up_to_date);
    result.reason = made->reason;
    result.recorded = made;
    return result;
}

// Replaces the filter's output in the temporary file by the source itself.
bool write_untraced(TemporaryFile& file, const Source& source) {
    return ftruncate(file.fd(), 0) == 0 && copy_contents(source.fd, file.fd()) &&
           fchmod(file.fd(), copy_mode(source.status.st_mode)) == 0 && file.commit();
}

// The filter's status 3: it could not read the source or write the copy,
// and says why in one line `error: REASON`.
Result output_failure(const Job& job, const Entry& entry, const std::string& reports) {
    const std::string prefix = "error: ";
    if (reports.compare(0, prefix.size(), prefix) == 0) {
        return failure(job, entry, "vorlen: " + reports.substr(prefix.size(), reports.find('\n') - prefix.size()));
    }
    return failure(job, entry, "vorlen could not read the file or write its copy (exit status 3)");
}

// A traced file's reports are warnings of its frame names (a compact source
// file's class), shown when it is traced.
Result traced_outcome(const Job& job, const Entry& entry, const FilterReply& reply) {
    Result result = outcome(Outcome::traced);
    if (!reply.reports.empty()) result.report = with_path(shown(job, entry), reply.reports);
    return result;
}

Result traced(const Job& job, const Entry& entry, const Source& source, TemporaryFile& file, int dest_fd,
              const FilterReply& reply) {
    if (job.check) return traced_outcome(job, entry, reply);
    struct stat output;
    if (fstat(file.fd(), &output) != 0) return system_failure(job, entry, "cannot read back the traced file");
    if (output.st_size != reply.written) {
        return failure(job, entry, "the traced file holds " + std::to_string(output.st_size) + " bytes of the " +
                                       std::to_string(reply.written) + " vorlen wrote; left out");
    }
    if (fchmod(file.fd(), copy_mode(source.status.st_mode)) != 0 || !file.commit()) {
        return system_failure(job, entry, "cannot write the traced file into DEST");
    }
    Result result = traced_outcome(job, entry, reply);
    result.made = made_of(entry, Outcome::traced, source, dest_fd);
    return result;
}

Result untraced(const Job& job, const Entry& entry, const Source& source, TemporaryFile& file, int dest_fd,
                const FilterReply& reply) {
    if (!job.check && !write_untraced(file, source)) {
        return system_failure(job, entry, "cannot copy the untraced file into DEST");
    }
    Result result = outcome(Outcome::untraced);
    result.reason = rejection_of(reply.status, reply.kinds);
    result.report = with_path(shown(job, entry), reply.reports);
    if (!job.check) {
        result.made = made_of(entry, Outcome::untraced, source, dest_fd);
        result.made->reason = result.reason;
        result.made->reports = reply.reports;
    }
    return result;
}

Result trace_file(const Job& job, const Entry& entry, const Source& source, int dest_fd, FilterProcess& filter) {
    TemporaryFile file(dest_fd, entry.name);
    if (!job.check && !file.open()) return system_failure(job, entry, "cannot make a temporary file in DEST");
    FilterReply reply;
    std::string why;
    bool ran = filter.run(source.fd, job.check ? null_output() : file.fd(), entry.name, &reply, &why);
    if (interrupted()) return interruption();
    if (!ran) return failure(job, entry, why + "; the file is left out");
    switch (reply.status) {
    case 0:
        // A copy cut at a NUL or Ctrl-Z is no trace of the file: it is left untraced.
        if (rejection_of(0, reply.kinds) == Rejection::ended_early) {
            return untraced(job, entry, source, file, dest_fd, reply);
        }
        return traced(job, entry, source, file, dest_fd, reply);
    case 1:
    case 2: return untraced(job, entry, source, file, dest_fd, reply);
    case 3: return output_failure(job, entry, reply.reports);
    default: return failure(job, entry, "vorlen ended with exit status " + std::to_string(reply.status));
    }
}

// Copies the file as it is: a file that is not Java (`copied`), or an
// excluded Java file (`excluded`).
Result copy_file(const Job& job, const Entry& entry, const Source& source, int dest_fd, Outcome kind) {
    if (job.check) return outcome(kind);
    TemporaryFile file(dest_fd, entry.name);
    if (!file.open() || !copy_contents(source.fd, file.fd()) ||
        fchmod(file.fd(), copy_mode(source.status.st_mode)) != 0 || !file.commit()) {
        return system_failure(job, entry, "cannot copy the file into DEST");
    }
    Result result = outcome(kind);
    result.made = made_of(entry, kind, source, dest_fd);
    return result;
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
    if (job.check) return outcome(Outcome::copied);
    std::vector<char> buffer(target.size() + 1);
    ssize_t length = readlinkat(dest_fd, entry.name.c_str(), buffer.data(), buffer.size());
    if (!job.force && length >= 0 && target.compare(0, std::string::npos, buffer.data(), static_cast<std::size_t>(length)) == 0) {
        return outcome(Outcome::up_to_date);
    }
    std::string name = temporary_name();
    if (symlinkat(target.c_str(), dest_fd, name.c_str()) == 0) {
        if (renameat(dest_fd, name.c_str(), dest_fd, entry.name.c_str()) == 0) return outcome(Outcome::copied);
        int saved = errno;
        unlinkat(dest_fd, name.c_str(), 0);
        errno = saved;
    }
    return system_failure(job, entry, "cannot make the link in DEST");
}

bool earlier(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The source as it stands under its name now is still the file that was read.
bool unchanged(int source_fd, const Entry& entry, const Source& source) {
    struct stat now;
    return fstatat(source_fd, entry.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           same(identity_of(now), identity_of(source.status));
}

Result copy_regular(const Job& job, std::size_t index, int source_fd, Worker& worker) {
    const Entry& entry = job.tree.entries[index];
    int dest_fd = dest_directory(job, entry.directory, worker);
    if (!job.check && dest_fd < 0) return system_failure(job, entry, "cannot open its directory in DEST");
    struct stat status;
    if (fstatat(source_fd, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return system_failure(job, entry, "cannot read the file");
    }
    if (std::optional<Result> recorded = from_record(job, index, status, dest_fd)) return std::move(*recorded);
    Result result;
    for (int attempt = 0; attempt < attempts_on_change; ++attempt) {
        struct timespec looked {};
        clock_gettime(CLOCK_REALTIME_COARSE, &looked);      // the clock of file times
        Source source;
        if (!open_source(source_fd, entry, &source)) {
            return errno == EINVAL || errno == ELOOP ? failure(job, entry, "no longer a regular file; left out")
                                                     : system_failure(job, entry, "cannot read the file");
        }
        Outcome copied = entry.kind == EntryKind::excluded ? Outcome::excluded : Outcome::copied;
        result = entry.kind == EntryKind::java ? trace_file(job, entry, source, dest_fd, worker.filter)
                                               : copy_file(job, entry, source, dest_fd, copied);
        if (result.outcome == Outcome::failed || result.outcome == Outcome::interrupted) return result;
        if (unchanged(source_fd, entry, source)) {
            // A source last changed in the clock tick in which it was looked
            // at may change again in that tick and keep its time: not vouched for.
            if (!earlier(source.status.st_mtim, looked)) result.made.reset();
            return result;
        }
        result.made.reset();
    }
    return result;
}

bool is_record(const Entry& entry) { return entry.directory == 0 && entry.name == record_name; }

}  // namespace

Rejection rejection_of(int status, const std::vector<ReportKind>& kinds) {
    if (status == 1) return Rejection::too_long;
    Rejection reason = status == 0 ? Rejection::none : Rejection::unexpected_character;
    for (ReportKind kind : kinds) {
        switch (kind) {
        case ReportKind::early_end: return Rejection::ended_early;
        case ReportKind::syntax:
        case ReportKind::other: reason = Rejection::syntax_error; break;
        case ReportKind::stack_overflow: reason = Rejection::stack_overflow; break;
        case ReportKind::too_long: reason = Rejection::too_long; break;
        case ReportKind::character:
        case ReportKind::note:
        case ReportKind::stream:
        case ReportKind::frame_name: break;
        }
    }
    return reason;
}

void append_report(const Job& job, std::size_t index, const Result& result, std::string* out) {
    out->append(result.report);
    if (result.recorded != nullptr && !result.recorded->reports.empty()) {
        append_with_path(out, shown(job, job.tree.entries[index]), result.recorded->reports);
    }
}

Result process_entry(const Job& job, std::size_t index, Worker& worker) {
    const Entry& entry = job.tree.entries[index];
    if (entry.kind == EntryKind::failure) return failure(job, entry, entry.failure);
    if (entry.kind == EntryKind::special || is_record(entry)) {
        Result result = outcome(Outcome::left_out);
        result.report = shown(job, entry) + (entry.kind == EntryKind::special
                                                 ? ": warning: not a regular file, directory or symbolic link; left out\n"
                                                 : ": warning: the name of vorlen-tree's record in DEST; left out\n");
        return result;
    }
    int source_fd = open_source_directory(job.tree, job.roots, entry.directory, worker.sources);
    if (source_fd < 0) return system_failure(job, entry, "cannot open its directory in SRC");
    if (entry.kind != EntryKind::symlink) return copy_regular(job, index, source_fd, worker);
    int dest_fd = dest_directory(job, entry.directory, worker);
    if (!job.check && dest_fd < 0) return system_failure(job, entry, "cannot open its directory in DEST");
    return copy_link(job, entry, source_fd, dest_fd);
}

}  // namespace tree
