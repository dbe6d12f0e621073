#!/usr/bin/env python3
"""Cases for the stream layer, run through stream_probe.

usage: stream_cases.py PROBE GROUP

The group "program" runs the instrumenter itself in place of the probe.

Each group is a table of cases. A case gives the probe's arguments, how its
standard streams are attached (file, pipe with pauses, console, closed) and
the exact bytes and exit status expected. Standard error must hold exactly
what the case expects: nothing, but for a failed read or write.
"""
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

PROBE = sys.argv[1]


def tail(line, column):
    return b"[line %d, column %d]\r\n" % (line, column)


def bad_char(line, column, byte):
    value = byte - 256 if byte >= 128 else byte
    ch = bytes([byte])
    return (b"%d(%d): Unexpected character '" % (line, column) + ch + b"'(%d) found in input, \"" % value
            + ch + b"\" unexpected\r\n")


def syntax_error(line, column, text):
    return b"%d(%d): syntax error, \"" % (line, column) + text + b"\" unexpected\r\n"


# (name, probe arguments, input, expected output, expected status)
MESSAGES = [
    ("unexpected character inline", ["scan"], b"class A { # }",
     b"class A { " + bad_char(1, 10, ord("#")) + b" }", 2),
    ("syntax error on the third line", ["scan", ";"], b"class A {\n    void f() {\n    x = 1 +;\n  y = 2;\n}\n",
     b"class A {\r\n    void f() {\r\n    x = 1 +;" + syntax_error(3, 12, b";"), 2),
    ("syntax error at end of input", ["scan", ""], b"class A {",
     b"class A {" + syntax_error(1, 9, b""), 2),
    ("end of input after trailing blanks", ["scan", ""], b"class A {\n  \n",
     b"class A {\r\n  \r\n" + syntax_error(3, 0, b""), 2),
    ("byte 233 shows as itself and -23", ["scan"], b"a\xe9b",
     b"a" + bad_char(1, 1, 233) + b"b", 2),
    ("signed values at the edges", ["scan"], b"\x7f\x80\xff",
     bad_char(1, 0, 127) + bad_char(1, 0, 128) + bad_char(1, 0, 255), 2),
    ("second message does not count the first byte", ["scan"], b"a # b @ c",
     b"a " + bad_char(1, 2, ord("#")) + b" b " + bad_char(1, 5, ord("@")) + b" c", 2),
    ("a message moves no counter", ["scan", "ef"], b"ab#cd\nef",
     b"ab" + bad_char(1, 2, ord("#")) + b"cd\r\nef" + syntax_error(2, 2, b"ef"), 2),
    ("lone cr reaches the scanner as 13", ["scan"], b"a\rb",
     b"a" + bad_char(1, 1, 13) + b"b", 2),
    ("cr lf reaches the scanner as lf", ["scan"], b"a\r\nb", b"a\r\nb", 0),
    ("cr lf lines count one each", ["scan"], b"a\r\nb\r\n#",
     b"a\r\nb\r\n" + bad_char(3, 0, ord("#")), 2),
    ("nothing reported gives status 0", ["scan"], b"class A { }", b"class A { }", 0),
    ("inserted text with a 512-letter name", ["insert", "512"], b"x",
     b"x{Vorlen.Vorlen.leave(\"" + b"x" * 512 + b"\", this);\r\n", 0),
    ("inserted text longer than the stream buffer", ["insert", "5000"], b"",
     b"{Vorlen.Vorlen.leave(\"" + b"x" * 5000 + b"\", this);\r\n", 0),
]


def check(name, out, err, status, expected_out, expected_status, expected_err=b""):
    problems = []
    if out != expected_out:
        problems.append("output %r, expected %r" % (out[:300], expected_out[:300]))
    if status != expected_status:
        problems.append("status %r, expected %r" % (status, expected_status))
    if err != expected_err:
        problems.append("standard error %r, expected %r" % (err[:300], expected_err[:300]))
    print(("FAIL " if problems else "ok   ") + name)
    for problem in problems:
        print("     " + problem)
    return not problems


def run_messages():
    results = []
    for name, args, data, expected, status in MESSAGES:
        done = subprocess.run([PROBE] + args, input=data, capture_output=True, timeout=20)
        results.append(check(name, done.stdout, done.stderr, done.returncode, expected, status))
    return results


