#!/usr/bin/env python3
"""The exact form checked against the JVM: instrument one fixture with vorlen --exact (and the options
given), compare the text with the expected bytes, compile it with javac and check every frame name the
calls pass against the class files javac wrote, then run it with the test runtime of runtime/, which
compares each name with the stack trace of the call and each receiver with the method's modifiers.

  run_exact.py --vorlen V --javac C --java J --javap P --runtime-jar JAR --work DIR
               --expected FILE --main CLASS [--option OPT]... SOURCE

The class files: every name N passed is a class file's binary name, a ".", and the name of a method that
class declares, a static one where the call passes null and an instance one where it passes this. The run: the program prints what the untouched
program prints, the test runtime reports no fault, as many leaves as enters, no call open at the end, and
every name of the source was entered at least once.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

CALL = re.compile(rb'Vorlen\.Vorlen\.(enter|leave)\("([^"]*)", (this|null)\);')
REPORT = re.compile(r"^vorlen-test: (\d+) enters, (\d+) leaves, (\d+) faults, (\d+) open; entered ?(.*)$")
JAVAP_METHOD = re.compile(r"^\s+(?P<modifiers>(?:[a-z]+ )*)[^(]*?(?P<name>[\w$]+)\(")


class Failure(Exception):
    pass


def run(command, stdin=None):
    return subprocess.run(command, stdin=stdin, capture_output=True, check=False)


def expect_clean(result, what):
    if result.returncode != 0 or result.stderr:
        raise Failure(f"{what}: exit status {result.returncode}\n{result.stderr.decode(errors='replace')}")


def instrument(args):
    with open(args.source, "rb") as source:
        result = run([args.vorlen, "--exact"] + args.option, stdin=source)
    expect_clean(result, f"vorlen --exact {' '.join(args.option)} < {args.source}")
    with open(args.expected, "rb") as expected:
        if result.stdout != expected.read():
            raise Failure(f"the instrumented text differs from {args.expected}")
    # The output is in text mode (CR LF); javac reads either.
    path = os.path.join(args.work, "traced", os.path.basename(args.source))
    os.makedirs(os.path.dirname(path))
    with open(path, "wb") as out:
        out.write(result.stdout)
    return path, result.stdout


def compile_java(javac, sources, classes, classpath=None):
    os.makedirs(classes, exist_ok=True)
    command = [javac, "-nowarn", "-d", classes] + (["-cp", classpath] if classpath else []) + sources
    expect_clean(run(command), "javac " + " ".join(os.path.basename(s) for s in sources))


def frame_names(text):
    """The (name, receiver) of every call in the text; an enter and its leave pass the same pair."""
    return {(name.decode(), receiver.decode()) for _, name, receiver in CALL.findall(text)}


def declared_methods(javap, classes, binary_name):
    """method name -> set of 'static'/'instance' as javap shows the class file of binary_name."""
    path = os.path.join(classes, *binary_name.split(".")) + ".class"
    if not os.path.exists(path):
        raise Failure(f"javac wrote no class file {binary_name}")
    result = run([javap, "-p", path])
    expect_clean(result, f"javap -p {path}")
    methods = {}
    for line in result.stdout.decode().splitlines():
        match = JAVAP_METHOD.match(line)
        if match:
            kind = "static" if "static " in match["modifiers"] else "instance"
            methods.setdefault(match["name"], set()).add(kind)
    return methods


def check_class_files(javap, classes, names):
    cache = {}
    for name, receiver in sorted(names):
        binary_name, _, method = name.rpartition(".")
        if binary_name not in cache:
            cache[binary_name] = declared_methods(javap, classes, binary_name)
        kinds = cache[binary_name].get(method)
        if not kinds:
            raise Failure(f"{name}: class {binary_name} declares no method {method}")
        # A frame names the method, not its overload: one of that name must be of the kind passed.
        wanted = "static" if receiver == "null" else "instance"
        if wanted not in kinds:
            raise Failure(f"{name}: passes {receiver}, the class file has only {'/'.join(sorted(kinds))} ones")


def check_run(args, classes_plain, classes_test, names):
    plain = run([args.java, "-cp", classes_plain, args.main])
    expect_clean(plain, f"java {args.main} (untouched)")
    traced = run([args.java, "-cp", classes_test, args.main])
    if traced.returncode != 0:
        raise Failure(f"java {args.main} (traced): exit status {traced.returncode}\n{traced.stderr.decode()}")
    if traced.stdout != plain.stdout:
        raise Failure("the traced program printed something else than the untouched one")
    lines = traced.stderr.decode().splitlines()
    if not lines or not REPORT.match(lines[-1]) or len(lines) != 1:
        raise Failure("the test runtime reports:\n" + "\n".join(lines))
    enters, leaves, faults, still_open, entered = REPORT.match(lines[-1]).groups()
    if int(faults) != 0 or enters != leaves or int(still_open) != 0 or int(enters) == 0:
        raise Failure("the test runtime reports: " + lines[-1])
    missing = {name for name, _ in names} - set(entered.split())
    if missing:
        raise Failure("never entered: " + " ".join(sorted(missing)))
    return lines[-1]


def main():
    parser = argparse.ArgumentParser()
    for flag in ("--vorlen", "--javac", "--java", "--javap", "--runtime-jar", "--work", "--expected", "--main"):
        parser.add_argument(flag, required=True)
    parser.add_argument("--option", action="append", default=[])
    parser.add_argument("source")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    try:
        traced, text = instrument(args)
        names = frame_names(text)
        if not names:
            raise Failure("the instrumented text passes no name")
        classes = os.path.join(args.work, "classes")
        compile_java(args.javac, [traced], classes, args.runtime_jar)
        check_class_files(args.javap, classes, names)
        plain = os.path.join(args.work, "plain")
        compile_java(args.javac, [args.source], plain)
        test_classes = os.path.join(args.work, "test-runtime")
        runtime_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "runtime")
        compile_java(args.javac, [os.path.join(runtime_dir, "Vorlen", "Vorlen.java"), traced], test_classes)
        report = check_run(args, plain, test_classes, names)
    except Failure as failure:
        print(f"{args.source}: {failure}")
        return 1
    print(f"{len(names)} frame names match the class files and the stack traces; {report}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
