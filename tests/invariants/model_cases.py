#!/usr/bin/env python3
"""The output model itself: outputs it must accept and outputs it must reject.

Each case is an input, an output written out by hand from the rules of the
program, and an exit status. A faithful output must pass; every damaged
output (a byte lost, doubled or moved, an inserted text out of place, a wrong
position or status) must be rejected, or the checker could not find the
fault it exists for.
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import output_model  # noqa: E402

RETURNING = b"class A { int f() { return 1; } }\n"
RETURNING_OUT = (b'class A { int f() {Vorlen.Vorlen.enter("f", this);{ '
                 b'{Vorlen.Vorlen.leave("f", this);return 1;} }} }\r\n')
PLAIN = b"class A { void g() { x(); } }\n"
PLAIN_OUT = b'class A { void g() {Vorlen.Vorlen.enter("g", this);{ x(); }Vorlen.Vorlen.leave("g", this);} }\r\n'
BAD_CHAR = b"class A { # }\n"
BAD_CHAR_OUT = b"class A { 1(10): Unexpected character '#'(35) found in input, \"#\" unexpected\r\n }\r\n"
EXTRA_BRACE = b"class A { } }\n"
EXTRA_BRACE_OUT = b'class A { } }1(13): syntax error, "}" unexpected\r\n'
LONG = b"x" * 600
LIMIT_OUT = b"Input string too long, limit 512\r\n"

# (name, input, output, status)
FAITHFUL = [
    ("empty input", b"", b"", 0),
    ("a return and the bare closing brace", RETURNING, RETURNING_OUT, 0),
    ("enter and leave text", PLAIN, PLAIN_OUT, 0),
    ("an unexpected character, dropped", BAD_CHAR, BAD_CHAR_OUT, 2),
    ("a syntax error ends the output", EXTRA_BRACE, EXTRA_BRACE_OUT, 2),
    ("syntax error after digits", b"class 12", b'class 121(8): syntax error, "12" unexpected\r\n', 2),
    ("end of input inside a class", b"class A {", b'class A {1(9): syntax error, "" unexpected\r\n', 2),
    ("the limit message", LONG, LIMIT_OUT, 1),
    ("CR LF read as LF", b"class A {}\r\n", b"class A {}\r\n", 0),
    ("a lone CR is reported", b"class A {\r}",
     b"class A {1(9): Unexpected character '\r'(13) found in input, \"\r\" unexpected\r\n}", 2),
    ("Ctrl-Z ends the input", b"class A {}\x1a}}}", b"class A {}", 0),
    ("a NUL ends the input", b"class A {}\x00 x", b"class A {}", 0),
    ("a NUL ends a block comment", b"/* a\x00*/ class A {}", b"/* a*/ class A {}", 0),
    ("a NUL ends a block comment right before return", b"/* a\x00return",
     b'/* a{Vorlen.Vorlen.leave("", this);return1(10): syntax error, "return" unexpected\r\n', 2),
]

DAMAGED = [
    ("a byte lost", RETURNING, RETURNING_OUT.replace(b"return 1", b"return "), 0),
    ("a byte doubled", RETURNING, RETURNING_OUT.replace(b"return 1", b"return 11"), 0),
    ("two bytes swapped", PLAIN, PLAIN_OUT.replace(b"x()", b"x)("), 0),
    ("a source brace doubled", PLAIN, PLAIN_OUT.replace(b"} }\r\n", b"} }}\r\n"), 0),
    ("a brace doubled after a bare closing brace", RETURNING, RETURNING_OUT.replace(b"}} }", b"}}} }"), 0),
    ("the return close lost", RETURNING, RETURNING_OUT.replace(b"return 1;}", b"return 1;"), 0),
    ("the enter text before the brace", PLAIN,
     PLAIN_OUT.replace(b'{Vorlen.Vorlen.enter("g", this);{', b'Vorlen.Vorlen.enter("g", this);{{'), 0),
    ("the leave text lost", PLAIN, PLAIN_OUT.replace(b'Vorlen.Vorlen.leave("g", this);}', b""), 0),
    ("a second enter text", PLAIN, PLAIN_OUT.replace(b"x();", b'x();Vorlen.Vorlen.enter("g", this);{'), 0),
    ("an LF without its CR", PLAIN, PLAIN_OUT.replace(b"\r\n", b"\n"), 0),
    ("a CR LF from the input kept as two line ends", b"class A {}\r\n", b"class A {}\r\r\n", 0),
    ("status 2 without a report", PLAIN, PLAIN_OUT, 2),
    ("status 3", PLAIN, PLAIN_OUT, 3),
    ("the unexpected character echoed too", BAD_CHAR, BAD_CHAR_OUT.replace(b"\r\n }", b"\r\n# }"), 2),
    ("a wrong column", BAD_CHAR, BAD_CHAR_OUT.replace(b"1(10)", b"1(9)"), 2),
    ("a wrong line", BAD_CHAR, BAD_CHAR_OUT.replace(b"1(10)", b"2(10)"), 2),
    ("status 0 after a report", BAD_CHAR, BAD_CHAR_OUT, 0),
    ("echo after the syntax error", b"class A { } } x", EXTRA_BRACE_OUT + b" x", 2),
    ("a syntax error quoting another token", EXTRA_BRACE, EXTRA_BRACE_OUT.replace(b'"}"', b'"{"'), 2),
    ("end of input reported with input left", b"class A { x", b'class A {1(9): syntax error, "" unexpected\r\n', 2),
    ("the output stops early", PLAIN, PLAIN_OUT[:20], 0),
    ("the limit message too soon", b"x" * 300, LIMIT_OUT, 1),
    ("the limit message with status 2", LONG, LIMIT_OUT, 2),
    ("text after Ctrl-Z echoed", b"class A {}\x1a}}}", b"class A {}}}}", 0),
]

# The exact form (vorlen --exact): the same input, no return wrapped.
EXACT_OUT = (b'class A { int f() {Vorlen.Vorlen.enter("A.f", this);try{ '
             b'return 1; }finally{Vorlen.Vorlen.leave("A.f", this);}} }\r\n')
EXACT_FAITHFUL = [
    ("the body in try/finally", RETURNING, EXACT_OUT, 0),
    ("a package and a nested class in the name", b"class A { void g() { } }",
     b'class A { void g() {Vorlen.Vorlen.enter("p.A$1B.g", null);try{ }finally{Vorlen.Vorlen.leave("p.A$1B.g", null);}} }', 0),
    ("the leave text before a syntax error", b"class A { void f() { ) }",
     b'class A { void f() {Vorlen.Vorlen.enter("A.f", this);try{ )finally{Vorlen.Vorlen.leave("A.f", this);}}'
     b'1(22): syntax error, ")" unexpected\r\n', 2),
]
EXACT_DAMAGED = [
    ("a return wrapped", RETURNING,
     EXACT_OUT.replace(b"return 1;", b'{Vorlen.Vorlen.leave("A.f", this);return 1;}'), 0),
    ("the default enter text", RETURNING, EXACT_OUT.replace(b"this);try{", b"this);{", 1), 0),
    ("the leave text lost", RETURNING, EXACT_OUT.replace(b'finally{Vorlen.Vorlen.leave("A.f", this);}}', b""), 0),
    ("the leave text before the brace", RETURNING,
     EXACT_OUT.replace(b' }finally{Vorlen.Vorlen.leave("A.f", this);}}', b' finally{Vorlen.Vorlen.leave("A.f", this);}}}'), 0),
    ("a bare closing brace", RETURNING,
     EXACT_OUT.replace(b'finally{Vorlen.Vorlen.leave("A.f", this);}}', b"}"), 0),
]


def judge(cases, expect_faithful, exact):
    """The number of cases the model judges wrongly."""
    wrong = 0
    for name, data, out, status in cases:
        problem = output_model.check(data, out, status, exact)
        if (problem is None) != expect_faithful:
            wrong += 1
            form = "exact " if exact else ""
            if expect_faithful:
                print("faithful %soutput rejected: %s: %s" % (form, name, problem))
            else:
                print("damaged %soutput accepted: %s" % (form, name))
    return wrong


def main():
    # The default form's outputs are no exact ones, and the other way round.
    failures = (judge(FAITHFUL, True, False) + judge(DAMAGED, False, False) + judge(EXACT_FAITHFUL, True, True)
                + judge(EXACT_DAMAGED, False, True) + judge([FAITHFUL[1], FAITHFUL[2]], False, True)
                + judge(EXACT_FAITHFUL, False, False))
    print("%d faithful and %d damaged outputs, %d judged wrongly"
          % (len(FAITHFUL) + len(EXACT_FAITHFUL), len(DAMAGED) + len(EXACT_DAMAGED) + 2 + len(EXACT_FAITHFUL),
             failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
