// The record in DEST: what every copy was made from, so that a rerun trusts
// no time stamp alone. It is one text file, read whole at the start and
// written whole (temporary name, then rename) at the end of a run that
// changed anything:
//
//   vorlen-tree record 1
//   filter vorlen 0.1.0                 the filter's version line
//   binary SIZE INODE MTIME CTIME       the filter's program file
//   argument TEXT                       one line per filter argument
//   include GLOB                        one line per --include or --exclude,
//   exclude GLOB                        in the order given
//   file KIND OUTCOME REASON SOURCE... COPY... REPORTS PATH
//   report TEXT                         REPORTS lines after their file
//   end
//
// A field that may hold any byte (TEXT, GLOB, PATH) stands last on its line,
// with backslash and LF written \\ and \n. A record that does not read as
// exactly this, to its `end`, counts as none: every file is then redone.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tree/tree.hpp"

namespace tree {
namespace {

// Turns a Record into text and back, so both directions must change together: each append function
// writes what one Fields method or parse step reads. Writing goes from write_record through
// append_file and append_identity into one string. Reading maps the file, and parse_record takes
// it line by line through Lines, with Fields splitting the lines that hold numbers. The first line
// must equal this header exactly, so after a change of its text older records are rejected whole.
// destination_usable is a separate check on DEST, which looks at the record's file type and does
// not parse it.
constexpr const char* header = "vorlen-tree record 1";

// Escaping keeps a value on one line: Lines splits at every LF before anything is unescaped, so a
// raw LF in a path would end its line early.
void append_escaped(std::string* out, const std::string& text) {
    for (char c : text) {
        if (c == '\\') *out += "\\\\";
        else if (c == '\n') *out += "\\n";
        else *out += c;
    }
}

bool unescape(const char* begin, const char* end, std::string* text) {
    // A value without a backslash needs no decoding and is copied in one piece.
    if (std::memchr(begin, '\\', static_cast<std::size_t>(end - begin)) == nullptr) {
        text->assign(begin, end);
        return true;
    }
    text->clear();
    for (const char* at = begin; at < end; ++at) {
        if (*at != '\\') {
            *text += *at;
            continue;
        }
        if (++at == end) return false;
        if (*at == '\\') *text += '\\';
        else if (*at == 'n') *text += '\n';
        else return false;
    }
    return true;
}

// Nanoseconds are padded to nine digits, because Fields::time reads exactly nine: 12 s and 5 ns
// becomes " 12.000000005".
void append_time(std::string* out, const struct timespec& time) {
    char text[48];
    std::snprintf(text, sizeof text, " %lld.%09ld", static_cast<long long>(time.tv_sec), time.tv_nsec);
    *out += text;
}

// The space goes before the number, so a line gets none at its end; Fields::separator relies on
// the same layout.
void append_number(std::string* out, long long number) {
    *out += ' ';
    *out += std::to_string(number);
}

void append_identity(std::string* out, const Identity& identity) {
    append_number(out, identity.size);
    append_number(out, identity.inode);
    append_time(out, identity.modified);
    append_time(out, identity.changed);
}

// Reads the fields of one line from left to right.
class Fields {
public:
    // Works on the range from at to end without copying it, so the text must outlive this object.
    // Each method that reads a field moves past it and its separator; after a false the position
    // is not meant for further reading.
    Fields(const char* at, const char* end) : at_(at), end_(end) {}

    bool number(long long* value) {
        // from_chars stops at end_, which matters because the mapped text has no terminating NUL.
        // It skips no blanks, so a doubled space fails here, and so does a number too large for
        // long long.
        auto [stop, error] = std::from_chars(at_, end_, *value);
        if (error != std::errc() || stop == at_) return false;
        at_ = stop;
        return separator();
    }

