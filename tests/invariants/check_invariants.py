#!/usr/bin/env python3
"""Runs the instrumenter over many inputs and checks what holds for every input.

    check_invariants.py VORLEN [--exact] [--inputs DIR]... [--generate SEED COUNT]

For every input (every file below each DIR but the .out and .status files
of golden cases, and COUNT valid and COUNT mutated programs from
gen_programs.py with SEED):
  - the exit status is 0, 1 or 2 and nothing is written to standard error;
  - the output is the same on every run (from a file and through a pipe);
  - the output is the input echoed byte for byte, less what was dropped as
    unexpected, plus inserted texts and diagnostics where the program can
    write them, and the status follows the reports (output_model.py);
  - for an accepted input, the output's braces are balanced when the input's are.
With --exact, VORLEN runs with that option and its output is held to the
exact form of output_model.py.
Prints one line per failing input and a summary; exits 1 when any input failed.
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import output_model  # noqa: E402

# Beside golden inputs: their expected output and status, which are no inputs.
EXPECTATIONS = (".out", ".status")
RUN_TIMEOUT = 20  # seconds for one run; any input takes milliseconds


def run_from_file(command, path):
    with open(path, "rb") as source:
        done = subprocess.run(command, stdin=source, capture_output=True, timeout=RUN_TIMEOUT)
    return done.stdout, done.stderr, done.returncode


def run_through_pipe(command, data):
    done = subprocess.run(command, input=data, capture_output=True, timeout=RUN_TIMEOUT)
    return done.stdout, done.stderr, done.returncode


def check_one(vorlen, path, exact=False):
    """None when every invariant holds for the input at path, else why not."""
    with open(path, "rb") as source:
        data = source.read()
    command = [vorlen, "--exact"] if exact else [vorlen]
    try:
        out, err, status = run_from_file(command, path)
        again = run_through_pipe(command, data)
    except subprocess.TimeoutExpired:
        return "no result within %d s" % RUN_TIMEOUT
    if status < 0:
        return "ended by signal %d" % -status
    if err:
        return "wrote to standard error: %r" % err[:200]
    if again != (out, err, status):
        return "a second run through a pipe gave other output or status"
    return output_model.check(data, out, status, exact)


def input_files(directories):
    for directory in directories:
        for root, _, names in sorted(os.walk(directory)):
            for name in sorted(names):
                yield os.path.join(root, name)


def generate(seed, count, into):
    generator = os.path.join(HERE, "gen_programs.py")
    valid = os.path.join(into, "valid")
    mutated = os.path.join(into, "mutated")
    for out, extra in ((valid, []), (mutated, ["--mutated"])):
        subprocess.run([sys.executable, generator, "--seed", str(seed), "--count", str(count), "--out", out]
                       + extra, check=True)
    return [valid, mutated]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("vorlen")
    parser.add_argument("--exact", action="store_true", help="run and check the exact form")
    parser.add_argument("--inputs", action="append", default=[], help="a directory of input files")
    parser.add_argument("--generate", nargs=2, type=int, metavar=("SEED", "COUNT"))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        directories = list(args.inputs)
        paths = [p for p in input_files(directories) if not p.endswith(EXPECTATIONS)]
        if args.generate:
            paths += list(input_files(generate(args.generate[0], args.generate[1], scratch)))
        failures = 0
        with concurrent.futures.ProcessPoolExecutor() as pool:
            for path, problem in zip(paths, pool.map(check_one, [args.vorlen] * len(paths), paths,
                                                       [args.exact] * len(paths), chunksize=8)):
                if problem is not None:
                    failures += 1
                    print("%s: %s" % (path, problem))
    print("%d inputs checked, %d failed" % (len(paths), failures))
    return 1 if failures or not paths else 0


if __name__ == "__main__":
    sys.exit(main())
