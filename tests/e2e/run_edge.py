#!/usr/bin/env python3
"""One program that ends or fails in a hard way (many threads at once, System.exit, an uncaught exception,
a stack overflow, ten million calls) run with every output of the runtime.

A compact run writes the text trace to a file with folded stacks, summary and flame graph: every trace
line must be whole, the calls must pair up on each thread (--open allows calls still open when a thread
or the program ends), the summary must count on each method the enter lines and the unmatched leave
lines of the trace, and the flame graph must draw the folded stacks. Golden files edge/MAIN.folded,
edge/MAIN.summary and edge/MAIN.tail (the end of the compact trace) are compared where they exist.
A timed run then writes Chrome trace events with the same outputs at exit: the events must nest on each
thread and count the calls of the timed summary, and where the run is the same every time (a golden
summary exists), those of the compact one.
--no-text leaves the text trace out and sends the events to /dev/null, for runs too long to read back.
--chrome-only makes only the timed run, for programs whose text trace is not whole by design of the test.
--stack A,B=N wants N calls on the stack of frames A and B (the outermost first): N in the compact folded
stacks, N events in the Chrome events.
In both runs the compact folded stacks that end in a method weigh as many calls as the summary counts on
it, at any depth; --cut also wants a stack cut at the runtime's limit, with its marker frame.
No method of the compact summary has more self calls than calls.
"""
import argparse
import os
import shutil
import subprocess
import sys

import run_e2e
import views
from views import Failure


def trace_counts(trace):
    """{method as the other outputs name it: (enter lines, unmatched leave lines)} of a text trace."""
    counts = {}
    for text in trace.decode().split("\n")[:-1]:
        line = run_e2e.LINE.match(text)
        method = line["method"] or "(unnamed)"
        full = line["receiver"] == "static" or "." in method
        name = method if full else line["receiver"] + "." + method
        enters, unmatched = counts.get(name, (0, 0))
        if line["mark"] == ">":
            enters += 1
        elif line["rest"] == run_e2e.UNMATCHED:
            unmatched += 1
        counts[name] = (enters, unmatched)
    return counts


def check_against_trace(summary_text, trace, overflow=False):
    """The summary counts the trace's enter lines of each method and its unmatched leaves.

    With overflow, a StackOverflowError may have struck inside one enter, between its trace line
    and its count: one method's enter lines may then differ from its count by one.
    """
    rows = {name: row for name, row in views.read_summary(summary_text).items() if name != "all"}
    traced = trace_counts(trace)
    differing = [name for name in rows if name in traced and rows[name] != traced[name]]
    if overflow and len(differing) == 1:
        (calls, unmatched), (enters, unmatched_lines) = rows[differing[0]], traced[differing[0]]
        if abs(calls - enters) == 1 and unmatched == unmatched_lines:
            differing = []
    if rows.keys() != traced.keys() or differing:
        raise Failure(f"the summary counts {rows}, the text trace {traced}")


# A stack deeper than the runtime keeps is folded as its outermost frames, this marker and its innermost.
MARKER = "\u2026"
OUTER_KEPT = 128
DEEPEST = 256


def check_leaf_weights(folded_text, summary_text):
    """Compact folded stacks weigh one per call: those that end in a method weigh its calls."""
    leaves = {}
    for stack, weight in views.read_folded(folded_text).items():
        leaves[stack[-1]] = leaves.get(stack[-1], 0) + weight
    counted = {name: row[0] for name, row in views.read_summary(summary_text).items() if name != "all" and row[0]}
    if leaves != counted:
        raise Failure(f"the folded stacks end {leaves} times in each method, the summary counts {counted}")


def check_self_calls(summary_text):
    """A call's own share of the compact clock is the call itself: no method has more self calls than calls."""
    for line in summary_text.decode().split("\n")[1:-1]:
        cells = line.split(None, 7)
        if int(cells[3]) > int(cells[0]):
            raise Failure(f"the summary counts more self calls than calls: {line!r}")


def check_cut(folded_text):
    stacks = views.read_folded(folded_text)
    cut = [s for s in stacks if MARKER in s]
    if not cut or any(len(s) != DEEPEST or s.index(MARKER) != OUTER_KEPT or s.count(MARKER) != 1 for s in cut):
        raise Failure(f"no stack is cut at {DEEPEST} frames with one marker after the outermost {OUTER_KEPT}")
    if max(len(s) for s in stacks) > DEEPEST:
        raise Failure(f"a folded stack is deeper than {DEEPEST} frames")


def check_stacks(args, calls_by_stack, what):
    """Each --stack A,B=N has N calls in calls_by_stack ({tuple of frame names: calls})."""
    for wanted in args.stack:
        stack, _, calls = wanted.rpartition("=")
        found = calls_by_stack.get(tuple(stack.split(",")), 0)
        if found != int(calls):
            raise Failure(f"{what} count {found} calls on {stack}, not {calls}")


