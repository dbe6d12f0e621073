#!/usr/bin/env python3
"""One end-to-end case: instrument Java sources with vorlen, compile them with the tracing runtime, run
the main class and check the trace it writes.

Each source must be accepted (exit status 0, empty standard error) and the instrumented text must compile.
The instrumented program must print exactly what the untouched program prints. Its compact trace must
equal the golden trace byte for byte, and its enter and leave lines must pair up. The same trace must
come out in every mode of the runtime: written to a file, on standard error after one notice when the file
cannot be opened, in the full format with a time on every matched leave line, and not at all when tracing
is off. The outputs written at exit must equal the golden views/CASE.folded and views/CASE.summary (CASE is
MAIN unless --case names it; --property switches of the runtime apply to every traced run) in the
compact format, the flame graph must draw the folded stacks of its run, and the Chrome trace events of a
timed run must nest on each thread, count the calls that the summary counts and nest as the golden folded
stacks do.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

import views
from views import Failure

LINE = re.compile(r"^(?:\[(?P<thread>[^\]]*)\] )?(?P<indent> *)(?:(?P<depth>\d+) )?"
                  r"(?P<mark>[<>]) (?P<method>\S*) (?P<receiver>\S+)(?P<rest>.*)$")
DURATION = re.compile(r"^ \d+\.\d{3}us$")
UNMATCHED = " unmatched"
# Past this depth a line keeps its indentation and shows its depth as a number.
MAX_INDENTED_DEPTH = 40


def run(command, stdin=None):
    return subprocess.run(command, stdin=stdin, capture_output=True, check=False)


def expect_clean(result, what):
    if result.returncode != 0 or result.stderr:
        raise Failure(f"{what}: exit status {result.returncode}\n{result.stderr.decode(errors='replace')}")


def instrument(vorlen, sources, into, options=()):
    os.makedirs(into)
    for source in sources:
        with open(source, "rb") as text:
            result = run([vorlen] + list(options), stdin=text)
        expect_clean(result, f"vorlen < {source}")
        with open(os.path.join(into, os.path.basename(source)), "wb") as out:
            out.write(result.stdout)
    return [os.path.join(into, os.path.basename(s)) for s in sources]


def compile_java(javac, sources, classes, classpath):
    os.makedirs(classes)
    command = [javac, "-nowarn", "-d", classes] + (["-cp", classpath] if classpath else []) + sources
    expect_clean(run(command), "javac " + " ".join(os.path.basename(s) for s in sources))


def line_depth(line):
    """The depth a line shows: two spaces per open call, and past MAX_INDENTED_DEPTH the number."""
    return int(line["depth"]) if line["depth"] else len(line["indent"]) // 2


def shows_depth(line, depth):
    if depth > MAX_INDENTED_DEPTH:
        return len(line["indent"]) == 2 * MAX_INDENTED_DEPTH and line["depth"] == str(depth)
    return len(line["indent"]) == 2 * depth and line["depth"] is None


def check_pairs(trace, allow_open=False):
    """On each thread (named by the line's prefix), every enter line opens a call one level deeper than
    the calls open before it. A leave line closes the innermost open call of its method and receiver,
    and the calls above that one (left by an exception); an unmatched leave closes nothing. Each line
    shows the depth of the calls open on its thread. Unless allow_open, no call stays open at the end."""
    threads = {}
    for number, text in enumerate(trace.decode().split("\n")[:-1], 1):
        line = LINE.match(text)
        if not line:
            raise Failure(f"trace line {number} has no known form: {text!r}")
        open_calls = threads.setdefault(line["thread"], [])
        call = (line["method"], line["receiver"])
        depth = len(open_calls)
        if line["mark"] == "<" and line["rest"] != UNMATCHED:
            if call not in open_calls:
                raise Failure(f"trace line {number} closes a call that is not open: {text!r}")
            depth = len(open_calls) - 1 - open_calls[::-1].index(call)
            del open_calls[depth:]
        elif line["mark"] == ">":
            open_calls.append(call)
        if not shows_depth(line, depth):
            raise Failure(f"trace line {number} should show depth {depth}: {text!r}")
    for thread, open_calls in threads.items():
        if open_calls and not allow_open:
            raise Failure(f"calls never left on thread {thread or 'first'}: {open_calls}")


def by_thread(trace):
    """{thread prefix: its lines in order} of a trace."""
    threads = {}
    for text in trace.decode().split("\n")[:-1]:
        line = LINE.match(text)
        threads.setdefault(line["thread"] if line else None, []).append(text)
    return threads


def check_durations(trace, elapsed_us, nested):
    """No call lasts longer than the run that traced it, and (on one thread) none outlasts its caller."""
    open_calls = []
    for text in trace.decode().split("\n")[:-1]:
        line = LINE.match(text)
        if line["mark"] == ">":
            open_calls.append(0.0)
            continue
        if line["rest"] == UNMATCHED:
            continue
        duration = float(line["rest"][1:-2])
        if duration > elapsed_us:
            raise Failure(f"a call lasted {duration}us in a run of {elapsed_us}us: {text!r}")
        if nested:
            depth = line_depth(line)
            if duration < max(open_calls[depth:], default=0.0):
                raise Failure(f"a call lasted less than a call it made: {text!r}")
            del open_calls[depth:]
            if open_calls:
                open_calls[-1] = max(open_calls[-1], duration)


def strip_durations(trace):
    lines = []
    for text in trace.decode().split("\n")[:-1]:
        line = LINE.match(text)
        if line and line["mark"] == "<" and line["rest"] != UNMATCHED:
            if not DURATION.match(line["rest"]):
                raise Failure(f"leave line without a duration in the full format: {text!r}")
            text = text[: len(text) - len(line["rest"])]
        lines.append(text + "\n")
    return "".join(lines).encode()


def run_traced(args, classpath, properties):
    properties = args.property + properties
    command = [args.java] + [f"-Dvorlen.{p}" for p in properties] + ["-cp", classpath, args.main]
    result = run(command)
    if result.returncode != 0:
        raise Failure(f"{' '.join(command)}: exit status {result.returncode}\n{result.stderr.decode(errors='replace')}")
    return result


def check_modes(args, classpath, plain_output, golden):
    def same_output(result, mode):
        if result.stdout != plain_output:
            raise Failure(f"{mode}: the traced program printed\n{result.stdout.decode()}\ninstead of\n"
                          f"{plain_output.decode()}")

    compact = run_traced(args, classpath, ["format=compact"])
    same_output(compact, "compact")
    if compact.stderr != golden:
        raise Failure(f"compact trace differs from {args.trace}:\n{compact.stderr.decode(errors='replace')}")
    check_pairs(compact.stderr)

    trace_file = os.path.join(args.work, "trace.txt")
    to_file = run_traced(args, classpath, ["format=compact", f"out={trace_file}"])
    same_output(to_file, "trace file")
    with open(trace_file, "rb") as written:
        # Each thread gathers its lines for a file: there the threads' lines keep their own order only.
        same = by_thread(written.read()) == by_thread(golden) if args.threads else written.read() == golden
        if to_file.stderr or not same:
            raise Failure("the trace written to vorlen.out differs from the golden trace, or stderr was used")

    unwritable = os.path.join(args.work, "no-such-directory", "trace.txt")
    fallback = run_traced(args, classpath, ["format=compact", f"out={unwritable}"])
    same_output(fallback, "unwritable trace file")
    notice = f"vorlen: cannot open the trace file: {unwritable}".encode()
    first_line, _, rest = fallback.stderr.partition(b"\n")
    if not first_line.startswith(notice) or not first_line.endswith(b"; tracing to standard error") or rest != golden:
        raise Failure(f"an unwritable trace file should give one notice and the trace on standard error:\n"
                      f"{fallback.stderr.decode(errors='replace')}")

    started = time.monotonic()
    full = run_traced(args, classpath, [])
    elapsed_us = (time.monotonic() - started) * 1e6
    same_output(full, "full")
    if strip_durations(full.stderr) != golden:
        raise Failure(f"full trace without its durations differs from {args.trace}")
    check_durations(full.stderr, elapsed_us, nested=not args.threads)

    off = run_traced(args, classpath, ["trace=off"])
    same_output(off, "off")
    if off.stderr:
        raise Failure(f"tracing is off but the program wrote:\n{off.stderr.decode(errors='replace')}")


def read(path):
    with open(path, "rb") as file:
        return file.read()


def check_golden(text, golden_path, what):
    if text != read(golden_path):
        raise Failure(f"{what} differs from {golden_path}:\n{text.decode(errors='replace')}")


def check_views(args, classpath, plain_output):
    """Folded stacks, summary and flame graph in the compact format (golden), then the same outputs with
    times beside the Chrome trace events, then an output that cannot be written."""
    golden = os.path.join(os.path.dirname(os.path.abspath(__file__)), "views", args.case or args.main)
    out = {kind: os.path.join(args.work, "view." + kind) for kind in ("trace", "folded", "summary", "svg", "json")}
    at_exit = [f"folded={out['folded']}", f"summary={out['summary']}", f"flamegraph={out['svg']}"]

    compact = run_traced(args, classpath, ["format=compact", f"out={out['trace']}"] + at_exit)
    if compact.stdout != plain_output or compact.stderr:
        raise Failure("with the outputs written at exit the program's own output changed, or stderr was used")
    check_golden(read(out["folded"]), golden + ".folded", "the compact folded stacks")
    check_golden(read(out["summary"]), golden + ".summary", "the compact summary")
    views.check_flame_graph(read(out["svg"]), read(out["folded"]))
    counted = views.read_summary(read(out["summary"]))

    chrome = run_traced(args, classpath, ["format=chrome", f"out={out['json']}"] + at_exit)
    if chrome.stdout != plain_output or chrome.stderr:
        raise Failure("with Chrome trace events the program's own output changed, or stderr was used")
    events = views.check_chrome(read(out["json"]))
    names = [name for thread in events.values() for name in thread]
    timed = views.read_summary(read(out["summary"]))
    if timed != counted or any(names.count(name) != timed[name][0] for name in timed if name != "all"):
        raise Failure(f"the calls counted differ: compact {counted}, timed {timed}, events {len(names)}")
    views.check_flame_graph(read(out["svg"]), read(out["folded"]))
    # The events nest as the calls did: each stack has as many events as the compact folded stacks count.
    if views.chrome_stacks(read(out["json"])) != views.read_folded(read(golden + ".folded")):
        raise Failure(f"the Chrome events nest otherwise than the folded stacks of {golden}.folded")

    unwritable = os.path.join(args.work, "no-such-directory", "out.folded")
    failed = run_traced(args, classpath, ["format=compact", f"folded={unwritable}", "summary=stderr"])
    notice = f"vorlen: cannot write {unwritable} (vorlen.folded): No such file or directory\n".encode()
    if failed.stdout != plain_output or failed.stderr != notice + read(golden + ".summary"):
        raise Failure(f"an unwritable folded file should give one notice and leave the summary whole:\n"
                      f"{failed.stderr.decode(errors='replace')}")


def main():
    parser = argparse.ArgumentParser()
    for option in ("vorlen", "javac", "java", "runtime", "work", "main", "trace"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--threads", action="store_true",
                        help="several threads write the trace; a call is not checked against the lines around it")
    parser.add_argument("--vorlen-option", action="append", default=[],
                        help="an option for vorlen, such as --dialect=1.1")
    parser.add_argument("--property", action="append", default=[],
                        help="a switch of the runtime for every run but the untraced one, such as include=shop.**")
    parser.add_argument("--case", help="the name of the golden views, when not that of the main class")
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    try:
        traced_sources = instrument(args.vorlen, args.sources, os.path.join(args.work, "traced"), args.vorlen_option)
        # The untouched program gets the runtime too, switched off, for sources that call it themselves.
        compile_java(args.javac, args.sources, os.path.join(args.work, "plain-classes"), args.runtime)
        compile_java(args.javac, traced_sources, os.path.join(args.work, "traced-classes"), args.runtime)
        plain_path = os.pathsep.join([args.runtime, os.path.join(args.work, "plain-classes")])
        plain = run([args.java, "-Dvorlen.trace=off", "-cp", plain_path, args.main])
        expect_clean(plain, "the untraced program")
        classpath = os.pathsep.join([args.runtime, os.path.join(args.work, "traced-classes")])
        with open(args.trace, "rb") as golden:
            check_modes(args, classpath, plain.stdout, golden.read())
        check_views(args, classpath, plain.stdout)
    except Failure as failure:
        print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
