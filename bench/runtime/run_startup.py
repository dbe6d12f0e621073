#!/usr/bin/env python3
"""A run's fixed cost: a program of two traced calls, untraced and traced with the summary or the flame graph.

Startup calls one method from main: two traced calls in all. It runs untouched, untouched from a jar of
its one class (what the JDK costs for reading a jar on the class path, as it reads the runtime's), and
instrumented by the build's vorlen with the summary, and with the flame graph, written at exit; with
--before JAR each of those also with another runtime jar (an older build). Each run is one virtual
machine timed from its start to its exit; in every round each configuration runs once, in turn, each
round starting one configuration further on, and the figures are medians over the rounds, with the
cost over the untouched run. One more run of each, with -Xlog:class+load, counts the classes it
loads. The target: at most 15 ms over the untouched run.

It uses java and javac on PATH (JDK 17 by default here), or those of --jdk.

usage: run_startup.py BUILD_DIR [--rounds N] [--before JAR] [--jdk HOME] [--out FILE]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "Startup.java")
TARGET_MS = 15


def tool(jdk, name):
    return os.path.join(jdk, "bin", name) if jdk else name


def build(vorlen, jar, jdk, work):
    traced_source = os.path.join(work, "traced-src", "Startup.java")
    os.makedirs(os.path.dirname(traced_source))
    with open(SOURCE, "rb") as text, open(traced_source, "wb") as out:
        subprocess.run([vorlen], stdin=text, stdout=out, check=True)
    subprocess.run([tool(jdk, "javac"), "-nowarn", "-d", os.path.join(work, "plain"), SOURCE], check=True)
    subprocess.run([tool(jdk, "jar"), "-cf0", os.path.join(work, "plain.jar"), "-C", os.path.join(work, "plain"),
                    "Startup.class"], check=True)
    subprocess.run([tool(jdk, "javac"), "-nowarn", "-cp", jar, "-d", os.path.join(work, "traced"), traced_source],
                   check=True)


UNTRACED_JAR = "untraced jar"
# The output written at exit, by the row's name: its property and file.
OUTPUTS = {"summary": ("vorlen.summary", "out.summary"), "flame graph": ("vorlen.flamegraph", "out.svg")}


def command(jdk, work, row, runtime, extra=()):
    if runtime is None:
        return [tool(jdk, "java")] + list(extra) + ["-cp", os.path.join(work, "plain"), "Startup"]
    if runtime == UNTRACED_JAR:
        return [tool(jdk, "java")] + list(extra) + ["-cp", os.path.join(work, "plain.jar"), "Startup"]
    output, file = OUTPUTS[row.split(" (")[0]]
    return ([tool(jdk, "java")] + list(extra) + [f"-D{output}={work}/{file}",
            "-cp", os.path.join(work, "traced") + os.pathsep + runtime, "Startup"])


def run_once(argv):
    started = time.monotonic()
    result = subprocess.run(argv, capture_output=True)
    elapsed = time.monotonic() - started
    if result.returncode != 0 or result.stdout.strip() != b"42" or result.stderr:
        raise SystemExit(f"{' '.join(argv)}: status {result.returncode}\n{result.stderr.decode(errors='replace')}")
    return elapsed


def classes_loaded(argv):
    result = subprocess.run(argv[:1] + ["-Xlog:class+load"] + argv[1:], capture_output=True, text=True, check=True)
    return sum(1 for line in result.stdout.split("\n") if "class,load" in line)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir")
    parser.add_argument("--rounds", type=int, default=40)
    parser.add_argument("--before", help="another runtime jar, run beside the build's")
    parser.add_argument("--jdk", help="the JDK's home (default: java and javac on PATH)")
    parser.add_argument("--out", help="also write the table to this file")
    args = parser.parse_args()
    jar = os.path.abspath(os.path.join(args.build_dir, "vorlen-runtime.jar"))
    rows = [("untraced", None), ("untraced, from a jar", UNTRACED_JAR)]
    for output in OUTPUTS:
        rows.append((output, jar))
        if args.before:
            rows.append((output + " (before)", os.path.abspath(args.before)))
    with tempfile.TemporaryDirectory() as work:
        build(os.path.join(args.build_dir, "vorlen"), jar, args.jdk, work)
        for row, runtime in rows:
            run_once(command(args.jdk, work, row, runtime))
        times = {row: [] for row, _ in rows}
        for round_number in range(args.rounds):
            start = round_number % len(rows)
            for row, runtime in rows[start:] + rows[:start]:
                times[row].append(run_once(command(args.jdk, work, row, runtime)))
        counts = {row: classes_loaded(command(args.jdk, work, row, runtime)) for row, runtime in rows}
        version = subprocess.run([tool(args.jdk, "java"), "-version"], capture_output=True, text=True).stderr
    medians = {row: statistics.median(values) * 1000 for row, values in times.items()}
    lines = [f"A run's fixed cost: two traced calls, medians of {args.rounds} rounds; {version.splitlines()[0]}", "",
             "| run | wall | over untraced | target | classes loaded |", "|---|---|---|---|---|"]
    for row, runtime in rows:
        over = medians[row] - medians["untraced"]
        traced = runtime not in (None, UNTRACED_JAR)
        target = f"<= {TARGET_MS} ms" + ("" if over <= TARGET_MS else " (missed)") if traced else "-"
        lines.append(f"| {row} | {medians[row]:.1f} ms | {over:+.1f} ms | {target} | {counts[row]} |")
    text = "\n".join(lines) + "\n"
    print(text, end="")
    if args.out:
        with open(args.out, "w") as file:
            file.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
