#!/usr/bin/env python3
"""One program whose trace is written where the runtime's exit cannot simply close it, run in the way
that shows it (--case):

  ErrThreads  Chrome events without vorlen.out, while the program has made standard error a traced stream
              and threads start and end one after another: standard error has one notice that names the
              file the events go to (vorlen-PID.json in the working directory), every thread does its
              work, the events nest.
  HookFirst   the first traced call comes from the program's own shutdown hook (the main class is
              compiled untraced, --plain): the text trace is in
              the file whole, and so are the Chrome events, which lack only the closing "]}".
  LateHook    the program's own shutdown hook traces while the runtime's exit runs and after: the text
              trace has every line, the Chrome events stay a valid file.
  BadPath     the folded stacks are asked for at a path the virtual machine cannot encode (C locale): one
              notice names it, and the summary, the flame graph and the Chrome events are still written.
  Pipes       the folded stacks go to a FIFO that a reader drains as the program exits, the summary to a
              symbolic link to a file: both hold what a regular file would, the FIFO is still a FIFO and
              the link still a link to the file, which now holds the summary.
  BadPatterns vorlen.include and vorlen.exclude with bad patterns among good ones: one notice for each bad
              one, before the trace, which the good ones alone choose.
  ThreadGraphs
              the flame graph with vorlen.flamegraph.threads=separate: one graph per thread that traced,
              each on a root named by its thread, and together they weigh what the folded stacks do.
"""
import argparse
import os
import re
import shutil
import stat
import subprocess
import sys
import threading

import run_e2e
import views
from views import Failure

CHROME_END = b"\n]}\n"


def run_java(args, classpath, properties, env=None, cwd=None):
    command = [args.java] + [f"-Dvorlen.{p}" for p in properties] + ["-cp", classpath, args.main]
    result = subprocess.run(command, capture_output=True, check=False, env=env, cwd=cwd)
    if result.returncode != 0:
        raise Failure(f"{' '.join(command)}: exit status {result.returncode}\n{result.stderr.decode(errors='replace')}")
    return result


def expect_quiet(result):
    if result.stderr:
        raise Failure(f"unexpected standard error:\n{result.stderr.decode(errors='replace')[-2000:]}")


def count_calls(events, method):
    return sum(name == method for names in events.values() for name in names)


def count_enters(trace, method):
    return sum(run_e2e.LINE.match(line)["method"] == method and run_e2e.LINE.match(line)["mark"] == ">"
               for line in trace.decode().split("\n")[:-1])


def expect(what, found, wanted):
    if found != wanted:
        raise Failure(f"{what}: {found}, not {wanted}")


def err_threads(args, classpath, out):
    result = run_java(args, classpath, ["format=chrome"], cwd=args.work)
    expect("standard output", result.stdout, b"done 300\n")
    named = re.fullmatch(rb"vorlen: the Chrome trace events go to (vorlen-[1-9][0-9]*\.json)\n", result.stderr)
    if not named or not os.path.exists(os.path.join(args.work, named[1].decode())):
        raise Failure(f"standard error does not name the file of the Chrome events: {result.stderr!r}")
    events = run_e2e.read(os.path.join(args.work, named[1].decode()))
    expect("calls of step in the Chrome events", count_calls(views.check_chrome(events), "step"), 300)


def hook_first(args, classpath, out):
    expect_quiet(run_java(args, classpath, ["format=compact", f"out={out['trace']}"]))
    trace = run_e2e.read(out["trace"])
    run_e2e.check_pairs(trace)
    expect("enter lines of step", count_enters(trace, "step"), 100)
    expect_quiet(run_java(args, classpath, ["format=chrome", f"out={out['json']}"]))
    events = run_e2e.read(out["json"])
    if events.endswith(CHROME_END):
        raise Failure("the Chrome events end with their closing brackets, though nothing closes them")
    expect("calls of step in the Chrome events", count_calls(views.check_chrome(events + CHROME_END), "step"), 100)


def late_hook(args, classpath, out):
    expect_quiet(run_java(args, classpath, ["format=compact", f"out={out['trace']}"]))
    trace = run_e2e.read(out["trace"])
    run_e2e.check_pairs(trace, allow_open=True)
    expect("enter lines of step", count_enters(trace, "step"), 20000)
    expect_quiet(run_java(args, classpath, ["format=chrome", f"out={out['json']}"]))
    views.check_chrome(run_e2e.read(out["json"]))


