#!/usr/bin/env python3
"""The class of a compact source file in the exact form (--dialect=25 --exact), at the filter's edge.

usage: compact_cases.py VORLEN

Each case is an input, the options, the frames the inserted enter calls name ("NAME this" or
"NAME null", in order), the lines expected on standard error (with --diagnostics=stderr, and without
it: a warning of the frame names goes to standard error all the same) and the exit status. The names
of the cases with a file name that javac takes were checked by hand against the class files javac 25
writes for that file; with a JDK 25 (found as tests/modern/frame_names.py finds it), every case with a
file name and no warning is compiled as that file, and each name must be a class file's binary name and
one of its methods, as javap shows them.
"""
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "modern"))
import frame_names  # noqa: E402

VORLEN = sys.argv[1]
EXACT = ["--dialect=25", "--exact"]
ENTER = re.compile(rb'Vorlen\.Vorlen\.enter\("([^"]*)", (this|null)\);')

MEMBERS = b"int f() { return 1; }\nvoid main() { IO.println(f()); }\n"
NESTED = (b"Runnable r = new Runnable() { public void run() { } };\n"
          b"record Pair(int a) { int sum() { Object o = new Object() { int g() { return 1; } };"
          b" class L { int h() { return 2; } } return a; } }\n"
          b"int f() { Object o = new Object() { int k() { return 3; } }; class L { int h() { return 2; } } return 1; }\n"
          b"interface Shape { default int area() { return 0; } }\n"
          b"static void main(String[] args) { }\n")
KINDS = (b"import java.util.function.*;\n"
         b"Supplier<Object> s = () -> new Object() { int g() { return 1; } };\n"
         b"enum Color { RED { int f() { return 1; } }, BLUE; int f() { return 0; } }\n"
         b"sealed interface Shape permits Sq { static int n() { return 1; } }\n"
         b"record Sq(int a) implements Shape { }\n"
         b"@interface Tag { int value() default 1; }\n"
         b"class Helper { int h() { Object o = new Object() { int k() { return 2; } }; return 1; } }\n"
         b"void main() { new Object() { int z() { return 3; } }; }\n")
RECORD_FIRST = b"record Pair(int a) { int sum() { return a; } }\n" + MEMBERS


def compact(where, text):
    return ("%s: warning: the fields and methods at the top level make this a compact source file, whose class "
            "is named for its file%s" % (where, text))


NO_NAME = ": give --stdin-name=NAME.java; without it the frame names leave the class's name out"


def not_identifier(name):
    return (', and "%s" is not a Java identifier (javac refuses the file: bad file name); the frame names leave '
            "the class's name out" % name)


def early_type(where, implicit, name):
    return ("%s: warning: the type %s above is a member of this compact source file's class (%s$%s), but was "
            "named as a top-level class (%s): put the fields and methods first" % (where, name, implicit, name, name))


# (name, options, input, enter names, standard error lines)
CASES = [
    ("named for the file", ["--stdin-name=Hello.java"], MEMBERS, ["Hello.f this", "Hello.main this"], []),
    ("the last component of the path, less .java", ["--stdin-name=src/app/Tool.java"], MEMBERS,
     ["Tool.f this", "Tool.main this"], []),
    ("a contextual word names a class", ["--stdin-name=record.java"], MEMBERS, ["record.f this", "record.main this"],
     []),
    ("members, anonymous and local classes, a record and an interface, a static main",
     ["--stdin-name=Hello.java"], NESTED,
     ["Hello$1.run this", "Hello$Pair.sum this", "Hello$Pair$1.g this", "Hello$Pair$1L.h this", "Hello.f this",
      "Hello$2.k this", "Hello$1L.h this", "Hello$Shape.area this", "Hello.main null"], []),
    ("an anonymous class in a field's lambda, an enum constant body, a sealed interface, a class",
     ["--stdin-name=Tool.java"], KINDS,
     ["Tool$1.g this", "Tool$Color$1.f this", "Tool$Color.f this", "Tool$Shape.n null", "Tool$Helper.h this",
      "Tool$Helper$1.k this", "Tool.main this", "Tool$2.z this"], []),
    ("a field first, then a record", ["--stdin-name=Counter.java"],
     b"static int count;\nrecord Step(int by) { int next() { return count + by; } }\nvoid main() { }\n",
     ["Counter$Step.next this", "Counter.main this"], []),
    ("a record before the methods", ["--stdin-name=Pairs.java"], RECORD_FIRST,
     ["Pair.sum this", "Pairs.f this", "Pairs.main this"], [early_type("Pairs.java:2:22", "Pairs", "Pair")]),
    ("no name", [], MEMBERS, [".f this", ".main this"], [compact("<stdin>:1:22", NO_NAME)]),
    ("a name that is no identifier", ["--stdin-name=my-file.java"], MEMBERS, [".f this", ".main this"],
     [compact("my-file.java:1:22", not_identifier("my-file"))]),
    ("a keyword as the name", ["--stdin-name=enum.java"], MEMBERS, [".f this", ".main this"],
     [compact("enum.java:1:22", not_identifier("enum"))]),
    ("a class without members: the file's name does not name it", ["--stdin-name=Other.java"],
     b"class A { int f() { return 1; } }\nrecord R(int a) { int g() { return a; } }\n", ["A.f this", "R.g this"], []),
    ("a class without members and without a name", [], b"class A { int f() { return 1; } }\n", ["A.f this"], []),
]


