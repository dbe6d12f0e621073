#!/usr/bin/env python3
"""On every input the default dialect accepts, --dialect=1.1 gives the same result.

    compare_dialects.py VORLEN [--inputs DIR]... [--generate SEED COUNT] [--corpus BYTES]...

The 1.1 grammar is the early grammar with productions added after it, so on
an input the default dialect accepts (exit status 0) the 1.1 dialect must
write the same standard output and standard error and exit with the same
status: the added productions may change neither a byte nor the moment a
token is fetched. Inputs are every file below each DIR (the expectation files
of golden cases left out), COUNT valid and COUNT mutated programs from
gen_programs.py with SEED, and benchmark corpora of the sizes given. Inputs
the default dialect rejects are compared only for where the syntax error
stands: a 1.1 syntax error may not stand before the default dialect's (the
larger grammar reads as far, or further). Inputs in which the word `throws`
stands are left out, as it is an identifier in the default dialect and a
keyword in 1.1 (the generated programs use it as a name on purpose). Prints
one line per differing input and a summary; exits 1 when any differed or
none was compared.
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
INVARIANTS = os.path.join(os.path.dirname(HERE), "invariants")
sys.path.insert(0, INVARIANTS)
from compare_builds import add_input_arguments, gather_inputs  # noqa: E402

RUN_TIMEOUT = 60  # seconds for one run
# `throws` as a word of its own, anywhere (also in a comment or a literal: left out all the same).
THROWS_WORD = re.compile(rb"(?<![A-Za-z0-9_$])throws(?![A-Za-z0-9_$])")
# The report of a syntax error, LINE(COLUMN): syntax error, "TOKEN" unexpected,
# after the echoed text without a break: its LINE may follow echoed digits.
SYNTAX_ERROR = re.compile(rb"\((\d+)\): syntax error, \"")


def syntax_error_at(output):
    """(line, column) of the syntax error reported in output, or None. The
    line is read off the line ends before the report (an inserted text has
    none), not off its digits."""
    found = SYNTAX_ERROR.search(output)
    if not found:
        return None
    return output.count(b"\n", 0, found.start()) + 1, int(found.group(1))


def run(command, data):
    done = subprocess.run(command, input=data, capture_output=True, timeout=RUN_TIMEOUT)
    return done.stdout, done.stderr, done.returncode


def compare(vorlen, path):
    """('throws', None) for an input with the word throws, ('rejected',
    None or what is wrong) when the default dialect rejects the input, else
    ('compared', None or what differs)."""
    with open(path, "rb") as source:
        data = source.read()
    if THROWS_WORD.search(data):
        return "throws", None
    try:
        default = run([vorlen], data)
        java_1_1 = run([vorlen, "--dialect=1.1"], data)
    except subprocess.TimeoutExpired:
        return "compared", "no result within %d s" % RUN_TIMEOUT
    if default[2] != 0:
        early, later = syntax_error_at(default[0]), syntax_error_at(java_1_1[0])
        if early and later and later < early:
            return "rejected", "the 1.1 syntax error at %d(%d) stands before the default's at %d(%d)" % (later + early)
        return "rejected", None
    if java_1_1[2] != 0:
        return "compared", "status %d with --dialect=1.1" % java_1_1[2]
    if java_1_1[1] != default[1]:
        return "compared", "standard error differs"
    if java_1_1[0] != default[0]:
        was, now = default[0], java_1_1[0]
        at = next((i for i, (a, b) in enumerate(zip(was, now)) if a != b), min(len(was), len(now)))
        return "compared", "output differs at byte %d (%d bytes, default %d)" % (at, len(now), len(was))
    return "compared", None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("vorlen")
    add_input_arguments(parser)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        paths = gather_inputs(args, scratch)
        compared = differing = with_throws = 0
        with concurrent.futures.ProcessPoolExecutor() as pool:
            for path, (kind, problem) in zip(paths, pool.map(compare, [args.vorlen] * len(paths), paths,
                                                               chunksize=16)):
                compared += kind == "compared"
                with_throws += kind == "throws"
                if problem is not None:
                    differing += 1
                    print("%s: %s" % (path, problem))
    print("%d inputs, %d with the word throws left out, %d accepted by the default dialect and compared, "
          "%d differed" % (len(paths), with_throws, compared, differing))
    return 1 if differing or not compared else 0


if __name__ == "__main__":
    sys.exit(main())
