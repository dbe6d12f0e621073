#!/usr/bin/env python3
"""vorlen.compensate=on on a program whose traced time is nearly all the tracer's own: ten empty methods
(Overhead.nothingK, true self time about 0), called 100 000 times each from a caller of their own
(Overhead.callerK, whose true self time is that of its loop, about a nanosecond a call).

Both raw self times are then nearly all the tracer's, and the compensated ones nearer the truth (about
0) by what was taken out. The compensated summary must show, for the median of the ten, the empty
method's self time at most half its raw one, and the caller's at most three quarters of its raw one,
beside them. A wait for the processor on a busy machine lands in whatever call is open, and no
calibration takes it out: the median leaves out the few pairs it strikes, and the caller's bound is
the looser, as its part of the runtime's calls is the longer. A run in which the calls had less than LEAST_SHARE of a processor (the
program prints its share) is a run on a machine too busy to measure on: the test then reports itself
skipped (status 77). The summary must state the costs it
took out, and sum the methods' self times in its "all" row; the folded stacks must weigh each stack
its compensated self time. Where the switch cannot apply, one notice says so and the summary is the
usual one.
"""
import argparse
import os
import re
import shutil
import statistics
import sys

import run_e2e
import views
from views import Failure

FOOTER = re.compile(r"^the runtime's cost, taken out but in the raw columns: (\d+\.\d) ns of each call's own time, "
                    r"(\d+\.\d) ns of its caller's \(measured at exit\)$")
PAIRS = 10
# The least share of a processor, in percent, that the measured calls must have had.
LEAST_SHARE = 80
SKIPPED = 77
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


class TooBusy(Exception):
    pass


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
    printed = re.fullmatch(rb"1000000 calls, (\d+)% of a processor\n", result.stdout)
    if not printed or result.stderr:
        raise Failure(f"the program printed {result.stdout!r}, and on stderr:\n{result.stderr.decode(errors='replace')}")
    if int(printed[1]) < LEAST_SHARE:
        raise TooBusy(f"the calls had {int(printed[1])}% of a processor: the machine is too busy to measure on")
    summary = run_e2e.read(out["summary"])
    rows, (inside, outside) = read_compensated(summary)
    if not (inside > 0 and outside > 0):
        raise Failure(f"the cost taken out is not a cost: {inside} and {outside} ns")
    for method, most in (("nothing", 0.5), ("caller", 0.75)):
        shares = [nanos(rows[f"{method}{k}"]["self us"]) / max(1, nanos(rows[f"{method}{k}"]["raw self us"]))
                  for k in range(PAIRS) if f"{method}{k}" in rows]
        if len(shares) != PAIRS or statistics.median(shares) > most:
            raise Failure(f"the median of {method}K's compensated self times is more than {most} of their raw ones:\n"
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
        check_notices(args, classpath, out)
        check_compensated(args, classpath, out)
    except TooBusy as busy:
        print(busy)
        return SKIPPED
    except Failure as failure:
        print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
