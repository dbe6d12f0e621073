#!/usr/bin/env python3
"""Runs two builds of the instrumenter over the same inputs and reports every difference.

    compare_builds.py OLD NEW [--args ARGS] [--inputs DIR]... [--generate SEED COUNT] [--corpus BYTES]...

A change to the engines must not move a byte: for every input, OLD and NEW
must give the same standard output, standard error and exit status, both
with the input as a file and through a pipe. Inputs are every file below
each DIR (the .out and .status files of golden cases left out), COUNT valid
and COUNT mutated programs from gen_programs.py with SEED, and benchmark
corpora of the sizes given (bench/make_corpus, LF and CR LF). ARGS (split as
a shell would) are given to both builds on every run, e.g. --args=--exact.
Prints one line per differing input and a summary; exits 1 when any differed.
"""

import argparse
import concurrent.futures
import os
import shlex
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from check_invariants import EXPECTATIONS, generate, input_files  # noqa: E402

RUN_TIMEOUT = 60  # seconds for one run


def run_both_ways(command, path):
    with open(path, "rb") as source:
        from_file = subprocess.run(command, stdin=source, capture_output=True, timeout=RUN_TIMEOUT)
    with open(path, "rb") as source:
        piped = subprocess.run(command, input=source.read(), capture_output=True, timeout=RUN_TIMEOUT)
    return [(done.stdout, done.stderr, done.returncode) for done in (from_file, piped)]


def difference(old, new, path, arguments=()):
    """None when OLD and NEW agree on the input at path, else what differs."""
    try:
        before = run_both_ways([old, *arguments], path)
        after = run_both_ways([new, *arguments], path)
    except subprocess.TimeoutExpired:
        return "no result within %d s" % RUN_TIMEOUT
    for way, (was, now) in zip(("from a file", "through a pipe"), zip(before, after)):
        if was[2] != now[2]:
            return "%s: status %d, was %d" % (way, now[2], was[2])
        if was[1] != now[1]:
            return "%s: standard error differs" % way
        if was[0] != now[0]:
            at = next((i for i, (a, b) in enumerate(zip(was[0], now[0])) if a != b), min(len(was[0]), len(now[0])))
            return "%s: output differs at byte %d (%d bytes, was %d)" % (way, at, len(now[0]), len(was[0]))
    return None


def make_corpora(sizes, into):
    maker = os.path.join(TOP, "bench", "make_corpus")
    paths = []
    for size in sizes:
        for extra in ([], ["--crlf"]):
            path = os.path.join(into, "corpus-%d%s.java" % (size, "-crlf" if extra else ""))
            with open(path, "wb") as out:
                subprocess.run([sys.executable, maker, str(size), "7"] + extra, stdout=out, check=True)
            paths.append(path)
    return paths


def add_input_arguments(parser):
    """The options that choose the inputs: --inputs DIR, --generate SEED COUNT, --corpus BYTES."""
    parser.add_argument("--inputs", action="append", default=[], help="a directory of input files")
    parser.add_argument("--generate", nargs=2, type=int, metavar=("SEED", "COUNT"))
    parser.add_argument("--corpus", action="append", type=int, default=[], metavar="BYTES")


def gather_inputs(args, scratch):
    """The paths of every input the options of add_input_arguments name; generated ones go into scratch."""
    paths = [p for p in input_files(args.inputs) if not p.endswith(EXPECTATIONS)]
    if args.generate:
        paths += list(input_files(generate(args.generate[0], args.generate[1], scratch)))
    return paths + make_corpora(args.corpus, scratch)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--args", default="", help="options given to both builds on every run")
    add_input_arguments(parser)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        paths = gather_inputs(args, scratch)
        differing = 0
        with concurrent.futures.ProcessPoolExecutor() as pool:
            count = len(paths)
            arguments = [shlex.split(args.args)] * count
            for path, problem in zip(paths, pool.map(difference, [args.old] * count, [args.new] * count, paths,
                                                     arguments, chunksize=16)):
                if problem is not None:
                    differing += 1
                    print("%s: %s" % (path, problem))
    print("%d inputs compared, %d differed" % (len(paths), differing))
    return 1 if differing or not paths else 0


if __name__ == "__main__":
    sys.exit(main())