# (name, chunks written to a pipe with a pause between them, expected output)
PIPE_CHUNKS = [
    ("cr lf split between two reads is joined", [b"a\r", b"\nb"], b"a\r\nb" + tail(2, 1)),
    ("cr then a pause then another byte stays cr", [b"a\r", b"b"], b"a\rb" + tail(1, 3)),
    ("cr then a pause then end of input stays cr", [b"a\r", b""], b"a\r" + tail(1, 2)),
    ("cr held over a pause then ctrl-z", [b"a\r", b"\x1a\n"], b"a\r" + tail(1, 2)),
    ("cr cr lf split after the first cr", [b"a\r", b"\r\nb"], b"a\r\r\nb" + tail(2, 1)),
]


def run_pipe_chunks():
    results = []
    for name, chunks, expected in PIPE_CHUNKS:
        probe = subprocess.Popen([PROBE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        for chunk in chunks:
            probe.stdin.write(chunk)
            probe.stdin.flush()
            time.sleep(0.3)
        out, err = probe.communicate(timeout=20)
        results.append(check(name, out, err, probe.returncode, expected, 0))
    return results


def run_ctrl_z_stops_reading():
    """After a byte 26 on a pipe the probe reads nothing more: it ends although the writer keeps the pipe open."""
    name = "ctrl-z on an open pipe ends the input"
    probe = subprocess.Popen([PROBE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    probe.stdin.write(b"ab\x1acd")
    probe.stdin.flush()
    try:
        status = probe.wait(timeout=5)
    except subprocess.TimeoutExpired:
        status = "still reading"
    probe.stdin.close()
    probe.wait(timeout=20)
    out, err = probe.stdout.read(), probe.stderr.read()
    return [check(name, out, err, status, b"ab" + tail(1, 2), 0)]


WRITE_FAILED = b"vorlen: cannot write standard output: "
READ_FAILED = b"vorlen: cannot read standard input: "
BAD_DESCRIPTOR = b"Bad file descriptor\n"
BROKEN_PIPE = b"Broken pipe\n"
KILLED_BY_SIGPIPE = -signal.SIGPIPE

# (name, probe arguments, input, expected status, expected standard error);
# standard output is closed: the first write fails
CLOSED_STDOUT = [
    ("closed stdout, nothing reported", [], b"abc\n" * 10000, 3, WRITE_FAILED + BAD_DESCRIPTOR),
    ("closed stdout, an unexpected character", ["scan"], b"a#b", 3, WRITE_FAILED + BAD_DESCRIPTOR),
    ("closed stdout, a syntax error", ["scan", "b"], b"a b c", 3, WRITE_FAILED + BAD_DESCRIPTOR),
]


def run_closed_stdout():
    results = []
    for name, args, data, status, err in CLOSED_STDOUT:
        done = subprocess.run(["sh", "-c", 'exec "$0" "$@" >&-', PROBE] + args, input=data,
                              stderr=subprocess.PIPE, timeout=20)
        results.append(check(name, b"", done.stderr, done.returncode, b"", status, err))
    return results


def ignore_sigpipe():
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)


# (name, probe arguments, input); the reader of stdout has gone: SIGPIPE ends
# the probe, or with SIGPIPE ignored the write fails with EPIPE (status 3)
READER_GONE = [
    ("reader gone, a large copy", [], b"x" * (1 << 20) + b"\n" * (1 << 16)),
    ("reader gone, an unexpected character", ["scan"], b"ab " * 100000 + b"#"),
]


def run_reader_gone():
    results = []
    for name, args, data in READER_GONE:
        for ignored in (False, True):
            read_end, write_end = os.pipe()
            os.close(read_end)
            done = subprocess.run([PROBE] + args, input=data, stdout=write_end, stderr=subprocess.PIPE, timeout=20,
                                  preexec_fn=ignore_sigpipe if ignored else None)
            os.close(write_end)
            if ignored:
                results.append(check(name + ", SIGPIPE ignored", b"", done.stderr, done.returncode, b"", 3,
                                     WRITE_FAILED + BROKEN_PIPE))
            else:
                results.append(check(name, b"", done.stderr, done.returncode, b"", KILLED_BY_SIGPIPE))
    return results


def open_console():
    """A pseudo-terminal with no job-control keys (so Ctrl-Z is a byte), no echo and no output translation."""
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST
    attrs[3] &= ~(termios.ISIG | termios.ECHO)
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    return master, slave


# (name, lines typed on the console, expected output)
CONSOLE_INPUT = [
    ("ctrl-z drops the rest of its line; a line starting with it ends the input",
     b"ab\x1acd\nef\n\x1a\ngh\n", b"abef\r\n" + tail(2, 0)),
    ("ctrl-z as the very first byte ends the input", b"\x1a\nab\n", tail(1, 0)),
    ("lines without ctrl-z pass unchanged", b"ab\ncd\n\x1a\n", b"ab\r\ncd\r\n" + tail(3, 0)),
]


def run_console_input():
    results = []
    for name, typed, expected in CONSOLE_INPUT:
        master, slave = open_console()
        probe = subprocess.Popen([PROBE], stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.close(slave)
        os.write(master, typed)
        try:
            out, err = probe.communicate(timeout=5)
            status = probe.returncode
        except subprocess.TimeoutExpired:
            probe.kill()
            out, err = probe.communicate()
            status = "still reading"
        os.close(master)
        results.append(check(name, out, err, status, expected, 0))
    return results


def read_available(fd, wait):
    data = b""
    deadline = time.monotonic() + wait
    while True:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return data
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return data
        if not chunk:
            return data
        data += chunk


def run_console_output():
    """On a console each echoed byte leaves at once; on a pipe output waits in the buffer until the end."""
    results = []
    master, slave = open_console()
    probe = subprocess.Popen([PROBE], stdin=subprocess.PIPE, stdout=slave, stderr=subprocess.PIPE)
    os.close(slave)
    probe.stdin.write(b"abc")
    probe.stdin.flush()
    seen = read_available(master, 1.0)
    results.append(check("console: echoed bytes appear while the run goes on", seen, b"", 0, b"abc", 0))
    probe.stdin.write(b"\n")
    probe.stdin.flush()
    seen = read_available(master, 1.0)
    results.append(check("console: an lf appears at once as cr lf", seen, b"", 0, b"\r\n", 0))
    probe.stdin.close()
    probe.wait(timeout=20)
    seen = read_available(master, 1.0)
    err = probe.stderr.read()
    results.append(check("console: the closing text", seen, err, probe.returncode, tail(2, 0), 0))
    os.close(master)

    probe = subprocess.Popen([PROBE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    probe.stdin.write(b"abc\n")
    probe.stdin.flush()
    seen = read_available(probe.stdout.fileno(), 0.5)
    results.append(check("pipe: output waits in the buffer", seen, b"", 0, b"", 0))
    out, err = probe.communicate(timeout=20)
    results.append(check("pipe: output written at the end", seen + out, err, probe.returncode,
                         b"abc\r\n" + tail(2, 0), 0))
    return results


VALID_CLASS = b"class A {\n    int f(int n) { return n; }\n}\n"
VALID_CLASS_OUT = (b"class A {\r\n    int f(int n) {Vorlen.Vorlen.enter(\"f\", this);{"
                   b" {Vorlen.Vorlen.leave(\"f\", this);return n;} }}\r\n}\r\n")

USAGE_HINT = b"Try 'vorlen --help' for more information.\n"

# (name, arguments, input, expected output, expected status); the expected
# standard error is given by expected_stderr
PROGRAM_ARGUMENTS = [
    ("no arguments", [], VALID_CLASS, VALID_CLASS_OUT, 0),
    ("-- alone ends the options", ["--"], VALID_CLASS, VALID_CLASS_OUT, 0),
    ("an unknown option is a usage error", ["--verbose"], VALID_CLASS, b"", 3),
    ("a short option other than -h is a usage error", ["-x"], VALID_CLASS, b"", 3),
    ("an operand is a usage error", ["A.java"], VALID_CLASS, b"", 3),
    ("an abbreviated option is a usage error", ["--ex"], VALID_CLASS, b"", 3),
    ("an abbreviated option with a value is a usage error", ["--dial=1.1"], VALID_CLASS, b"", 3),
    ("an abbreviation of a later option is a usage error", ["--exact", "--diag=stderr"], VALID_CLASS, b"", 3),
    ("an operand after -- is a usage error", ["--", "-"], VALID_CLASS, b"", 3),
    ("a channel other than stderr is a usage error", ["--diagnostics=stdout"], VALID_CLASS, b"", 3),
    ("--diagnostics needs its argument", ["--diagnostics"], VALID_CLASS, b"", 3),
    ("--batch with --diagnostics is a usage error", ["--batch", "--diagnostics=stderr"], VALID_CLASS, b"", 3),
    ("--stdin-name alone names nothing and changes nothing", ["--stdin-name=A.java"], VALID_CLASS, VALID_CLASS_OUT, 0),
    ("--dialect=1.0 is the default", ["--dialect=1.0"], VALID_CLASS, VALID_CLASS_OUT, 0),
    ("--dialect 1.1 in two words", ["--dialect", "1.1"], VALID_CLASS, VALID_CLASS_OUT, 0),
    ("a release of Java is a dialect", ["--dialect=1.4"], VALID_CLASS, VALID_CLASS_OUT, 0),
    ("another spelling of a release is a dialect", ["--dialect=1.8"], VALID_CLASS, VALID_CLASS_OUT, 0),
    ("an unknown dialect is a usage error", ["--dialect=1.9"], VALID_CLASS, b"", 3),
    ("--dialect needs its argument", ["--dialect"], VALID_CLASS, b"", 3),
]

# What standard error holds for each case of PROGRAM_ARGUMENTS.
EXPECTED_STDERR = {
    "an unknown option is a usage error": b"vorlen: unrecognized option '--verbose'\n" + USAGE_HINT,
    "a short option other than -h is a usage error": b"vorlen: invalid option -- 'x'\n" + USAGE_HINT,
    "an operand is a usage error":
        b"vorlen: unexpected argument 'A.java' (vorlen reads standard input: vorlen < A.java)\n" + USAGE_HINT,
    "an abbreviated option is a usage error": b"vorlen: unrecognized option '--ex'\n" + USAGE_HINT,
    "an abbreviated option with a value is a usage error": b"vorlen: unrecognized option '--dial=1.1'\n" + USAGE_HINT,
    "an abbreviation of a later option is a usage error": b"vorlen: unrecognized option '--diag=stderr'\n" + USAGE_HINT,
    "an operand after -- is a usage error": b"vorlen: unexpected argument '-'\n" + USAGE_HINT,
    "a channel other than stderr is a usage error":
        b"vorlen: invalid argument 'stdout' for '--diagnostics' (valid: stderr)\n" + USAGE_HINT,
    "--diagnostics needs its argument": b"vorlen: option '--diagnostics' requires an argument\n" + USAGE_HINT,
    "--batch with --diagnostics is a usage error": b"vorlen: --batch and --diagnostics exclude each other\n" + USAGE_HINT,
    "an unknown dialect is a usage error":
        b"vorlen: invalid argument '1.9' for '--dialect' (valid: 1.0, 1.1, 1.2 to 25)\n" + USAGE_HINT,
    "--dialect needs its argument": b"vorlen: option '--dialect' requires an argument\n" + USAGE_HINT,
}

# (name, input, status had the output been written) for a closed stdout, a
# full disk and a reader that went away
PROGRAM_FAILED_WRITES = [
    ("a long valid class", b"class A {\n" + b"    int f(int n) { return n; }\n" * 20000 + b"}\n", 0),
    ("an unexpected character after much output", b"class A {\n" + b"    int x;\n" * 20000 + b"#}\n", 2),
    ("a syntax error", b"class A { } }", 2),
    ("the scanner limit", b"class " + b"a" * 512 + b" { }", 1),
]


def run_program():
    results = []
    for name, args, data, expected, status in PROGRAM_ARGUMENTS:
        done = subprocess.run([PROBE] + args, input=data, capture_output=True, timeout=20)
        results.append(check(name, done.stdout, done.stderr, done.returncode, expected, status,
                             EXPECTED_STDERR.get(name, b"")))
    results += run_help_and_version()
    for name, data, _ in PROGRAM_FAILED_WRITES:
        done = subprocess.run(["sh", "-c", 'exec "$0" >&-', PROBE], input=data, stderr=subprocess.PIPE, timeout=20)
        results.append(check("closed stdout, " + name, b"", done.stderr, done.returncode, b"", 3,
                             WRITE_FAILED + BAD_DESCRIPTOR))
        with open("/dev/full", "wb") as full:
            done = subprocess.run([PROBE], input=data, stdout=full, stderr=subprocess.PIPE, timeout=20)
        results.append(check("/dev/full, " + name, b"", done.stderr, done.returncode, b"", 3,
                             WRITE_FAILED + b"No space left on device\n"))
        read_end, write_end = os.pipe()
        os.close(read_end)
        done = subprocess.run([PROBE], input=data, stdout=write_end, stderr=subprocess.PIPE, timeout=20)
        os.close(write_end)
        results.append(check("reader gone, " + name, b"", done.stderr, done.returncode, b"", KILLED_BY_SIGPIPE))
    done = subprocess.run(["sh", "-c", 'exec "$0" >&-', PROBE], input=b"", stderr=subprocess.PIPE, timeout=20)
    results.append(check("closed stdout, nothing to write", b"", done.stderr, done.returncode, b"", 0))
    results += run_failed_reads()
    results += run_terminal_hint()
    return results


def run_failed_reads():
    """A directory as standard input (EISDIR) and a terminal whose other end
    has closed (EIO): each a failed read, status 3, one message."""
    results = []
    with tempfile.TemporaryDirectory() as directory:
        as_input = os.open(directory, os.O_RDONLY)
        done = subprocess.run([PROBE], stdin=as_input, capture_output=True, timeout=20)
        os.close(as_input)
    results.append(check("a directory as standard input", done.stdout, done.stderr, done.returncode, b"", 3,
                         READ_FAILED + b"Is a directory\n"))
    master, slave = pty.openpty()
    os.close(slave)
    done = subprocess.run([PROBE], stdin=master, capture_output=True, timeout=20)
    os.close(master)
    results.append(check("a read error (EIO)", done.stdout, done.stderr, done.returncode, b"", 3,
                         TERMINAL_HINT + READ_FAILED + b"Input/output error\n"))
    done = subprocess.run(["sh", "-c", 'exec "$0" <&-', PROBE], capture_output=True, timeout=20)
    results.append(check("a closed standard input", done.stdout, done.stderr, done.returncode, b"", 3,
                         READ_FAILED + BAD_DESCRIPTOR))
    return results


TERMINAL_HINT = b"vorlen: reading Java source from the terminal; end it with Ctrl-D\n"


def run_terminal_hint():
    """A terminal as standard input gets one line on standard error before the run reads it; the output
    and the status are those of the same input from a pipe, where nothing is written to standard error."""
    results = []
    for args in ([], ["--diagnostics=stderr"], ["--exact"]):
        master, slave = open_console()
        program = subprocess.Popen([PROBE] + args, stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.close(slave)
        os.write(master, VALID_CLASS + b"\x04")
        try:
            out, err = program.communicate(timeout=20)
            status = program.returncode
        except subprocess.TimeoutExpired:
            program.kill()
            out, err = program.communicate()
            status = "still reading"
        os.close(master)
        piped = subprocess.run([PROBE] + args, input=VALID_CLASS, capture_output=True, timeout=20)
        name = "a terminal as standard input, " + (" ".join(args) or "no option")
        results.append(check(name, out, err, status, piped.stdout, piped.returncode, TERMINAL_HINT + piped.stderr))
        results.append(check("a pipe as standard input, " + (" ".join(args) or "no option"), b"", piped.stderr,
                             piped.returncode, b"", 0))
    return results


def run_help_and_version():
    """--help, -h and --version answer at once, without reading standard input (a console that never
    types), and without the terminal's hint."""
    results = []
    for option, first_line in (("--help", b"Usage: vorlen [OPTION]... < IN.java > OUT.java\n"),
                               ("-h", b"Usage: vorlen [OPTION]... < IN.java > OUT.java\n"),
                               ("--version", b"vorlen ")):
        master, slave = open_console()
        done = subprocess.run([PROBE, option], stdin=slave, capture_output=True, timeout=20)
        os.close(slave)
        os.close(master)
        starts = done.stdout.startswith(first_line) and done.stdout.endswith(b"\n")
        results.append(check(option + " prints and exits 0", b"" if starts else done.stdout, done.stderr,
                             done.returncode, b"", 0))
    results.append(check_help_lists_everything())
    for option in ("--help", "--version"):
        with open("/dev/full", "wb") as full:
            done = subprocess.run([PROBE, option], stdout=full, stderr=subprocess.PIPE, timeout=20)
        results.append(check(option + " into /dev/full", b"", done.stderr, done.returncode, b"", 3,
                             WRITE_FAILED + b"No space left on device\n"))
    return results


def check_help_lists_everything():
    """--help names every row of the option table and every exit status."""
    table = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../src/driver/options.cpp")).read()
    rows = table[table.index("const option long_options[] = {"):]
    rows = rows[:rows.index("};")]
    names = re.findall(r'\{"([a-z0-9-]+)", (no_argument|required_argument)', rows)
    text = subprocess.run([PROBE, "--help"], capture_output=True, timeout=20).stdout
    missing = [b"--" + name.encode() for name, _ in names if b"--" + name.encode() not in text]
    statuses = text[text.index(b"Exit status:"):] if b"Exit status:" in text else b""
    missing += [b"status %d" % n for n in range(4) if b"%d " % n not in statuses]
    return check("--help lists every option (%d) and every exit status" % len(names), b" ".join(missing), b"", 0, b"", 0)


GROUPS = {
    "messages": run_messages,
    "pipes": lambda: run_pipe_chunks() + run_ctrl_z_stops_reading(),
    "failed_writes": lambda: run_closed_stdout() + run_reader_gone(),
    "console": lambda: run_console_input() + run_console_output(),
    "program": run_program,
}


def main():
    results = GROUPS[sys.argv[2]]()
    passed = sum(results)
    print("%d passed, %d failed" % (passed, len(results) - passed))
    return 0 if results and all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
