// vorlen-tree: instruments a whole source tree by running the vorlen filter
// on every *.java file of SRC and mirroring the rest into DEST.
//
// The walk lists SRC once (sorted by path, directory links never followed)
// and creates DEST's directories; a fixed pool of workers then handles one
// entry each at a time, and the main thread reports the results in the
// walk's order. Every file of DEST is written under a temporary name in its
// final directory and renamed into place only when complete.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tree {

// ---- Command line ----------------------------------------------------------

struct Options {
    std::string source;             // SRC as given
    std::string destination;        // DEST as given; empty with --check alone
    unsigned jobs = 0;              // -j N; 0 until defaulted
    bool check = false;             // --check: read and report, write nothing
    bool force = false;             // --force: redo files that are up to date
};

// Exit statuses of the program.
inline constexpr int exit_all_traced = 0;
inline constexpr int exit_some_untraced = 1;
inline constexpr int exit_failure = 2;     // usage error or I/O failure

// Parses argv. Returns the options, or nothing after printing the help
// (status 0 in *status) or a usage error (status 2).
std::optional<Options> parse_options(int argc, char** argv, int* status);

// ---- Paths -----------------------------------------------------------------

// The two roots, resolved; DEST does not need to exist yet.
struct Roots {
    std::string source;             // realpath of SRC
    std::string destination;        // absolute DEST, empty with --check alone
    std::string shown_source;       // SRC as given, the prefix of every path shown
    std::string shown_destination;  // DEST as given
};

// Resolves SRC and DEST and refuses a pair where one is the other or lies
// inside it. Returns nothing after printing the reason.
std::optional<Roots> resolve_roots(const Options& options);

// False, after printing why, when one root is the other or lies inside it.
bool roots_apart(const Roots& roots);

// Creates DEST and its missing parents, requires it to be a directory, and
// checks the result once more against SRC. False after printing the reason.
bool make_destination(const Roots& roots);

// A path made fit for one line of a diagnostic: control bytes, backslashes
// and bytes that are not UTF-8 are written as C escapes (\n, \\, \xe9).
std::string shown_path(const std::string& path);

// SRC as given joined with a path relative to it.
std::string joined(const std::string& root, const std::string& relative);

// ---- The walk --------------------------------------------------------------

enum class EntryKind { java, file, symlink, special, failure };

struct Directory {
    std::string relative;           // "" for the root
    int parent = -1;                // index of the parent directory
    std::string name;               // last component
    int dest_fd = -1;               // O_PATH descriptor of DEST's copy, -1 if closed
    int source_fd = -1;             // descriptor of the directory in SRC, -1 if closed
};

struct Entry {
    std::string relative;           // path below SRC
    std::string name;               // last component
    int directory = 0;              // index into Tree::directories
    EntryKind kind = EntryKind::file;
    std::string failure;            // for kind failure: what the walk could not do, and why
};

struct Tree {
    std::vector<Directory> directories;
    std::vector<Entry> entries;     // in the order reported: sorted by path components
};

// Raises the limit of open files and grows the table of descriptors to fit;
// to be called before the first thread starts.
void prepare_descriptors();

// Lists SRC; unless checking, creates DEST and the directories below it.
// Stops early (with what it has) once interrupted() turns true. What it
// cannot list or create becomes an entry of kind failure in its place.
Tree walk_tree(const Roots& roots, bool check, unsigned jobs);

// A descriptor of DEST's copy of directory `index`, opened without following
// any link; close it with release_directory. -1 with errno set on failure.
int open_directory(const Tree& tree, const Roots& roots, int index);
void release_directory(const Tree& tree, int index, int fd);

// The same for the directory `index` of SRC.
int open_source_directory(const Tree& tree, const Roots& roots, int index);
void release_source_directory(const Tree& tree, int index, int fd);

// ---- The filter's report ---------------------------------------------------

enum class Rejection { none, syntax_error, unexpected_character, too_long, stack_overflow, unreadable };

struct Diagnostic {
    Rejection kind = Rejection::none;
    int line = 1;                   // from 1
    int column = 1;                 // from 1: the offending token's first byte
    std::string message;            // the filter's own words, unescaped
    std::size_t offset = 0;         // of that byte in the text-mode input
    std::string token;              // the current token as reported
};

// The input as the filter reads it: cut at the first byte 26, CR LF as LF.
std::string text_mode_input(const std::string& raw);

// Finds the filter's messages in its output by walking the output against
// the input it was given: every output byte is an echoed input byte, a byte
// of an inserted call, or part of a message whose position must agree with
// the walk. Returns the messages in output order; one of kind `unreadable`
// when the output cannot be explained.
std::vector<Diagnostic> read_filter_report(const std::string& text, const std::string& output, int status);

// The limit of the dialect that a diagnostic shows, with its workaround, or
// "" when the token and its context name none.
std::string limit_note(const std::string& text, const Diagnostic& diagnostic);

// ---- One entry --------------------------------------------------------------

enum class Outcome { traced, untraced, copied, up_to_date, failed, left_out, interrupted };

struct Result {
    Outcome outcome = Outcome::failed;
    Rejection reason = Rejection::none;   // why a Java file was left untraced
    std::string report;                   // lines for standard error, each ending in LF
};

struct Job {
    const Roots& roots;
    const Tree& tree;
    std::string vorlen;             // the filter beside this program
    struct timespec vorlen_time;    // its modification time
    bool check;
    bool force;
};

Result process_entry(const Job& job, const Entry& entry);

// ---- Files in DEST ---------------------------------------------------------

// A file being written under a temporary name in its final directory.
class TemporaryFile {
public:
    TemporaryFile(int directory_fd, const std::string& final_name);
    ~TemporaryFile();                   // removes the file unless committed
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool open();                        // false with errno set
    int fd() const { return fd_; }
    bool commit();                      // closes and renames into place; false with errno set

private:
    int directory_fd_;
    std::string final_name_;
    std::string name_;
    int fd_ = -1;
};

// A new name for a temporary file: ".vorlen-tree-PID-N.tmp", hidden, short
// whatever the final name, and never ending in .java, so a build over DEST
// never picks one up.
std::string temporary_name();

// Copies the whole of `from` to `to` (both at offset 0). False with errno set.
bool copy_contents(int from, int to);

// Reads the whole of fd from offset 0. False with errno set.
bool read_whole(int fd, std::string* text);

// The mode a copy gets: the source's permissions less set-id bits and umask.
mode_t copy_mode(mode_t source_mode);

// ---- The filter as a child --------------------------------------------------

// Runs `program` with stdin and stdout given; returns its wait status, or -1
// with errno set when it could not start. Children are killed on interrupt.
int run_filter(const std::string& program, int stdin_fd, int stdout_fd);

// ---- Interruption -----------------------------------------------------------

// SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken by one
// watcher thread, which kills the running filters and sets interrupted().
void start_signal_watcher();
bool interrupted();
int interrupting_signal();
[[noreturn]] void die_by_signal(int signal);

// ---- The pool ---------------------------------------------------------------

struct Counts {
    std::size_t traced = 0, untraced = 0, copied = 0, up_to_date = 0, failed = 0, left_out = 0;
    std::size_t by_reason[6] = {};      // untraced files by Rejection
};

// Runs every entry on `jobs` workers and writes each result's report to
// standard error in the walk's order, with a progress line on a terminal.
Counts run_pool(const Job& job, unsigned jobs);

}  // namespace tree
