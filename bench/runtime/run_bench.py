#!/usr/bin/env python3
"""Cost of the tracing runtime per traced call, beside the JDK's own method timing and method trace.

Each workload prints the calls it made and the nanoseconds they took, after a warm-up; one run of it
is one virtual machine. The workloads are instrumented with the build's vorlen and compiled with its
runtime; the untouched programs run under the Flight Recorder's jdk.MethodTiming and jdk.MethodTrace
events (bytecode instrumentation inside the JVM: the closest peer), the trace without stack traces and
with a maxsize large enough to keep every event. In every round each configuration runs once, in turn,
each round starting one configuration further on, so that a slower stretch of the machine falls on all
of them alike; the figure is the median over the
rounds, in ns per call, and beside it the cost of tracing (less the untouched run's median).

  Fib      fib(30), 2.7 million calls of one static method
  Fib27    fib(27): the summary beside the Flight Recorder's method timing
  Calls    5 million calls of small methods on several classes: a search tree, shapes behind an
           interface, a scanner
  Threads  fib(25) on 1 and on 8 threads at once; cost per call on one thread, in its own processor
           time and in elapsed time from the first thread's start to the last one's end (waits included)
  exact    Fib as vorlen --exact writes it: the body in try and finally
  Deep     in the exact form, a recursion 1100 and 3000 calls deep from main and back, 4 000 times:
           what the check of the open calls against the stack costs, made whenever the depth falls
           below half of a peak past 1024
  Known    calls of known cost for vorlen.compensate: a million calls of an empty method from one caller,
           and a million of a method that spins on the clock for 50, 100 and 200 ns, from another; the
           untouched program times both loops (the truth: the empty method's own time is about 0, the
           spinning one's the loop's time per call), and the folded stacks of the traced program, raw
           and compensated, give each method's own time per call in the timed loops
  Brief    two traced calls: the wall time of a run untouched, with the summary, and with the summary
           compensated (what the calibration adds to a run)

The rows with vorlen.exclude measure what the filter costs: "**" leaves every call out (its cost is what
an excluded call costs), a pattern that matches no name traces every call after one probe of the
filter's table. With --against REVISION (which may be given more than once) the summary is also
measured with the runtime of that git revision of this repository, built from its sources, beside this
one: what a call costs when no pattern is given, before and after.

With --before JAR every traced row runs a second time with that runtime jar (an older build), side by
side in the same rounds, as "(before)".

The Flight Recorder's method events need JDK 25; the first JDK found that has them (JAVA_HOME, then
/usr/lib/jvm) runs everything, else java on PATH does and the JFR rows are left out, as the report says.

usage: run_bench.py BUILD_DIR [ROUNDS] [--before JAR] [--against REVISION]...
"""
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WORKLOADS = {"Fib": "Fib.java", "Calls": "Calls.java", "Threads": "Threads.java", "Known": "Known.java",
             "Brief": "Brief.java", "Deep": "Deep.java"}
# The classes the Flight Recorder instruments: every class of the workloads.
JFR_FILTER = "Fib;Calls;Tree;Scanner;Square;Circle;Threads"
JFR_TIMING = f"-XX:StartFlightRecording:method-timing={JFR_FILTER},filename={{work}}/timing.jfr"
JFR_TRACE = (f"-XX:StartFlightRecording:method-trace={JFR_FILTER},jdk.MethodTrace#stackTrace=false,"
             "maxsize=8g,filename={work}/trace.jfr")

# (row, classes, program arguments, java options); "plain" is the untouched program.
SINGLE = [
    ("untouched", "plain", []),
    ("vorlen, vorlen.trace=off", "traced", ["-Dvorlen.trace=off"]),
    ("vorlen summary", "traced", ["-Dvorlen.summary={work}/out.summary"]),
    ("vorlen summary, vorlen.exclude=** (no call traced)", "traced",
     ["-Dvorlen.exclude=**", "-Dvorlen.summary={work}/out.summary"]),
    ("vorlen summary, vorlen.exclude=none.Such (all traced)", "traced",
     ["-Dvorlen.exclude=none.Such", "-Dvorlen.summary={work}/out.summary"]),
    ("vorlen folded", "traced", ["-Dvorlen.folded={work}/out.folded"]),
    ("vorlen flame graph", "traced", ["-Dvorlen.flamegraph={work}/out.svg"]),
    ("JFR method timing", "plain", [JFR_TIMING]),
    ("vorlen chrome to a file", "traced", ["-Dvorlen.format=chrome", "-Dvorlen.out={work}/out.json"]),
    ("JFR method trace (no stacks)", "plain", [JFR_TRACE]),
    ("vorlen text, compact, to a file", "traced", ["-Dvorlen.format=compact", "-Dvorlen.out={work}/out.trace"]),
]
EXACT = [
    ("exact form, untouched", "plain", []),
    ("exact form, vorlen summary", "exact", ["-Dvorlen.summary={work}/out.summary"]),
    ("exact form, vorlen chrome to a file", "exact", ["-Dvorlen.format=chrome", "-Dvorlen.out={work}/out.json"]),
]
DEEP_DEPTHS = ["1100", "3000"]
THREADED = [
    ("1 thread, untouched", "plain", ["1"], []),
    ("1 thread, vorlen text, compact, to a file", "traced", ["1"],
     ["-Dvorlen.format=compact", "-Dvorlen.out={work}/out.trace"]),
    ("8 threads, untouched", "plain", ["8"], []),
    ("8 threads, vorlen text, compact, to a file", "traced", ["8"],
     ["-Dvorlen.format=compact", "-Dvorlen.out={work}/out.trace"]),
]

