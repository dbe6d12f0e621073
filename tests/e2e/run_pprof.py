#!/usr/bin/env python3
"""The pprof profile (vorlen.pprof) read by go tool pprof: one run writes it with the summary and the
folded stacks, and pprof's views must give the summary's figures to the nanosecond:

  -top (wall)    the total is the summary's "all", each function's flat time its self time and its
                 cumulative time its total;
  -top (calls)   each function's flat count is its calls;
  -traces        the stacks' times add up to "all", and every folded stack is one of them;
  -raw           with --exact each function's file is the source file its class was compiled from,
                 without it no function has a file.

In the compact format (the same bytes on every run) the profile written to a FIFO that a reader
drains, and through a symbolic link, is the one written to a regular file, and the link stays a link.

Exit status 77 (skipped) where go is missing (scripts/install-deps installs golang-go).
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

TOP_TOTAL = re.compile(r"^Showing nodes accounting for (\d+)(ns)?, 100% of (\d+)(ns)? total$", re.M)
TOP_ROW = re.compile(r"^ *(\d+)(?:ns)? +[\d.e+-]+% +[\d.e+-]+% +(\d+)(?:ns)? +[\d.e+-]+% +(\S+)$")
TRACE_VALUE = re.compile(r"^ *(\d+)ns +(\S+)$")
RAW_LOCATION = re.compile(r"^ +\d+: 0x0 M=\d+ (\S+) (\S*):0 s=0$")


def pprof(go, profile, *options):
    result = subprocess.run([go, "tool", "pprof", *options, profile], capture_output=True, check=False)
    if result.returncode != 0:
        raise Failure(f"go tool pprof {' '.join(options)}: exit status {result.returncode}\n"
                      f"{result.stderr.decode(errors='replace')}")
    return result.stdout.decode()


def summary_nanos(text):
    """{method: (calls, total ns, self ns)} of a timed summary."""
    views.read_summary(text)
    rows = {}
    for line in text.decode().split("\n")[1:-1]:
        cells = line.split(None, 7)
        rows[cells[7]] = (int(cells[0]), int(cells[2].replace(".", "")), int(cells[3].replace(".", "")))
    return rows


def top(go, profile, sample):
    """(total, {function: (flat, cumulative)}) of pprof's -top for one sample type."""
    text = pprof(go, profile, "-top", f"-sample_index={sample}", "-unit=ns", "-nodefraction=0", "-nodecount=100000")
    total = TOP_TOTAL.search(text)
    if not total:
        raise Failure(f"pprof -top shows no total:\n{text}")
    rows = {}
    for line in text.split("\n"):
        row = TOP_ROW.match(line)
        if row:
            rows[row[3]] = (int(row[1]), int(row[2]))
    return int(total[3]), rows


def traces(go, profile):
    """{stack from the outermost frame: its time in ns} of pprof's -traces."""
    stacks = {}
    for block in pprof(go, profile, "-traces", "-unit=ns").split("-----------+")[1:]:
        lines = [line for line in block.split("\n")[1:] if line.strip()]
        if not lines:
            continue
        first = TRACE_VALUE.match(lines[0])
        if not first:
            raise Failure(f"a trace of pprof -traces has no known form: {block!r}")
        frames = [first[2]] + [line.strip() for line in lines[1:]]
        stacks[tuple(reversed(frames))] = int(first[1])
    return stacks


def expect(what, found, wanted):
    if found != wanted:
        raise Failure(f"{what}: {found}, not {wanted}")


def check(args, classpath):
    work = args.work
    profile, summary, folded = (os.path.join(work, name) for name in ("out.pb.gz", "out.summary", "out.folded"))
    command = [args.java, f"-Dvorlen.pprof={profile}", f"-Dvorlen.summary={summary}", f"-Dvorlen.folded={folded}",
               "-cp", classpath, args.main]
    result = subprocess.run(command, capture_output=True, check=False)
    if result.returncode != 0 or result.stderr:
        raise Failure(f"{' '.join(command)}: exit status {result.returncode}\n{result.stderr.decode(errors='replace')}")
    rows = summary_nanos(run_e2e.read(summary))
    all_time = rows.pop("all")[1]
    total, wall = top(args.go, profile, "wall")
    expect("pprof's total time", total, all_time)
    expect("pprof's flat and cumulative times", wall, {name: (row[2], row[1]) for name, row in rows.items()
                                                        if row[0] or row[1]})
    total, calls = top(args.go, profile, "calls")
    expect("pprof's total calls", total, sum(row[0] for row in rows.values()))
    expect("pprof's calls", {name: flat for name, (flat, _) in calls.items()},
           {name: row[0] for name, row in rows.items() if row[0]})
    stacks = traces(args.go, profile)
    expect("the time of pprof's traces", sum(stacks.values()), all_time)
    missing = set(views.read_folded(run_e2e.read(folded))) - set(stacks)
    expect("folded stacks that pprof does not show", missing, set())
    files = {}
    for line in pprof(args.go, profile, "-raw").split("\n"):
        location = RAW_LOCATION.match(line)
        if location:
            files[location[1]] = location[2]
    expect("the functions' files", files, {name: args.source_file or "" for name in wall})


def compact_profile(args, classpath, path):
    command = [args.java, "-Dvorlen.format=compact", f"-Dvorlen.pprof={path}", "-cp", classpath, args.main]
    result = subprocess.run(command, capture_output=True, check=False, timeout=120)
    if result.returncode != 0 or result.stderr:
        raise Failure(f"{' '.join(command)}: exit status {result.returncode}\n{result.stderr.decode(errors='replace')}")


def check_places(args, classpath):
    regular = os.path.join(args.work, "regular.pb.gz")
    compact_profile(args, classpath, regular)
    wanted = run_e2e.read(regular)
    fifo = os.path.join(args.work, "profile.fifo")
    os.mkfifo(fifo)
    drained = []
    reader = threading.Thread(target=lambda: drained.append(run_e2e.read(fifo)), daemon=True)
    reader.start()
    compact_profile(args, classpath, fifo)
    reader.join(10)
    expect("the profile read from the FIFO", drained, [wanted])
    expect("the FIFO is a FIFO", stat.S_ISFIFO(os.lstat(fifo).st_mode), True)
    target, link = os.path.join(args.work, "target.pb.gz"), os.path.join(args.work, "link.pb.gz")
    os.symlink("target.pb.gz", link)
    compact_profile(args, classpath, link)
    expect("the link", os.readlink(link), "target.pb.gz")
    expect("the file the link leads to", run_e2e.read(target), wanted)
    total, calls = top(args.go, regular, "calls")
    expect("the compact profile's calls", total, sum(flat for flat, _ in calls.values()))


def main():
    parser = argparse.ArgumentParser()
    for option in ("vorlen", "javac", "java", "runtime", "work", "main", "go"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--exact", action="store_true")
    parser.add_argument("--source-file", help="the file pprof shows for every function")
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()
    if not shutil.which(args.go):
        print(f"{args.go} is missing: no reader of the profile (scripts/install-deps installs golang-go)")
        return 77

    shutil.rmtree(args.work, ignore_errors=True)
    try:
        traced = run_e2e.instrument(args.vorlen, args.sources, os.path.join(args.work, "traced"),
                                    ["--exact"] if args.exact else [])
        run_e2e.compile_java(args.javac, traced, os.path.join(args.work, "classes"), args.runtime)
        classpath = os.pathsep.join([args.runtime, os.path.join(args.work, "classes")])
        check(args, classpath)
        check_places(args, classpath)
    except Failure as failure:
        print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
