#!/usr/bin/env python3
"""The batch mode at its edge: a socketpair, file after file, each checked
against a separate run of the instrumenter on the same input.

usage: batch_cases.py VORLEN

One `vorlen --batch` child serves every file of FILES in turn (and the
accepted file again after each failure, to show that nothing of a run
outlives it). For each file the reply's status, the bytes written and the
output file must equal those of `vorlen --diagnostics=stderr < input >
output`, and its report lines those of that run's standard error without the
`<stdin>:` prefix (a failed read or write is named `the input`, `the output`
in the reply, which holds that line alone). These requests name no file; a
child of `--batch --dialect=25 --exact` then serves compact source files by
name, each as `--stdin-name=NAME` would (its class named for the file).
Then the protocol's edges: a file read from its current offset, more than 1
MiB of report lines, a rejected file of 64 MB served with flat memory, the
end of the socket (status 0) and malformed requests (status 3 and a
message).
"""
import array
import os
import socket
import subprocess
import sys
import tempfile

VORLEN = sys.argv[1]

ACCEPTED = b"class A {\n    int f(int n) { return n; }\n}\n"
MANY_BLOCKS = b"class A {\n" + b"    int f(int n) { return n + 1; }\n" * 20000 + b"}\n"

# (name, input bytes or None for a directory, where the output goes, the kind of each report line)
FILES = [
    ("accepted", ACCEPTED, "file", []),
    ("a syntax error", b"class A {\n    int x = ,1;\n}\n", "file", ["syntax"]),
    ("the scanner's limit", b"class A {\n    int " + b"a" * 600 + b";\n}\n", "file", ["too-long", "note"]),
    ("unexpected characters", b"class A { # \x01 \r\n  @Deprecated int x; }\n", "file",
     ["character", "character", "character", "note", "syntax", "note"]),
    ("a note of the dialect", b"class A {\n    void f() throws E { }\n}\n", "file", ["syntax", "note"]),
    ("a NUL byte", b"class A {\0 }\n", "file", ["syntax", "note", "early-end"]),
    ("a NUL byte after an accepted unit", b"class A { }\n\0class B { }\n", "file", ["early-end"]),
    ("a Ctrl-Z after an accepted unit", b"class A { }\r\n\x1aclass B { }\r\n", "file", ["early-end"]),
    ("many blocks, rejected at the end", MANY_BLOCKS + b"}\n", "file", ["syntax"]),
    ("the output on /dev/full", MANY_BLOCKS, "/dev/full", ["stream"]),
    ("unexpected characters, then the output on /dev/full", b"class A { # }\n" + MANY_BLOCKS, "/dev/full",
     ["stream"]),
    ("a directory as the input", None, "file", ["stream"]),
    ("an output pipe without a reader", MANY_BLOCKS, "pipe", ["stream"]),
    ("a string over two lines", b"class A {\n    int x \"a\nb\";\n}\n", "file", ["syntax"]),
]


# (name, the file's name, input bytes, the kind of each report line), served by a child of MODERN_OPTIONS
MODERN_OPTIONS = ["--dialect=25", "--exact"]
COMPACT = b"int twice(int n) { return 2 * n; }\nvoid main() { IO.println(twice(2)); }\n"
MODERN_FILES = [
    ("a compact source file", "Hello.java", COMPACT, []),
    ("the next one, named otherwise", "Other.java", COMPACT, []),
    ("a record before the methods", "Pairs.java", b"record Pair(int a) { int a2() { return a; } }\n" + COMPACT,
     ["frame-name"]),
    ("a name that is no identifier", "my-file.java", COMPACT, ["frame-name"]),
    ("no name", "", COMPACT, ["frame-name"]),
    ("a name of 255 bytes", "a" * 250 + ".java", COMPACT, []),
]


class Child:
    def __init__(self, options=()):
        self.socket, theirs = socket.socketpair()
        self.process = subprocess.Popen([VORLEN, "--batch", *options], stdin=theirs, stderr=subprocess.PIPE)
        theirs.close()

    def send(self, input_descriptor, output_descriptor, request=b"F\0", file_name=None):
        if file_name is not None:
            request = b"F" + file_name.encode() + b"\0"
        rights = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", [input_descriptor, output_descriptor]))]
        self.socket.sendmsg([request], rights)

    def reply(self):
        header = b""
        while not header.endswith(b"\n"):
            got = self.socket.recv(1)
            if not got:
                raise EOFError("the child closed the socket (header %r)" % header)
            header += got
        status, written, length = (int(field) for field in header.split())
        reports = b""
        while len(reports) < length:
            got = self.socket.recv(length - len(reports))
            if not got:
                raise EOFError("short reply")
            reports += got
        return status, written, reports

    def finish(self):
        self.socket.close()
        err = self.process.stderr.read()
        return self.process.wait(timeout=20), err


