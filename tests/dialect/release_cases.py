#!/usr/bin/env python3
"""--dialect=N on the grammar of 25: what each release reads, and what it refuses with a note naming
the release that added it.

    release_cases.py VORLEN

Each case is a release, a compilation unit, and the exact lines of the diagnostics channel (none
when the unit is accepted, which is then status 0, else status 2).
"""

import subprocess
import sys

LAMBDA = b"class A { Runnable r = x -> {}; }\n"
GENERICS = b"class A { java.util.List<String> xs; }\n"
ENUM_AS_NAME = b"class A { void f(java.util.Vector v) { java.util.Enumeration enum = v.elements(); } }\n"
SWITCH_PATTERN = b"class A { int f(Object o) { return switch (o) { case String s -> 1; default -> 0; }; } }\n"
TEXT_OF_25 = b"void main() { System.out.println(1); }\n"
UNNAMED = b"class A { void f() { int _ = 1; } }\n"

CASES = [
    # Words a release did not have are names in it; in the next, keywords.
    ("1.4", ENUM_AS_NAME, []),
    ("5", ENUM_AS_NAME, ['<stdin>:1:62: error: syntax error, "enum" unexpected']),
    ("8", UNNAMED, []),
    # A word that a later release makes a keyword, failing just after it, gets a note that says so.
    ("1.4", b"enum E { A, B }\n", ['<stdin>:1:8: error: syntax error, "{" unexpected',
                                    "<stdin>:1:8: note: the word enum is a keyword from --dialect=5 on, and a name before"]),
    ("16", b"sealed interface S permits A {}\n",
     ['<stdin>:1:8: error: syntax error, "interface" unexpected',
      "<stdin>:1:8: note: the word sealed is a keyword from --dialect=17 on, and a name before"]),
    # Constructs a release did not have are refused, with the release that added them.
    ("7", LAMBDA, ['<stdin>:1:26: error: syntax error, "->" unexpected',
                   "<stdin>:1:26: note: lambda expressions need --dialect=8 or later"]),
    ("8", LAMBDA, []),
    ("1.4", GENERICS, ['<stdin>:1:32: error: syntax error, ">" unexpected',
                       "<stdin>:1:32: note: generics need --dialect=5 or later"]),
    ("1.5", GENERICS, []),
    ("20", SWITCH_PATTERN, ['<stdin>:1:63: error: syntax error, "->" unexpected',
                            "<stdin>:1:63: note: patterns in switch need --dialect=21 or later"]),
    ("21", SWITCH_PATTERN, []),
    ("21", UNNAMED, ['<stdin>:1:26: error: syntax error, "_" unexpected',
                     "<stdin>:1:26: note: unnamed variables need --dialect=22 or later"]),
    ("24", TEXT_OF_25, ['<stdin>:1:38: error: syntax error, "}" unexpected',
                        "<stdin>:1:38: note: compact source files need --dialect=25 or later"]),
    ("25", TEXT_OF_25, []),
    # A \u escape outside a literal is refused, with a note that says why; inside one it is the literal's.
    ("25", b"class A { int \\u0061 = 1; }\n",
     ["<stdin>:1:15: error: Unexpected character '\\'(92) found in input, \"\\\" unexpected",
      "<stdin>:1:15: note: vorlen does not translate \\u escapes outside string and character literals: "
      "write the character itself"]),
    ("25", b'class A { String s = "\\u0041"; }\n', []),
    # yield as a variable and as the statement, side by side.
    ("25", b"class A { int f(int k) { int yield = 1; yield--; yield++; "
           b"return switch (k) { case 1 -> { yield ++yield; } default -> { yield yield; } }; } }\n", []),
]


def main():
    vorlen = sys.argv[1]
    failed = 0
    for release, unit, expected in CASES:
        done = subprocess.run([vorlen, "--dialect=" + release, "--diagnostics=stderr"], input=unit,
                              capture_output=True)
        lines = done.stderr.decode().splitlines()
        status = 2 if expected else 0
        ok = lines == expected and done.returncode == status
        failed += not ok
        print("%s  --dialect=%-4s %s" % ("ok  " if ok else "FAIL", release, unit.decode().strip()))
        if not ok:
            print("      status %d, expected %d\n      got      %r\n      expected %r"
                  % (done.returncode, status, lines, expected))
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
