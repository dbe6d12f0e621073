#!/usr/bin/env python3
"""A stand-in for `vorlen --batch` that misbehaves on demand, to see what vorlen-tree makes of it.

It speaks the batch protocol (a byte, the file's name and a NUL with two descriptors per file on the socket
that is its standard input; a reply `STATUS WRITTEN LENGTH` and LENGTH bytes of reports) and copies each input to its output,
unless the input holds one of these words:

    CRASH    the process dies by SIGSEGV before it replies
    GARBAGE  the reply is not one
    SHORT    the reply claims one byte more than was written
    FULL     status 3, as when the output cannot be written
    REJECT   status 2 with one report line
    WAIT     the reply waits until the file named in the environment's FAKE_FILTER_GATE exists

Every start is logged, one line of its arguments, to the file named in FAKE_FILTER_LOG.
"""
import os
import signal
import socket
import sys
import time

with open(os.environ["FAKE_FILTER_LOG"], "a") as log:
    log.write(" ".join(sys.argv[1:]) + "\n")
if sys.argv[1:] == ["--version"]:
    print("vorlen fake")
    sys.exit(0)
channel = socket.socket(fileno=0)
while True:
    # 'F', the file's name and a NUL
    message, descriptors, _, _ = socket.recv_fds(channel, 258, 2)
    if not message:
        sys.exit(0)
    if message[:1] != b"F" or not message.endswith(b"\0"):
        sys.exit(3)
    source, output = descriptors
    with os.fdopen(source, "rb") as data:
        text = data.read()
    if b"WAIT" in text:
        while not os.path.exists(os.environ["FAKE_FILTER_GATE"]):
            time.sleep(0.01)
    if b"CRASH" in text:
        os.kill(os.getpid(), signal.SIGSEGV)
    written = os.write(output, text) if text else 0
    os.close(output)
    status, reports = 0, b""
    if b"SHORT" in text:
        written += 1
    if b"FULL" in text:
        status, reports = 3, b"stream error: cannot write the output: No space left on device\n"
    if b"REJECT" in text:
        status, reports = 2, b"syntax 1:1: error: rejected on demand\n"
    if b"GARBAGE" in text:
        channel.sendall(b"what?\n")
        continue
    channel.sendall(b"%d %d %d\n" % (status, written, len(reports)) + reports)
