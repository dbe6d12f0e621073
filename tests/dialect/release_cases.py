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
TEXT_BLOCK = b'class A { String s = """\n    hi\n    """; }\n'
MODERN_NUMBERS = b"class A { int i = 0b1_01 + 1_000 + 0xFF_FF; double d = 1_0.5e1_0 + .5_5 + 0x1_0p3; }\n"
VAR_LAMBDA = b"class A { Object r = (var a, final var b) -> a; }\n"
UNDERSCORE_AS_NAME = b"class A { int _; void _(int _) { int _; _(); } }\n"
UNNAMED_WHERE_READ = (b"class A { void f(int[] a) { int b = 1, _ = 2; for (int _ : a) {} try {} catch (Exception _) {} "
                      b"Object l = (int _, int x) -> _ -> 1; } }\n")
# From 9 on `_` names nothing but an unnamed variable: the way out is 8, which reads it as a name.
UNDERSCORE_NOTE = "note: the word _ is a keyword from --dialect=9 on: --dialect=8 reads it as a name; or rename it"

CASES = [
    # Words a release did not have are names in it; in the next, keywords.
    ("1.4", ENUM_AS_NAME, []),
    ("5", ENUM_AS_NAME, ['<stdin>:1:62: error: syntax error, "enum" unexpected']),
    ("8", UNNAMED, []),
    # A keyword of the release where a name could stand: the release before reads it as a name.
    ("1.4", b"class A { void f() { int assert = 1; } }\n",
     ['<stdin>:1:26: error: syntax error, "assert" unexpected',
      "<stdin>:1:26: note: the word assert is a keyword from --dialect=1.4 on: --dialect=1.3 reads it as a name; "
      "or rename it"]),
    ("9", b"class _ {}\n", ['<stdin>:1:7: error: syntax error, "_" unexpected',
                          "<stdin>:1:7: note: the word _ is a keyword from --dialect=9 on: --dialect=8 reads it as a "
                          "name; or rename it"]),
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
    ("8", UNDERSCORE_AS_NAME, []),
    ("22", UNNAMED_WHERE_READ, []),
    # `_` where no release from 9 on reads it: a call, a method, a field, a method's, constructor's or
    # record's parameter, a local without an initializer; refused where javac's parser refuses it.
    ("21", b"class A { void f() { _(); } }\n", ['<stdin>:1:22: error: syntax error, "_" unexpected',
                                             "<stdin>:1:22: " + UNDERSCORE_NOTE]),
    ("21", b"class A { void f() { g(_); } }\n", ['<stdin>:1:25: error: syntax error, ")" unexpected',
                                              "<stdin>:1:25: " + UNDERSCORE_NOTE]),
    ("21", b"class A { int _() { return 0; } }\n", ['<stdin>:1:15: error: syntax error, "_" unexpected',
                                                 "<stdin>:1:15: " + UNDERSCORE_NOTE]),
    ("22", b"class A { int _() { return 0; } }\n", ['<stdin>:1:15: error: syntax error, "_" unexpected',
                                                 "<stdin>:1:15: " + UNDERSCORE_NOTE]),
    ("21", b"class A { int _ = 1; }\n", ['<stdin>:1:15: error: syntax error, "_" unexpected',
                                      "<stdin>:1:15: " + UNDERSCORE_NOTE]),
    ("22", b"class A { int _ = 1; }\n", ['<stdin>:1:15: error: syntax error, "_" unexpected',
                                      "<stdin>:1:15: " + UNDERSCORE_NOTE]),
    ("21", b"class A { void f(int _) {} }\n", ['<stdin>:1:22: error: syntax error, "_" unexpected',
                                            "<stdin>:1:22: " + UNDERSCORE_NOTE]),
    ("25", b"class A { void f(int _) {} }\n", ['<stdin>:1:22: error: syntax error, "_" unexpected',
                                            "<stdin>:1:22: " + UNDERSCORE_NOTE]),
    ("22", b"record R(int _) {}\n", ['<stdin>:1:14: error: syntax error, "_" unexpected',
                                  "<stdin>:1:14: " + UNDERSCORE_NOTE]),
    ("21", b"class A { void f() { int _; } }\n", ['<stdin>:1:26: error: syntax error, "_" unexpected',
                                               "<stdin>:1:26: " + UNDERSCORE_NOTE]),
    ("22", b"class A { void f() { int _; } }\n", ['<stdin>:1:27: error: syntax error, ";" unexpected',
                                               "<stdin>:1:27: " + UNDERSCORE_NOTE]),
    ("22", b"class A { void f() { int y; _ = 1; } }\n", ['<stdin>:1:29: error: syntax error, "_" unexpected',
                                                      "<stdin>:1:29: " + UNDERSCORE_NOTE]),
    # Literals that later releases added are refused before them.
    ("14", TEXT_BLOCK, ['<stdin>:1:22: error: syntax error, """"\\n    hi\\n    """" unexpected',
                        "<stdin>:1:22: note: text blocks need --dialect=15 or later"]),
    ("15", TEXT_BLOCK, []),
    # The escape \s came with text blocks.
    ("14", b'class A { char c = \'\\s\'; }\n', ["<stdin>:1:20: error: syntax error, \"'\\s'\" unexpected",
                                                 "<stdin>:1:20: note: text blocks need --dialect=15 or later"]),
    ("14", b'class A { String s = "a\\\\s\\"\\n"; char c = \'\\\\\'; }\n', []),
    ("15", b'class A { String s = "a\\sb"; char c = \'\\s\'; }\n', []),
    ("1.4", b"class A { double d = 0x1.8p3; }\n",
     ['<stdin>:1:22: error: syntax error, "0x1.8p3" unexpected',
      "<stdin>:1:22: note: hexadecimal floating-point literals need --dialect=5 or later"]),
    ("6", b"class A { int i = 0b101; }\n", ['<stdin>:1:19: error: syntax error, "0b101" unexpected',
                                         "<stdin>:1:19: note: binary literals need --dialect=7 or later"]),
    ("6", b"class A { double d = 0x1_0p3; }\n",
     ['<stdin>:1:22: error: syntax error, "0x1_0p3" unexpected',
      "<stdin>:1:22: note: underscores in literals need --dialect=7 or later"]),
    ("7", MODERN_NUMBERS, []),
    # A construct met inside a trial parse is refused where it stands, with its note.
    ("7", b"class A { Runnable r = () -> {}; }\n", ['<stdin>:1:27: error: syntax error, "->" unexpected',
                                                 "<stdin>:1:27: note: lambda expressions need --dialect=8 or later"]),
    ("1.4", b"class A { Object f(Object o) { return (java.util.List<String>) o; } }\n",
     ['<stdin>:1:61: error: syntax error, ">" unexpected', "<stdin>:1:61: note: generics need --dialect=5 or later"]),
    ("20", b"class A { record P(int x) {} int f(Object o) { return switch (o) { case P(int x) -> 1; default -> 0; }; } }\n",
     ['<stdin>:1:80: error: syntax error, ")" unexpected',
      "<stdin>:1:80: note: record patterns need --dialect=21 or later"]),
    # var in a lambda's parameters is 11's; before 10 var is a type's name.
    ("9", VAR_LAMBDA, []),
    ("10", VAR_LAMBDA, ['<stdin>:1:28: error: syntax error, "," unexpected',
                        "<stdin>:1:28: note: var in lambda parameters need --dialect=11 or later"]),
    ("11", VAR_LAMBDA, []),
    ("13", b"class A { void f(int k) { switch (k) { case 1, 2: break; } } }\n",
     ['<stdin>:1:49: error: syntax error, ":" unexpected',
      "<stdin>:1:49: note: multiple case labels need --dialect=14 or later"]),
    ("20", b"class A { int f(Object o) { return switch (o) { case null, default -> 1; }; } }\n",
     ['<stdin>:1:60: error: syntax error, "default" unexpected',
      "<stdin>:1:60: note: patterns in switch need --dialect=21 or later"]),
    # record and a name start a record in every release, as javac reads them; before 16 it is refused.
    ("15", b"record B(int x) { }\n", ['<stdin>:1:1: error: syntax error, "record" unexpected',
                                     "<stdin>:1:1: note: records need --dialect=16 or later"]),
    ("15", b"class A { void f() { record r = null; } }\n",
     ['<stdin>:1:22: error: syntax error, "record" unexpected', "<stdin>:1:22: note: records need --dialect=16 or later"]),
    ("15", b"class A { void f(record r) { record.x(); int record = 1; } record<T> g() { return null; } }\n", []),
    ("25", b"class A { record r; }\n", ['<stdin>:1:19: error: syntax error, ";" unexpected']),
    # javac's parser reads a local interface in 15 (a later phase refuses it), a local enum not.
    ("15", b"class A { void f() { interface I {} } }\n", []),
    ("15", b"class A { void f() { enum E { X } } }\n", ['<stdin>:1:33: error: syntax error, "}" unexpected',
                                                    "<stdin>:1:33: note: local enums need --dialect=16 or later"]),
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
