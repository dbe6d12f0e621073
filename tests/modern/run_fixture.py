#!/usr/bin/env python3
"""One fixture of features/ through vorlen, checked against JDK 25:

- vorlen --exact --dialect=N writes each source with exit status 0 and nothing on standard error; the
  output compiles with javac --release N (8 at the earliest) beside the test runtime of
  tests/exact/runtime, and runs: it prints what the untouched program prints, and the test runtime,
  which compares every name with the JVM's stack trace and every receiver with the method's
  modifiers, reports no fault, as many leaves as enters and no call left open;
- the names the calls pass, "NAME" with this and "NAME static" with null, are the lines of NAME.frames,
  less toString, which is never traced;
- vorlen --dialect=N (the default form) writes each source with exit status 0, and javac parses the
  output (its documented limits can leave an unreachable leave call, which only compiling refuses);
- in both forms, module-info.java and package-info.java come out as they went in, line ends aside.

N is the fixture's release, or the one given with --dialect. Without a JDK 25 it prints why and exits
with 77, the status CTest reads as skipped.

  run_fixture.py --vorlen VORLEN --work DIR [--dialect N] FIXTURE
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

import frame_names
from check_fixtures import PARSE_ONLY, OLDEST
from frame_names import Failure, Fixture, release_number

CALL = re.compile(r'Vorlen\.Vorlen\.(?:enter|leave)\("([^"]*)", (this|null)\);')
REPORT = re.compile(r"^vorlen-test: (\d+) enters, (\d+) leaves, (\d+) faults, (\d+) open; entered ?(.*)$")
DECLARE_NO_TYPE = ("module-info.java", "package-info.java")
TEST_RUNTIME = os.path.join(frame_names.HERE, "..", "exact", "runtime", "Vorlen", "Vorlen.java")


def instrument(vorlen, options, fixture, folder):
    """Each source of the fixture as vorlen writes it with the options, at the same path under folder."""
    written = []
    for source in fixture.sources:
        with open(source, "rb") as text:
            result = subprocess.run([vorlen] + options, stdin=text, capture_output=True)
        if result.returncode != 0 or result.stderr:
            raise Failure(f"vorlen {' '.join(options)} < {os.path.relpath(source, frame_names.FEATURES)}: exit status "
                          f"{result.returncode}\n{result.stderr.decode(errors='replace')}")
        if os.path.basename(source) in DECLARE_NO_TYPE:
            check_unchanged(source, text_mode(source), result.stdout, options)
        path = os.path.join(folder, os.path.relpath(source, frame_names.FEATURES))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(result.stdout)
        written.append(path)
    return written


def text_mode(source):
    """The bytes vorlen writes for a source it inserts nothing in: every line end as CR LF."""
    with open(source, "rb") as text:
        return text.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def check_unchanged(source, expected, output, options):
    if output != expected:
        raise Failure(f"vorlen {' '.join(options)} changes {os.path.basename(source)}, where it is to insert nothing")


def javac(jdk, release, sources, classes, parse_only=False):
    result = frame_names.run([os.path.join(jdk, "javac"), "-nowarn", "-Xlint:-options", "--release", str(release),
                              "-d", classes] + (PARSE_ONLY if parse_only else []) + sources)
    if result.returncode != 0:
        raise Failure(f"javac --release {release}{' (parse only)' if parse_only else ''} refuses "
                      f"the output:\n{result.stderr}")


def passed_names(paths):
    """The lines NAME or NAME static of every call in the instrumented sources."""
    names = set()
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as text:
            for name, receiver in CALL.findall(text.read()):
                names.add(name + (" static" if receiver == "null" else ""))
    return names


def check_names(fixture, names):
    with open(frame_names.frames_path(fixture.name), encoding="utf-8") as listed:
        expected = {line for line in listed.read().splitlines() if not line.split()[0].endswith(".toString")}
    if names != expected:
        raise Failure(f"the names passed differ from {fixture.name}.frames: only passed {sorted(names - expected)}, "
                      f"only listed {sorted(expected - names)}")


def check_run(jdk, fixture, plain, traced):
    java = os.path.join(jdk, "java")
    untouched = frame_names.run([java, "-cp", plain, fixture.main])
    result = frame_names.run([java, "-cp", traced, fixture.main])
    if result.returncode != 0 or result.stdout != untouched.stdout:
        raise Failure(f"the traced program: exit status {result.returncode}, prints {result.stdout!r} where the "
                      f"untouched one prints {untouched.stdout!r}\n{result.stderr}")
    lines = result.stderr.splitlines()
    match = REPORT.match(lines[-1]) if len(lines) == 1 else None
    if not match:
        raise Failure("the test runtime reports:\n" + result.stderr)
    enters, leaves, faults, still_open, _ = match.groups()
    if int(faults) != 0 or enters != leaves or int(still_open) != 0 or int(enters) == 0:
        raise Failure("the test runtime reports: " + lines[-1])
    return lines[-1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vorlen", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--dialect")
    parser.add_argument("fixture")
    args = parser.parse_args()
    jdk = frame_names.find_jdk()
    if jdk is None:
        print(f"run_fixture.py: skipped: no JDK 25 (set JDK25_HOME, or install it at {frame_names.DEFAULT_JDK})")
        return 77
    name = os.path.basename(args.fixture.rstrip("/"))
    name = name[:-len(".java")] if name.endswith(".java") else name
    shutil.rmtree(args.work, ignore_errors=True)
    try:
        fixture = Fixture(name)
        dialect = args.dialect or fixture.release
        release = max(OLDEST, int(release_number(dialect)))
        exact = instrument(args.vorlen, ["--exact", f"--dialect={dialect}"], fixture, os.path.join(args.work, "exact"))
        names = passed_names(exact)
        check_names(fixture, names)
        plain = os.path.join(args.work, "plain")
        javac(jdk, release, fixture.sources, plain)
        traced = os.path.join(args.work, "traced")
        javac(jdk, release, [TEST_RUNTIME] + exact, traced)
        report = check_run(jdk, fixture, plain, traced) if fixture.main else "no main"
        default = instrument(args.vorlen, [f"--dialect={dialect}"], fixture, os.path.join(args.work, "default"))
        javac(jdk, release, [TEST_RUNTIME] + default, os.path.join(args.work, "default-classes"), parse_only=True)
    except Failure as failure:
        print(f"{name}: {failure}")
        return 1
    print(f"{name}, --dialect={dialect}: {len(names)} names as {name}.frames lists; {report}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
