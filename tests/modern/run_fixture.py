#!/usr/bin/env python3
"""One fixture of features/ through vorlen, checked against JDK 25:

- vorlen --exact --dialect=N --stdin-name=SOURCE writes each source with exit status 0 and nothing on
  standard error (the name is the source's, for a compact source file's class); the output compiles with javac --release N (8 at the earliest) beside the test runtime of
  tests/exact/runtime, and runs: it prints what the untouched program prints, and the test runtime,
  which compares every name with the JVM's stack trace and every receiver with the method's
  modifiers, reports no fault, as many leaves as enters and no call left open;
- the names the calls pass, "NAME" with this and "NAME static" with null, are the lines of NAME.frames,
  less toString, which is never traced;
- vorlen --dialect=N (the default form) writes each source with exit status 0, and javac parses the
  output (its documented limits can leave an unreachable leave call, which only compiling refuses);
- in both forms, module-info.java and package-info.java come out as they went in, line ends aside;
- at the fixture's own release, each output is the golden one beside its source: SOURCE.exact for
  the exact form, SOURCE.out for the default one. --write-goldens writes them instead, for a new
  fixture or dialect once the output is checked.

A fixture valid only before 8, which javac 25 cannot compile, gets only the first and the last
checks.

N is the fixture's release, or the one given with --dialect. Without a JDK 25 it prints why and exits
with 77, the status CTest reads as skipped.

With --refused, it checks instead that the dialect before the fixture's release refuses each source of
that release (exit status 2, a syntax error) with a note naming --dialect=RELEASE, unless the header
says the earlier releases parse it; and, with a last release L, that the dialect after L refuses it
with a note naming --dialect=L. It needs no JDK.

  run_fixture.py --vorlen VORLEN --work DIR [--dialect N] [--write-goldens] FIXTURE
  run_fixture.py --vorlen VORLEN --refused FIXTURE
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
DIALECTS = ["1.0", "1.1", "1.2", "1.3", "1.4"] + [str(n) for n in range(5, 26)]
SYNTAX_ERROR = 2
TEST_RUNTIME = os.path.join(frame_names.HERE, "..", "exact", "runtime", "Vorlen", "Vorlen.java")


def instrument(vorlen, options, fixture, folder, outputs):
    """Each source of the fixture as vorlen writes it with the options, at the same path under folder;
    outputs gets (source, bytes) of each."""
    written = []
    for source in fixture.sources:
        # The source's name, which names a compact source file's class.
        named = options + [f"--stdin-name={os.path.relpath(source, frame_names.FEATURES)}"]
        with open(source, "rb") as text:
            result = subprocess.run([vorlen] + named, stdin=text, capture_output=True)
        if result.returncode != 0 or result.stderr:
            raise Failure(f"vorlen {' '.join(named)} < {os.path.relpath(source, frame_names.FEATURES)}: exit status "
                          f"{result.returncode}\n{result.stderr.decode(errors='replace')}")
        if os.path.basename(source) in DECLARE_NO_TYPE:
            check_unchanged(source, text_mode(source), result.stdout, options)
        outputs.append((source, result.stdout))
        path = os.path.join(folder, os.path.relpath(source, frame_names.FEATURES))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(result.stdout)
        written.append(path)
    return written


def check_golden(path, output, write):
    if write:
        with open(path + ".tmp", "wb") as out:
            out.write(output)
        os.replace(path + ".tmp", path)
        return
    if not os.path.exists(path):
        raise Failure(f"no {os.path.relpath(path, frame_names.FEATURES)}: once the output is right, "
                      "write it with run_fixture.py --write-goldens")
    with open(path, "rb") as expected:
        if expected.read() != output:
            raise Failure(f"the output differs from {os.path.relpath(path, frame_names.FEATURES)}")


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


def refusals(fixture):
    """(dialect that must refuse the fixture, dialect its note must name, sources it must refuse)."""
    found = []
    position = DIALECTS.index(fixture.release)
    if position > 0 and not fixture.earlier_parses:
        newest = [source for source, release in fixture.releases.items() if release == fixture.release]
        found.append((DIALECTS[position - 1], fixture.release, newest))
    if fixture.last is not None and fixture.last != DIALECTS[-1]:
        found.append((DIALECTS[DIALECTS.index(fixture.last) + 1], fixture.last, fixture.sources))
    return found


def check_refused(vorlen, fixture):
    said = []
    for dialect, named, sources in refusals(fixture):
        for source in sources:
            with open(source, "rb") as text:
                result = subprocess.run([vorlen, f"--dialect={dialect}", "--diagnostics=stderr"], stdin=text,
                                        capture_output=True)
            messages = result.stderr.decode(errors="replace")
            naming = re.compile(rf"note:.*--dialect={re.escape(named)}(?![\d.])")
            notes = [line for line in messages.splitlines() if naming.search(line)]
            if result.returncode != SYNTAX_ERROR or "error: syntax error" not in messages or not notes:
                raise Failure(f"--dialect={dialect} < {os.path.relpath(source, frame_names.FEATURES)}: exit status "
                              f"{result.returncode}, where a syntax error with a note naming --dialect={named} "
                              f"is due:\n{messages}")
        said.append(f"--dialect={dialect} refuses it, naming --dialect={named}")
    return "; ".join(said) or "no dialect to refuse it"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vorlen", required=True)
    parser.add_argument("--work")
    parser.add_argument("--dialect")
    parser.add_argument("--refused", action="store_true")
    parser.add_argument("--write-goldens", action="store_true")
    parser.add_argument("fixture")
    args = parser.parse_args()
    name = os.path.basename(args.fixture.rstrip("/"))
    name = name[:-len(".java")] if name.endswith(".java") else name
    if args.refused:
        try:
            print(f"{name}: {check_refused(args.vorlen, Fixture(name))}")
        except Failure as failure:
            print(f"{name}: {failure}")
            return 1
        return 0
    if not args.work:
        parser.error("--work is needed, but with --refused")
    jdk = frame_names.find_jdk()
    if jdk is None:
        print(f"run_fixture.py: skipped: {frame_names.NO_JDK}")
        return 77
    shutil.rmtree(args.work, ignore_errors=True)
    try:
        print(check_fixture(args, jdk, Fixture(name)))
    except Failure as failure:
        print(f"{name}: {failure}")
        return 1
    return 0


def check_goldens(args, fixture, dialect, exact_outputs, default_outputs):
    """The golden outputs are those of the fixture's own release, written only once every check passed."""
    if dialect == fixture.release:
        for suffix, outputs in ((".exact", exact_outputs), (".out", default_outputs)):
            for source, output in outputs:
                check_golden(source + suffix, output, args.write_goldens)