def run(options, data):
    return subprocess.run([VORLEN, *EXACT, *options], input=data, capture_output=True, check=False)


def javac_disagrees(jdk, options, data, names):
    """What javac 25's class files say against the names, for the file that --stdin-name names."""
    file_name = os.path.basename(options[0].split("=", 1)[1])
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, file_name), "wb") as source:
            source.write(data)
        compiled = subprocess.run([os.path.join(jdk, "javac"), "-d", work, os.path.join(work, file_name)],
                                  capture_output=True, text=True)
        if compiled.returncode != 0:
            return ["javac refuses it: " + compiled.stderr]
        failures = []
        for frame in names:
            binary_name, method = frame.split(" ")[0].rsplit(".", 1)
            shown = subprocess.run([os.path.join(jdk, "javap"), "-p", "-cp", work, binary_name],
                                   capture_output=True, text=True).stdout
            if not re.search(r"\b%s\(" % re.escape(method), shown):
                failures.append("javac writes no %s with a method %s" % (binary_name, method))
        return failures


def check_case(name, options, data, names, stderr, jdk):
    failures = []
    for channel in ([], ["--diagnostics=stderr"]):
        result = run(options + channel, data)
        got = ["%s %s" % (frame.decode(), receiver.decode()) for frame, receiver in ENTER.findall(result.stdout)]
        if got != names:
            failures.append("%s: names %r, expected %r" % (channel, got, names))
        lines = result.stderr.decode().splitlines()
        if lines != stderr:
            failures.append("%s: standard error %r, expected %r" % (channel, lines, stderr))
        if result.returncode != 0:
            failures.append("%s: exit status %d" % (channel, result.returncode))
    if jdk is not None and options and not stderr:
        failures += javac_disagrees(jdk, options, data, names)
    # The default form names no class: nothing to warn of.
    plain = subprocess.run([VORLEN, "--dialect=25", *options], input=data, capture_output=True, check=False)
    if plain.returncode != 0 or plain.stderr:
        failures.append("the default form: exit status %d, %r" % (plain.returncode, plain.stderr))
    print(("ok   " if not failures else "FAIL ") + name + "".join("\n     " + f for f in failures))
    return not failures


def check_refused_before_25():
    """Before 25 the first member is refused where it ends, with the release's note and no warning."""
    failures = []
    for data in (MEMBERS, b"static int count;\n", b"Object o = new Object() { };\n"):
        result = subprocess.run([VORLEN, "--dialect=24", "--exact", "--diagnostics=stderr"], input=data,
                                capture_output=True, check=False)
        lines = result.stderr.decode().splitlines()
        if (result.returncode != 2 or len(lines) != 2 or "warning" in result.stderr.decode()
                or not lines[1].endswith("note: compact source files need --dialect=25 or later")):
            failures.append("%r: exit status %d, %r" % (data, result.returncode, lines))
    print(("ok   " if not failures else "FAIL ") + "refused before 25" + "".join("\n     " + f for f in failures))
    return not failures


def main():
    jdk = frame_names.find_jdk()
    if jdk is None:
        print("the names are not checked against javac: %s" % frame_names.NO_JDK)
    results = [check_case(*case, jdk) for case in CASES] + [check_refused_before_25()]
    print("%d passed, %d failed" % (sum(results), len(results) - sum(results)))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
