// vorlen-tree: instruments a whole source tree by running the vorlen filter
// on every *.java file of SRC and mirroring the rest into DEST.
//
// The walk lists SRC once (sorted by path, directory links never followed),
// creates DEST's directories and lists what DEST holds beyond SRC; a fixed
// pool of workers then handles one entry each at a time, each worker with
// one long-lived `vorlen --batch` child that filters file after file. The
// main thread reports each result as it is done. Every file of DEST is
// written under a temporary name in its final directory and renamed into
// place only when complete; a record in DEST says what every copy was made
// from, so that a rerun redoes exactly what changed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tree {

// ---- Command line ----------------------------------------------------------

// One --include or --exclude (patterns.cpp gives their rules).
struct PathPattern {
    std::string text;               // as given
    bool include = false;           // --include, else --exclude
    bool anchored = false;          // matched against the path below SRC, not a name
    bool directories_only = false;  // it ended in /
    std::string glob;               // the text without a leading / and trailing ones
};

// Adds the pattern; false when it is none (empty, or a [ without its ]).
bool add_pattern(std::vector<PathPattern>* patterns, const std::string& text, bool include);

// Whether the patterns leave the Java file at `relative` (below SRC) untraced.
bool excluded_by(const std::vector<PathPattern>& patterns, const std::string& relative);

struct Options {
    std::string source;             // SRC as given
    std::string destination;        // DEST as given; empty with --check alone
    unsigned jobs = 0;              // -j N; 0 until defaulted
    bool check = false;             // --check: read and report, write nothing
    bool force = false;             // --force: redo files that are up to date
    bool delete_extra = false;      // --delete: remove what DEST holds without a source
    std::vector<PathPattern> patterns;  // --include and --exclude, in the order given
    // Arguments given to every filter process after --batch: the last
    // --dialect as given, then --exact; part of the filter's identity in the
    // record, so a copy made with others is redone, and one made with the
    // same ones in another order is not.
    std::vector<std::string> filter_arguments;
};

// Exit statuses of the program; a usage error is 3, as for the filter.
inline constexpr int exit_all_traced = 0;
inline constexpr int exit_some_untraced = 1;
inline constexpr int exit_failure = 2;     // a file or a root could not be read or written
inline constexpr int exit_usage = 3;

// Parses argv. Returns the options, or nothing after printing the help
// (status 0 in *status) or a usage error (status exit_usage).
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

// A Java file that the patterns leave untraced is `excluded`: copied as it is.
enum class EntryKind { java, excluded, file, symlink, special, failure };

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
    std::size_t stale_temporaries = 0;  // .vorlen-tree-*.tmp of an earlier run, removed
    std::size_t extra = 0;          // names in DEST without a source (kept)
    std::size_t deleted = 0;        // names in DEST without a source, removed by --delete
};

// Raises the limit of open files and grows the table of descriptors to fit;
// to be called before the first thread starts.
void prepare_descriptors();

// The number of workers that the limit of open files leaves room for, at
// most `jobs` and at least one.
unsigned jobs_within_descriptors(unsigned jobs);

// Lists SRC; unless checking, creates DEST and the directories below it and
// lists each of them: a stale temporary file is removed, any other name
// without a source is counted, or removed with `delete_extra` (never
// following a link). Stops early (with what it has) once interrupted()
// turns true. What it cannot list, create or remove becomes an entry of
// kind failure in its place.
Tree walk_tree(const Roots& roots, bool check, bool delete_extra, unsigned jobs);

// The directories one worker opened last on one side of the tree, beyond
// those the walk keeps open: the one it asked for and that one's parent, so
// that the next entry, in a sibling or a subdirectory, is one open away.
class OpenDirectories {
public:
    OpenDirectories() = default;
    ~OpenDirectories();
    OpenDirectories(const OpenDirectories&) = delete;
    OpenDirectories& operator=(const OpenDirectories&) = delete;