def bad_path(args, classpath, out):
    env = dict(os.environ, LANG="C", LC_ALL="C")
    folded = os.path.join(args.work, "\u00e9.folded")
    result = run_java(args, classpath, ["format=chrome", f"out={out['json']}", f"folded={folded}",
                                        f"summary={out['summary']}", f"flamegraph={out['svg']}"], env)
    notices = [line for line in result.stderr.decode(errors="replace").split("\n") if line]
    if len(notices) != 1 or not notices[0].startswith("vorlen: cannot write ") \
            or not notices[0].endswith(" (vorlen.folded): Malformed input or input contains unmappable characters"):
        raise Failure(f"standard error is not one notice for the folded stacks: {notices}")
    views.check_chrome(run_e2e.read(out["json"]))
    views.read_summary(run_e2e.read(out["summary"]))
    if not run_e2e.read(out["svg"]).rstrip().endswith(b"</svg>"):
        raise Failure("the flame graph is not a whole SVG file")
    leftovers = [name for name in os.listdir(args.work) if name.endswith(".tmp")]
    if leftovers:
        raise Failure(f"temporary files are left: {leftovers}")


def pipes(args, classpath, out):
    views_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "views")
    fifo = os.path.join(args.work, "folded.fifo")
    os.mkfifo(fifo)
    drained = []
    reader = threading.Thread(target=lambda: drained.append(run_e2e.read(fifo)), daemon=True)
    reader.start()
    target = os.path.join(args.work, "summary.txt")
    with open(target, "wb") as old:
        old.write(b"an older summary, longer than the new one will be" * 100)
    link = os.path.join(args.work, "summary.link")
    os.symlink("summary.txt", link)
    expect_quiet(run_java(args, classpath, ["format=compact", f"folded={fifo}", f"summary={link}"]))
    reader.join(10)
    expect("the folded stacks read from the FIFO", drained, [run_e2e.read(os.path.join(views_dir, "Unwind.folded"))])
    expect("the FIFO is a FIFO", stat.S_ISFIFO(os.lstat(fifo).st_mode), True)
    expect("the link", os.readlink(link) if os.path.islink(link) else None, "summary.txt")
    expect("the file the link leads to", run_e2e.read(target), run_e2e.read(os.path.join(views_dir, "Unwind.summary")))


PATTERN_RULE = "* is any run of characters but '.', ** any run"
BAD_PATTERN_NOTICES = (
    "vorlen: empty pattern in vorlen.include=main, ,a***,fail?,attempt (two commas in a row, or one at an end);"
    " it is left out\n"
    f"vorlen: bad pattern \"a***\" in vorlen.include (three stars in a row; {PATTERN_RULE}); it is left out\n"
    f"vorlen: bad pattern \"fail?\" in vorlen.include ('?' is no pattern character; {PATTERN_RULE}); it is left out\n"
    f"vorlen: bad pattern \"**;x\" in vorlen.exclude (';' is no pattern character; {PATTERN_RULE}); it is left out\n")
# Unwind's trace with main and attempt alone: fail, whose throws left frames open, and Probe's unmatched
# leaves are not traced.
MAIN_AND_ATTEMPT = ("> main static\n  > attempt static\n  < attempt static\n"
                    "  > attempt static\n  < attempt static\n< main static\n")


def bad_patterns(args, classpath, out):
    result = run_java(args, classpath, ["format=compact", "include=main, ,a***,fail?,attempt", "exclude=**;x"])
    expect("standard error", result.stderr.decode(), BAD_PATTERN_NOTICES + MAIN_AND_ATTEMPT)


def thread_graphs(args, classpath, out):
    folded = os.path.join(args.work, "out.folded")
    expect_quiet(run_java(args, classpath, ["format=compact", f"folded={folded}", f"flamegraph={out['svg']}",
                                            "flamegraph.threads=separate"]))
    graphs = views.flame_graph_weights(run_e2e.read(out["svg"]))
    roots = sorted(path[0] for graph in graphs for path in graph if len(path) == 1)
    expect("the graphs' roots", roots, ["thread Thread-0", "thread Thread-1", "thread main"])
    together = {}
    for graph in graphs:
        for path, weight in graph.items():
            if len(path) > 1:
                together[path[1:]] = together.get(path[1:], 0) + weight
    expect("the frames of the graphs together", together, views.frame_widths(views.read_folded(run_e2e.read(folded))))


CASES = {"ErrThreads": err_threads, "HookFirst": hook_first, "LateHook": late_hook, "BadPath": bad_path, "Pipes": pipes,
         "BadPatterns": bad_patterns, "ThreadGraphs": thread_graphs}


def main():
    parser = argparse.ArgumentParser()
    for option in ("vorlen", "javac", "java", "runtime", "work", "main"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--case", required=True, choices=CASES)
    parser.add_argument("--plain", action="append", default=[], help="a source compiled as it is, untraced")
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    out = {kind: os.path.join(args.work, "out." + kind) for kind in ("trace", "summary", "svg", "json")}
    try:
        traced = run_e2e.instrument(args.vorlen, args.sources, os.path.join(args.work, "traced"))
        traced += args.plain
        run_e2e.compile_java(args.javac, traced, os.path.join(args.work, "classes"), args.runtime)
        classpath = os.pathsep.join([args.runtime, os.path.join(args.work, "classes")])
        CASES[args.case](args, classpath, out)
    except Failure as failure:
        print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
