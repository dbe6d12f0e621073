#!/usr/bin/env python3
"""vorlen.compensate=on on a program whose traced time is nearly all the tracer's own: a million calls of
an empty method (Overhead.nothing, true self time about 0) from one caller (Overhead.caller, whose true
self time is that of its loop, about a nanosecond a call).

The compensated summary must show both methods' self times at most a quarter of the raw ones it shows
beside them (the truth is nearer 0 than either: a tracer cost taken out at a quarter of its true size
would still pass, and none taken out fails), state the cost per call it took out, and sum the methods'
self times in its "all" row; the folded stacks must weigh each stack its compensated self time. Where
the switch cannot apply, one notice says so and the summary is the usual one.
"""
import argparse
import os
import re
import shutil
import sys

import run_e2e
import views
from views import Failure

FOOTER = re.compile(r"^the runtime's cost, taken out but in the raw columns: (\d+\.\d) ns of each call's own time, "
                    r"(\d+\.\d) ns of its caller's \(measured at exit\)$")
HEADER = ["calls", "unmatched", "total us", "self us", "mean us", "max us", "share", "raw total us", "raw self us",
          "method"]
NOTICES = [
    (["compensate=yes"], "vorlen: unknown vorlen.compensate=yes (on); the times are not compensated\n"),
    (["compensate=on", "format=compact"],
     "vorlen: vorlen.compensate=on has no times to compensate with vorlen.format=compact\n"),
    (["compensate=on", "out={work}/trace.txt"],
     "vorlen: vorlen.compensate=on applies to the outputs written at exit alone, not beside the trace;"
     " the times are not compensated\n"),
]


def nanos(cell):
    """A time cell of the summary (microseconds to three decimals) in nanoseconds."""
    whole, _, part = cell.partition(".")
    return int(whole) * 1000 + int(part)


def read_compensated(text):
    """({method: {column: cell}}, (inside, outside)) of a compensated summary."""
    lines = text.decode().split("\n")
    if lines[-1] != "" or len(lines) < 4:
        raise Failure(f"the summary is not whole lines:\n{text.decode()}")
    header = re.split(r"  +", lines[0].strip())
    if header != HEADER:
        raise Failure(f"the compensated summary's header is {header}")
    footer = FOOTER.match(lines[-2])
    if not footer:
        raise Failure(f"the compensated summary does not end with the cost it took out: {lines[-2]!r}")
    rows = {}
    for line in lines[1:-2]:
        cells = line.split(None, len(HEADER) - 1)
        rows[cells[-1]] = dict(zip(HEADER, cells))
    return rows, (float(footer[1]), float(footer[2]))


def check_compensated(args, classpath, out):
    properties = ["compensate=on", f"summary={out['summary']}", f"folded={out['folded']}"]
    result = run_e2e.run_traced(args, classpath, properties)
    if result.stdout != b"1000000\n" or result.stderr:
        raise Failure(f"the program's output changed, or stderr was used:\n{result.stderr.decode(errors='replace')}")
    summary = run_e2e.read(out["summary"])
    rows, (inside, outside) = read_compensated(summary)
    if not (inside > 0 and outside > 0):
        raise Failure(f"the cost taken out is not a cost: {inside} and {outside} ns")
    for method in ("nothing", "caller"):
        row = rows.get(method)
        if not row or nanos(row["raw self us"]) == 0 or 4 * nanos(row["self us"]) > nanos(row["raw self us"]):
            raise Failure(f"{method}'s compensated self time is not a quarter of its raw one at most:\n"
                          f"{summary.decode()}")
    selves = sum(nanos(row["self us"]) for name, row in rows.items() if name != "all")
    if nanos(rows["all"]["self us"]) != selves or nanos(rows["all"]["total us"]) != selves:
        raise Failure(f"the compensated 'all' is not the sum of the methods' self times:\n{summary.decode()}")
    weights = {stack[-1]: weight for stack, weight in views.read_folded(run_e2e.read(out["folded"])).items()}
    expected = {name: (nanos(row["self us"]) + 500) // 1000 for name, row in rows.items() if name != "all"}
    if weights != {name: weight for name, weight in expected.items() if weight > 0}:
        raise Failure(f"the folded stacks weigh {weights}, the compensated summary {expected}")


def check_notices(args, classpath, out):
    for properties, notice in NOTICES:
        properties = [p.format(work=args.work) for p in properties] + [f"summary={out['summary']}"]
        result = run_e2e.run_traced(args, classpath, properties)
        if result.stderr != notice.encode():
            raise Failure(f"with {properties} standard error is\n{result.stderr.decode(errors='replace')}")
        views.read_summary(run_e2e.read(out["summary"]))


def main():
    parser = argparse.ArgumentParser()
    for option in ("vorlen", "javac", "java", "runtime", "work", "main"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()
    args.property = []

    shutil.rmtree(args.work, ignore_errors=True)
    out = {kind: os.path.join(args.work, "out." + kind) for kind in ("summary", "folded")}
    try:
        traced = run_e2e.instrument(args.vorlen, args.sources, os.path.join(args.work, "traced"))
        run_e2e.compile_java(args.javac, traced, os.path.join(args.work, "classes"), args.runtime)
        classpath = os.pathsep.join([args.runtime, os.path.join(args.work, "classes")])
        check_compensated(args, classpath, out)
        check_notices(args, classpath, out)
    except Failure as failure:
        print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
