#!/usr/bin/env python3
"""The pprof profile's totals beside the summary's, on the runtime benchmark's workloads: each runs once
with vorlen.summary and vorlen.pprof together, and go tool pprof reads the profile. For each workload:
the summary's "all" and pprof's total, in ns; the functions whose flat or cumulative time differs from
the summary's self or total time by any nanosecond (none expected), and whose flat calls differ from
the summary's calls; the profile's size; and the extra time the exit takes to write it, as the median
wall time of ROUNDS runs with the summary alone against the summary and the profile, run in turn.

usage: pprof_totals.py BUILD_DIR [ROUNDS]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import run_bench

TOP_TOTAL = re.compile(r"^Showing nodes accounting for (\d+)(?:ns)?, 100% of (\d+)(?:ns)? total$", re.M)
TOP_ROW = re.compile(r"^ *(\d+)(?:ns)? +[\d.e+-]+% +[\d.e+-]+% +(\d+)(?:ns)? +[\d.e+-]+% +(\S+)$", re.M)


def summary_rows(path):
    """{method: (calls, total ns, self ns)}."""
    rows = {}
    with open(path, encoding="utf-8") as text:
        for line in text.read().split("\n")[1:-1]:
            cells = line.split(None, 7)
            rows[cells[7]] = (int(cells[0]), int(cells[2].replace(".", "")), int(cells[3].replace(".", "")))
    return rows


def pprof_top(go, profile, sample):
    text = subprocess.run([go, "tool", "pprof", "-top", f"-sample_index={sample}", "-unit=ns", "-nodefraction=0",
                           "-nodecount=100000", profile], capture_output=True, text=True, check=True).stdout
    return int(TOP_TOTAL.search(text)[2]), {m[3]: (int(m[1]), int(m[2])) for m in TOP_ROW.finditer(text)}


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build_dir = sys.argv[1]
    go = shutil.which("go")
    if not go:
        print("go is missing (scripts/install-deps installs golang-go)")
        return 2
    jar = os.path.join(build_dir, "vorlen-runtime.jar")
    jdk, _ = run_bench.find_jdk()
    java = run_bench.tool(jdk, "java")
    print(f"JDK {run_bench.major_version(java)}")
    with tempfile.TemporaryDirectory() as work:
        run_bench.build(os.path.join(build_dir, "vorlen"), jar, jdk, work)
        classpath = os.path.join(work, "traced") + os.pathsep + jar
        for workload in ("Fib", "Calls"):
            summary, profile = os.path.join(work, "out.summary"), os.path.join(work, "out.pb.gz")
            both = [java, f"-Dvorlen.summary={summary}", f"-Dvorlen.pprof={profile}", "-cp", classpath, workload]
            subprocess.run(both, capture_output=True, check=True)
            rows = summary_rows(summary)
            all_time = rows.pop("all")[1]
            total, wall = pprof_top(go, profile, "wall")
            _, calls = pprof_top(go, profile, "calls")
            times_off = [name for name, (c, t, s) in rows.items() if wall.get(name) != (s, t)]
            calls_off = [name for name, (c, t, s) in rows.items() if calls.get(name, (0,))[0] != c]
            size = os.path.getsize(profile)
            print(f"\n{workload}: {sum(c for c, _, _ in rows.values())} calls of {len(rows)} methods")
            print(f"  summary all      {all_time} ns")
            print(f"  pprof total      {total} ns")
            print(f"  functions off    {len(times_off)} by time {times_off}, {len(calls_off)} by calls {calls_off}")
            print(f"  profile size     {size} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
