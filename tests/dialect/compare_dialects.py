#!/usr/bin/env python3
"""On every input the default dialect accepts, --dialect=1.1 (or another) gives the same result.

    compare_dialects.py VORLEN [--dialect NAME --rules DEFAULT_RULES DIALECT_RULES]
                        [--inputs DIR]... [--generate SEED COUNT] [--corpus BYTES]...

The 1.1 grammar is the early grammar with productions added after it, so on
an input the default dialect accepts (exit status 0) the 1.1 dialect must
write the same standard output and standard error and exit with the same
status: the added productions may change neither a byte nor the moment a
token is fetched. Inputs are every file below each DIR (the expectation files
of golden cases left out), COUNT valid and COUNT mutated programs from
gen_programs.py with SEED, and benchmark corpora of the sizes given. Inputs
the default dialect rejects are compared only for where the syntax error
stands: a 1.1 syntax error may not stand before the default dialect's (the
larger grammar reads as far, or further). Inputs in which a keyword of the
dialect stands that is an identifier in the default dialect (`throws` in 1.1)
are left out (the generated programs use it as a name on purpose); the
keywords are read from the two rule files (NAME 1.1 and src/scanner's
rules.txt and rules_1_1.txt when not given). Prints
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
SCANNER = os.path.join(os.path.dirname(os.path.dirname(HERE)), "src", "scanner")
# A keyword rule: NUMBER (or +) TOKEN HOOK text WORD
KEYWORD_RULE = re.compile(r"^\s*(?:\d+|\+)\s+TK_\w+\s+\S+\s+text\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*$")


def keywords(path):
    """The words of the keyword rules of a rule file and the files it includes."""
    words = set()
    with open(path) as rules:
        for line in rules:
            if line.startswith("%include"):
                words |= keywords(os.path.join(os.path.dirname(path), line.split()[1]))
            found = KEYWORD_RULE.match(line)
            if found:
                words.add(found.group(1))
    return words


def word_pattern(words):
    """Any of the words as a word of its own, anywhere (also in a comment or a
    literal: left out all the same)."""
    alternatives = b"|".join(re.escape(word.encode()) for word in sorted(words))
    return re.compile(rb"(?<![A-Za-z0-9_$])(?:" + alternatives + rb")(?![A-Za-z0-9_$])")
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


def compare(vorlen, dialect, new_keywords, path):
    """('keyword', None) for an input with a new keyword of the dialect,
    ('rejected', None or what is wrong) when the default dialect rejects the
    input, else ('compared', None or what differs)."""
    with open(path, "rb") as source:
        data = source.read()
    if new_keywords.search(data):
        return "keyword", None
    try:
        default = run([vorlen], data)
        java_1_1 = run([vorlen, "--dialect=" + dialect], data)
    except subprocess.TimeoutExpired:
        return "compared", "no result within %d s" % RUN_TIMEOUT
    if default[2] != 0:
        early, later = syntax_error_at(default[0]), syntax_error_at(java_1_1[0])
        if early and later and later < early:
            return "rejected", "the %s syntax error at %d(%d) stands before the default's at %d(%d)" % (
                (dialect,) + later + early)
        return "rejected", None
    if java_1_1[2] != 0:
        return "compared", "status %d with --dialect=%s" % (java_1_1[2], dialect)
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
    parser.add_argument("--dialect", default="1.1")
    parser.add_argument("--rules", nargs=2, metavar=("DEFAULT_RULES", "DIALECT_RULES"),
                        default=[os.path.join(SCANNER, "rules.txt"), os.path.join(SCANNER, "rules_1_1.txt")])
    add_input_arguments(parser)
    args = parser.parse_args()
    words = keywords(args.rules[1]) - keywords(args.rules[0])
    new_keywords = word_pattern(words) if words else re.compile(rb"(?!)")
    with tempfile.TemporaryDirectory() as scratch:
        paths = gather_inputs(args, scratch)
        compared = differing = with_keyword = 0
        n = len(paths)
        with concurrent.futures.ProcessPoolExecutor() as pool:
            for path, (kind, problem) in zip(paths, pool.map(compare, [args.vorlen] * n, [args.dialect] * n,
                                                               [new_keywords] * n, paths, chunksize=16)):
                compared += kind == "compared"
                with_keyword += kind == "keyword"
                if problem is not None:
                    differing += 1
                    print("%s: %s" % (path, problem))
    print("%d inputs, %d with a word left out (%s), %d accepted by the default dialect and compared, "
          "%d differed" % (len(paths), with_keyword, " ".join(sorted(words)), compared, differing))
    return 1 if differing or not compared else 0


if __name__ == "__main__":
    sys.exit(main())
