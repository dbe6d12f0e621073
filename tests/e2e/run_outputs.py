#!/usr/bin/env python3
"""Outputs that must survive how the program, its streams or its machine treat them: the fixture
programs/Outputs.java run as --case says.

  ThreadName  a thread named with a line end, a carriage return, a tab and a backslash: each of its
              text lines is one line, its name escaped in the prefix (\\n, \\r, \\t, \\\\).
  StandardStreams
              vorlen.out=/dev/stdout with standard output sent to a file, and /dev/stderr with standard
              error sent to one: the file holds the program's own lines (the uncaught exception's
              message on standard error) and the whole trace; vorlen.folded=/dev/stdout puts the
              folded stacks after the program's lines.
  FifoNoReader
              an output written at exit to a FIFO that nobody reads: the exit gives it up after a bounded
              wait with one notice, writes the other outputs and keeps the program's exit status.
  SamePath    vorlen.out and vorlen.folded set to one file, then vorlen.folded and vorlen.summary: the
              first keeps the file, whole, the second is refused at start with one notice.
  Halted      Runtime.halt ends the program with no exit: the trace file keeps what it held, nothing is
              left in the temporary folder, and beside the outputs only the trace's temporary file,
              which the next run removes.
  SpillFull   the Chrome events of a million calls with the size of every file the program writes
              limited to 200 KiB (as a full temporary folder does): the spill stops with one notice
              that says what it kept and every call is in the events.
"""
import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import threading
import time

import run_e2e
from views import Failure


def run_java(args, classpath, properties, how, **options):
    command = [args.java] + [f"-Dvorlen.{p}" for p in properties] + ["-cp", classpath, "Outputs", how]
    streams = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE}
    streams.update(options)
    return subprocess.run(command, check=False, timeout=120, **streams)


def expect(what, found, wanted):
    if found != wanted:
        raise Failure(f"{what}: {found!r}, not {wanted!r}")


def thread_name(args, classpath):
    result = run_java(args, classpath, ["format=compact"], "name")
    expect("exit status", result.returncode, 0)
    trace = result.stderr
    run_e2e.check_pairs(trace)
    prefixed = [line for line in trace.decode().split("\n") if line.startswith("[")]
    expect("the named thread's lines", prefixed[:2], ["[line\\nend\\r\\t\\\\] > run Outputs",
                                                     "[line\\nend\\r\\t\\\\]   > steps static"])
    expect("its lines", len(prefixed), 2 + 2 * 3 + 2)


def program_lines(text, prefix):
    return [line for line in text.decode().split("\n") if line.startswith(prefix)]


def trace_lines(text):
    return b"".join(line + b"\n" for line in text.split(b"\n") if line.lstrip().startswith((b">", b"<")))


def standard_streams(args, classpath):
    out = os.path.join(args.work, "out.txt")
    with open(out, "wb") as file:
        result = run_java(args, classpath, ["format=compact", "out=/dev/stdout"], "print", stdout=file)
    expect("exit status", result.returncode, 1)
    written = run_e2e.read(out)
    expect("the program's lines", program_lines(written, "line "), [f"line {i}" for i in range(20)])
    trace = trace_lines(written)
    run_e2e.check_pairs(trace, allow_open=True)
    expect("enter lines of steps", trace.count(b"> steps static"), 21)
    err = os.path.join(args.work, "err.txt")
    with open(err, "wb") as file:
        result = run_java(args, classpath, ["format=compact", "out=/dev/stderr"], "print", stderr=file)
    written = run_e2e.read(err)
    expect("the uncaught exception's message",
           program_lines(written, "Exception in thread"),
           ['Exception in thread "main" java.lang.IllegalStateException: the program\'s own failure'])
    expect("enter lines of steps", trace_lines(written).count(b"> steps static"), 21)
    with open(out, "wb") as file:
        result = run_java(args, classpath, ["format=compact", "folded=/dev/stdout"], "print", stdout=file)
    written = run_e2e.read(out)
    expect("the program's lines", program_lines(written, "line "), [f"line {i}" for i in range(20)])
    expect("the folded stacks after them", written.split(b"line 19\n")[1], b"main 1\nmain;print 1\nmain;print;steps 21\n"
           b"main;print;steps;step 191\n")


def fifo_no_reader(args, classpath):
    fifo = os.path.join(args.work, "folded.fifo")
    os.mkfifo(fifo)
    summary = os.path.join(args.work, "out.summary")
    started = time.monotonic()
    result = run_java(args, classpath, [f"folded={fifo}", f"summary={summary}"], "exit")
    took = time.monotonic() - started
    expect("exit status", result.returncode, 3)
    expect("standard error", result.stderr.decode(),
           f"vorlen: cannot write {fifo} (vorlen.folded): nothing opened it for reading within 5 seconds\n")
    if took > 60:
        raise Failure(f"the exit took {took:.1f} s")
    expect("the summary's last line", run_e2e.read(summary).split(b"\n")[-2].split()[0], b"7")


