#!/usr/bin/env python3
"""Cases of vorlen-tree, each run on a tree made afresh in a work directory.

    run_tree.py --tree VORLEN_TREE --work DIR CASE [--javac J --java J --runtime JAR]

fixture      the tree in fixture/src, with odd names made at run time, gives exactly the tree in
             fixture/expected, the diagnostics in fixture/stderr and exit status 1
incremental  a second run skips what is up to date, redoes a source made newer (and, dated in the
             future, again on every run); --force redoes all
record       a rejected file that is still the same is not run again: its reports come from the record
replaced     a source put back with an older date (mv, or rewritten in place as cp -p does), between
             runs and while a run goes on, is redone
identity     a filter of another build, or a record made with other filter arguments, redoes every Java file
options      --dialect and --exact are judged by the filter once, reach every filter as given in one order, give
             what vorlen gives with them, keep the notes of the dialect in use, and a change of them redoes
             every Java file
faults       a filter that crashes, answers nonsense, wrote less than it says or could not write fails
             that file alone, leaves nothing of it in DEST, and the next file gets a new filter
as-done      a report comes out while a file before it in the walk is still being filtered
full         on a small filesystem that fills, nothing empty or partial is counted as traced, and a
             rerun with room completes the tree (a tmpfs mounted by the test; skipped where it may not)
killed       after SIGKILL, a rerun removes the temporary files left, counts them, and completes the tree
delete       names in DEST without a source are counted; --delete removes them, links as links, and is
             refused into a DEST that is not empty and has no record
check        --check reports as a writing run does and writes nothing
refuse       DEST that is SRC or lies inside it, or SRC inside DEST, is refused before anything is written
links        a link in DEST where SRC has a directory is not written through: it is replaced by the directory
parallel     -j 1 and -j 8 give the same tree and the same lines on standard error; -j 1 in the walk's order
interrupt    SIGTERM after the first files leaves only complete files; a second run completes the tree
vanish       a file removed after the walk listed it is reported and counted, and the rest is done
examples     examples/ traced as a tree compiles with javac and each program writes its known trace
usage        --help and -h, usage errors (an empty DEST among them, a dialect the filter refuses) with
             status 3 as for vorlen, a missing SRC and DEST that is a file
descriptors  a wide tree is done whole under a limit of open files far below its directories
ignored      SIGHUP, SIGINT and SIGTERM inherited ignored stay ignored: the run goes on to the end
filter       a directory named vorlen beside the program is refused; a filter that cannot run is named
ended-early  a Java file whose input a NUL or Ctrl-Z byte ends early is copied untouched, counted untraced
             with the filter's warning, and so again from the record; a Ctrl-Z as the last byte is traced
patterns     --include and --exclude: each form of glob, anchored or by name, directories, the last match
             deciding; an excluded file is copied untouched and counted apart, and a change of the
             patterns (or of the filter) redoes exactly the files whose treatment changes
mounts       DEST that is SRC, or lies inside it, through a bind mount (of SRC or of a directory below it)
             is refused; --delete never crosses a mount point in DEST (skipped without the right to mount)
record-place a record that is a FIFO or a link is refused at once, never opened to block the run
temporaries  only the exact names of the tool's temporary files are removed as an earlier run's
changed-kind a source replaced by a FIFO leaves its old copy counted (and deleted by --delete); a file
             replaced by a directory, or a link in DEST, gives way to the directory
deep         a tree 400 directories deep under a limit of 128 open files, with -j 1024: every file done,
             and the directories opened a bounded number of times per level (counted by strace; skipped
             without it)
progress     on a terminal a progress line is drawn, never wider than the terminal, and cleared; the rest
             of standard error is as without one
"""
import argparse
import fcntl
import os
import re
import resource
import select
import shutil
import signal
import subprocess
import struct
import sys
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FIXTURE = os.path.join(HERE, "fixture")
MAKE_CORPUS = os.path.join(ROOT, "bench", "make_corpus")

# Names git should not have to hold: fixture files are given them when the tree is made.
ODD_NAMES = {
    b"util/Spaced.java": b"util/Two Words.java",
    b"util/Odd.java": b"util/Caf\xe9.java",
    b"util/Strings.java": b"util/Say \"hi\"\n.java",
}
LINK_NAME, LINK_TARGET = b"util/up", b".."          # a link to a directory, never followed
TEMPORARY_PREFIX = b".vorlen-tree-"
RECORD = ".vorlen-tree.record"
FAKE_FILTER = os.path.join(HERE, "fake_filter.py")
SKIPPED = 77        # the status ctest is told means skipped


class Failure(Exception):
    pass


def run_tree(args, *arguments, cwd=None):
    command = [args.tree] + [os.fsencode(a) for a in arguments]
    return subprocess.run(command, cwd=cwd or args.work, stdin=subprocess.DEVNULL, capture_output=True, check=False)


def expect_status(result, status, what):
    if result.returncode != status:
        raise Failure(f"{what}: exit status {result.returncode}, expected {status}\n"
                      f"{result.stderr.decode(errors='replace')}")


def snapshot(root):
    """Every entry below root but the record: relative path -> ('file', bytes) | ('link', target) | ('dir',)."""
    entries = {}
    root = os.fsencode(root)
    for directory, subdirectories, files in os.walk(root):
        for name in subdirectories + files:
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, root)
            if relative == os.fsencode(RECORD):
                continue
            if os.path.islink(path):
                entries[relative] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                entries[relative] = ("dir",)
            else:
                with open(path, "rb") as data:
                    entries[relative] = ("file", data.read())
    return entries


def compare_trees(actual, expected, what):
    missing = sorted(set(expected) - set(actual))
    extra = sorted(set(actual) - set(expected))
    differing = sorted(k for k in set(actual) & set(expected) if actual[k] != expected[k])
    if missing or extra or differing:
        raise Failure(f"{what}: missing {missing}, unexpected {extra}, differing {differing}")


def renamed(entries):
    result = {}
    for relative, value in entries.items():
        result[ODD_NAMES.get(relative, relative)] = value
    return result


def make_fixture(work):
    """work/src: the fixture tree with its odd names and a link to a directory."""
    source = os.path.join(work, "src")
    shutil.copytree(os.path.join(FIXTURE, "src"), source)
    for plain, odd in ODD_NAMES.items():
        os.rename(os.path.join(os.fsencode(source), plain), os.path.join(os.fsencode(source), odd))
    os.symlink(LINK_TARGET, os.path.join(os.fsencode(source), LINK_NAME))
    return source


def expected_fixture():
    entries = renamed(snapshot(os.path.join(FIXTURE, "expected")))
    entries[LINK_NAME] = ("link", LINK_TARGET)
    return entries


def read_fixture(name):
    with open(os.path.join(FIXTURE, name), "rb") as data:
        return data.read()


def diagnostics_of(stderr):
    """Standard error without its last line, the summary."""
    return stderr[: stderr.rstrip(b"\n").rfind(b"\n") + 1]


def summary_of(stderr):
    return stderr.rstrip(b"\n").rsplit(b"\n", 1)[-1]


def case_fixture(args):
    make_fixture(args.work)
    result = run_tree(args, "-j", "1", "src", "dest")
    expect_status(result, 1, "vorlen-tree src dest")
    if result.stderr != read_fixture("stderr"):
        raise Failure(f"standard error differs from fixture/stderr:\n{result.stderr.decode(errors='replace')}")
    compare_trees(snapshot(os.path.join(args.work, "dest")), expected_fixture(), "DEST")


def case_incremental(args):
    source = make_fixture(args.work)
    expect_status(run_tree(args, "-j", "1", "src", "dest"), 1, "first run")
    second = run_tree(args, "-j", "1", "src", "dest")
    expect_status(second, 1, "second run")
    # The rejected files are reported again, from the record.
    expected = b"vorlen-tree: 0 traced, 2 untraced (2 with a syntax error), 0 copied, 5 up to date"
    if summary_of(second.stderr) != expected or diagnostics_of(second.stderr) != diagnostics_of(read_fixture("stderr")):
        raise Failure(f"second run:\n{second.stderr.decode(errors='replace')}")
    later = time.time() + 100
    os.utime(os.path.join(source, "shop", "Cart.java"), (later, later))
    third = run_tree(args, "-j", "1", "src", "dest")
    expected = b"vorlen-tree: 1 traced, 2 untraced (2 with a syntax error), 0 copied, 4 up to date"
    if summary_of(third.stderr) != expected:
        raise Failure(f"a source newer than its copy should be traced again:\n{third.stderr.decode(errors='replace')}")
    # Dated after the tick in which it was looked at, it cannot be told from one changed again: never recorded.
    fourth = run_tree(args, "-j", "1", "src", "dest")
    if summary_of(fourth.stderr) != expected:
        raise Failure(f"a source dated in the future should be traced again:\n{fourth.stderr.decode(errors='replace')}")
    forced = run_tree(args, "--force", "src", "dest")
    expected = b"vorlen-tree: 3 traced, 2 untraced (2 with a syntax error), 2 copied"
    if summary_of(forced.stderr) != expected:
        raise Failure(f"--force should redo every file, the link too:\n{forced.stderr.decode(errors='replace')}")
    compare_trees(snapshot(os.path.join(args.work, "dest")), expected_fixture(), "DEST after the reruns")