def instrumented_only(args, fixture, dialect, exact_outputs):
    """A fixture that javac 25 cannot compile (valid only before 8): its outputs and their goldens."""
    default_outputs = []
    instrument(args.vorlen, [f"--dialect={dialect}"], fixture, os.path.join(args.work, "default"), default_outputs)
    check_goldens(args, fixture, dialect, exact_outputs, default_outputs)
    return (f"{fixture.name}, --dialect={dialect}: both outputs as their goldens; no release javac 25 compiles "
            f"takes it, so nothing more is checked")


def check_fixture(args, jdk, fixture):
    dialect = args.dialect or fixture.release
    release = max(OLDEST, int(release_number(dialect)))
    exact_outputs, default_outputs = [], []
    exact = instrument(args.vorlen, ["--exact", f"--dialect={dialect}"], fixture, os.path.join(args.work, "exact"),
                       exact_outputs)
    if fixture.newest_release() is None:
        return instrumented_only(args, fixture, dialect, exact_outputs)
    names = passed_names(exact)
    check_names(fixture, names)
    plain = os.path.join(args.work, "plain")
    javac(jdk, release, fixture.sources, plain)
    traced = os.path.join(args.work, "traced")
    javac(jdk, release, [TEST_RUNTIME] + exact, traced)
    report = check_run(jdk, fixture, plain, traced) if fixture.main else "no main"
    default = instrument(args.vorlen, [f"--dialect={dialect}"], fixture, os.path.join(args.work, "default"),
                         default_outputs)
    javac(jdk, release, [TEST_RUNTIME] + default, os.path.join(args.work, "default-classes"), parse_only=True)
    check_goldens(args, fixture, dialect, exact_outputs, default_outputs)
    return f"{fixture.name}, --dialect={dialect}: {len(names)} names as {fixture.name}.frames lists; {report}"


if __name__ == "__main__":
    sys.exit(main())