    bool time(struct timespec* value) {
        long long seconds = 0;
        auto [stop, error] = std::from_chars(at_, end_, seconds);
        // Ten more characters must remain: the point and nine digits. The length is tested before
        // *stop is read, so a line ending right after the seconds is not read past.
        if (error != std::errc() || stop == at_ || stop + 10 > end_ || *stop != '.') return false;
        long nanoseconds = 0;
        for (const char* digit = stop + 1; digit < stop + 10; ++digit) {
            if (*digit < '0' || *digit > '9') return false;
            nanoseconds = nanoseconds * 10 + (*digit - '0');
        }
        value->tv_sec = static_cast<time_t>(seconds);
        value->tv_nsec = nanoseconds;
        at_ = stop + 10;
        return separator();
    }

    bool identity(Identity* value) {
        return number(&value->size) && number(&value->inode) && time(&value->modified) && time(&value->changed);
    }

    bool letter(const char* allowed, char* value) {
        // strchr also finds the terminating NUL of `allowed`, so a NUL byte in the record has to
        // be refused separately.
        if (at_ == end_ || std::strchr(allowed, *at_) == nullptr || *at_ == '\0') return false;
        *value = *at_++;
        return separator();
    }

    // Takes all that is left, spaces included, so it can only be the last field read.
    bool rest(std::string* text) { return unescape(at_, end_, text); }
    bool ended() const { return at_ == end_; }

private:
    // One space between fields; none after the last.
    bool separator() {
        if (at_ == end_) return true;
        if (*at_ != ' ') return false;
        ++at_;
        return true;
    }