def case_check(args):
    make_fixture(args.work)
    result = run_tree(args, "-j", "1", "--check", "src", "dest")
    expect_status(result, 1, "--check src dest")
    writing = read_fixture("stderr")
    if diagnostics_of(result.stderr) != diagnostics_of(writing) or \
            summary_of(result.stderr) != summary_of(writing) + b"; checked only, nothing written":
        raise Failure(f"--check should report what a writing run reports:\n{result.stderr.decode(errors='replace')}")
    if os.path.lexists(os.path.join(args.work, "dest")):
        raise Failure("--check created DEST")
    before = snapshot(args.work)
    expect_status(run_tree(args, "--check", "src"), 1, "--check src")
    compare_trees(snapshot(args.work), before, "the work directory after --check")


def case_refuse(args):
    make_fixture(args.work)
    os.symlink("src/shop", os.path.join(args.work, "into-src"))
    before = snapshot(args.work)
    for destination, words in [("src", b"refusing to write into SRC"),
                               ("src/traced", b"refusing to write into SRC"),
                               ("src/shop/../traced/deeper", b"refusing to write into SRC"),
                               ("into-src/traced", b"refusing to write into SRC"),
                               (".", b"refusing to write over SRC")]:
        result = run_tree(args, "src", destination)
        expect_status(result, 2, f"vorlen-tree src {destination}")
        if words not in result.stderr:
            raise Failure(f"vorlen-tree src {destination} should say {words!r}:\n{result.stderr.decode(errors='replace')}")
    compare_trees(snapshot(args.work), before, "the work directory after refused runs")


def case_links(args):
    make_fixture(args.work)
    outside = os.path.join(args.work, "outside")
    os.makedirs(os.path.join(args.work, "dest"))
    os.makedirs(outside)
    os.symlink("../outside", os.path.join(args.work, "dest", "shop"))
    result = run_tree(args, "-j", "1", "src", "dest")
    expect_status(result, 1, "a link in DEST in place of a directory")
    if result.stderr != read_fixture("stderr"):
        raise Failure(f"the link in DEST should be replaced by the directory:\n{result.stderr.decode(errors='replace')}")
    if os.listdir(outside):
        raise Failure(f"written through the link: {os.listdir(outside)}")
    compare_trees(snapshot(os.path.join(args.work, "dest")), expected_fixture(), "DEST")


TERMINAL_WIDTH = 40


