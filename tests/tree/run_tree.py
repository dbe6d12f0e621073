#!/usr/bin/env python3
"""Cases of vorlen-tree, each run on a tree made afresh in a work directory.

    run_tree.py --tree VORLEN_TREE --work DIR CASE [--javac J --java J --runtime JAR]

fixture      the tree in fixture/src, with odd names made at run time, gives exactly the tree in
             fixture/expected, the diagnostics in fixture/stderr and exit status 1
incremental  a second run skips what is up to date, redoes a source made newer; --force redoes all
check        --check reports as a writing run does and writes nothing
refuse       DEST that is SRC or lies inside it, or SRC inside DEST, is refused before anything is written
links        a link in DEST where SRC has a directory is not written through
parallel     -j 1 and -j 8 give the same tree and the same standard error
interrupt    SIGTERM after the first files leaves only complete files; a second run completes the tree
vanish       a file removed after the walk listed it is reported and counted, and the rest is done
examples     examples/ traced as a tree compiles with javac and each program writes its known trace
usage        --help, usage errors and a missing SRC
progress     on a terminal a progress line is drawn and cleared; the rest of standard error is as without one
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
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
    """Every entry below root: relative path -> ('file', bytes) | ('link', target) | ('dir',)."""
    entries = {}
    root = os.fsencode(root)
    for directory, subdirectories, files in os.walk(root):
        for name in subdirectories + files:
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, root)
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
    result = run_tree(args, "src", "dest")
    expect_status(result, 1, "vorlen-tree src dest")
    if result.stderr != read_fixture("stderr"):
        raise Failure(f"standard error differs from fixture/stderr:\n{result.stderr.decode(errors='replace')}")
    compare_trees(snapshot(os.path.join(args.work, "dest")), expected_fixture(), "DEST")


def case_incremental(args):
    source = make_fixture(args.work)
    expect_status(run_tree(args, "src", "dest"), 1, "first run")
    second = run_tree(args, "src", "dest")
    expect_status(second, 1, "second run")
    # The rejected files are copies that are never newer than their sources: they are taken again.
    expected = b"vorlen-tree: 0 traced, 2 untraced (2 syntax error), 0 copied, 5 up to date"
    if summary_of(second.stderr) != expected or diagnostics_of(second.stderr) != diagnostics_of(read_fixture("stderr")):
        raise Failure(f"second run:\n{second.stderr.decode(errors='replace')}")
    later = time.time() + 100
    os.utime(os.path.join(source, "shop", "Cart.java"), (later, later))
    third = run_tree(args, "src", "dest")
    expected = b"vorlen-tree: 1 traced, 2 untraced (2 syntax error), 0 copied, 4 up to date"
    if summary_of(third.stderr) != expected:
        raise Failure(f"a source newer than its copy should be traced again:\n{third.stderr.decode(errors='replace')}")
    forced = run_tree(args, "--force", "src", "dest")
    expected = b"vorlen-tree: 3 traced, 2 untraced (2 syntax error), 1 copied, 1 up to date"
    if summary_of(forced.stderr) != expected:
        raise Failure(f"--force should redo every file (the link is the same):\n{forced.stderr.decode(errors='replace')}")
    compare_trees(snapshot(os.path.join(args.work, "dest")), expected_fixture(), "DEST after the reruns")


def case_check(args):
    make_fixture(args.work)
    result = run_tree(args, "--check", "src", "dest")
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
    result = run_tree(args, "src", "dest")
    expect_status(result, 2, "a link in DEST in place of a directory")
    expected = b"src/shop: error: cannot make the directory in DEST; left out: Not a directory\n"
    if not result.stderr.startswith(expected):
        raise Failure(f"the link in DEST should be reported:\n{result.stderr.decode(errors='replace')}")
    if os.listdir(outside):
        raise Failure(f"written through the link: {os.listdir(outside)}")


def case_progress(args):
    import pty
    source = make_fixture(args.work)
    make_corpus(os.path.join(source, "many"), 400, 20000)      # a run long enough to redraw the line; 407 entries
    plain = run_tree(args, "-j", "2", "src", "plain")
    controller, terminal = pty.openpty()
    run = subprocess.Popen([args.tree, "-j", "2", "src", "shown"], cwd=args.work, stdin=subprocess.DEVNULL,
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
    draws = re.findall(rb"\r\033\[K(\d+)/407 (\d+)% src/", shown)
    if not draws or any(int(percent) != int(done) * 100 // 407 for done, percent in draws):
        raise Failure(f"no progress line, or a wrong one, on the terminal: {shown[:2000]!r}")
    without_progress = re.sub(rb"\r\033\[K(\d+/407 \d+% [^\r]*)?", b"", shown)
    if without_progress != plain.stderr.replace(b"plain", b"shown"):
        raise Failure(f"standard error on a terminal, progress taken out, differs:\n{without_progress!r}\n"
                      f"{plain.stderr!r}")
    after_last_clear = shown.rsplit(b"\r\033[K", 1)[1]
    if re.match(rb"\d+/407 ", after_last_clear) or not after_last_clear.endswith(summary_of(plain.stderr) + b"\n"):
        raise Failure(f"the progress line is not cleared at the end: {shown[-300:]!r}")


def make_corpus(directory, count, size):
    os.makedirs(directory)
    subprocess.run([sys.executable, MAKE_CORPUS, str(size), "1", "--files", str(count), directory], check=True)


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
    reported = [line.split(b":")[0].decode()[len("src/"):] for line in eight.stderr.split(b"\n")
                if line.startswith(b"src/deep/") and b": error: " in line]
    if reported != walk_order(NESTED_REJECTS):
        raise Failure(f"reports out of the walk's order: {reported}")
    if one.stderr != eight.stderr:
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
    for arguments in [[], ["src"], ["-j", "0", "src", "dest"], ["--bogus", "src", "dest"], ["a", "b", "c"]]:
        result = run_tree(args, *arguments)
        expect_status(result, 2, "vorlen-tree " + " ".join(arguments))
        if b"Try 'vorlen-tree --help'" not in result.stderr:
            raise Failure(f"a usage error should point to --help:\n{result.stderr.decode(errors='replace')}")
    missing = run_tree(args, "nowhere", "dest")
    expect_status(missing, 2, "a missing SRC")
    if missing.stderr != b"vorlen-tree: nowhere: No such file or directory\n":
        raise Failure(f"a missing SRC: {missing.stderr!r}")
    if os.path.lexists(os.path.join(args.work, "dest")):
        raise Failure("DEST was created although SRC is missing")


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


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
        CASES[args.case](args)
    except Failure as failure:
        print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