def open_input(directory, name, data):
    if data is None:
        return os.open(directory, os.O_RDONLY)
    path = os.path.join(directory, name.replace("/", "_") + ".java")
    with open(path, "wb") as source:
        source.write(data)
    return os.open(path, os.O_RDONLY)


def open_output(directory, name, where):
    """(descriptor for the child, path to read back or None, extra descriptor to close)"""
    if where == "/dev/full":
        return os.open("/dev/full", os.O_WRONLY), None, None
    if where == "pipe":
        read_end, write_end = os.pipe()
        os.close(read_end)
        return write_end, None, None
    path = os.path.join(directory, name.replace("/", "_") + ".out")
    return os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), path, None


def separate_run(directory, name, data, where, options=(), file_name=""):
    """What one `vorlen --diagnostics=stderr OPTIONS [--stdin-name=FILE_NAME]` run gives: status, output bytes,
    report lines."""
    input_descriptor = open_input(directory, name + ".alone", data)
    if where == "file":
        path = os.path.join(directory, name.replace("/", "_") + ".alone.out")
        output = open(path, "wb")
    elif where == "/dev/full":
        path, output = None, open("/dev/full", "wb")
    else:
        read_end, write_end = os.pipe()
        os.close(read_end)
        path, output = None, os.fdopen(write_end, "wb")
    # SIGPIPE ignored, as in the batch mode: a pipe without a reader is a failed write.
    named = ["--stdin-name=" + file_name] if file_name else []
    done = subprocess.run(["sh", "-c", "trap '' PIPE; exec \"$0\" --diagnostics=stderr \"$@\"", VORLEN, *options, *named],
                          stdin=input_descriptor, stdout=output, stderr=subprocess.PIPE, timeout=60)
    output.close()
    os.close(input_descriptor)
    out = open(path, "rb").read() if path else None
    prefix = file_name.encode() if file_name else b"<stdin>"
    reports = done.stderr.replace(prefix + b":", b"").replace(prefix + b": ", b"")
    reports = reports.replace(b"cannot write standard output", b"cannot write the output")
    reports = reports.replace(b"cannot read standard input", b"cannot read the input")
    lines = [line.lstrip(b" ") for line in reports.splitlines()]
    # A failed run's reply holds the reason alone.
    if done.returncode == 3:
        lines = lines[-1:]
    return done.returncode, out, b"".join(line + b"\n" for line in lines)


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    return ok


def serve(child, directory, name, data, where, file_name=""):
    input_descriptor = open_input(directory, name, data)
    output_descriptor, path, _ = open_output(directory, name, where)
    child.send(input_descriptor, output_descriptor, file_name=file_name)
    os.close(input_descriptor)
    os.close(output_descriptor)
    status, written, reports = child.reply()
    out = open(path, "rb").read() if path else None
    return status, written, reports, out


def split_kinds(reports):
    """The words of the kinds of the reply's lines, and the lines without them."""
    kinds, lines = [], b""
    for line in reports.splitlines():
        kind, _, rest = line.partition(b" ")
        kinds.append(kind.decode())
        lines += rest + b"\n"
    return kinds, lines


def check_file(child, directory, name, data, where, kinds, options=(), file_name=""):
    status, written, reports, out = serve(child, directory, name, data, where, file_name)
    alone_status, alone_out, alone_reports = separate_run(directory, name, data, where, options, file_name)
    reply_kinds, reports = split_kinds(reports)
    results = [check(name + ": status %d" % alone_status, status == alone_status, "%d" % status),
               check(name + ": reports", reports == alone_reports, "%r, expected %r" % (reports, alone_reports)),
               check(name + ": kinds", reply_kinds == kinds, "%r, expected %r" % (reply_kinds, kinds))]
    if out is not None:
        results.append(check(name + ": output bytes", out == alone_out, "%r..., expected %r..." % (out[:80], alone_out[:80])))
        results.append(check(name + ": written", written == len(out), "%d, file %d" % (written, len(out))))
    return results