def case_progress(args):
    import pty
    source = make_fixture(args.work)
    make_corpus(os.path.join(source, "many"), 400, 20000)      # a run long enough to redraw the line; 407 entries
    plain = run_tree(args, "-j", "1", "src", "plain")
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, TERMINAL_WIDTH, 0, 0))
    run = subprocess.Popen([args.tree, "-j", "1", "src", "shown"], cwd=args.work, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=terminal)
    os.close(terminal)
    shown = b""
    while True:
        try:
            chunk = os.read(controller, 65536)
        except OSError:         # the terminal is closed once the program has ended
            break
        if not chunk:
            break
        shown += chunk
    os.close(controller)
    run.wait()
    expect_status(run, 1, "vorlen-tree with standard error on a terminal")
    shown = shown.replace(b"\r\n", b"\n")      # the terminal's own line ends
    draws = re.findall(rb"\r\033\[K(\d+)/407 (\d+)% ((\d+) files/s, [^\r]* left )?(\.\.\.)?[^\r]*", shown)
    if not draws or any(int(percent) != int(done) * 100 // 407 for done, percent, *_ in draws):
        raise Failure(f"no progress line, or a wrong one, on the terminal: {shown[:2000]!r}")
    lines = re.findall(rb"\r\033\[K(\d+/407 [^\r]*)", shown)
    too_wide = [line for line in lines if len(line.split(b"\n")[0].decode(errors="replace")) >= TERMINAL_WIDTH]
    if too_wide:
        raise Failure(f"progress lines as wide as the terminal ({TERMINAL_WIDTH}) or wider: {too_wide[:3]!r}")
    without_progress = re.sub(rb"\r\033\[K(\d+/407 [^\r\n]*)?", b"", shown)
    if without_progress != plain.stderr.replace(b"plain", b"shown"):
        raise Failure(f"standard error on a terminal, progress taken out, differs:\n{without_progress!r}\n"
                      f"{plain.stderr!r}")
    after_last_clear = shown.rsplit(b"\r\033[K", 1)[1]
    if re.match(rb"\d+/407 ", after_last_clear) or not after_last_clear.endswith(summary_of(plain.stderr) + b"\n"):
        raise Failure(f"the progress line is not cleared at the end: {shown[-300:]!r}")


def make_corpus(directory, count, size):
    os.makedirs(directory)
    subprocess.run([sys.executable, MAKE_CORPUS, str(size), "1", "--files", str(count), directory], check=True)


def settle(root):
    """Dates every file below root an hour back. A source changed in the clock tick in which a run starts
    cannot be told from one changed just after its start, so that run's record does not vouch for it."""
    past = time.time() - 3600
    for directory, _, names in os.walk(root):
        for name in names:
            os.utime(os.path.join(directory, name), (past, past))


# Rejected files at several depths: their reports must come in the walk's order, depth first with each
# directory's names in byte order, however the directories were shared out.
NESTED_REJECTS = ["deep/a/b/c/R.java", "deep/a/b/R.java", "deep/a/b-/R.java", "deep/a/R.java", "deep/a.java",
                  "deep/aa/R.java", "deep/z/R.java", "deep/Z.java"]


def walk_order(paths):
    return sorted(paths, key=lambda path: path.encode().split(b"/"))


def case_parallel(args):
    source = make_fixture(args.work)
    make_corpus(os.path.join(source, "many"), 60, 3000)
    for relative in NESTED_REJECTS:
        os.makedirs(os.path.dirname(os.path.join(source, relative)), exist_ok=True)
        with open(os.path.join(source, relative), "w") as text:
            text.write("class R { void f() throws E { } }\n")
    one = run_tree(args, "-j", "1", "src", "one")
    eight = run_tree(args, "-j8", "src", "eight")
    expect_status(one, 1, "-j 1")
    expect_status(eight, 1, "-j8")
    reported = [line.split(b":")[0].decode()[len("src/"):] for line in one.stderr.split(b"\n")
                if line.startswith(b"src/deep/") and b": error: " in line]
    if reported != walk_order(NESTED_REJECTS):
        raise Failure(f"reports of -j 1 out of the walk's order: {reported}")
    # With more jobs the reports come as the files are done, each file's lines together.
    if sorted(one.stderr.split(b"\n")) != sorted(eight.stderr.split(b"\n")) or \
            summary_of(one.stderr) != summary_of(eight.stderr):
        raise Failure(f"standard error differs:\n-j 1:\n{one.stderr.decode(errors='replace')}\n"
                      f"-j8:\n{eight.stderr.decode(errors='replace')}")
    compare_trees(snapshot(os.path.join(args.work, "eight")), snapshot(os.path.join(args.work, "one")), "-j8 against -j 1")


def complete_files(directory):
    return [name for name in os.listdir(directory) if not name.startswith(".")]


def case_interrupt(args):
    source = os.path.join(args.work, "src")
    make_corpus(os.path.join(source, "a"), 1500, 20000)
    expect_status(run_tree(args, "src", "reference"), 0, "the reference run")
    reference = snapshot(os.path.join(args.work, "reference"))
    run = subprocess.Popen([args.tree, "-j", "2", "src", "dest"], cwd=args.work, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    copies = os.path.join(args.work, "dest", "a")
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and not (os.path.isdir(copies) and len(complete_files(copies)) >= 5):
        time.sleep(0.002)
    run.send_signal(signal.SIGTERM)
    _, stderr = run.communicate()
    if run.returncode != -signal.SIGTERM:
        raise Failure(f"the interrupted run ended with {run.returncode}, not by SIGTERM:\n{stderr.decode(errors='replace')}")
    left = snapshot(os.path.join(args.work, "dest"))
    half_written = [path for path in left if os.path.basename(path).startswith(TEMPORARY_PREFIX)]
    wrong = [path for path, value in left.items() if reference.get(path) != value]
    if half_written or wrong:
        raise Failure(f"after SIGTERM: temporary files {half_written[:5]}, files unlike the reference {wrong[:5]}")
    if len(left) >= len(reference):
        raise Failure("the run was over before SIGTERM came, so nothing was interrupted")
    rerun = run_tree(args, "src", "dest")
    expect_status(rerun, 0, "the run after the interrupted one")
    compare_trees(snapshot(os.path.join(args.work, "dest")), reference, "DEST after the rerun")


def case_vanish(args):
    source = os.path.join(args.work, "src")
    make_corpus(os.path.join(source, "a"), 600, 20000)
    last = os.path.join(source, "a", "00599.java")
    run = subprocess.Popen([args.tree, "-j", "1", "src", "dest"], cwd=args.work, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    copies = os.path.join(args.work, "dest", "a")
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and not (os.path.isdir(copies) and complete_files(copies)):
        time.sleep(0.002)
    os.remove(last)
    _, stderr = run.communicate()
    expect_status(run, 2, f"a run that lost a file:\n{stderr.decode(errors='replace')}")
    expected = (b"src/a/00599.java: error: cannot read the file: No such file or directory\n"
                b"vorlen-tree: 599 traced, 0 untraced, 0 copied, 1 failed\n")
    if stderr != expected:
        raise Failure(f"the vanished file should be reported and counted:\n{stderr.decode(errors='replace')}")
    if len(complete_files(copies)) != 599:
        raise Failure(f"{len(complete_files(copies))} files in DEST, not 599")


def case_examples(args):
    source = os.path.join(args.work, "src")
    shutil.copytree(os.path.join(ROOT, "examples"), source)
    result = run_tree(args, "src", "traced")
    expect_status(result, 0, "vorlen-tree src traced")
    traced = os.path.join(args.work, "traced")
    classes = os.path.join(args.work, "classes")
    sources = sorted(os.path.join(directory, name) for directory, _, names in os.walk(traced)
                     for name in names if name.endswith(".java"))
    compiled = subprocess.run([args.javac, "-nowarn", "-cp", args.runtime, "-d", classes] + sources,
                              capture_output=True, check=False)
    expect_status(compiled, 0, "javac over the traced tree")
    for main in ("CounterDemo", "TreeWalk", "Registry", "Search"):
        program = subprocess.run([args.java, "-Dvorlen.format=compact", "-cp", os.pathsep.join([args.runtime, classes]),
                                  main], capture_output=True, check=False)
        expect_status(program, 0, f"java {main}")
        with open(os.path.join(ROOT, "tests", "e2e", "traces", main + ".trace"), "rb") as golden:
            if program.stderr != golden.read():
                raise Failure(f"the trace of {main} differs from tests/e2e/traces/{main}.trace")


def case_usage(args):
    os.makedirs(os.path.join(args.work, "src"))
    help_run = run_tree(args, "--help")
    expect_status(help_run, 0, "--help")
    if not help_run.stdout.startswith(b"usage: vorlen-tree") or help_run.stderr:
        raise Failure("--help should write its text on standard output only")
    short_help = run_tree(args, "-h")
    if short_help.returncode != 0 or short_help.stdout != help_run.stdout:
        raise Failure(f"-h should be --help: status {short_help.returncode}")
    for arguments in [[], ["src"], ["-j", "0", "src", "dest"], ["--bogus", "src", "dest"], ["-x", "src", "dest"],
                      ["a", "b", "c"], ["src", ""], ["--check", "src", ""], ["--dialect=1.9", "src", "dest"],
                      ["--dialect", "1", "src", "dest"], ["src", "dest", "--dialect"], ["--dialect=", "src", "dest"],
                      ["--include=", "src", "dest"], ["--exclude", "[ab", "src", "dest"]]:
        result = run_tree(args, *arguments)
        expect_status(result, 3, "vorlen-tree " + " ".join(arguments))
        if not result.stderr.startswith(b"vorlen-tree: ") or \
                not result.stderr.endswith(b"\nTry 'vorlen-tree --help' for more information.\n"):
            raise Failure(f"a usage error should point to --help:\n{result.stderr.decode(errors='replace')}")
    # The dialect is the filter's to judge: its own complaint, in this program's name.
    dialect = run_tree(args, "--dialect=1.9", "src", "dest")
    refused = subprocess.run([real_filter(args), "--dialect=1.9"], stdin=subprocess.DEVNULL, capture_output=True)
    expected = b"vorlen-tree: " + refused.stderr.split(b"\n")[0][len(b"vorlen: "):] + b"\n"
    if refused.returncode != 3 or not dialect.stderr.startswith(expected) or b"'1.9'" not in expected:
        raise Failure(f"a dialect the filter refuses: {dialect.stderr!r}, the filter's {refused.stderr!r}")
    if os.path.lexists(os.path.join(args.work, "dest")):
        raise Failure("DEST was created although the dialect is refused")
    missing = run_tree(args, "nowhere", "dest")
    expect_status(missing, 2, "a missing SRC")
    if missing.stderr != b"vorlen-tree: nowhere: No such file or directory\n":
        raise Failure(f"a missing SRC: {missing.stderr!r}")
    if os.path.lexists(os.path.join(args.work, "dest")):
        raise Failure("DEST was created although SRC is missing")
    with open(os.path.join(args.work, "src", "A.java"), "w") as text:
        text.write("class A { }\n")
    with open(os.path.join(args.work, "file"), "w") as text:
        text.write("not a directory\n")
    onto_file = run_tree(args, "src", "file")
    expect_status(onto_file, 2, "DEST that is a regular file")
    if onto_file.stderr != b"vorlen-tree: file: error: DEST is not a directory\n":
        raise Failure(f"DEST that is a regular file: {onto_file.stderr!r}")


def case_descriptors(args):
    source = os.path.join(args.work, "src")
    for k in range(200):
        os.makedirs(os.path.join(source, f"d{k}", "e"))
        with open(os.path.join(source, f"d{k}", "e", "A.java"), "w") as text:
            text.write(f"class A{k} {{ }}\n")
        with open(os.path.join(source, f"d{k}", "x.txt"), "w") as text:
            text.write("x\n")
    limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (100, 100))
    limited = subprocess.run([args.tree, "-j", "8", "src", "dest"], cwd=args.work, stdin=subprocess.DEVNULL,
                             capture_output=True, check=False, preexec_fn=limit)
    expect_status(limited, 0, "a wide tree under a limit of 100 open files")
    if limited.stderr != b"vorlen-tree: 200 traced, 0 untraced, 200 copied\n":
        raise Failure(f"a wide tree under a limit of 100 open files:\n{limited.stderr.decode(errors='replace')}")
    expect_status(run_tree(args, "-j", "8", "src", "reference"), 0, "the same tree without the limit")
    compare_trees(snapshot(os.path.join(args.work, "dest")), snapshot(os.path.join(args.work, "reference")),
                  "DEST under the limit against DEST without it")


def ignore_stopping_signals():
    for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
        signal.signal(number, signal.SIG_IGN)


def case_ignored(args):
    source = os.path.join(args.work, "src")
    make_corpus(os.path.join(source, "a"), 600, 20000)
    run = subprocess.Popen([args.tree, "-j", "1", "src", "dest"], cwd=args.work, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=ignore_stopping_signals)
    copies = os.path.join(args.work, "dest", "a")
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and not (os.path.isdir(copies) and len(complete_files(copies)) >= 5):
        time.sleep(0.002)
    if run.poll() is not None:
        raise Failure("the run was over before the signals came, so nothing was tried")
    for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
        run.send_signal(number)
    _, stderr = run.communicate()
    if run.returncode != 0 or stderr != b"vorlen-tree: 600 traced, 0 untraced, 0 copied\n":
        raise Failure(f"a run whose stopping signals are ignored ended with {run.returncode}:\n"
                      f"{stderr.decode(errors='replace')}")


def case_filter(args):
    source = os.path.join(args.work, "src")
    os.makedirs(source)
    with open(os.path.join(source, "A.java"), "w") as text:
        text.write("class A { }\n")
    programs = os.path.realpath(os.path.join(args.work, "bin"))
    os.makedirs(os.path.join(programs, "vorlen"))
    shutil.copy2(args.tree, programs)
    tree = os.path.join(programs, os.path.basename(args.tree))
    run = subprocess.run([tree, "src", "dest"], cwd=args.work, stdin=subprocess.DEVNULL, capture_output=True)
    expect_status(run, 2, "a directory named vorlen beside the program")
    filter_path = os.path.join(programs, "vorlen").encode()
    if run.stderr != b"vorlen-tree: the filter beside this program: " + filter_path + b": not a regular file\n":
        raise Failure(f"a directory named vorlen beside the program: {run.stderr!r}")
    if os.path.lexists(os.path.join(args.work, "dest")):
        raise Failure("DEST was created although the filter is missing")
    os.rmdir(os.path.join(programs, "vorlen"))
    with open(os.path.join(programs, "vorlen"), "w") as text:
        text.write("not a program\n")
    os.chmod(os.path.join(programs, "vorlen"), 0o755)
    run = subprocess.run([tree, "src", "dest"], cwd=args.work, stdin=subprocess.DEVNULL, capture_output=True)
    expect_status(run, 2, "a filter that cannot run")
    if run.stderr != (b"vorlen-tree: the filter beside this program: " + filter_path +
                      b": cannot run it: Exec format error\n"):
        raise Failure(f"a filter that cannot run should be named:\n{run.stderr.decode(errors='replace')}")

def real_filter(args):
    return os.path.join(os.path.dirname(args.tree), "vorlen")


def traced_text(args, text):
    return subprocess.run([real_filter(args)], input=text, capture_output=True, check=True).stdout


def programs_with(args, filter_text):
    """work/bin: a copy of vorlen-tree beside a `vorlen` with the given text; the copy's path."""
    programs = os.path.realpath(os.path.join(args.work, "bin"))
    os.makedirs(programs, exist_ok=True)
    shutil.copy2(args.tree, programs)
    with open(os.path.join(programs, "vorlen"), "w") as program:
        program.write(filter_text)
    os.chmod(os.path.join(programs, "vorlen"), 0o755)
    return os.path.join(programs, os.path.basename(args.tree))


def logging_filter(args, log):
    """The real filter behind a script that logs the arguments of every start."""
    return f'#!/bin/sh\necho "$*" >> {log}\nexec {real_filter(args)} "$@"\n'


def run_program(tree, work, *arguments, **keywords):
    return subprocess.run([tree] + list(arguments), cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                          check=False, **keywords)


def read_lines(path):
    with open(path) as text:
        return text.read().splitlines()


def case_record(args):
    make_fixture(args.work)
    log = os.path.join(args.work, "starts")
    tree = programs_with(args, logging_filter(args, log))
    first = run_program(tree, args.work, "-j", "1", "src", "dest")
    expect_status(first, 1, "the first run")
    if read_lines(log) != ["--version", "--batch"]:
        raise Failure(f"the first run should ask the version and start one filter: {read_lines(log)}")
    second = run_program(tree, args.work, "-j", "1", "src", "dest")
    expect_status(second, 1, "the second run")
    if diagnostics_of(second.stderr) != diagnostics_of(first.stderr) or \
            summary_of(second.stderr) != b"vorlen-tree: 0 traced, 2 untraced (2 with a syntax error), 0 copied, 5 up to date":
        raise Failure(f"the second run should report the rejected files again:\n{second.stderr.decode(errors='replace')}")
    if read_lines(log) != ["--version", "--batch"]:
        raise Failure(f"the second run started a filter, so the rejected files were run again: {read_lines(log)}")
    os.utime(os.path.join(args.work, "src", "shop", "Price.java"))
    third = run_program(tree, args.work, "-j", "1", "src", "dest")
    if read_lines(log) != ["--version", "--batch", "--batch"] or third.stderr != second.stderr:
        raise Failure(f"a rejected file made newer is run again: {read_lines(log)}\n{third.stderr!r}")


# Each source put back with an older time, by rename and by rewriting it in place with its old time.
FIRST_TEXT = b"class A { void f() { } }\n"
PUT_BACK_TEXT = b"class A { void g() { } }\n"      # as long as FIRST_TEXT: only the change time tells


def put_back_older(path, text, in_place):
    old = os.stat(path)
    if in_place:
        with open(path, "r+b") as data:
            data.write(text)
            data.truncate()
    else:
        with open(path + ".new", "wb") as data:
            data.write(text)
        os.rename(path + ".new", path)
    os.utime(path, ns=(old.st_atime_ns, old.st_mtime_ns if in_place else old.st_mtime_ns - 10**9 * 3600))


def case_replaced(args):
    source = os.path.join(args.work, "src")
    os.makedirs(os.path.join(source, "a"))
    for name in ("A.java", "B.java"):
        with open(os.path.join(source, "a", name), "wb") as data:
            data.write(FIRST_TEXT)
    make_corpus(os.path.join(source, "b"), 400, 20000)
    settle(source)
    expect_status(run_tree(args, "src", "dest"), 0, "the first run")
    put_back_older(os.path.join(source, "a", "A.java"), PUT_BACK_TEXT, in_place=False)
    put_back_older(os.path.join(source, "a", "B.java"), PUT_BACK_TEXT, in_place=True)
    second = run_tree(args, "src", "dest")
    if summary_of(second.stderr) != b"vorlen-tree: 2 traced, 0 untraced, 0 copied, 400 up to date":
        raise Failure(f"the sources put back should be redone:\n{second.stderr.decode(errors='replace')}")
    for name in ("A.java", "B.java"):
        with open(os.path.join(args.work, "dest", "a", name), "rb") as data:
            if data.read() != traced_text(args, PUT_BACK_TEXT):
                raise Failure(f"dest/a/{name} is not the trace of the source put back")
    # While a run goes on: the first file of b/ is replaced as soon as its copy is in DEST.
    shutil.rmtree(os.path.join(args.work, "dest"))
    first = os.path.join(source, "b", "00001.java")
    copy = os.path.join(args.work, "dest", "b", "00001.java")
    run = subprocess.Popen([args.tree, "-j", "1", "src", "dest"], cwd=args.work, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and not os.path.exists(copy):
        time.sleep(0.001)
    put_back_older(first, PUT_BACK_TEXT, in_place=False)
    _, stderr = run.communicate()
    expect_status(run, 0, f"the run during which a source was replaced:\n{stderr.decode(errors='replace')}")
    rerun = run_tree(args, "src", "dest")
    expect_status(rerun, 0, "the run after it")
    with open(copy, "rb") as data:
        if data.read() != traced_text(args, PUT_BACK_TEXT):
            raise Failure(f"the source replaced during the run is not redone:\n{rerun.stderr.decode(errors='replace')}")


def case_identity(args):
    make_fixture(args.work)
    tree = programs_with(args, "")
    shutil.copy2(real_filter(args), os.path.join(os.path.dirname(tree), "vorlen"))
    expect_status(run_program(tree, args.work, "src", "dest"), 1, "the first run")
    all_up_to_date = b"vorlen-tree: 0 traced, 2 untraced (2 with a syntax error), 0 copied, 5 up to date"
    java_redone = b"vorlen-tree: 3 traced, 2 untraced (2 with a syntax error), 0 copied, 2 up to date"
    if summary_of(run_program(tree, args.work, "src", "dest").stderr) != all_up_to_date:
        raise Failure("the second run should find everything up to date")
    os.utime(os.path.join(os.path.dirname(tree), "vorlen"))      # another build of the filter
    rebuilt = run_program(tree, args.work, "src", "dest")
    if summary_of(rebuilt.stderr) != java_redone:
        raise Failure(f"another build of the filter should redo the Java files:\n{rebuilt.stderr.decode(errors='replace')}")
    record = os.path.join(args.work, "dest", RECORD)
    with open(record, "rb") as text:
        lines = text.read().split(b"\n")
    binary = next(k for k, line in enumerate(lines) if line.startswith(b"binary "))
    with open(record, "wb") as text:
        text.write(b"\n".join(lines[:binary + 1] + [b"argument --other-option"] + lines[binary + 1:]))
    other = run_program(tree, args.work, "src", "dest")
    if summary_of(other.stderr) != java_redone:
        raise Failure(f"copies made with other filter arguments should be redone:\n{other.stderr.decode(errors='replace')}")
    if summary_of(run_program(tree, args.work, "src", "dest").stderr) != all_up_to_date:
        raise Failure("the run after should find everything up to date")


# A file only the 1.1 dialect reads, one neither reads (with a note in both), one both read, and one copied.
OPTIONS_TREE = {
    "Throws.java": b"class T {\n  void f() throws Exception { g(); }\n  void g() { }\n}\n",
    "Generic.java": b"import java.util.Vector;\nclass G {\n  Vector<String> names;\n  void f() { }\n}\n",
    "Plain.java": b"class P {\n  int f() { return 1; }\n}\n",
    "notes.txt": b"not Java\n",
}


def filter_run(args, name, *options):
    """vorlen with the options over the source `name`: its output, status and reports as vorlen-tree names them."""
    channel = subprocess.run([real_filter(args), *options, "--diagnostics=stderr", "--stdin-name=src/" + name],
                             input=OPTIONS_TREE[name], capture_output=True, check=False)
    return channel.stdout, channel.returncode, channel.stderr


def expect_filtered_as(args, run, options, summary):
    """The run gives the summary, and every Java copy and report is what vorlen gives with the options."""
    if summary_of(run.stderr) != summary:
        raise Failure(f"with {options or 'no options'}, expected '{summary.decode()}':\n{run.stderr.decode(errors='replace')}")
    reports = b""
    for name in sorted(n for n in OPTIONS_TREE if n.endswith(".java")):
        output, status, report = filter_run(args, name, *options)
        with open(os.path.join(args.work, "dest", name), "rb") as data:
            if data.read() != (output if status == 0 else OPTIONS_TREE[name]):
                raise Failure(f"with {options or 'no options'}, dest/{name} is not what vorlen makes of it")
        reports += report
    if diagnostics_of(run.stderr) != reports:
        raise Failure(f"with {options or 'no options'}, the reports are not vorlen's:\n{run.stderr.decode(errors='replace')}\n"
                      f"vorlen's:\n{reports.decode(errors='replace')}")


def case_options(args):
    source = os.path.join(args.work, "src")
    os.makedirs(source)
    for name, text in OPTIONS_TREE.items():
        with open(os.path.join(source, name), "wb") as data:
            data.write(text)
    settle(source)
    log = os.path.join(args.work, "starts")
    tree = programs_with(args, logging_filter(args, log))
    starts = ["--version"]

    def run(*options):
        return run_program(tree, args.work, "-j", "1", *options, "src", "dest")

    def expect_starts(new, what):
        starts.extend(new)
        if read_lines(log) != starts:
            raise Failure(f"{what}: the filters started were {read_lines(log)}, expected {starts}")

    default = run()
    expect_starts(["--batch"], "the default dialect")
    expect_filtered_as(args, default, [], b"vorlen-tree: 1 traced, 2 untraced (2 with a syntax error), 1 copied")
    if b"src/Throws.java:2:12: note: the dialect has no throws clause" not in default.stderr:
        raise Failure(f"the default dialect should note the throws clause:\n{default.stderr.decode(errors='replace')}")
    # The filter judges its arguments once, before any work; they are passed on as given.
    named = run("--dialect=1.0")
    expect_starts(["--dialect=1.0 --version", "--batch --dialect=1.0"], "the default dialect named")
    expect_filtered_as(args, named, ["--dialect=1.0"],
                       b"vorlen-tree: 1 traced, 2 untraced (2 with a syntax error), 0 copied, 1 up to date")

    java_1_1 = run("--dialect", "1.1")
    expect_starts(["--dialect=1.1 --version", "--batch --dialect=1.1"], "--dialect 1.1")
    expect_filtered_as(args, java_1_1, ["--dialect=1.1"], b"vorlen-tree: 2 traced, 1 untraced (1 with a syntax error), 0 copied, 1 up to date")
    if b"src/Generic.java:3:9: note: the dialect has no generic types" not in java_1_1.stderr or b"throws" in java_1_1.stderr:
        raise Failure(f"the 1.1 dialect should note the generic type alone:\n{java_1_1.stderr.decode(errors='replace')}")
    up_to_date = b"vorlen-tree: 0 traced, 1 untraced (1 with a syntax error), 0 copied, 3 up to date"
    expect_filtered_as(args, run("--dialect=1.1"), ["--dialect=1.1"], up_to_date)
    expect_starts(["--dialect=1.1 --version"], "--dialect=1.1 again")

    both = run("--exact", "--dialect=1.1")
    expect_starts(["--dialect=1.1 --exact --version", "--batch --dialect=1.1 --exact"], "--exact --dialect=1.1")
    expect_filtered_as(args, both, ["--dialect=1.1", "--exact"], b"vorlen-tree: 2 traced, 1 untraced (1 with a syntax error), 0 copied, 1 up to date")
    expect_filtered_as(args, run("--dialect=1.1", "--exact", "--exact"), ["--dialect=1.1", "--exact"], up_to_date)
    expect_starts(["--dialect=1.1 --exact --version"], "the same options in another order")

    exact = run("--dialect=1.1", "--exact", "--dialect=1.0")
    expect_starts(["--dialect=1.0 --exact --version", "--batch --dialect=1.0 --exact"], "--exact with the last dialect 1.0")
    expect_filtered_as(args, exact, ["--dialect=1.0", "--exact"], b"vorlen-tree: 1 traced, 2 untraced (2 with a syntax error), 0 copied, 1 up to date")


COMPACT_TREE = {
    "Hello.java": b"int twice(int n) { return 2 * n; }\nvoid main() { IO.println(twice(2)); }\n",
    "lib/Pairs.java": b"record Pair(int a) { int a2() { return a; } }\nint f() { return 1; }\n",
    "lib/my-file.java": b"void main() { }\n",
}


def case_compact(args):
    """A compact source file's class is named for the file, as vorlen names it with --stdin-name; the
    warnings of a record before the methods and of a name that is no identifier are shown, the files traced."""
    for name, text in COMPACT_TREE.items():
        os.makedirs(os.path.join(args.work, "src", os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(args.work, "src", name), "wb") as data:
            data.write(text)
    run = run_tree(args, "-j", "1", "--dialect=25", "--exact", "src", "dest")
    expect_status(run, 0, "vorlen-tree --dialect=25 --exact src dest")
    if summary_of(run.stderr) != b"vorlen-tree: 3 traced, 0 untraced, 0 copied":
        raise Failure(f"the summary:\n{run.stderr.decode(errors='replace')}")
    reports = []
    for name, text in COMPACT_TREE.items():
        alone = subprocess.run([real_filter(args), "--dialect=25", "--exact", "--diagnostics=stderr",
                                "--stdin-name=src/" + name], input=text, capture_output=True, check=True)
        with open(os.path.join(args.work, "dest", name), "rb") as data:
            if data.read() != alone.stdout:
                raise Failure(f"dest/{name} is not what vorlen --stdin-name=src/{name} makes of it")
        reports += alone.stderr.splitlines()
    if sorted(diagnostics_of(run.stderr).splitlines()) != sorted(reports) or len(reports) != 2:
        raise Failure(f"the warnings are not vorlen's:\n{run.stderr.decode(errors='replace')}\nvorlen's: {reports}")
    with open(os.path.join(args.work, "dest", "Hello.java"), "rb") as data:
        if b'"Hello.twice"' not in data.read():
            raise Failure("dest/Hello.java does not name its class Hello")


FAULTS = [("1_ok.java", b"fine\n"), ("2_crash.java", b"CRASH\n"), ("3_ok.java", b"fine\n"),
          ("4_garbage.java", b"GARBAGE\n"), ("5_short.java", b"SHORT\n"), ("6_full.java", b"FULL\n"),
          ("7_ok.java", b"fine\n"), ("8_reject.java", b"REJECT\n")]


def case_faults(args):
    source = os.path.join(args.work, "src")
    os.makedirs(source)
    for name, text in FAULTS:
        with open(os.path.join(source, name), "wb") as data:
            data.write(text)
    log = os.path.join(args.work, "starts")
    tree = programs_with(args, f"#!/bin/sh\nexec {sys.executable} {FAKE_FILTER} \"$@\"\n")
    environment = dict(os.environ, FAKE_FILTER_LOG=log)
    run = run_program(tree, args.work, "-j", "1", "src", "dest", env=environment)
    expect_status(run, 2, "a run with failing files")
    expected = (b"src/2_crash.java: error: vorlen was killed by signal SIGSEGV; the file is left out\n"
                b"src/4_garbage.java: error: vorlen's reply does not read as one; it was stopped; the file is left out\n"
                b"src/5_short.java: error: the traced file holds 6 bytes of the 7 vorlen wrote; left out\n"
                b"src/6_full.java: error: vorlen: cannot write the output: No space left on device\n"
                b"src/8_reject.java:1:1: error: rejected on demand\n"
                b"vorlen-tree: 3 traced, 1 untraced (1 with a syntax error), 0 copied, 4 failed\n")
    if run.stderr != expected:
        raise Failure(f"each fault should fail its file alone:\n{run.stderr.decode(errors='replace')}")
    if sorted(os.listdir(os.path.join(args.work, "dest"))) != sorted([RECORD, "1_ok.java", "3_ok.java", "7_ok.java",
                                                                      "8_reject.java"]):
        raise Failure(f"DEST should hold the files done and nothing of the others: {os.listdir(os.path.join(args.work, 'dest'))}")
    if read_lines(log) != ["--version", "--batch", "--batch", "--batch"]:
        raise Failure(f"a new filter should start after the crash and after the nonsense only: {read_lines(log)}")


def case_as_done(args):
    source = os.path.join(args.work, "src")
    os.makedirs(source)
    for name, text in [("A.java", b"WAIT\n"), ("B.java", b"REJECT\n")]:
        with open(os.path.join(source, name), "wb") as data:
            data.write(text)
    gate = os.path.join(args.work, "gate")
    tree = programs_with(args, f"#!/bin/sh\nexec {sys.executable} {FAKE_FILTER} \"$@\"\n")
    environment = dict(os.environ, FAKE_FILTER_LOG=os.path.join(args.work, "starts"), FAKE_FILTER_GATE=gate)
    run = subprocess.Popen([tree, "-j", "2", "src", "dest"], cwd=args.work, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=environment)
    try:
        # A.java is held until the gate opens; B.java's report must come before that.
        ready, _, _ = select.select([run.stderr], [], [], 30)
        first_line = run.stderr.readline() if ready else b"(nothing within 30 s)"
    finally:
        with open(gate, "w"):
            pass
    rest = run.stderr.read()
    run.wait()
    if first_line != b"src/B.java:1:1: error: rejected on demand\n" or \
            rest != b"vorlen-tree: 1 traced, 1 untraced (1 with a syntax error), 0 copied\n":
        raise Failure(f"the report of B.java should come while A.java is still held: {first_line!r} {rest!r}")


def temporaries(root):
    return [os.path.join(directory, name) for directory, _, names in os.walk(root) for name in names
            if name.startswith(TEMPORARY_PREFIX.decode())]


def traced_count(stderr):
    return int(re.match(rb"vorlen-tree: (\d+) traced", summary_of(stderr)).group(1))


def case_full(args):
    small = os.path.join(args.work, "small")
    os.makedirs(small)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "vorlen-tree-test", small],
                             capture_output=True, check=False)
    if mounted.returncode != 0:
        print(f"skipped: cannot mount a small tmpfs here: {mounted.stderr.decode(errors='replace').strip()}")
        return SKIPPED
    try:
        source = make_fixture(args.work)
        make_corpus(os.path.join(source, "many"), 60, 8000)
        expect_status(run_tree(args, "src", "reference"), 1, "the reference run")
        reference = snapshot(os.path.join(args.work, "reference"))
        dest = os.path.join(small, "dest")
        filled = run_tree(args, "src", dest)
        expect_status(filled, 2, "a run into a filesystem that fills")
        if b"No space left on device" not in filled.stderr:
            raise Failure(f"the full filesystem should be named:\n{filled.stderr.decode(errors='replace')}")
        left = snapshot(dest)
        wrong = [path for path, value in left.items() if value != reference.get(path)]
        traced_in_dest = [path for path, value in left.items() if value[0] == "file" and path.endswith(b".java") and
                          value != ("file", open(os.path.join(os.fsencode(source), path), "rb").read())]
        if wrong or temporaries(dest):
            raise Failure(f"partial files {wrong[:5]} or temporary files {temporaries(dest)[:5]} in the full DEST")
        if traced_count(filled.stderr) > len(traced_in_dest):
            raise Failure(f"{traced_count(filled.stderr)} counted as traced, {len(traced_in_dest)} in DEST")
        subprocess.run(["mount", "-o", "remount,size=64m", small], check=True)
        rerun = run_tree(args, "src", dest)
        expect_status(rerun, 1, f"the rerun with room:\n{rerun.stderr.decode(errors='replace')}")
        compare_trees(snapshot(dest), reference, "DEST after the rerun with room")
    finally:
        subprocess.run(["umount", small], check=False)


def case_killed(args):
    source = os.path.join(args.work, "src")
    make_corpus(os.path.join(source, "a"), 800, 200000)
    expect_status(run_tree(args, "src", "reference"), 0, "the reference run")
    dest = os.path.join(args.work, "dest")
    for attempt in range(10):
        run = subprocess.Popen([args.tree, "-j", "4", "src", "dest"], cwd=args.work, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not (os.path.isdir(dest) and temporaries(dest)):
            time.sleep(0.0005)
        run.kill()
        run.wait()
        left = len(temporaries(dest))
        if left:
            break
    else:
        raise Failure("no SIGKILL in ten came while a temporary file was in DEST")
    rerun = run_tree(args, "src", "dest")
    expect_status(rerun, 0, "the run after SIGKILL")
    removed = f", {left} temporary file{'s' if left > 1 else ''} of an earlier run removed\n".encode()
    if not rerun.stderr.endswith(removed):
        raise Failure(f"the rerun should say that it removed {left}:\n{rerun.stderr.decode(errors='replace')}")
    if temporaries(dest):
        raise Failure(f"temporary files left after the rerun: {temporaries(dest)[:5]}")
    compare_trees(snapshot(dest), snapshot(os.path.join(args.work, "reference")), "DEST after the rerun")


def case_delete(args):
    source = os.path.join(args.work, "src")
    os.makedirs(os.path.join(source, "a"))
    with open(os.path.join(source, "a", "A.java"), "w") as text:
        text.write("class A { }\n")
    settle(source)
    expect_status(run_tree(args, "src", "dest"), 0, "the first run")
    dest = os.path.join(args.work, "dest")
    outside = os.path.join(args.work, "outside")
    os.makedirs(os.path.join(outside, "inner"))
    for path in [os.path.join(dest, "Old.java"), os.path.join(dest, "gone", "X.java"),
                 os.path.join(dest, "gone", "deeper", "y.txt"), os.path.join(dest, "a", "stale.txt"),
                 os.path.join(outside, "keep.txt"), os.path.join(outside, "inner", "keep.txt")]:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as text:
            text.write("x\n")
    os.symlink(outside, os.path.join(dest, "out"))
    os.symlink("../../outside/inner", os.path.join(dest, "a", "in"))
    kept = run_tree(args, "src", "dest")
    expected = b"vorlen-tree: 0 traced, 0 untraced, 0 copied, 1 up to date, " \
               b"5 names in DEST without a source (--delete removes them)\n"
    if kept.stderr != expected or len(snapshot(dest)) != 10:
        raise Failure(f"names without a source should be counted and kept:\n{kept.stderr.decode(errors='replace')}")
    deleted = run_tree(args, "--delete", "src", "dest")
    if deleted.stderr != b"vorlen-tree: 0 traced, 0 untraced, 0 copied, 1 up to date, 5 deleted from DEST\n":
        raise Failure(f"--delete should remove them:\n{deleted.stderr.decode(errors='replace')}")
    compare_trees(snapshot(dest), {b"a": ("dir",), b"a/A.java": ("file", traced_text(args, b"class A { }\n"))},
                  "DEST after --delete")
    if sorted(snapshot(outside)) != [b"inner", b"inner/keep.txt", b"keep.txt"]:
        raise Failure(f"--delete went through a link: {sorted(snapshot(outside))}")
    # A DEST with no record: --delete is refused unless it is empty.
    refused = run_tree(args, "--delete", "src", "outside")
    expect_status(refused, 2, "--delete into a DEST without a record")
    if refused.stderr != (b"vorlen-tree: outside: error: refusing --delete into a DEST that is not empty and has no "
                          b"record of an earlier run; run once without --delete first\n") or \
            sorted(snapshot(outside)) != [b"inner", b"inner/keep.txt", b"keep.txt"]:
        raise Failure(f"--delete into a DEST without a record:\n{refused.stderr.decode(errors='replace')}")
    os.makedirs(os.path.join(args.work, "fresh"))
    expect_status(run_tree(args, "--delete", "src", "fresh"), 0, "--delete into an empty DEST")


# Reports that reading the filter's output lost: a return in a constructor before any method, a digit after
# the bad token, a token (an unclosed string) that spans lines.
MUTATED = {
    "Ctor.java": b"class C {\n  C() { return; }\n  void f() throws E { }\n}\n",
    "Comma.java": b"class D {\n  void f() {\n    int x = ,1;\n  }\n}\n",
    "Unclosed.java": b"class S {\n  void f() {\n    String s = \"abc\n  }\n}\n",
}


def case_mutated(args):
    source = os.path.join(args.work, "src")
    os.makedirs(source)
    expected = b""
    for name in sorted(MUTATED):
        with open(os.path.join(source, name), "wb") as data:
            data.write(MUTATED[name])
        channel = subprocess.run([real_filter(args), "--diagnostics=stderr", "--stdin-name=src/" + name],
                                 input=MUTATED[name], capture_output=True, check=False)
        if channel.returncode != 2 or b": error: " not in channel.stderr:
            raise Failure(f"the filter should reject {name}: {channel.returncode} {channel.stderr!r}")
        expected += channel.stderr
    run = run_tree(args, "-j", "1", "src", "dest")
    expect_status(run, 1, "the mutated files")
    if diagnostics_of(run.stderr) != expected:
        raise Failure(f"vorlen-tree should give every report as the filter does:\n{run.stderr.decode(errors='replace')}\n"
                      f"the filter:\n{expected.decode(errors='replace')}")


EARLY_ENDS = {
    "A.java": b"class A { void f() {} }\n\0\nclass B { void g() {} }\n",
    "End.java": b"class E { void f() {} }\r\n\x1a",
    "Z.java": b"class Z { }\r\n\x1a\r\nclass B { }\r\n",
}


def case_ended_early(args):
    source = os.path.join(args.work, "src")
    os.makedirs(source)
    for name, text in EARLY_ENDS.items():
        with open(os.path.join(source, name), "wb") as data:
            data.write(text)
    settle(source)
    reports = (b"src/A.java:2:1: warning: a NUL byte ends the input here; 25 bytes after it are not read\n"
               b"src/Z.java:2:1: warning: a Ctrl-Z byte (26) ends the input here; 15 bytes after it are not read\n")
    for run, summary in [("first", b"1 traced, 2 untraced (2 ended early by a NUL or Ctrl-Z byte), 0 copied"),
                         ("second", b"0 traced, 2 untraced (2 ended early by a NUL or Ctrl-Z byte), 0 copied, "
                                    b"1 up to date")]:
        result = run_tree(args, "-j", "1", "src", "dest")
        expect_status(result, 1, f"the {run} run")
        if result.stderr != reports + b"vorlen-tree: " + summary + b"\n":
            raise Failure(f"the {run} run:\n{result.stderr.decode(errors='replace')}")
    expected = {name.encode(): ("file", text) for name, text in EARLY_ENDS.items()}
    expected[b"End.java"] = ("file", traced_text(args, EARLY_ENDS["End.java"]))
    compare_trees(snapshot(os.path.join(args.work, "dest")), expected, "DEST")


PATTERN_TREE = ["Top.java", "com/acme/A.java", "com/acme/test/ATest.java", "com/acme/test/data/Fix.java",
                "org/O.java", "lib/com/B.java"]

# (options, the Java files left untraced)
PATTERN_CASES = [
    ([], []),
    (["--exclude=test"], ["com/acme/test/ATest.java", "com/acme/test/data/Fix.java"]),
    (["--exclude", "com"], ["com/acme/A.java", "com/acme/test/ATest.java", "com/acme/test/data/Fix.java",
                            "lib/com/B.java"]),
    (["--exclude=/com"], ["com/acme/A.java", "com/acme/test/ATest.java", "com/acme/test/data/Fix.java"]),
    (["--include=com/**"], ["Top.java", "org/O.java", "lib/com/B.java"]),
    (["--include=**/com/*.java"], ["Top.java", "com/acme/A.java", "com/acme/test/ATest.java",
                                   "com/acme/test/data/Fix.java", "org/O.java"]),
    (["--exclude=*Test.java"], ["com/acme/test/ATest.java"]),
    (["--exclude=?op.java"], ["Top.java"]),
    (["--exclude=[A-C].java"], ["com/acme/A.java", "lib/com/B.java"]),
    (["--exclude=[!A-C].java"], ["org/O.java"]),
    (["--exclude=\\Top.java"], ["Top.java"]),
    # With an --include, a file no pattern matches is not traced.
    (["--exclude=com", "--include=com/acme/test/ATest.java"], ["Top.java", "com/acme/A.java",
                                                               "com/acme/test/data/Fix.java", "org/O.java",
                                                               "lib/com/B.java"]),
    (["--include=com/acme/test/ATest.java", "--exclude=com"], PATTERN_TREE),
    (["--include=*.java", "--exclude=test", "--include=ATest.java"], ["com/acme/test/data/Fix.java"]),
    (["--exclude=acme/"], ["com/acme/A.java", "com/acme/test/ATest.java", "com/acme/test/data/Fix.java"]),
    (["--exclude=A.java/"], []),
]


def case_patterns(args):
    source = os.path.join(args.work, "src")
    texts = {}
    for k, relative in enumerate(PATTERN_TREE):
        os.makedirs(os.path.dirname(os.path.join(source, relative)), exist_ok=True)
        texts[relative] = b"class C%d { void f() { } }\n" % k
        with open(os.path.join(source, relative), "wb") as data:
            data.write(texts[relative])
    with open(os.path.join(source, "org", "Notes.txt"), "wb") as data:
        data.write(b"not Java\n")
    settle(source)
    for number, (options, excluded) in enumerate(PATTERN_CASES):
        dest = f"dest{number}"
        result = run_tree(args, "-j", "1", *options, "src", dest)
        expect_status(result, 0, f"with {options}")
        traced = len(PATTERN_TREE) - len(excluded)
        summary = f"vorlen-tree: {traced} traced, 0 untraced" + (f", {len(excluded)} excluded" if excluded else "")
        if result.stderr != (summary + ", 1 copied\n").encode():
            raise Failure(f"with {options}:\n{result.stderr.decode(errors='replace')}")
        expected = {relative.encode(): ("file", texts[relative] if relative in excluded else
                                        traced_text(args, texts[relative])) for relative in PATTERN_TREE}
        expected.update({directory.encode(): ("dir",) for directory in
                         ["com", "com/acme", "com/acme/test", "com/acme/test/data", "org", "lib", "lib/com"]})
        expected[b"org/Notes.txt"] = ("file", b"not Java\n")
        compare_trees(snapshot(os.path.join(args.work, dest)), expected, f"DEST with {options}")
    # One DEST, the patterns changed between runs: only the files whose treatment changes are redone.
    for options, summary in [
            (["--exclude=com"], "2 traced, 0 untraced, 4 excluded, 1 copied"),
            (["--exclude=/com"], "1 traced, 0 untraced, 3 excluded, 0 copied, 3 up to date"),
            (["--exact", "--exclude=/com"], "3 traced, 0 untraced, 3 excluded, 0 copied, 1 up to date"),
            (["--exact", "--exclude=/com"], "0 traced, 0 untraced, 3 excluded, 0 copied, 4 up to date")]:
        result = run_tree(args, "-j", "1", *options, "src", "dest")
        if result.stderr != f"vorlen-tree: {summary}\n".encode():
            raise Failure(f"into one DEST with {options}, expected '{summary}':\n{result.stderr.decode(errors='replace')}")
    with open(os.path.join(args.work, "dest", RECORD), "rb") as record:
        if b"\nexclude /com\n" not in record.read():
            raise Failure("the record does not keep the pattern")


def mount_bind(source, target):
    """Bind-mounts source on target; the reason as text when it may not."""
    done = subprocess.run(["mount", "--bind", source, target], capture_output=True, check=False)
    return None if done.returncode == 0 else done.stderr.decode(errors="replace").strip() or "mount failed"


def case_mounts(args):
    source = os.path.join(args.work, "src")
    os.makedirs(os.path.join(source, "sub"))
    with open(os.path.join(source, "A.java"), "w") as text:
        text.write("class A { void f() {} }\n")
    shown, below = os.path.join(args.work, "shown"), os.path.join(args.work, "below")
    os.makedirs(shown)
    os.makedirs(below)
    reason = mount_bind(source, shown)
    if reason:
        print(f"skipped: cannot bind-mount here: {reason}")
        return SKIPPED
    mounted = [shown]
    try:
        reason = mount_bind(os.path.join(source, "sub"), below)
        if reason:
            raise Failure(f"the second bind mount failed: {reason}")
        mounted.append(below)
        before = snapshot(source)
        for destination in ["shown", "shown/traced", "below", "below/deeper"]:
            result = run_tree(args, "src", destination)
            expect_status(result, 2, f"DEST {destination} through a mount")
            if b"refusing to write into SRC" not in result.stderr:
                raise Failure(f"DEST {destination} should be refused:\n{result.stderr.decode(errors='replace')}")
        compare_trees(snapshot(source), before, "SRC after refused runs")
        # --delete removes what is beside a mount point in DEST, never what is in it.
        expect_status(run_tree(args, "src", "dest"), 0, "the first run")
        outside = os.path.join(args.work, "outside")
        os.makedirs(outside)
        with open(os.path.join(outside, "keep.txt"), "w") as text:
            text.write("x\n")
        point = os.path.join(args.work, "dest", "gone", "point")
        os.makedirs(point)
        with open(os.path.join(args.work, "dest", "gone", "beside.txt"), "w") as text:
            text.write("x\n")
        reason = mount_bind(outside, point)
        if reason:
            raise Failure(f"the bind mount in DEST failed: {reason}")
        mounted.append(point)
        deleted = run_tree(args, "--delete", "src", "dest")
        expect_status(deleted, 2, "--delete over a mount point")
        expected = (b"src/gone: error: cannot delete it from DEST: it is or holds a mount point, and --delete never "
                    b"crosses into another filesystem\n")
        if not deleted.stderr.startswith(expected) or not os.path.exists(os.path.join(outside, "keep.txt")) or \
                os.path.exists(os.path.join(args.work, "dest", "gone", "beside.txt")):
            raise Failure(f"--delete over a mount point:\n{deleted.stderr.decode(errors='replace')}")
    finally:
        for target in reversed(mounted):
            subprocess.run(["umount", target], check=False)


def case_record_place(args):
    source = os.path.join(args.work, "src")
    os.makedirs(source)
    with open(os.path.join(source, "A.java"), "w") as text:
        text.write("class A { }\n")
    dest = os.path.join(args.work, "dest")
    os.makedirs(dest)
    record = os.path.join(dest, RECORD)
    for make, what in [(os.mkfifo, "a FIFO"), (lambda path: os.symlink("elsewhere", path), "a link")]:
        make(record)
        try:
            result = subprocess.run([args.tree, "src", "dest"], cwd=args.work, stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure(f"a record that is {what} holds the run")
        expect_status(result, 2, f"a record that is {what}")
        if result.stderr != b"vorlen-tree: dest/" + RECORD.encode() + \
                b": error: the record of DEST is not a regular file; remove it first\n":
            raise Failure(f"a record that is {what}: {result.stderr!r}")
        if os.listdir(dest) != [RECORD]:
            raise Failure(f"with a record that is {what}, DEST holds {os.listdir(dest)}")
        os.remove(record)


def case_temporaries(args):
    source = os.path.join(args.work, "src")
    os.makedirs(source)
    with open(os.path.join(source, "A.java"), "w") as text:
        text.write("class A { }\n")
    settle(source)
    expect_status(run_tree(args, "src", "dest"), 0, "the first run")
    kept = [".vorlen-tree-notes.tmp", ".vorlen-tree-1-.tmp", ".vorlen-tree-12-3.tmp.old", ".vorlen-tree--1.tmp"]
    for name in kept + [".vorlen-tree-123-45.tmp"]:
        with open(os.path.join(args.work, "dest", name), "w") as text:
            text.write("mine\n")
    result = run_tree(args, "src", "dest")
    expected = (b"vorlen-tree: 0 traced, 0 untraced, 0 copied, 1 up to date, 4 names in DEST without a source "
                b"(--delete removes them), 1 temporary file of an earlier run removed\n")
    if result.stderr != expected or sorted(n for n in os.listdir(os.path.join(args.work, "dest"))
                                           if n.startswith(".vorlen-tree-")) != sorted(kept):
        raise Failure(f"only the tool's own temporary names should be removed:\n{result.stderr.decode(errors='replace')}"
                      f"{os.listdir(os.path.join(args.work, 'dest'))}")


def case_changed_kind(args):
    source = os.path.join(args.work, "src")
    os.makedirs(source)
    for name in ("A.java", "B.java"):
        with open(os.path.join(source, name), "w") as text:
            text.write("class A { void f() {} }\n")
    settle(source)
    expect_status(run_tree(args, "src", "dest"), 0, "the first run")
    os.remove(os.path.join(source, "A.java"))
    os.mkfifo(os.path.join(source, "A.java"))
    os.remove(os.path.join(source, "B.java"))
    os.makedirs(os.path.join(source, "B.java"))
    with open(os.path.join(source, "B.java", "C.java"), "w") as text:
        text.write("class C { void f() {} }\n")
    settle(source)
    left_out = b"src/A.java: warning: not a regular file, directory or symbolic link; left out\n"
    for run, options, summary in [
            ("the run after the changes", [], b"1 traced, 0 untraced, 0 copied, 1 left out, "
                                              b"1 name in DEST without a source (--delete removes them)"),
            ("the run after it", [], b"0 traced, 0 untraced, 0 copied, 1 up to date, 1 left out, "
                                     b"1 name in DEST without a source (--delete removes them)"),
            ("--delete", ["--delete"], b"0 traced, 0 untraced, 0 copied, 1 up to date, 1 left out, 1 deleted from DEST")]:
        result = run_tree(args, "-j", "1", *options, "src", "dest")
        expect_status(result, 0, run)
        if result.stderr != left_out + b"vorlen-tree: " + summary + b"\n":
            raise Failure(f"{run}:\n{result.stderr.decode(errors='replace')}")
    compare_trees(snapshot(os.path.join(args.work, "dest")),
                  {b"B.java": ("dir",), b"B.java/C.java": ("file", traced_text(args, b"class C { void f() {} }\n"))},
                  "DEST after --delete")


DEEP_LEVELS = 400


def case_deep(args):
    directory = os.path.join(args.work, "src")
    for _ in range(DEEP_LEVELS):
        os.makedirs(directory)
        with open(os.path.join(directory, "A.java"), "w") as text:
            text.write("class A { void f() {} }\n")
        directory = os.path.join(directory, "d")
    limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (128, 128))
    wide = subprocess.run([args.tree, "-j", "1024", "src", "dest"], cwd=args.work, stdin=subprocess.DEVNULL,
                          capture_output=True, check=False, preexec_fn=limit)
    expect_status(wide, 0, "-j 1024 under a limit of 128 open files")
    if wide.stderr != f"vorlen-tree: {DEEP_LEVELS} traced, 0 untraced, 0 copied\n".encode():
        raise Failure(f"-j 1024 under a limit of 128 open files:\n{wide.stderr.decode(errors='replace')}")
    if not shutil.which("strace"):
        print("skipped: the count of opens needs strace")
        return SKIPPED
    counted = subprocess.run(["strace", "-f", "-c", "-e", "trace=openat", args.tree, "-j", "4", "src", "counted"],
                             cwd=args.work, stdin=subprocess.DEVNULL, capture_output=True, check=False,
                             preexec_fn=limit)
    expect_status(counted, 0, "the run under strace")
    calls = int(re.search(rb"\n\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(\d+\s+)?openat\n", counted.stderr).group(1))
    if calls > 40 * DEEP_LEVELS:
        raise Failure(f"{calls} opens for {DEEP_LEVELS} levels: the directories are opened again from the top")
    compare_trees(snapshot(os.path.join(args.work, "counted")), snapshot(os.path.join(args.work, "dest")),
                  "DEST under strace")


CASES = {name[len("case_"):].replace("_", "-"): function for name, function in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tree", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--javac")
    parser.add_argument("--java")
    parser.add_argument("--runtime")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    args.tree = os.path.abspath(args.tree)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    try:
        return CASES[args.case](args) or 0
    except Failure as failure:
        print(failure)
        return 1


if __name__ == "__main__":
    sys.exit(main())
