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
usage        --help, usage errors (an empty DEST among them), a missing SRC and DEST that is a file
descriptors  a wide tree is done whole under a limit of open files far below its directories
ignored      SIGHUP, SIGINT and SIGTERM inherited ignored stay ignored: the run goes on to the end
filter       a directory named vorlen beside the program is refused; a filter that cannot run is named
progress     on a terminal a progress line is drawn and cleared; the rest of standard error is as without one
"""
import argparse
import os
import re
import resource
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
    expected = b"vorlen-tree: 3 traced, 2 untraced (2 syntax error), 2 copied"
    if summary_of(forced.stderr) != expected:
        raise Failure(f"--force should redo every file, the link too:\n{forced.stderr.decode(errors='replace')}")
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
    for arguments in [[], ["src"], ["-j", "0", "src", "dest"], ["--bogus", "src", "dest"], ["a", "b", "c"],
                      ["src", ""], ["--check", "src", ""]]:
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
    if run.stderr != (b"src/A.java: error: cannot run " + filter_path + b": Exec format error\n"
                      b"vorlen-tree: 0 traced, 0 untraced, 0 copied, 1 failed\n"):
        raise Failure(f"a filter that cannot run should be named:\n{run.stderr.decode(errors='replace')}")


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