FIB27 = [
    ("untouched", "plain", []),
    ("vorlen summary", "traced", ["-Dvorlen.summary={work}/out.summary"]),
    ("JFR method timing", "plain", [JFR_TIMING]),
]
KNOWN_SPINS = ["50", "100", "200"]
KNOWN = [
    ("untouched", "plain", []),
    ("raw", "traced", ["-Dvorlen.folded={work}/out.folded"]),
    ("compensated", "traced", ["-Dvorlen.compensate=on", "-Dvorlen.folded={work}/out.folded"]),
]
# The stacks of Known's timed loops, by what the report calls them; each loop makes a million calls.
KNOWN_STACKS = {"empty": "main;calls;empty", "caller of empty": "main;calls", "spin": "main;spins;spin",
                "caller of spin": "main;spins"}
KNOWN_CALLS = 1000000
BRIEF = [
    ("untouched", "plain", []),
    ("summary", "traced", ["-Dvorlen.summary={work}/out.summary"]),
    ("summary, compensated", "traced", ["-Dvorlen.compensate=on", "-Dvorlen.summary={work}/out.summary"]),
]


def find_jdk():
    """(bin directory, whether its Flight Recorder has the method events): a JDK 25 or later if any."""
    homes = ([os.environ["JAVA_HOME"]] if os.environ.get("JAVA_HOME") else []) + sorted(glob.glob("/usr/lib/jvm/*"))
    for home in homes:
        java = os.path.join(home, "bin", "java")
        if os.path.exists(java) and major_version(java) >= 25:
            return os.path.join(home, "bin"), True
    return "", False


def major_version(java):
    result = subprocess.run([java, "-XshowSettings:properties", "-version"], capture_output=True, text=True)
    for line in result.stderr.split("\n"):
        name, _, value = line.partition("=")
        if name.strip() == "java.version":
            parts = value.strip().split(".")   # 25.0.1, 17.0.15, or 1.8.0_402 before Java 9
            return int(parts[1] if parts[0] == "1" else parts[0].split("-")[0])
    return 0


def tool(jdk, name):
    return os.path.join(jdk, name) if jdk else name


def instrument(vorlen, options, sources, directory):
    """The sources as vorlen with these options writes them, in directory: [their paths]."""
    os.makedirs(directory)
    written = []
    for source in sources:
        written.append(os.path.join(directory, os.path.basename(source)))
        with open(source, "rb") as text, open(written[-1], "wb") as out:
            subprocess.run([vorlen] + options, stdin=text, stdout=out, check=True)
    return written


def build(vorlen, jar, jdk, work):
    sources = [os.path.join(HERE, name) for name in WORKLOADS.values()]
    traced = instrument(vorlen, [], sources, os.path.join(work, "traced-src"))
    exact = instrument(vorlen, ["--exact"], [os.path.join(HERE, name) for name in ("Fib.java", "Deep.java")],
                       os.path.join(work, "exact-src"))
    javac = tool(jdk, "javac")
    subprocess.run([javac, "-nowarn", "-d", os.path.join(work, "plain")] + sources, check=True)
    subprocess.run([javac, "-nowarn", "-cp", jar, "-d", os.path.join(work, "traced")] + traced, check=True)
    subprocess.run([javac, "-nowarn", "-cp", jar, "-d", os.path.join(work, "exact")] + exact, check=True)


def run_brief(jdk, jar, work, classes, options):
    """The wall time of one run of Brief, in ms."""
    classpath = os.path.join(work, classes) + ("" if classes == "plain" else os.pathsep + jar)
    options = [option.format(work=work) for option in options]
    started = time.monotonic()
    subprocess.run([tool(jdk, "java")] + options + ["-cp", classpath, "Brief"], capture_output=True, check=True)
    return (time.monotonic() - started) * 1000


