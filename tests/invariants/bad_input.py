#!/usr/bin/env python3
"""Bad input that users really feed a filter, where the input is too large or
too many for golden files (the small exact cases are in tests/golden/bad_input).

    bad_input.py VORLEN GROUP

Groups, each a table of cases with its expected behaviour:
  random_bytes   random binary files: a faithful echo (output_model), clean exit
  long_lines     10 MB on one line: echoed unchanged, or the limit message
  truncations    a small class cut at every byte: accepted only when whole
  deep_nesting   100 000 nested parentheses: accepted, no message
  nesting_memory the memory for 10 000, 100 000 and 200 000 nested parentheses
                 grows in proportion to the depth
  closed_streams standard output closed or its reader gone, standard input
                 closed: a failed write or read is status 3 with one message,
                 a reader gone ends the filter by SIGPIPE (unless ignored)
  many_lines     more than 2^31 lines: the reports after them give the line
                 number in full, inline and on the channel
"""

import os
import random
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import output_model  # noqa: E402

TEN_MB = 10 * 1000 * 1000
LIMIT_OUT = b"Input string too long, limit 512\r\n"


def crlf(data):
    return data.replace(b"\n", b"\r\n")


def run(vorlen, data, shell_redirect=None):
    """(stdout, stderr, status) of one run with data on standard input."""
    with tempfile.TemporaryFile() as source:
        source.write(data)
        source.seek(0)
        if shell_redirect is None:
            done = subprocess.run([vorlen], stdin=source, capture_output=True, timeout=120)
        else:
            done = subprocess.run(["sh", "-c", '"$0" ' + shell_redirect, vorlen], stdin=source,
                                  capture_output=True, timeout=120)
    return done.stdout, done.stderr, done.returncode


class Table:
    def __init__(self):
        self.failures = 0
        self.cases = 0

    def expect(self, name, ok, detail=""):
        self.cases += 1
        if not ok:
            self.failures += 1
            print("FAIL %s %s" % (name, detail))

    def clean(self, name, out, err, status, data):
        """Every run: no standard error, a status of 0 to 2, a faithful echo."""
        self.expect(name + ": standard error empty", err == b"", repr(err[:200]))
        problem = output_model.check(data, out, status)
        self.expect(name + ": output fits the input", problem is None, problem or "")


def random_bytes(vorlen, table):
    rng = random.Random(7031)
    for index in range(60):
        size = rng.choice([1, 2, 16, 100, 1000, 5000, 20000])
        weights = rng.choice(["uniform", "no NUL or Ctrl-Z", "mostly text"])
        if weights == "uniform":
            data = bytes(rng.randrange(256) for _ in range(size))
        elif weights == "no NUL or Ctrl-Z":
            data = bytes(rng.choice([b for b in range(1, 256) if b != 26]) for _ in range(size))
        else:
            data = bytes(rng.choice(b"class{}();=+ \n\r\t/*'\"x1#\xe9") for _ in range(size))
        out, err, status = run(vorlen, data)
        table.clean("random %d (%s, %d bytes)" % (index, weights, size), out, err, status, data)