def check_events_counted(events, summary):
    """Each method has as many events as the summary of the same run counts calls on it."""
    names = {}
    for thread in events.values():
        for name in thread:
            names[name] = names.get(name, 0) + 1
    counted = {name: row[0] for name, row in summary.items() if name != "all" and row[0] > 0}
    if names != counted:
        raise Failure(f"the Chrome events name {names} times each method, the summary counts {counted}")


def check_golden(text, path, what, tail=False):
    if not os.path.exists(path):
        return
    golden = run_e2e.read(path)
    if (text[-len(golden):] if tail else text) != golden:
        raise Failure(f"{what} differs from {path}:\n{text[-2000:].decode(errors='replace')}")


def run_java(args, classpath, properties):
    command = [args.java] + args.java_option + [f"-Dvorlen.{p}" for p in properties] + ["-cp", classpath, args.main]
    result = subprocess.run(command, capture_output=True, check=False)
    if result.returncode != 0 or b"vorlen:" in result.stderr:
        raise Failure(f"{' '.join(command)}: exit status {result.returncode}\n{result.stderr.decode(errors='replace')}")
    return result


def check_compact(args, classpath, out, golden):
    stream = [] if args.no_text else [f"out={out['trace']}"]
    run_java(args, classpath, ["format=compact"] + stream + out["at_exit"])
    summary = views.read_summary(run_e2e.read(out["summary"]))
    check_self_calls(run_e2e.read(out["summary"]))
    if not args.no_text:
        trace = run_e2e.read(out["trace"])
        run_e2e.check_pairs(trace, allow_open=args.open)
        check_against_trace(run_e2e.read(out["summary"]), trace, args.overflow)
        check_golden(trace, golden + ".tail", "the end of the compact trace", tail=True)
    check_golden(run_e2e.read(out["folded"]), golden + ".folded", "the compact folded stacks")
    check_leaf_weights(run_e2e.read(out["folded"]), run_e2e.read(out["summary"]))
    check_stacks(args, views.read_folded(run_e2e.read(out["folded"])), "the compact folded stacks")
    if args.cut:
        check_cut(run_e2e.read(out["folded"]))
    check_golden(run_e2e.read(out["summary"]), golden + ".summary", "the compact summary")
    views.check_flame_graph(run_e2e.read(out["svg"]), run_e2e.read(out["folded"]))
    return summary


def check_chrome(args, classpath, out, golden, counted):
    events_file = os.devnull if args.no_text else out["json"]
    run_java(args, classpath, ["format=chrome", f"out={events_file}"] + out["at_exit"])
    events = {} if args.no_text else views.check_chrome(run_e2e.read(out["json"]))
    if not args.no_text:
        deepest = max((len(stack.rpartition("=")[0].split(",")) for stack in args.stack), default=0)
        check_stacks(args, views.chrome_stacks(run_e2e.read(out["json"]), deepest), "the Chrome events")
    views.check_flame_graph(run_e2e.read(out["svg"]), run_e2e.read(out["folded"]))
    timed = views.read_summary(run_e2e.read(out["summary"]))
    if not args.no_text:
        check_events_counted(events, timed)
    if os.path.exists(golden + ".summary") and not args.no_text and counted is not None:
        names = {}
        for thread in events.values():
            for name in thread:
                names[name] = names.get(name, 0) + 1
        expected = {name: row[0] for name, row in counted.items() if name != "all" and row[0] > 0}
        if names != expected or timed != counted:
            raise Failure(f"the timed run counts {timed} and has events {names}; the compact run counts {counted}")


def main():
    parser = argparse.ArgumentParser()
    for option in ("vorlen", "javac", "java", "runtime", "work", "main"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--java-option", action="append", default=[], help="an option for every java run")
    parser.add_argument("--vorlen-option", action="append", default=[], help="an option for vorlen, such as --exact")
    parser.add_argument("--stack", action="append", default=[], help="A,B=N: N calls on the stack of frames A and B")
    parser.add_argument("--open", action="store_true", help="calls may still be open where a thread ends")
    parser.add_argument("--no-text", action="store_true", help="no text trace")
    parser.add_argument("--chrome-only", action="store_true", help="only the run with Chrome trace events")
    parser.add_argument("--cut", action="store_true", help="a stack is deeper than the runtime keeps")
    parser.add_argument("--overflow", action="store_true",
                        help="a recursion ends in StackOverflowError, which may strike inside the runtime")
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    golden = os.path.join(os.path.dirname(os.path.abspath(__file__)), "edge", args.main)
    out = {kind: os.path.join(args.work, "out." + kind) for kind in ("trace", "folded", "summary", "svg", "json")}
    out["at_exit"] = [f"folded={out['folded']}", f"summary={out['summary']}", f"flamegraph={out['svg']}"]
    try:
        traced = run_e2e.instrument(args.vorlen, args.sources, os.path.join(args.work, "traced"), args.vorlen_option)
        run_e2e.compile_java(args.javac, traced, os.path.join(args.work, "classes"), args.runtime)
        classpath = os.pathsep.join([args.runtime, os.path.join(args.work, "classes")])
        counted = None if args.chrome_only else check_compact(args, classpath, out, golden)
        check_chrome(args, classpath, out, golden, counted)
    except Failure as failure:
        print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
