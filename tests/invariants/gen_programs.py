#!/usr/bin/env python3
"""Writes random dialect programs for the invariant checks.

    gen_programs.py --seed N --count K --out DIR [--mutated]

Writes DIR/0000.java ... one compilation unit each. Without --mutated every
program is valid: deep nesting, comments and odd whitespace between tokens,
returns in every position, static and instance members mixed, toString
methods, constructors with returns, static initialisers, interfaces with
bodies, CR LF line ends, and the legal corners of the grammar. With
--mutated, program i is valid program i damaged by a few byte edits
(deletions, duplications, swaps, insertions of CR, NUL, Ctrl-Z, bytes
128-255 and stray punctuation, truncation), so it may or may not be valid.
The same seed and count give the same files.
"""

import argparse
import os
import random
import sys

sys.dont_write_bytecode = True     # no cache files beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dialect_source import DialectSource  # noqa: E402

MAX_TYPES = 4                 # classes and interfaces per program
MAX_MUTATIONS = 4
INSERTED_BYTES = [13, 0, 26, 9, 11, 12, 10, 34, 39, 47, 42, 92, 35, 64, 96, 123, 125, 59, 40, 41]


def program_random(seed, index, salt):
    # one independent stream per program, so program i does not depend on the count
    return random.Random("%d/%d/%s" % (seed, index, salt))


def valid_program(rng):
    source = DialectSource(rng, odd=True)
    roll = rng.random()
    if roll < 0.03:
        text = ""
    elif roll < 0.06:
        text = rng.choice([";", ";;\n;\n", "/* only a comment */\n", "// a line\n\n", " \t\n"])
    else:
        text = source.header() if rng.random() < 0.5 else ""
        for _ in range(rng.randint(1, MAX_TYPES)):
            text += source.type_declaration()
            if rng.random() < 0.1:
                text += ";\n"
    data = text.encode("utf-8")
    if rng.random() < 0.2:
        data = data.replace(b"\n", b"\r\n")      # CR LF pairs read as one line end
    return data


def random_span(rng, data):
    start = rng.randrange(len(data))
    length = min(len(data) - start, rng.choice([1, 1, 1, 2, 3, 5, 10, 40]))
    return start, start + length


def inserted_bytes(rng):
    if rng.random() < 0.5:
        return bytes([rng.choice(INSERTED_BYTES)])
    if rng.random() < 0.5:
        return bytes(rng.randint(128, 255) for _ in range(rng.randint(1, 4)))
    return bytes(rng.randint(0, 255) for _ in range(rng.randint(1, 8)))


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, MAX_MUTATIONS)):
        if not data:
            data += inserted_bytes(rng)
            continue
        kind = rng.choice(["delete", "duplicate", "swap", "insert", "insert", "truncate"])
        start, end = random_span(rng, data)
        if kind == "delete":
            del data[start:end]
        elif kind == "duplicate":
            data[start:start] = data[start:end]
        elif kind == "swap":
            other = rng.randrange(len(data))
            data[start], data[other] = data[other], data[start]
        elif kind == "insert":
            data[start:start] = inserted_bytes(rng)
        else:
            del data[start:]
    return bytes(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--out", required=True, help="directory for NNNN.java")
    parser.add_argument("--mutated", action="store_true", help="damage each valid program")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for index in range(args.count):
        data = valid_program(program_random(args.seed, index, "program"))
        if args.mutated:
            data = mutate(program_random(args.seed, index, "mutation"), data)
        with open(os.path.join(args.out, "%04d.java" % index), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
