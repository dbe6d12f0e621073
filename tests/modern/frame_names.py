#!/usr/bin/env python3
"""The frame names of a fixture of features/: every method with a body that the fixture's sources
declare, as javac 25 names it in the class files it writes, one a line, NAME or NAME static, sorted:

    modern.Records$Range.count
    modern.Records.main static

NAME is the binary name of the class file, a ".", and the method's name; "static" marks a method whose
class file flags say static (a static method of a class, an enum, a record or an interface), which is
where the instrumented call passes null. Left out: constructors and initializers, lambda bodies and
everything else javac marks synthetic, methods without code, and the methods javac adds itself (a
record's accessors, toString, equals and hashCode, an enum's values and valueOf), told apart by their
lines: a declared method's code lies in the body written with its name (DeclaredMethods.java).

  frame_names.py --expected FIXTURE     print the list of one fixture (NAME.java or the folder NAME)
  frame_names.py --write [FIXTURE...]   write features/NAME.frames for these fixtures, or for all

The fixture is compiled with --release 25, or with the newest release it is valid in when it names one
("// last release: 8"); one valid only before 8 cannot be compiled by javac 25 and has no list.
"""
import argparse
import atexit
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
FEATURES = os.path.join(HERE, "features")
DEFAULT_JDK = "/usr/lib/jvm/temurin-25-jdk-amd64"
HEADER = re.compile(r"^// (release|last release|main|earlier releases): (\S+(?: \S+)*)$")
THIS_CLASS = re.compile(r"^\s*this_class: #\d+\s+// (\S+)$")
MEMBER = re.compile(r"^  (?P<declaration>[^ ].*);$")
LINE = re.compile(r"^\s+line (\d+): \d+$")
MODIFIERS = {"public", "protected", "private", "static", "final", "synchronized", "native", "abstract",
             "strictfp", "default"}


class Failure(Exception):
    pass


def find_jdk():
    """The bin directory of a JDK 25 or later: JDK25_HOME, else JAVA_HOME, else the first under
    /usr/lib/jvm, the default one first; None without one."""
    if os.environ.get("JDK25_HOME"):
        homes = [os.environ["JDK25_HOME"]]
    else:
        homes = [os.environ.get("JAVA_HOME", ""), DEFAULT_JDK] + sorted(glob.glob("/usr/lib/jvm/*"))
    for home in homes:
        javac = os.path.join(home, "bin", "javac")
        if home and os.path.exists(javac) and javac_major(javac) >= 25:
            return os.path.join(home, "bin")
    return None


NO_JDK = "no JDK 25 or later: JDK25_HOME, JAVA_HOME and /usr/lib/jvm have none"


def javac_major(javac):
    """25 for "javac 25.0.1", 0 where it says nothing of the kind."""
    words = subprocess.run([javac, "-version"], capture_output=True, text=True).stdout.split()
    major = words[1].split(".")[0] if len(words) == 2 else ""
    return int(major) if major.isdigit() else 0


def fixtures():
    """Every fixture's name: the .java files and the folders of features/."""
    names = []
    for entry in sorted(os.listdir(FEATURES)):
        path = os.path.join(FEATURES, entry)
        if entry.endswith(".java") or os.path.isdir(path):
            names.append(entry[:-len(".java")] if entry.endswith(".java") else entry)
    return names


def sources(name):
    folder = os.path.join(FEATURES, name)
    if os.path.isdir(folder):
        return sorted(glob.glob(os.path.join(folder, "**", "*.java"), recursive=True))
    return [folder + ".java"]


def release_number(text):
    """1.0 -> 1.0, 5 -> 5.0, 25 -> 25.0: releases in order."""
    return float(text)


class Fixture:
    """A fixture's sources and what their headers say: the earliest release that accepts it (the newest
    of its sources' releases), the last
    one (None: every release since), the class whose main runs it (None: no main), and whether the
    release before the first parses it (a feature that is not syntax: the compiler refuses it)."""

    def __init__(self, name):
        self.name = name
        self.sources = sources(name)
        if not self.sources:
            raise Failure(f"{name}: no source")
        self.releases, lasts, mains, earlier = {}, [], [], []
        for source in self.sources:
            with open(source, encoding="utf-8") as text:
                for line in text:
                    match = HEADER.match(line.rstrip("\n"))
                    if not match:
                        break
                    if match[1] == "release":
                        self.releases[source] = match[2]
                    else:
                        {"last release": lasts, "main": mains, "earlier releases": earlier}[match[1]].append(match[2])
        if len(self.releases) != len(self.sources):
            raise Failure(f"{name}: a source without a first line // release: N")
        self.release = max(self.releases.values(), key=release_number)
        self.last = lasts[0] if lasts else None
        self.main = mains[0] if mains else None
        self.earlier_parses = "parse it" in earlier

    def newest_release(self):
        """The newest release javac 25 compiles the fixture with, None if it takes none of them."""
        if self.last is None:
            return 25
        return int(self.last) if release_number(self.last) >= 8 else None


def run(command):
    return subprocess.run(command, capture_output=True, text=True, check=False)


def compile_fixture(jdk, fixture, release, classes):
    result = run([os.path.join(jdk, "javac"), "-nowarn", "-Xlint:-options", "--release", str(release),
                  "-d", classes] + fixture.sources)
    if result.returncode != 0:
        raise Failure(f"javac --release {release} refuses it:\n{result.stderr}")


