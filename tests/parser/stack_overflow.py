#!/usr/bin/env python3
"""The parser's state stack when memory runs out.

A field initializer nested millions of parentheses deep makes the stack double
again and again. Under an address-space limit one of those growths fails: the
run must then report "yacc stack overflow" at the last echoed token, stop
reading, and end with status 2, with nothing on standard error. The same
input without the limit is accepted, so the failure is the limit's alone.

    stack_overflow.py VORLEN
"""
import resource
import subprocess
import sys

DEPTH = 4_000_000
LIMIT_BYTES = 16 << 20
PREFIX = b'class A { int x = '
SOURCE = PREFIX + b'(' * DEPTH + b'1' + b')' * DEPTH + b'; }\n'


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (LIMIT_BYTES, LIMIT_BYTES))


def run(exe, preexec=None):
    return subprocess.run([exe], input=SOURCE, capture_output=True, preexec_fn=preexec)


def check_overflow(exe):
    result = run(exe, limit_memory)
    failures = []
    if result.returncode != 2:
        failures.append(f'status {result.returncode}, expected 2')
    if result.stderr:
        failures.append(f'standard error: {result.stderr[:200]!r}')
    out = result.stdout
    cut = out.find(b'1(')
    echoed, message = out[:cut], out[cut:]
    if cut < 0 or not SOURCE.startswith(echoed) or not echoed.startswith(PREFIX + b'(' * 150 * 2 ** 10):
        failures.append(f'the echo is not the input up to a deep parenthesis: ...{out[-120:]!r}')
    expected = b'1(%d): yacc stack overflow, "(" unexpected\r\n' % len(echoed)
    if message != expected:
        failures.append(f'message {message!r}, expected {expected!r}')
    return failures


def check_accepted(exe):
    result = run(exe)
    expected = SOURCE.replace(b'\n', b'\r\n')
    if result.returncode != 0 or result.stdout != expected or result.stderr:
        return [f'without the limit: status {result.returncode}, output ...{result.stdout[-80:]!r}']
    return []


def main():
    failures = check_overflow(sys.argv[1]) + check_accepted(sys.argv[1])
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
