#!/usr/bin/env python3
"""Wall time and peak memory of a program of many virtual threads, untraced and traced, side by side.

VThreads starts N virtual threads (100 000 and 1 000 000), one task each, with ten traced calls per task.
It runs untouched, and instrumented by the build's vorlen with the summary, the folded stacks, the flame
graph and the Chrome events to a file; with --before JAR also with another runtime jar (an older build)
for every traced row. Each run is one virtual machine, timed from its start to its exit (the outputs
written at exit included), its peak resident set read from the kernel (wait4). In every round each
configuration runs once, in turn, each round starting one configuration further on; the figures are
medians over the rounds. The targets: at most 1.3 times the untraced wall time with the outputs written
at exit, 2 times with the Chrome events, and a peak resident set within 64 MB of the untraced one.

Virtual threads need Java 21: the first JDK of 21 or later found (JAVA_HOME, then /usr/lib/jvm) runs
everything.

usage: run_vthreads.py BUILD_DIR [--rounds N] [--counts N,N] [--before JAR] [--out FILE]
"""
import argparse
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "VThreads.java")
OUTPUTS = [
    ("summary", ["-Dvorlen.summary={work}/out.summary"], 1.3),
    ("folded stacks", ["-Dvorlen.folded={work}/out.folded"], 1.3),
    ("flame graph", ["-Dvorlen.flamegraph={work}/out.svg"], 1.3),
    ("Chrome events to a file", ["-Dvorlen.format=chrome", "-Dvorlen.out={work}/out.json"], 2.0),
]
MEMORY_MARGIN_MB = 64


def major_version(java):
    result = subprocess.run([java, "-XshowSettings:properties", "-version"], capture_output=True, text=True)
    for line in result.stderr.split("\n"):
        name, _, value = line.partition("=")
        if name.strip() == "java.version":
            parts = value.strip().split(".")
            return int(parts[1] if parts[0] == "1" else parts[0].split("-")[0])
    return 0


def find_jdk():
    """The bin directory of a JDK 21 or later, or None."""
    homes = ([os.environ["JAVA_HOME"]] if os.environ.get("JAVA_HOME") else []) + sorted(glob.glob("/usr/lib/jvm/*"))
    for home in homes:
        java = os.path.join(home, "bin", "java")
        if os.path.exists(java) and os.path.exists(os.path.join(home, "bin", "javac")) and major_version(java) >= 21:
            return os.path.join(home, "bin")
    return None


def build(vorlen, jar, jdk, work):
    traced_source = os.path.join(work, "traced-src", "VThreads.java")
    os.makedirs(os.path.dirname(traced_source))
    with open(SOURCE, "rb") as text, open(traced_source, "wb") as out:
        subprocess.run([vorlen], stdin=text, stdout=out, check=True)
    javac = os.path.join(jdk, "javac")
    subprocess.run([javac, "-nowarn", "-d", os.path.join(work, "plain"), SOURCE], check=True)
    subprocess.run([javac, "-nowarn", "-cp", jar, "-d", os.path.join(work, "traced"), traced_source], check=True)


def run_once(jdk, work, classpath, count, options):
    """(wall seconds, peak resident set in MB) of one run."""
    command = ([os.path.join(jdk, "java")] + [option.format(work=work) for option in options]
               + ["-cp", classpath, "VThreads", str(count)])
    started = time.monotonic()
    with open(os.path.join(work, "stdout"), "wb") as out:
        process = subprocess.Popen(command, stdout=out, stderr=subprocess.PIPE)
        stderr = process.stderr.read()
        _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    with open(os.path.join(work, "stdout"), "rb") as out:
        printed = out.read().split()
    if process.returncode != 0 or stderr or not printed or int(printed[0]) != 10 * count:
        raise SystemExit(f"{' '.join(command)}: status {process.returncode}\n{stderr.decode(errors='replace')}")
    for leftover in glob.glob(os.path.join(work, "out.*")):
        os.remove(leftover)
    return elapsed, usage.ru_maxrss / 1024


def plan(work, jar, before, counts):
    """[(count, row, classpath, options, wall target or None)] of one round."""
    runtimes = [("", jar)] + ([(" (before)", before)] if before else [])
    runs = []
    for count in counts:
        runs.append((count, "untraced", os.path.join(work, "plain"), [], None))
        for name, options, target in OUTPUTS:
            for suffix, runtime in runtimes:
                classpath = os.path.join(work, "traced") + os.pathsep + runtime
                runs.append((count, name + suffix, classpath, options, target))
    return runs


def report(runs, figures, rounds, jdk, out):
    lines = [f"Virtual threads: medians of {rounds} rounds on JDK {major_version(os.path.join(jdk, 'java'))}; "
             "wall time from start to exit, peak resident set (wait4)", "",
             "| threads | run | wall | / untraced | target | peak RSS | over untraced | target |",
             "|---|---|---|---|---|---|---|---|"]
    for count in sorted({run[0] for run in runs}):
        walls = {row: statistics.median(w for w, _ in figures[(count, row)]) for c, row, *_ in runs if c == count}
        peaks = {row: statistics.median(m for _, m in figures[(count, row)]) for c, row, *_ in runs if c == count}
        for c, row, _, _, target in runs:
            if c != count:
                continue
            ratio = walls[row] / walls["untraced"]
            over = peaks[row] - peaks["untraced"]
            wall_target = "-" if target is None else (f"<= {target}" + ("" if ratio <= target else " (missed)"))
            memory_target = "-" if target is None else (
                f"<= {MEMORY_MARGIN_MB} MB" + ("" if over <= MEMORY_MARGIN_MB else " (missed)"))
            lines.append(f"| {count:,} | {row} | {walls[row]:.2f} s | {ratio:.2f} | {wall_target} | "
                         f"{peaks[row]:.0f} MB | {over:+.0f} MB | {memory_target} |")
    text = "\n".join(lines) + "\n"
    print(text, end="")
    if out:
        with open(out, "w") as file:
            file.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--counts", default="100000,1000000")
    parser.add_argument("--before", help="another runtime jar, run beside the build's")
    parser.add_argument("--out", help="also write the table to this file")
    args = parser.parse_args()
    jdk = find_jdk()
    if jdk is None:
        print("no JDK 21 or later found (JAVA_HOME, /usr/lib/jvm): virtual threads need one")
        return 2
    jar = os.path.abspath(os.path.join(args.build_dir, "vorlen-runtime.jar"))
    counts = [int(count) for count in args.counts.split(",")]
    with tempfile.TemporaryDirectory() as work:
        build(os.path.join(args.build_dir, "vorlen"), jar, jdk, work)
        runs = plan(work, jar, args.before and os.path.abspath(args.before), counts)
        figures = {}
        for round_number in range(args.rounds):
            start = round_number % len(runs)
            for count, row, classpath, options, _ in runs[start:] + runs[:start]:
                figures.setdefault((count, row), []).append(run_once(jdk, work, classpath, count, options))
        report(runs, figures, args.rounds, jdk, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