_lister = {}
_lister_lock = threading.Lock()


def lister_classes(jdk):
    """A folder with DeclaredMethods.class, compiled once a run and removed at its end."""
    with _lister_lock:
        if jdk not in _lister:
            folder = tempfile.mkdtemp(prefix="declared-methods-")
            atexit.register(shutil.rmtree, folder, True)
            result = run([os.path.join(jdk, "javac"), "-d", folder, os.path.join(HERE, "DeclaredMethods.java")])
            if result.returncode != 0:
                raise Failure(f"javac DeclaredMethods.java: {result.stderr}")
            _lister[jdk] = folder
        return _lister[jdk]


def declared_bodies(jdk, fixture, release):
    """name -> [(first line, last line)] of every body the sources declare a method of that name with."""
    result = run([os.path.join(jdk, "java"), "-cp", lister_classes(jdk), "DeclaredMethods", str(release)]
                 + fixture.sources)
    if result.returncode != 0:
        raise Failure(f"DeclaredMethods.java: {result.stderr}")
    bodies = {}
    for line in result.stdout.splitlines():
        name, first, last = line.split()
        bodies.setdefault(name, []).append((int(first), int(last)))
    return bodies


def class_file_methods(jdk, path):
    """(binary name, [(name, static, synthetic, has code, lines)]) of one class file, from javap -v."""
    result = run([os.path.join(jdk, "javap"), "-p", "-v", path])
    if result.returncode != 0:
        raise Failure(f"javap -p -v {path}: {result.stderr}")
    binary_name, methods, current = None, [], None
    for line in result.stdout.splitlines():
        match = THIS_CLASS.match(line)
        if match:
            binary_name = match[1].replace("/", ".")
            continue
        match = MEMBER.match(line)
        if match:
            current = member(match["declaration"], binary_name)
            if current is not None:
                methods.append(current)
            continue
        if current is None:
            continue
        if line.startswith("    flags: "):
            current["static"] = "ACC_STATIC" in line
            current["synthetic"] = "ACC_SYNTHETIC" in line
        elif line == "    Code:":
            current["code"] = True
        elif LINE.match(line):
            current["lines"].append(int(LINE.match(line)[1]))
    return binary_name, methods


def member(declaration, binary_name):
    """A method of a javap declaration line, None for a field, an initializer or a constructor."""
    head, paren, _ = declaration.partition("(")
    if not paren:
        return None
    words = head.split()
    # A constructor shows as the class's binary name, after modifiers only.
    if words[-1] == binary_name and all(word in MODIFIERS for word in words[:-1]):
        return None
    return {"name": words[-1], "static": False, "synthetic": False, "code": False, "lines": []}


def is_declared(method, bodies):
    """Whether the method's code lies inside a body the source writes with its name."""
    lines = method["lines"]
    return bool(lines) and any(first <= min(lines) and max(lines) <= last
                               for first, last in bodies.get(method["name"], []))


def frame_names(jdk, fixture, classes=None):
    """The sorted frame names of a fixture, as lines NAME or NAME static; classes, if given, holds the
    class files javac wrote for it at its newest_release()."""
    release = fixture.newest_release()
    if release is None:
        raise Failure(f"valid only up to release {fixture.last}, which javac 25 does not compile")
    if classes is not None:
        return names_in(jdk, fixture, release, classes)
    with tempfile.TemporaryDirectory(prefix="frames-") as classes:
        compile_fixture(jdk, fixture, release, classes)
        return names_in(jdk, fixture, release, classes)


def names_in(jdk, fixture, release, classes):
    bodies = declared_bodies(jdk, fixture, release)
    names = set()
    for path in sorted(glob.glob(os.path.join(classes, "**", "*.class"), recursive=True)):
        binary_name, methods = class_file_methods(jdk, path)
        for method in methods:
            if method["code"] and not method["synthetic"] and is_declared(method, bodies):
                names.add(f"{binary_name}.{method['name']}" + (" static" if method["static"] else ""))
    return sorted(names)


def frames_path(name):
    return os.path.join(FEATURES, name + ".frames")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--expected", metavar="FIXTURE")
    mode.add_argument("--write", action="store_true")
    parser.add_argument("fixtures", nargs="*")
    args = parser.parse_args()
    jdk = find_jdk()
    if jdk is None:
        print(f"frame_names.py: {NO_JDK}", file=sys.stderr)
        return 2
    try:
        if args.expected:
            name = os.path.basename(args.expected.rstrip("/"))
            name = name[:-len(".java")] if name.endswith(".java") else name
            print("\n".join(frame_names(jdk, Fixture(name))))
            return 0
        for name in args.fixtures or fixtures():
            fixture = Fixture(name)
            if fixture.newest_release() is None:
                print(f"{name}: no list, valid only up to release {fixture.last}")
                continue
            names = frame_names(jdk, fixture)
            with open(frames_path(name) + ".tmp", "w", encoding="utf-8") as out:
                out.write("".join(line + "\n" for line in names))
            os.replace(frames_path(name) + ".tmp", frames_path(name))
            print(f"{name}: {len(names)} frame names")
    except Failure as failure:
        print(f"frame_names.py: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