def check_offset(child, directory):
    """The input is read from its current offset, as `< input` after a seek."""
    path = os.path.join(directory, "offset.java")
    with open(path, "wb") as source:
        source.write(b"#junk#" + ACCEPTED)
    input_descriptor = os.open(path, os.O_RDONLY)
    os.lseek(input_descriptor, 6, os.SEEK_SET)
    out_path = os.path.join(directory, "offset.out")
    output_descriptor = os.open(out_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    child.send(input_descriptor, output_descriptor)
    os.close(input_descriptor)
    os.close(output_descriptor)
    status, _, reports = child.reply()
    expected = subprocess.run([VORLEN], input=ACCEPTED, capture_output=True).stdout
    return [check("read from the current offset", status == 0 and reports == b"" and
                  open(out_path, "rb").read() == expected, "status %d, reports %r" % (status, reports))]


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def check_flat_memory(child, directory):
    """A rejected file of 64 MB: its output goes straight to the descriptor."""
    path = os.path.join(directory, "large.java")
    member = b"    int f(int n) { return n + 1; }\n"
    with open(path, "wb") as source:
        source.write(b"class A {\n")
        one_mib = member * ((1 << 20) // len(member))
        for _ in range(64):
            source.write(one_mib)
        source.write(b"} }\n")
    size = os.path.getsize(path)
    input_descriptor = os.open(path, os.O_RDONLY)
    output_descriptor = os.open(os.devnull, os.O_WRONLY)
    before = peak_kib(child.process.pid)
    child.send(input_descriptor, output_descriptor)
    os.close(input_descriptor)
    os.close(output_descriptor)
    status, written, reports = child.reply()
    after = peak_kib(child.process.pid)
    return [check("a rejected file of %d MB: status 2, one report" % (size >> 20),
                  status == 2 and reports.count(b"\n") == 1 and written > size, "%d %r" % (status, reports)),
            check("a rejected file of %d MB: peak memory grows by less than 4 MiB" % (size >> 20),
                  after - before < 4096, "%d KiB -> %d KiB" % (before, after))]


def check_reports_left_off(child, directory):
    """Past 1 MiB of report lines the reply keeps the first ones and counts the rest
    in one last note at the position of the first left off."""
    count = 20000
    data = b"class A { " + b"#" * count + b" }\n"
    status, _, reports, _ = serve(child, directory, "left off", data, "file")
    reports = split_kinds(reports)[1]
    alone = separate_run(directory, "left off", data, "file")[2].splitlines()
    lines = reports.splitlines()
    kept = len(lines) - 1
    expected_last = alone[kept].split(b" ")[0] + b" note: %d more report lines left off" % (count - kept)
    return [check("reports past 1 MiB: the first kept, the rest counted at the first left off",
                  status == 2 and len(reports) <= (1 << 20) + 96 and lines[:kept] == alone[:kept] and
                  lines[-1] == expected_last and len(alone) == count,
                  "status %d, %d bytes, last %r, expected %r" % (status, len(reports), lines[-1], expected_last))]


def check_compact_files(directory):
    """The file's name names a compact source file's class, as --stdin-name does."""
    child = Child(MODERN_OPTIONS)
    results = []
    for index, (name, file_name, data, kinds) in enumerate(MODERN_FILES):
        results += check_file(child, directory, "m%02d %s" % (index, name), data, "file", kinds, MODERN_OPTIONS,
                              file_name)
    _, _, _, out = serve(child, directory, "named", COMPACT, "file", "Hello.java")
    results.append(check("the class named for the file", b'"Hello.twice"' in out, "%r" % out[:120]))
    status, err = child.finish()
    results.append(check("the end of the socket ends the modern child with status 0", status == 0, "%d %r" % (status, err)))
    return results


MALFORMED = [("a request that is not 'F'", b"X\0"), ("a request without its NUL", b"FA.java"),
             ("a name of 256 bytes", b"F" + b"a" * 256 + b"\0"), ("a NUL inside the name", b"FA\0.java\0")]


def check_malformed_requests():
    results = []
    for what, request in MALFORMED:
        child = Child()
        with open(os.devnull, "rb") as null:
            child.send(null.fileno(), null.fileno(), request=request)
        status, err = child.finish()
        results.append(check(what + " ends the child with status 3 and a message",
                             status == 3 and err.startswith(b"vorlen: batch: malformed request"), "%d %r" % (status, err)))
    return results


def main():
    results = []
    with tempfile.TemporaryDirectory() as directory:
        child = Child()
        for index, (name, data, where, kinds) in enumerate(FILES):
            results += check_file(child, directory, "%02d %s" % (index, name), data, where, kinds)
            if where != "file" or data is None:
                results += check_file(child, directory, "%02d after it, accepted" % index, ACCEPTED, "file", [])
        results += check_offset(child, directory)
        results += check_reports_left_off(child, directory)
        results += check_flat_memory(child, directory)
        status, err = child.finish()
        results.append(check("the end of the socket ends the child with status 0", status == 0 and err == b"",
                             "%d %r" % (status, err)))
        results += check_compact_files(directory)
    results += check_malformed_requests()
    print("%d passed, %d failed" % (sum(results), len(results) - sum(results)))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