def run_known(jdk, jar, work, classes, arguments, options):
    """{figure: value} of one run of Known: the loops' ns per call untouched, else each timed method's own
    ns per call from the folded stacks; and the run's wall time in ms."""
    classpath = os.path.join(work, classes) + ("" if classes == "plain" else os.pathsep + jar)
    options = [option.format(work=work) for option in options]
    started = time.monotonic()
    result = subprocess.run([tool(jdk, "java")] + options + ["-cp", classpath, "Known"] + arguments,
                            capture_output=True, text=True, check=True)
    figures = {"wall ms": (time.monotonic() - started) * 1000}
    if classes == "plain":
        empty_loop, spin_loop = result.stdout.split()[:2]
        figures.update({"empty": 0.0, "caller of empty": float(empty_loop), "spin": float(spin_loop),
                        "caller of spin": 0.0})
    else:
        folded = os.path.join(work, "out.folded")
        weights = {}
        with open(folded) as lines:
            for line in lines:
                stack, _, weight = line.rpartition(" ")
                weights[stack] = int(weight)
        os.remove(folded)
        for name, stack in KNOWN_STACKS.items():
            figures[name] = weights.get(stack, 0) * 1000 / KNOWN_CALLS
    return figures


def build_against(revision, jdk, work):
    """The runtime of a git revision of this repository, compiled into work/against-REVISION."""
    sources = os.path.join(work, "against-src-" + revision)
    os.makedirs(sources)
    archive = subprocess.run(["git", "-C", os.path.join(HERE, "..", ".."), "archive", revision, "runtime/Vorlen"],
                             capture_output=True, check=True).stdout
    subprocess.run(["tar", "-x", "-C", sources], input=archive, check=True)
    java_files = glob.glob(os.path.join(sources, "runtime", "Vorlen", "*.java"))
    subprocess.run([tool(jdk, "javac"), "-nowarn", "--release", "8", "-d", os.path.join(work, "against-" + revision)]
                   + java_files, check=True)


def run_once(jdk, jar, work, classes, main, arguments, options):
    """[ns per call]: by the program's own clock; for Threads, by processor time and by elapsed time."""
    if classes == "plain":
        classpath = os.path.join(work, "plain")
    elif classes.startswith("against-"):
        classpath = os.path.join(work, "traced") + os.pathsep + os.path.join(work, classes)
    else:
        classpath = os.path.join(work, classes) + os.pathsep + jar
    options = [option.format(work=work) for option in options]
    result = subprocess.run([tool(jdk, "java")] + options + ["-cp", classpath, main] + arguments,
                            capture_output=True, text=True, check=True)
    calls, *nanos = result.stdout.strip().split("\n")[-1].split()
    for leftover in glob.glob(os.path.join(work, "out.*")) + glob.glob(os.path.join(work, "*.jfr")):
        os.remove(leftover)
    return [int(figure) / int(calls) for figure in nanos[:2 if main == "Threads" else 1]]


def against_row(revision):
    """The summary's row with the runtime of revision."""
    return (f"vorlen summary, the runtime of {revision}", "against-" + revision, ["-Dvorlen.summary={work}/out.summary"])


def plan(with_jfr, before, against):
    """[(workload, row, classes, main, arguments, options, jar or None for the build's)] of one round."""
    rows = []
    for workload in ("Fib", "Calls"):
        for row, classes, options in SINGLE + [against_row(revision) for revision in against]:
            if with_jfr or "JFR" not in row:
                rows.append((workload, row, classes, workload, [], options))
    for row, classes, options in FIB27:
        if with_jfr or "JFR" not in row:
            rows.append(("Fib27", row, classes, "Fib", ["27"], options))
    for row, classes, options in EXACT:
        rows.append(("Fib", row, classes, "Fib", [], options))
    for row, classes, arguments, options in THREADED:
        rows.append(("Threads", row, classes, "Threads", arguments, options))
    for depth in DEEP_DEPTHS:
        for row, classes, options in EXACT[:2]:
            rows.append((f"Deep {depth}", row, classes, "Deep", [depth], options))
    runs = []
    for workload, row, classes, main, arguments, options in rows:
        runs.append((workload, row, classes, main, arguments, options, None))
        if before and classes != "plain" and not classes.startswith("against-"):
            runs.append((workload, row + " (before)", classes, main, arguments, options, before))
    for nanos in KNOWN_SPINS:
        for row, classes, options in KNOWN:
            runs.append(("Known", f"spin {nanos} ns, {row}", classes, "Known", [nanos], options, None))
    for row, classes, options in BRIEF:
        runs.append(("Brief", row, classes, "Brief", [], options, None))
    return runs