def long_lines(vorlen, table):
    sum_line = b"class A { int x = 1" + b"+1" * ((TEN_MB - 30) // 2) + b"; }"
    blank_line = b" " * TEN_MB + b"class A { }"
    comment_line = b"class A { } /*" + b"x" * TEN_MB + b"*/"
    cases = [
        # (name, input, expected output, expected status)
        ("a 10 MB expression on one line", sum_line, sum_line, 0),
        ("10 MB of blanks before a class", blank_line, blank_line, 0),
        ("a 10 MB block comment on one line", comment_line, comment_line, 0),
        ("a 10 MB identifier", b"a" * TEN_MB, LIMIT_OUT, 1),
        ("a 10 MB line comment", b"//" + b"x" * TEN_MB + b"\n", LIMIT_OUT, 1),
        ("a 10 MB string literal", b'class A { String s = "' + b"x" * TEN_MB + b'"; }',
         b"class A { String s = " + LIMIT_OUT, 1),
    ]
    for name, data, expected, expected_status in cases:
        out, err, status = run(vorlen, data)
        table.expect(name + ": output", out == expected, "%d bytes, expected %d" % (len(out), len(expected)))
        table.expect(name + ": status", status == expected_status, "%d" % status)
        table.expect(name + ": standard error empty", err == b"")


SMALL_CLASS = (b"class Small extends Base {\n"
               b"    static int n = 'c'; // count\n"
               b"    /* a method */ int f(int a) { if (a > 0) return a; s = \"x\\\"y\"; }\n"
               b"}\n")


def truncations(vorlen, table):
    last_brace = SMALL_CLASS.rindex(b"}")
    for cut in range(len(SMALL_CLASS) + 1):
        data = SMALL_CLASS[:cut]
        out, err, status = run(vorlen, data)
        name = "cut after %d bytes" % cut
        table.clean(name, out, err, status, data)
        whole = cut == 0 or cut > last_brace
        table.expect(name + ": status", status == (0 if whole else 2), "%d" % status)
        if not whole:
            ends_with_error = out.endswith(b'" unexpected\r\n') and b"syntax error" in out.rsplit(b"\r\n", 2)[-2]
            table.expect(name + ": ends with the syntax error", ends_with_error, repr(out[-80:]))


def proc_field(pid, name, key):
    with open("/proc/%d/%s" % (pid, name)) as fields:
        for line in fields:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def peak_kib_of_run(vorlen, data):
    """Peak resident size (VmHWM) and status of one run, read while the
    instrumenter, having read all of data, waits for more on its pipe."""
    process = subprocess.Popen([vorlen], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    process.stdin.write(data)
    process.stdin.flush()
    deadline = time.monotonic() + 60
    while proc_field(process.pid, "io", "rchar") < len(data) and time.monotonic() < deadline:
        time.sleep(0.01)
    time.sleep(0.2)     # the last block read is parsed before the next read blocks
    peak = proc_field(process.pid, "status", "VmHWM")
    process.stdin.close()
    return peak, process.wait()


def nested(depth):
    return b"class A { int x = " + b"(" * depth + b"1" + b")" * depth + b"; }\n"


def deep_nesting(vorlen, table):
    for depth in (100000,):
        data = nested(depth)
        out, err, status = run(vorlen, data)
        name = "%d nested parentheses" % depth
        table.expect(name + ": echoed unchanged", out == crlf(data), "%d bytes" % len(out))
        table.expect(name + ": status 0", status == 0, "%d" % status)
        table.expect(name + ": standard error empty", err == b"")


def nesting_memory(vorlen, table):
    # memory in proportion: ten times the depth may not cost ten times the memory of the shallow run
    shallow, _ = peak_kib_of_run(vorlen, nested(10000))
    deep, deep_status = peak_kib_of_run(vorlen, nested(100000))
    deeper, _ = peak_kib_of_run(vorlen, nested(200000))
    print("peak resident size: %d KiB at depth 10000, %d KiB at 100000, %d KiB at 200000"
          % (shallow, deep, deeper))
    table.expect("depth 100000 within 64 bytes per parenthesis of depth 10000",
                 0 < deep - shallow <= 64 * 90000 // 1024, "%d KiB more" % (deep - shallow))
    table.expect("doubling the depth at most doubles the growth",
                 deeper - shallow <= 2 * (deep - shallow) + 1024, "%d, %d" % (deep - shallow, deeper - shallow))
    table.expect("status 0 at depth 100000 (sampled run)", deep_status == 0)


WRITE_FAILED_BADF = b"vorlen: cannot write standard output: Bad file descriptor\n"
WRITE_FAILED_PIPE = b"vorlen: cannot write standard output: Broken pipe\n"
READ_FAILED_BADF = b"vorlen: cannot read standard input: Bad file descriptor\n"
KILLED_BY_SIGPIPE = 128 + 13


def closed_streams(vorlen, table):
    valid = b"class A { void f() { return; } }\n"
    unexpected = b"class A { # }\n"
    syntax = b"class A { ) }\n"
    too_long = b"x" * 600
    big_valid = b"class A { }\n" * 200000    # far more than a pipe holds
    big_unexpected = big_valid + b"#\n"
    cases = [
        # (name, redirection, input, expected statuses, expected standard error)
        ("standard output closed, valid input", ">&-", valid, {3}, WRITE_FAILED_BADF),
        ("standard output closed, an unexpected character", ">&-", unexpected, {3}, WRITE_FAILED_BADF),
        ("standard output closed, a syntax error", ">&-", syntax, {3}, WRITE_FAILED_BADF),
        ("standard output closed, the limit", ">&-", too_long, {3}, WRITE_FAILED_BADF),
        ("standard output closed, large valid input", ">&-", big_valid, {3}, WRITE_FAILED_BADF),
        ("standard output closed, empty input", ">&-", b"", {0}, b""),
        # SIGPIPE ends the filter as it ends cat; a short output may still fit
        # the pipe before its reader is gone.
        ("reader gone, large valid input", "| true", big_valid, {KILLED_BY_SIGPIPE}, b""),
        ("reader gone, large input with an unexpected character", "| true", big_unexpected, {KILLED_BY_SIGPIPE}, b""),
        ("reader gone, the limit", "| true", too_long, {1, KILLED_BY_SIGPIPE}, b""),
        ("reader gone with SIGPIPE ignored, large valid input", "| true, SIGPIPE ignored", big_valid, {3},
         WRITE_FAILED_PIPE),
    ]
    for name, redirect, data, expected, expected_err in cases:
        out, err, status = run_status(vorlen, data, redirect)
        table.expect(name + ": status", status in expected, "%d, expected %s" % (status, sorted(expected)))
        table.expect(name + ": standard error", err == expected_err, repr(err[:200]))
        table.expect(name + ": no output elsewhere", out == b"", repr(out[:200]))
    out, err, status = run(vorlen, valid, shell_redirect="<&-")
    table.expect("standard input closed: empty output", out == b"", repr(out[:80]))
    table.expect("standard input closed: status 3", status == 3, "%d" % status)
    table.expect("standard input closed: the message", err == READ_FAILED_BADF, repr(err[:200]))


def run_status(vorlen, data, redirect):
    """Runs with standard output closed (">&-") or piped into a reader that
    exits at once ("| true"); returns what reached the test's own streams and
    the instrumenter's status."""
    with tempfile.TemporaryFile() as source:
        source.write(data)
        source.seek(0)
        if redirect == ">&-":
            command = '"$0" >&-'
        else:
            # ":" reads nothing and is soon gone; a pipeline's status is the
            # reader's, so the instrumenter's comes back through descriptor 3
            command = 'exec 4>&1; status=$( { { "$0"; echo $? >&3; } | : ; } 3>&1 >&4 ); exit $status'
            if redirect.endswith("SIGPIPE ignored"):
                command = "trap '' PIPE; " + command
        done = subprocess.run(["sh", "-c", command, vorlen], stdin=source, capture_output=True, timeout=120)
    return done.stdout, done.stderr, done.returncode


def many_lines(vorlen, table):
    """2^31 + 1 empty lines, then `#x`: an unexpected character and a syntax error on line 2^31 + 2."""
    line_ends = 2 ** 31 + 1
    run = subprocess.Popen([vorlen, "--diagnostics=stderr"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)

    def feed():
        block = b"\n" * (1 << 20)
        left = line_ends
        while left > 0:
            run.stdin.write(block[:min(left, len(block))])
            left -= len(block)
        run.stdin.write(b"#x")
        run.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    tail = b""
    written = 0
    while chunk := run.stdout.read(1 << 20):
        written += len(chunk)
        tail = (tail + chunk)[-200:]
    feeder.join()
    err = run.stderr.read()
    status = run.wait()
    line = b"%d" % (line_ends + 1)
    expected_tail = (b"\r\n" + line + b"(0): Unexpected character '#'(35) found in input, \"#\" unexpected\r\n"
                     b"x" + line + b"(1): syntax error, \"x\" unexpected\r\n")
    table.expect("the inline reports", tail.endswith(expected_tail), repr(tail[-120:]))
    table.expect("the output's size", written == 2 * line_ends + len(expected_tail) - 2, "%d bytes" % written)
    expected_err = (b"<stdin>:" + line + b":1: error: Unexpected character '#'(35) found in input, \"#\" unexpected\n"
                    b"<stdin>:" + line + b":2: error: syntax error, \"x\" unexpected\n")
    table.expect("the channel's reports", err == expected_err, repr(err[:300]))
    table.expect("the status", status == 2, "%d" % status)


GROUPS = {
    "random_bytes": random_bytes,
    "long_lines": long_lines,
    "truncations": truncations,
    "deep_nesting": deep_nesting,
    "nesting_memory": nesting_memory,
    "closed_streams": closed_streams,
    "many_lines": many_lines,
}


def main():
    vorlen, group = sys.argv[1], sys.argv[2]
    table = Table()
    GROUPS[group](vorlen, table)
    print("%s: %d checks, %d failed" % (group, table.cases, table.failures))
    return 1 if table.failures or not table.cases else 0


if __name__ == "__main__":
    sys.exit(main())
