#!/usr/bin/env python3
"""Outputs that must survive how the program, its streams or its machine treat them: the fixture
programs/Outputs.java run as --case says.

  ThreadName  a thread named with a line end, a carriage return, a tab and a backslash: each of its
              text lines is one line, its name escaped in the prefix (\\n, \\r, \\t, \\\\).
"""
import argparse
import os
import shutil
import subprocess
import sys

import run_e2e
from views import Failure


def run_java(args, classpath, properties, how, **options):
    command = [args.java] + [f"-Dvorlen.{p}" for p in properties] + ["-cp", classpath, "Outputs", how]
    return subprocess.run(command, capture_output=True, check=False, timeout=120, **options)


def expect(what, found, wanted):
    if found != wanted:
        raise Failure(f"{what}: {found!r}, not {wanted!r}")


def thread_name(args, classpath):
    result = run_java(args, classpath, ["format=compact"], "name")
    expect("exit status", result.returncode, 0)
    trace = result.stderr
    run_e2e.check_pairs(trace)
    prefixed = [line for line in trace.decode().split("\n") if line.startswith("[")]
    expect("the named thread's lines", prefixed[:2], ["[line\\nend\\r\\t\\\\] > run Outputs",
                                                     "[line\\nend\\r\\t\\\\]   > steps static"])
    expect("its lines", len(prefixed), 2 + 2 * 3 + 2)


CASES = {"ThreadName": thread_name}


def main():
    parser = argparse.ArgumentParser()
    for option in ("vorlen", "javac", "java", "runtime", "work", "source"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--case", required=True, choices=CASES)
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    try:
        traced = run_e2e.instrument(args.vorlen, [args.source], os.path.join(args.work, "traced"))
        run_e2e.compile_java(args.javac, traced, os.path.join(args.work, "classes"), args.runtime)
        CASES[args.case](args, os.pathsep.join([args.runtime, os.path.join(args.work, "classes")]))
    except Failure as failure:
        print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
