#!/usr/bin/env python3
"""The Chrome trace events in a real trace viewer: programs/Tracks.java (three platform threads, 100
unnamed and 100 named virtual threads that park inside their calls) runs with vorlen.format=chrome, and
headless Chromium opens the file in speedscope, which reads the Trace Event Format; the viewer's page is
read back through its DOM (viewer/probe.js):

  - the viewer reads the file without a warning: no event ends outside its caller, none is left open;
  - it shows one track per thread, each named PROGRAM (pid P), LABEL (tid T), in the order of the
    thread numbers, main first: the program's names, virtual-ID for an unnamed virtual thread;
  - on the tracks of a platform thread, an unnamed and a named virtual thread, the Sandwich view's
    total and self time of every method are those of the file's calls nested by their times, to the
    viewer's rounding: each call drawn inside its caller.

And the checks can fail: the same file with one call made to end after its caller's end draws the
viewer's warning. Exit status 77 (skipped), with the reason printed, where chromium or the viewer is
missing (scripts/install-deps installs both).
"""
import argparse
import base64
import html
import json
import os
import re
import shutil
import subprocess
import sys

import run_e2e
from views import Failure

HERE = os.path.dirname(os.path.abspath(__file__))
PROBE = os.path.join(HERE, "viewer", "probe.js")
VIRTUAL = 200
PLATFORM = ["main", "worker-0", "worker-1", "worker-2"]
REPORT = re.compile(r'<pre id="vorlen-report">(.*?)</pre>', re.S)
SHOWN_TIME = re.compile(r"^([0-9.]+)(ns|µs|ms|s)\b")
NANOSECONDS = {"ns": 1, "µs": 1e3, "ms": 1e6, "s": 1e9}


def expect(what, found, wanted):
    if found != wanted:
        raise Failure(f"{what}: {found!r}, not {wanted!r}")


def run_program(args):
    traced = run_e2e.instrument(args.vorlen, [args.source], os.path.join(args.work, "traced"))
    classes = os.path.join(args.work, "classes")
    run_e2e.compile_java(args.javac, traced, classes, args.runtime)
    trace = os.path.join(args.work, "trace.json")
    result = subprocess.run([args.java, "-Djdk.virtualThreadScheduler.parallelism=4", "-Dvorlen.format=chrome",
                             f"-Dvorlen.out={trace}", "-cp", os.pathsep.join([args.runtime, classes]), "Tracks"],
                            capture_output=True, check=False, timeout=120)
    run_e2e.expect_clean(result, "Tracks")
    expect("Tracks's output", result.stdout, b"done\n")
    with open(trace, "rb") as text:
        return text.read()


def open_in_viewer(args, trace, name, tracks):
    """The viewer's report on the trace: what it warned of, its tracks, the Sandwich tables of tracks."""
    profile = os.path.join(args.work, name + ".js")
    with open(profile, "w", encoding="ascii") as out:
        out.write(f"speedscope.loadFileFromBase64({json.dumps(name + '.json')}, "
                  f"{json.dumps(base64.b64encode(trace).decode('ascii'))})")
    with open(args.viewer, encoding="utf-8") as page, open(PROBE, encoding="utf-8") as probe:
        text = page.read()
        script = f"<script>window.vorlenTracks = {json.dumps(tracks)};\n{probe.read()}</script>"
    base = "file://" + os.path.dirname(os.path.abspath(args.viewer)) + "/"
    page_path = os.path.join(args.work, name + ".html")
    with open(page_path, "w", encoding="utf-8") as out:
        out.write(text.replace("<head>", f'<head>\n<base href="{base}">\n{script}', 1))
    flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--window-size=1400,900", "--virtual-time-budget=60000",
             f"--user-data-dir={os.path.join(args.work, 'chromium-' + name)}"]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")
    result = subprocess.run([args.chromium] + flags + ["--dump-dom", f"file://{page_path}#localProfilePath={profile}"],
                            capture_output=True, check=False, timeout=180)
    found = REPORT.search(result.stdout.decode("utf-8", errors="replace"))
    if result.returncode != 0 or not found:
        raise Failure(f"chromium wrote no report: exit status {result.returncode}\n"
                      f"{result.stderr.decode(errors='replace')[-2000:]}")
    report = json.loads(html.unescape(found.group(1)))
    if "error" in report:
        raise Failure(f"{name}: {report['error']}")
    return report


