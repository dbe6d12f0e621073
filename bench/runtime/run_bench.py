#!/usr/bin/env python3
"""Cost of the tracing runtime per traced call.

Instruments CallCost.java with the build's vorlen, compiles the untouched and the instrumented program,
and runs each configuration several times in one virtual machine, reporting the median time per call:
untouched, instrumented with tracing off, and tracing on in the compact and the full format, written to
a trace file and to standard error (both /dev/null, so that the figure is the runtime's own cost); then
the text trace written to a real file, Chrome trace events, and the outputs written at exit (folded
stacks, flame graph, summary), each beside its ratio to the compact text trace written to a file.

usage: run_bench.py BUILD_DIR [CALLS [RUNS]]
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# The line the newer outputs are held against: the compact text trace written to a file.
BASELINE = "on, compact, vorlen.out=FILE"
CONFIGURATIONS = [
    ("untouched", "plain", []),
    ("instrumented, vorlen.trace=off", "traced", ["-Dvorlen.trace=off"]),
    ("on, compact, vorlen.out=/dev/null", "traced", ["-Dvorlen.format=compact", "-Dvorlen.out=/dev/null"]),
    ("on, full, vorlen.out=/dev/null", "traced", ["-Dvorlen.out=/dev/null"]),
    ("on, full, standard error to /dev/null", "traced", []),
    (BASELINE, "traced", ["-Dvorlen.format=compact", "-Dvorlen.out={work}/out.trace"]),
    ("on, full, vorlen.out=FILE", "traced", ["-Dvorlen.out={work}/out.trace"]),
    ("chrome, vorlen.out=FILE", "traced", ["-Dvorlen.format=chrome", "-Dvorlen.out={work}/out.json"]),
    ("folded", "traced", ["-Dvorlen.folded={work}/out.folded"]),
    ("folded, compact", "traced", ["-Dvorlen.format=compact", "-Dvorlen.folded={work}/out.folded"]),
    ("flamegraph", "traced", ["-Dvorlen.flamegraph={work}/out.svg"]),
    ("summary", "traced", ["-Dvorlen.summary={work}/out.summary"]),
    ("summary, compact", "traced", ["-Dvorlen.format=compact", "-Dvorlen.summary={work}/out.summary"]),
    ("folded, flamegraph and summary", "traced",
     ["-Dvorlen.folded={work}/out.folded", "-Dvorlen.flamegraph={work}/out.svg", "-Dvorlen.summary={work}/out.summary"]),
]


def build(vorlen, jar, work):
    source = os.path.join(HERE, "CallCost.java")
    traced = os.path.join(work, "traced-src")
    os.makedirs(traced)
    with open(source, "rb") as text, open(os.path.join(traced, "CallCost.java"), "wb") as out:
        subprocess.run([vorlen], stdin=text, stdout=out, check=True)
    subprocess.run(["javac", "-d", os.path.join(work, "plain"), source], check=True)
    subprocess.run(["javac", "-cp", jar, "-d", os.path.join(work, "traced"),
                    os.path.join(traced, "CallCost.java")], check=True)


def measure(work, jar, kind, options, calls, runs):
    classpath = os.path.join(work, kind) + (os.pathsep + jar if kind == "traced" else "")
    with open(os.devnull, "wb") as null:
        options = [option.format(work=work) for option in options]
        result = subprocess.run(["java"] + options + ["-cp", classpath, "CallCost", str(calls), str(runs)],
                                stdout=subprocess.PIPE, stderr=null, check=True)
    return float(result.stdout.split()[0])


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build_dir = sys.argv[1]
    calls = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    jar = os.path.join(build_dir, "vorlen-runtime.jar")
    with tempfile.TemporaryDirectory() as work:
        build(os.path.join(build_dir, "vorlen"), jar, work)
        print(f"{calls} calls per run, median of {runs} runs; ratio to '{BASELINE}'")
        figures = [(name, measure(work, jar, kind, options, calls, runs)) for name, kind, options in CONFIGURATIONS]
        baseline = dict(figures)[BASELINE]
        for name, nanos in figures:
            print(f"{name:40} {nanos:10.1f} ns per call {nanos / baseline:6.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
