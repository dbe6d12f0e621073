#!/usr/bin/env python3
"""Each fixture of features/ against JDK 25's javac, one line a fixture, exit status 1 on any mismatch:

- it compiles with --release N for the release N its first line names (8 for one before 8, the oldest
  javac 25 takes) and with --release 25, and its main runs and prints;
- it fails to parse with --release N-1 (parse only), where N-1 is 8 or later; a fixture whose feature is
  not syntax says "// earlier releases: parse it" and fails to compile there instead;
- with "// last release: L": it compiles with L where L is 8 or later, and the release after L (8 at the
  earliest) refuses it at parse, as it does a word that became a keyword;
- its frame names are the list features/NAME.frames (frame_names.py writes it).

Without a JDK 25 it prints why and exits with 77, the status CTest reads as skipped.

  check_fixtures.py [FIXTURE...]
"""
import concurrent.futures
import os
import sys
import tempfile

import frame_names
from frame_names import Failure, Fixture, release_number

PARSE_ONLY = ["-XDshould-stop.ifError=PARSE", "-XDshould-stop.ifNoError=PARSE"]
OLDEST = 8
NEWEST = 25


def javac(jdk, fixture, release, classes, parse_only=False):
    """javac's exit status and messages for the fixture's sources at that release."""
    result = frame_names.run([os.path.join(jdk, "javac"), "-nowarn", "-Xlint:-options", "--release", str(release),
                              "-d", classes] + (PARSE_ONLY if parse_only else []) + fixture.sources)
    return result.returncode, result.stderr


def releases_to_compile(fixture):
    first = max(OLDEST, int(release_number(fixture.release)))
    last = NEWEST if fixture.last is None else int(release_number(fixture.last))
    return sorted({first, last}) if last >= OLDEST else []


def refusing_release(fixture):
    """The release that must refuse the fixture (None where javac 25 takes none before it), and how:
    "parse" or "compile"."""
    if fixture.last is not None:
        return max(OLDEST, int(release_number(fixture.last)) + 1), "parse"
    before = int(release_number(fixture.release)) - 1
    if before < OLDEST:
        return None, None
    return before, "compile" if fixture.earlier_parses else "parse"


def check_runs(jdk, fixture, classes):
    if fixture.main is None:
        return "no main"
    result = frame_names.run([os.path.join(jdk, "java"), "-cp", classes, fixture.main])
    if result.returncode != 0 or not result.stdout:
        raise Failure(f"java {fixture.main}: exit status {result.returncode}, output {result.stdout!r}\n{result.stderr}")
    return "runs (" + " / ".join(result.stdout.split("\n")).strip(" /") + ")"


def check_refused(jdk, fixture, work):
    release, how = refusing_release(fixture)
    if release is None:
        return f"javac 25 takes no release before {fixture.release}"
    status, messages = javac(jdk, fixture, release, os.path.join(work, "refused"), parse_only=how == "parse")
    if status == 0:
        raise Failure(f"--release {release} {'parses' if how == 'parse' else 'compiles'} it")
    if how == "compile":
        parsed, messages = javac(jdk, fixture, release, os.path.join(work, "parsed"), parse_only=True)
        if parsed != 0:
            raise Failure(f"--release {release} refuses it at parse, the header says it parses:\n{messages}")
    return f"--release {release} refuses it at {how}"


def check_frames(jdk, fixture, classes):
    if fixture.newest_release() is None:
        return "no frame list"
    path = frame_names.frames_path(fixture.name)
    if not os.path.exists(path):
        raise Failure(f"no {os.path.basename(path)}: write it with frame_names.py --write {fixture.name}")
    with open(path, encoding="utf-8") as committed:
        expected = committed.read().splitlines()
    names = frame_names.frame_names(jdk, fixture, classes)
    if names != expected:
        raise Failure(f"the frame names differ from {os.path.basename(path)}: "
                      f"only in the class files {sorted(set(names) - set(expected))}, "
                      f"only in the list {sorted(set(expected) - set(names))}")
    return f"{len(names)} frame names"


def check(jdk, name):
    """One line on one fixture: "ok NAME: ..." or "FAIL NAME: ..."."""
    try:
        fixture = Fixture(name)
        said = []
        with tempfile.TemporaryDirectory(prefix="fixture-") as work:
            compiled = releases_to_compile(fixture)
            for release in compiled:
                classes = os.path.join(work, str(release))
                status, messages = javac(jdk, fixture, release, classes)
                if status != 0:
                    raise Failure(f"--release {release} refuses it:\n{messages}")
            if compiled:
                said.append("compiles with --release " + " and ".join(map(str, compiled)))
                said.append(check_runs(jdk, fixture, os.path.join(work, str(compiled[-1]))))
            said.append(check_refused(jdk, fixture, work))
            newest = os.path.join(work, str(compiled[-1])) if compiled else None
            said.append(check_frames(jdk, fixture, newest))
        return True, f"ok   {name}: " + ", ".join(said)
    except Failure as failure:
        return False, f"FAIL {name}: {failure}"


def main():
    jdk = frame_names.find_jdk()
    if jdk is None:
        print(f"check_fixtures.py: skipped: {frame_names.NO_JDK}")
        return 77
    names = sys.argv[1:] or frame_names.fixtures()
    workers = min(4, os.cpu_count() or 1)
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(lambda name: check(jdk, name), names))
    for _, line in results:
        print(line)
    failed = sum(1 for ok, _ in results if not ok)
    print(f"{len(results) - failed} of {len(results)} fixtures as their headers say")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