    int find(int index) const;      // the descriptor of directory `index`, or -1
    // Holds these two from now on (either fd may be -1), closing the others.
    void keep(int index, int fd, int parent_index, int parent_fd);

private:
    struct Slot {
        int index = -1;
        int fd = -1;
    };
    Slot slots_[2];
};

// A descriptor of DEST's copy of directory `index`, opened without following
// any link; the walk's or the cache's, valid until the cache's next call.
// -1 with errno set on failure.
int open_directory(const Tree& tree, const Roots& roots, int index, OpenDirectories& cache);

// The same for the directory `index` of SRC.
int open_source_directory(const Tree& tree, const Roots& roots, int index, OpenDirectories& cache);

// ---- The filter's report ---------------------------------------------------

enum class Rejection { none, syntax_error, unexpected_character, too_long, stack_overflow, ended_early };
inline constexpr int rejection_kinds = 6;

// The kind of one report line, as the word in front of it in the filter's
// reply names it (driver/batch.cpp); `other` for a word this program does
// not know, which counts as an error that ended the run. `frame_name` is a
// warning of a traced file, which is shown and rejects nothing.
enum class ReportKind { syntax, stack_overflow, character, too_long, early_end, note, stream, frame_name, other };

// Why the filter left a file untraced, from its exit status and the kinds of
// its report lines: an input ended early by a NUL or Ctrl-Z byte, else the
// error that ended the run, else the unexpected characters. `none` for a
// file it traced whole.
Rejection rejection_of(int status, const std::vector<ReportKind>& kinds);

// ---- The filter's identity and the record ----------------------------------

// What a file's copy was made from, as stat gives it. Two are the same only
// when every field is; the change time catches a file put back with an old
// modification time (mv, cp -p, tar), which no one can set.
struct Identity {
    long long size = -1;
    long long inode = 0;
    struct timespec modified {};
    struct timespec changed {};
};

Identity identity_of(const struct stat& status);
bool same(const Identity& a, const Identity& b);

// The filter that runs: its program, its version line, the program file's
// identity and the arguments it is given. A Java file made by another is redone.
struct FilterIdentity {
    std::string program;            // path of the vorlen beside this program
    std::string version;            // its --version line, without the LF
    Identity binary;
    std::vector<std::string> arguments;
};

enum class Outcome { traced, untraced, excluded, copied, up_to_date, failed, left_out, interrupted };

// What the record keeps of one file of DEST.
struct Made {
    bool java = false;
    Outcome outcome = Outcome::copied;      // traced, untraced, excluded or copied
    Rejection reason = Rejection::none;
    Identity source;
    Identity copy;                          // the file in DEST after its rename
    std::string reports;                    // an untraced file's report lines, without the path
};

// The record of DEST: ".vorlen-tree.record" in DEST's root, one small text
// file written whole (see the man page for its format).
inline constexpr const char* record_name = ".vorlen-tree.record";

struct Record {
    std::string filter_version;
    Identity filter_binary;
    std::vector<std::string> filter_arguments;
    std::vector<std::string> patterns;      // `include GLOB` or `exclude GLOB`, in the order given
    std::vector<std::pair<std::string, Made>> files;    // by path below DEST
};

// Before any work in DEST: false, after printing why, when the record's name
// in DEST holds anything but a regular file (a FIFO, a link, a directory), or
// when --delete is asked of a DEST that is not empty and has no record, which
// is more often the wrong folder than a mirror.
bool destination_usable(int dest_fd, const std::string& shown_destination, bool delete_extra);

// The record in DEST, or an empty one when there is none or it cannot be
// read as one (every file is then redone).
Record read_record(int dest_fd);

// Writes the record whole under a temporary name and renames it into place.
// False with errno set.
bool write_record(int dest_fd, const Record& record);

// The version line of the filter, from `vorlen --version`; false with a
// reason in *why.
bool filter_version(const std::string& program, std::string* version, std::string* why);

// ---- One entry --------------------------------------------------------------