def report_brief(figures, rounds):
    print(f"\nBrief: wall time of a run of two traced calls, median of {rounds} rounds")
    for row, _, _ in BRIEF:
        print(f"  {row:25} {statistics.median(figures[('Brief', row)]):7.1f} ms")


def report_known(figures, rounds):
    print(f"\nKnown: each method's own ns per call in the timed loops, median of {rounds} rounds;")
    print("the truth is the untouched loop's ns per call (the empty method's own time is taken as 0, and the")
    print("spinning caller's loop as 0: the untouched program cannot time them apart)")
    for nanos in KNOWN_SPINS:
        medians = {row: {name: statistics.median(run[name] for run in figures[("Known", f"spin {nanos} ns, {row}")])
                         for name in list(KNOWN_STACKS) + ["wall ms"]}
                   for row, _, _ in KNOWN}
        print(f"  spin {nanos} ns; wall time of a run: untouched {medians['untouched']['wall ms']:.0f} ms,"
              f" raw {medians['raw']['wall ms']:.0f} ms, compensated {medians['compensated']['wall ms']:.0f} ms")
        for name in KNOWN_STACKS:
            truth, raw, compensated = (medians[row][name] for row in ("untouched", "raw", "compensated"))
            errors = "" if truth == 0 else (f"   error raw {100 * (raw - truth) / truth:+6.1f}%,"
                                            f" compensated {100 * (compensated - truth) / truth:+6.1f}%")
            print(f"    {name:16} truth {truth:7.1f}   raw {raw:7.1f}   compensated {compensated:7.1f}{errors}")


def report(runs, figures, rounds, jdk_note):
    print(f"ns per traced call, median of {rounds} rounds; {jdk_note}")
    print("cost: less the untouched run's median (per thread for Threads: its processor time, then elapsed)")
    for workload in ["Fib", "Fib27", "Calls", "Threads"] + [f"Deep {depth}" for depth in DEEP_DEPTHS]:
        print(f"\n{workload}")
        medians = {}
        for w, row, *_ in runs:
            if w == workload:
                columns = list(zip(*figures[(w, row)]))
                medians[row] = [statistics.median(column) for column in columns]
        for row, median in medians.items():
            base = medians.get("8 threads, untouched" if row.startswith("8 threads") else
                               "1 thread, untouched" if row.startswith("1 thread") else
                               "exact form, untouched" if row.startswith("exact") else "untouched")
            text = "   ".join(f"{m:8.1f} ns   cost {m - b:7.1f} ns" for m, b in zip(median, base))
            print(f"  {row:56} {text}")


def main():
    arguments = sys.argv[1:]
    before = None
    if "--before" in arguments:
        at = arguments.index("--before")
        before = os.path.abspath(arguments[at + 1])
        del arguments[at:at + 2]
    against = []
    while "--against" in arguments:
        at = arguments.index("--against")
        against.append(arguments[at + 1])
        del arguments[at:at + 2]
    if not arguments:
        print(__doc__)
        return 2
    build_dir = arguments[0]
    rounds = int(arguments[1]) if len(arguments) > 1 else 7
    jar = os.path.join(build_dir, "vorlen-runtime.jar")
    jdk, with_jfr = find_jdk()
    jdk_note = (f"JDK {major_version(tool(jdk, 'java'))} at {os.path.dirname(jdk)}" if with_jfr else
                "no JDK 25 found: java on PATH, and no JFR rows (its method events need JDK 25)")
    with tempfile.TemporaryDirectory() as work:
        build(os.path.join(build_dir, "vorlen"), jar, jdk, work)
        for revision in against:
            build_against(revision, jdk, work)
            jdk_note += f"; --against {revision}"
        runs = plan(with_jfr, before, against)
        figures = {}
        for round_number in range(rounds):
            start = round_number % len(runs)
            for workload, row, classes, main_class, program_arguments, options, other in runs[start:] + runs[:start]:
                if workload == "Brief":
                    figure = run_brief(jdk, other or jar, work, classes, options)
                elif workload == "Known":
                    figure = run_known(jdk, other or jar, work, classes, program_arguments, options)
                else:
                    figure = run_once(jdk, other or jar, work, classes, main_class, program_arguments, options)
                figures.setdefault((workload, row), []).append(figure)
        report(runs, figures, rounds, jdk_note)
        report_known(figures, rounds)
        report_brief(figures, rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