def same_path(args, classpath):
    shared = os.path.join(args.work, "shared.txt")
    result = run_java(args, classpath, ["format=compact", f"out={shared}", f"folded={shared}"], "exit")
    expect("exit status", result.returncode, 3)
    expect("standard error", result.stderr.decode(),
           f"vorlen: cannot write {shared} (vorlen.folded): vorlen.out writes the same file\n")
    trace = run_e2e.read(shared)
    run_e2e.check_pairs(trace, allow_open=True)
    expect("enter lines of step", trace.count(b"> step static"), 5)
    result = run_java(args, classpath, ["format=compact", f"folded={shared}", f"summary={shared}"], "exit")
    expect("standard error", result.stderr.decode(),
           f"vorlen: cannot write {shared} (vorlen.summary): vorlen.folded writes the same file\n")
    expect("the folded stacks", run_e2e.read(shared), b"main 1\nmain;steps 1\nmain;steps;step 5\n")


def halted(args, classpath):
    outputs = os.path.join(args.work, "outputs")
    temporary = os.path.join(args.work, "tmp")
    os.makedirs(outputs)
    os.makedirs(temporary)
    trace = os.path.join(outputs, "trace.json")
    with open(trace, "wb") as old:
        old.write(b"an earlier trace\n")
    properties = ["format=chrome", f"out={trace}", f"folded={outputs}/out.folded", f"summary={outputs}/out.summary"]
    command = [args.java, f"-Djava.io.tmpdir={temporary}"] + [f"-Dvorlen.{p}" for p in properties]
    result = subprocess.run(command + ["-cp", classpath, "Outputs", "halt"], capture_output=True, check=False)
    expect("exit status", result.returncode, 0)
    expect("the temporary folder", os.listdir(temporary), [])
    left = sorted(os.listdir(outputs))
    expect("beside the outputs", [name.split("-")[0] for name in left], [".trace.json.vorlen", "trace.json"])
    expect("the trace file", run_e2e.read(trace), b"an earlier trace\n")
    result = subprocess.run(command + ["-cp", classpath, "Outputs", "exit"], capture_output=True, check=False)
    expect("exit status", result.returncode, 3)
    expect("the outputs after a run to its end", sorted(os.listdir(outputs)), ["out.folded", "out.summary", "trace.json"])
    expect("the temporary folder", os.listdir(temporary), [])


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (200 * 1024, 200 * 1024))


def spill_full(args, classpath):
    temporary = os.path.join(args.work, "tmp")
    os.makedirs(temporary)
    read_end, write_end = os.pipe()
    chunks = []
    reader = threading.Thread(target=lambda: chunks.append(os.fdopen(read_end, "rb").read()))
    reader.start()
    command = [args.java, f"-Djava.io.tmpdir={temporary}", "-Dvorlen.format=chrome",
               f"-Dvorlen.out=/dev/fd/{write_end}", "-cp", classpath, "Outputs", "many"]
    result = subprocess.run(command, capture_output=True, check=False, timeout=120, pass_fds=[write_end],
                            preexec_fn=limit_file_size)
    os.close(write_end)
    reader.join(60)
    expect("exit status", result.returncode, 0)
    events = json.loads(chunks[0])["traceEvents"]
    calls = {}
    for event in events:
        if event["ph"] == "X":
            calls[event["name"]] = calls.get(event["name"], 0) + 1
    expect("the calls in the events", calls, {"main": 1, "steps": 1, "step": 1000000})
    notice = result.stderr.decode()
    if not notice.startswith("vorlen: cannot write the temporary file of the Chrome events: File too large; the ") \
            or not notice.endswith(" calls written there before are kept, and the calls after them are formatted as"
                                   " they end: no call is lost\n") or notice.count("\n") != 1:
        raise Failure(f"standard error: {notice!r}")


CASES = {"ThreadName": thread_name, "StandardStreams": standard_streams, "FifoNoReader": fifo_no_reader,
         "SamePath": same_path, "Halted": halted, "SpillFull": spill_full}


def main():
    parser = argparse.ArgumentParser()
    for option in ("vorlen", "javac", "java", "runtime", "work", "source"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--case", required=True, choices=CASES)
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    try:
        traced = run_e2e.instrument(args.vorlen, [args.source], os.path.join(args.work, "traced"))
        run_e2e.compile_java(args.javac, traced, os.path.join(args.work, "classes"), args.runtime)
        CASES[args.case](args, os.pathsep.join([args.runtime, os.path.join(args.work, "classes")]))
    except Failure as failure:
        print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