struct Result {
    Outcome outcome = Outcome::failed;
    Rejection reason = Rejection::none;   // why a Java file was left untraced
    std::string report;                   // lines for standard error, each ending in LF,
                                          // besides those of `recorded` (append_report)
    std::unique_ptr<Made> made;           // what the record keeps of a copy made in this run
    const Made* recorded = nullptr;       // the record's entry of a copy found up to date
};

// What the last run recorded, looked up by an entry's index in the walk.
struct Previous {
    std::vector<const Made*> by_entry;    // nullptr where nothing is trusted
};

struct Job {
    const Roots& roots;
    const Tree& tree;
    const FilterIdentity& filter;
    const Previous& previous;
    bool check;
    bool force;
};

class FilterProcess;

// What one worker keeps from one entry to the next.
struct Worker {
    FilterProcess& filter;
    OpenDirectories sources;
    OpenDirectories copies;
};

Result process_entry(const Job& job, std::size_t index, Worker& worker);

// Appends the lines a result of entry `index` writes to standard error: its
// report, or for a rejected file found up to date, the record's reports.
void append_report(const Job& job, std::size_t index, const Result& result, std::string* out);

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

// The reply of `vorlen --batch` for one file.
struct FilterReply {
    int status = 0;                 // the status the run would exit with
    long long written = 0;          // bytes it wrote to the output
    std::string reports;            // its report lines without their kinds, each ending in LF
    std::vector<ReportKind> kinds;  // the kind of each line of `reports`
};

// One `vorlen --batch` child of one worker, started when first needed and
// started again after it died. Files are passed to it as descriptors over a
// socket on its standard input.
class FilterProcess {
public:
    explicit FilterProcess(const FilterIdentity& filter) : filter_(filter) {}
    ~FilterProcess();               // ends the child and waits for it
    FilterProcess(const FilterProcess&) = delete;
    FilterProcess& operator=(const FilterProcess&) = delete;

    // Filters input, the file called `name` (its last component), into
    // output. False, with the reason in *why, when the child could not
    // start, died or gave no proper reply; it is then ended, and the next
    // file starts a new one.
    bool run(int input_fd, int output_fd, const std::string& name, FilterReply* reply, std::string* why);

private:
    bool start(std::string* why);
    bool send(int input_fd, int output_fd, const std::string& name, std::string* why);   // the file to a running child
    std::string end();              // closes the socket, reaps the child; how it ended

    const FilterIdentity& filter_;
    pid_t child_ = -1;
    int socket_ = -1;
};

// Runs `program ARGUMENTS` with its standard output into `stdout_fd` (and
// its standard error into `stderr_fd` unless -1) and returns its wait
// status, or -1 with errno set when it could not start.
int run_program(const std::string& program, const std::vector<std::string>& arguments, int stdout_fd,
                int stderr_fd = -1);

// Whether the filter takes its arguments, asked of it once before any work
// (`vorlen ARGUMENTS --version`): false with its usage error in *complaint,
// or, when it could not tell, with the reason in *why.
bool filter_takes_arguments(const FilterIdentity& filter, std::string* complaint, std::string* why);

// ---- Interruption -----------------------------------------------------------

// SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken by one
// watcher thread, which kills the filter processes and sets interrupted().
void start_signal_watcher();
bool interrupted();
int interrupting_signal();
[[noreturn]] void die_by_signal(int signal);

// ---- The pool ---------------------------------------------------------------

struct Counts {
    std::size_t traced = 0, untraced = 0, excluded = 0, copied = 0, up_to_date = 0, failed = 0, left_out = 0;
    std::size_t by_reason[rejection_kinds] = {};    // untraced files by Rejection
};

// Runs every entry on `jobs` workers and writes each result's report to
// standard error as soon as it is done (in the walk's order with one job),
// with a progress line on a terminal. The results are left in *results, by
// entry, for the record.
Counts run_pool(const Job& job, unsigned jobs, std::vector<Result>* results);

}  // namespace tree