    const char* at_;
    const char* end_;
};

// Outcomes without a letter of their own are written as c and so read back as copied.
char outcome_letter(Outcome outcome) {
    switch (outcome) {
    case Outcome::traced: return 't';
    case Outcome::untraced: return 'u';
    case Outcome::excluded: return 'x';
    default: return 'c';
    }
}

// The letter has already passed the "tuxc" check in parse_file, so the default case stands for c.
Outcome outcome_of_letter(char letter) {
    switch (letter) {
    case 't': return Outcome::traced;
    case 'u': return Outcome::untraced;
    case 'x': return Outcome::excluded;
    default: return Outcome::copied;
    }
}

// The record's lines, one at a time, each without its LF.
class Lines {
public:
    // The pointers that next() hands out lead into this text and hold only as long as it does.
    explicit Lines(std::string_view text) : text_(text) {}
    bool next(const char** begin, const char** end) {
        if (at_ >= text_.size()) return false;
        std::size_t stop = text_.find('\n', at_);
        if (stop == std::string_view::npos) return false;     // a line without its end: cut short
        *begin = text_.data() + at_;
        *end = text_.data() + stop;
        at_ = stop + 1;
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Comparing lengths first keeps memcmp inside the line and makes the match whole: "ended" is not
// "end".
bool is(const char* begin, const char* end, const char* word) {
    return static_cast<std::size_t>(end - begin) == std::strlen(word) && std::memcmp(begin, word, end - begin) == 0;
}

// *rest is set only on a match, to the first character after the word.
bool starts(const char* begin, const char* end, const char* word, const char** rest) {
    std::size_t length = std::strlen(word);
    if (static_cast<std::size_t>(end - begin) < length || std::memcmp(begin, word, length) != 0) return false;
    *rest = begin + length;
    return true;
}

// Reads what follows "file ", for example "j t 0", then size, inode and two times for the source,
// the same for the copy, then "2 a/B.java". The && and || order is the field order. The reason is
// checked against rejection_kinds before it is cast to Rejection, and an empty path is refused.
bool parse_file(Fields& fields, std::pair<std::string, Made>* file, long long* reports) {
    char kind = 0, outcome = 0;
    long long reason = 0;
    Made& made = file->second;
    if (!fields.letter("jf", &kind) || !fields.letter("tuxc", &outcome) || !fields.number(&reason) ||
        reason < 0 || reason >= rejection_kinds || !fields.identity(&made.source) || !fields.identity(&made.copy) ||
        !fields.number(reports) || *reports < 0 || !fields.rest(&file->first) || file->first.empty()) {
        return false;
    }
    made.java = kind == 'j';
    made.outcome = outcome_of_letter(outcome);
    made.reason = static_cast<Rejection>(reason);
    return true;
}

// May leave *record half filled when it returns false; read_record then discards it.
bool parse_record(std::string_view text, Record* record) {
    Lines lines(text);
    const char *begin, *end, *rest;
    if (!lines.next(&begin, &end) || !is(begin, end, header)) return false;
    if (!lines.next(&begin, &end) || !starts(begin, end, "filter ", &rest) ||
        !unescape(rest, end, &record->filter_version)) {
        return false;
    }
    if (!lines.next(&begin, &end) || !starts(begin, end, "binary ", &rest)) return false;
    Fields binary(rest, end);
    if (!binary.identity(&record->filter_binary) || !binary.ended()) return false;
    for (;;) {
        if (!lines.next(&begin, &end)) return false;
        // The line that ends this loop is already read and stays in begin and end for the steps
        // below, which therefore test it before they ask for the next.
        if (!starts(begin, end, "argument ", &rest)) break;
        record->filter_arguments.emplace_back();
        if (!unescape(rest, end, &record->filter_arguments.back())) return false;
    }
    while (starts(begin, end, "include ", &rest) || starts(begin, end, "exclude ", &rest)) {
        record->patterns.emplace_back();
        // Unescapes from begin, not rest: the stored pattern keeps its "include " or "exclude "
        // word, and write_record writes it back without adding one.
        if (!unescape(begin, end, &record->patterns.back())) return false;
        if (!lines.next(&begin, &end)) return false;
    }
    // The line after the arguments is the first file's, or the end.
    for (;;) {
        // A further complete line after "end" makes the record invalid.
        if (is(begin, end, "end")) return !lines.next(&begin, &end);
        if (!starts(begin, end, "file ", &rest)) return false;
        Fields fields(rest, end);
        record->files.emplace_back();
        std::pair<std::string, Made>& file = record->files.back();
        long long reports = 0;
        if (!parse_file(fields, &file, &reports)) return false;
        std::string line;
        // Each round needs a line of its own, so a count larger than the lines present fails here.
        for (long long k = 0; k < reports; ++k) {
            if (!lines.next(&begin, &end) || !starts(begin, end, "report ", &rest) || !unescape(rest, end, &line)) {
                return false;
            }
            // Lines removed the LF; it is put back so that reports equals the text append_file was
            // given.
            file.second.reports += line + '\n';
        }
        if (!lines.next(&begin, &end)) return false;
    }
}

// Expects made.reports to be empty or to end in LF. "a\nb\n" gives a count of 2 and two report
// lines; the count must equal the lines written, or parse_record takes a report for a file line.
void append_file(std::string* out, const std::string& path, const Made& made) {
    std::size_t reports = 0;
    for (char c : made.reports) reports += c == '\n';
    *out += "file ";
    *out += made.java ? 'j' : 'f';
    *out += ' ';
    *out += outcome_letter(made.outcome);
    append_number(out, static_cast<int>(made.reason));
    append_identity(out, made.source);
    append_identity(out, made.copy);
    append_number(out, static_cast<long long>(reports));
    *out += ' ';
    append_escaped(out, path);
    *out += '\n';
    for (std::size_t at = 0; at < made.reports.size();) {
        std::size_t stop = made.reports.find('\n', at);
        *out += "report ";
        append_escaped(out, made.reports.substr(at, stop - at));
        *out += '\n';
        at = stop + 1;
    }
}

// True when the directory holds no name (or cannot be listed: the walk says why).
bool directory_empty(int directory_fd) {
    // Opening "." gives a descriptor with its own read position, so listing does not move the
    // caller's directory_fd.
    int fd = openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* directory = fd < 0 ? nullptr : fdopendir(fd);
    if (directory == nullptr) {
        // fdopendir takes over fd only when it succeeds; after a failure it is still ours to
        // close.
        if (fd >= 0) close(fd);
        return true;
    }
    bool empty = true;
    while (dirent* item = readdir(directory)) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(directory);
    return empty;
}

// write may take only part of the text or be interrupted by a signal, so it goes on from what was
// written.
bool write_all(int fd, const std::string& text) {
    for (std::size_t written = 0; written < text.size();) {
        ssize_t put = write(fd, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        written += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

Identity identity_of(const struct stat& status) {
    return {static_cast<long long>(status.st_size), static_cast<long long>(status.st_ino), status.st_mtim,
            status.st_ctim};
}

// Times must be equal, not merely no newer. The change time also shows an edit after which the
// modification time was set back.
bool same(const Identity& a, const Identity& b) {
    return a.size == b.size && a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec && a.changed.tv_sec == b.changed.tv_sec &&
           a.changed.tv_nsec == b.changed.tv_nsec;
}

// A regular file under the record's name is enough, with or without --delete. Only ENOENT counts
// as having no record; any other error refuses the run, as does a symbolic link, which is not
// followed.
bool destination_usable(int dest_fd, const std::string& shown_destination, bool delete_extra) {
    // Built before fstatat, so that nothing comes between that call and the test of errno.
    std::string shown = shown_path(joined(shown_destination, record_name));
    struct stat status;
    if (fstatat(dest_fd, record_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(status.st_mode)) return true;
        std::fprintf(stderr, "vorlen-tree: %s: error: the record of DEST is not a regular file; remove it first\n",
                     shown.c_str());
        return false;
    }
    if (errno != ENOENT) {
        std::fprintf(stderr, "vorlen-tree: %s: error: cannot read the record of DEST: %s\n", shown.c_str(),
                     std::strerror(errno));
        return false;
    }
    if (!delete_extra || directory_empty(dest_fd)) return true;
    std::fprintf(stderr,
                 "vorlen-tree: %s: error: refusing --delete into a DEST that is not empty and has no record of an "
                 "earlier run; run once without --delete first\n",
                 shown_path(shown_destination).c_str());
    return false;
}

// Any failure yields an empty Record rather than an error.
Record read_record(int dest_fd) {
    Record record;
    // Without blocking: a FIFO put in its place must not hold the run.
    int fd = openat(dest_fd, record_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return record;
    struct stat status;
    // An empty file is turned away here, since mmap refuses a length of 0.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
        close(fd);
        return record;
    }
    // Mapped, not read: the pages of the page cache are used as they are.
    std::size_t size = static_cast<std::size_t>(status.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (mapped == MAP_FAILED) return record;
    std::string_view text(static_cast<const char*>(mapped), size);
    // Every file entry takes at least one line, so the number of LFs is an upper bound and the
    // vector does not grow while parsing.
    record.files.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    bool parsed = parse_record(text, &record);
    // Unmapping is possible now because the strings in record are copies, not views of the text.
    munmap(mapped, size);
    if (!parsed) return Record();
    return record;
}

// Lines must come in the order parse_record expects them: filter, binary, arguments, patterns,
// files, end.
bool write_record(int dest_fd, const Record& record) {
    std::string text = std::string(header) + "\nfilter ";
    append_escaped(&text, record.filter_version);
    text += "\nbinary";
    append_identity(&text, record.filter_binary);
    text += '\n';
    for (const std::string& argument : record.filter_arguments) {
        text += "argument ";
        append_escaped(&text, argument);
        text += '\n';
    }
    for (const std::string& pattern : record.patterns) {
        append_escaped(&text, pattern);
        text += '\n';
    }
    for (const auto& [path, made] : record.files) append_file(&text, path, made);
    text += "end\n";
    TemporaryFile file(dest_fd, record_name);
    // Each step runs only if the one before succeeded, so commit is not reached after a failed
    // write or fchmod.
    return file.open() && write_all(file.fd(), text) && fchmod(file.fd(), copy_mode(0666)) == 0 && file.commit();
}

}  // namespace tree