def threads_of(events):
    """{tid: label} and {tid: [(start, end, name)]} of the file's events, in nanoseconds."""
    labels, calls = {}, {}
    for event in events:
        if event.get("ph") == "M" and event["name"] == "thread_name":
            labels[event["tid"]] = event["args"]["name"]
        elif event.get("ph") == "X":
            start = round(event["ts"] * 1000)
            calls.setdefault(event["tid"], []).append((start, start + round(event["dur"] * 1000), event["name"]))
    return labels, calls


def totals_and_self(calls):
    """{name: [total, self]} of one thread's calls, nested by their times."""
    times, open_calls = {}, []
    for start, end, name in sorted(calls, key=lambda call: (call[0], -call[1])):
        while open_calls and open_calls[-1][1] <= start:
            open_calls.pop()
        if open_calls:
            if end > open_calls[-1][1]:
                raise Failure(f"the file's {name} at {start} ns ends after its caller")
            times[open_calls[-1][2]][1] -= end - start
        times.setdefault(name, [0, 0])
        times[name][0] += end - start
        times[name][1] += end - start
        open_calls.append((start, end, name))
    return times


def shown_nanoseconds(text):
    found = SHOWN_TIME.match(text)
    if not found:
        raise Failure(f"the viewer shows a time of no known form: {text!r}")
    return float(found.group(1)) * NANOSECONDS[found.group(2)]


def check_sandwich(track, rows, expected):
    """The viewer writes times to three or four figures: each must be the file's, to that rounding."""
    shown = {row[2]: (shown_nanoseconds(row[0]), shown_nanoseconds(row[1])) for row in rows}
    expect(f"the methods of {track}", sorted(shown), sorted(expected))
    for name, (total, own) in expected.items():
        for what, value, wanted in (("total", shown[name][0], total), ("self", shown[name][1], own)):
            if abs(value - wanted) > max(0.006 * wanted, 1):
                raise Failure(f"{track}: the viewer shows {name}'s {what} time as {value:.0f} ns, the file's calls "
                              f"nested by their times give {wanted} ns")


def check_viewer(args, trace):
    document = json.loads(trace)
    events = document["traceEvents"]
    program = next(event["args"]["name"] for event in events if event["name"] == "process_name")
    pid = events[0]["pid"]
    labels, calls = threads_of(events)
    title = {tid: f"{program} (pid {pid}), {label} (tid {tid})" for tid, label in labels.items()}
    by_label = {label: tid for tid, label in labels.items()}
    names = sorted(labels.values())
    unnamed = [name for name in names if re.fullmatch(r"virtual-[0-9]+", name)]
    expect("the unnamed virtual threads", len(unnamed), VIRTUAL // 2)
    expect("the threads the file names", names,
           sorted(PLATFORM + [f"request-{i}" for i in range(VIRTUAL // 2)] + unnamed))
    chosen = [title[by_label[label]] for label in ("worker-1", unnamed[0], "request-7")]
    report = open_in_viewer(args, trace, "tracks", chosen)
    expect("what the viewer warned of", report["seen"], [])
    expect("the viewer's tracks", report["tracks"], [title[tid] for tid in sorted(title)])
    expect("the first track", report["tracks"][0], title[by_label["main"]])
    for track in chosen:
        tid = next(tid for tid, shown in title.items() if shown == track)
        check_sandwich(track, report["sandwiches"][track], totals_and_self(calls[tid]))

    # The control: request-7's last leaf made to end after its caller, middle, has ended.
    tid = by_label["request-7"]
    middle = next(event for event in events if event.get("tid") == tid and event.get("name") == "middle")
    leaf = max((event for event in events if event.get("tid") == tid and event.get("name") == "leaf"),
               key=lambda event: event["ts"])
    leaf["dur"] = round(middle["ts"] + middle["dur"] - leaf["ts"] + 0.5, 3)
    report = open_in_viewer(args, json.dumps(document).encode("utf-8"), "overlapping", [])
    if not any("Tried to end" in line for line in report["seen"]):
        raise Failure(f"the viewer took a call that ends after its caller without a warning: {report['seen']!r}")


def main():
    parser = argparse.ArgumentParser()
    for option in ("vorlen", "javac", "java", "runtime", "work", "chromium", "viewer", "source"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    if not shutil.which(args.chromium):
        print(f"{args.chromium} is missing: no browser to open the trace in (scripts/install-deps installs chromium)")
        return 77
    if not os.path.exists(args.viewer):
        print(f"{args.viewer} is missing: no trace viewer (scripts/install-deps installs speedscope with npm)")
        return 77
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    try:
        check_viewer(args, run_program(args))
        return 0
    except Failure as failure:
        print(failure)
        return 1


if __name__ == "__main__":
    sys.exit(main())
