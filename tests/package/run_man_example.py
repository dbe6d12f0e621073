#!/usr/bin/env python3
"""The EXAMPLE of a man page works as written with the installed paths: its first block of commands
(the .nf ... .fi after .SH EXAMPLE) is run by sh in an empty folder, with /usr/ standing for ROOT/usr/
(a package unpacked there) and ROOT/usr/bin first on the PATH. It must succeed, and what it writes on
standard error, less vorlen-tree's summary line, must be the trace TRACE.

usage: run_man_example.py PAGE ROOT WORK TRACE JAVAC JAVA
"""
import os
import re
import shutil
import subprocess
import sys


def example_commands(page_text):
    """The first no-fill block of the EXAMPLE section, roff escapes read as the reader sees them."""
    section = page_text.split("\n.SH EXAMPLE\n", 1)[1].split("\n.SH ", 1)[0]
    block = re.search(r"^\.nf\n(.*?)^\.fi$", section, re.S | re.M).group(1)
    return block.replace("\\-", "-").replace("\\e", "\\")


def main():
    page, root, work, trace, javac, java = sys.argv[1:7]
    with open(page, encoding="utf-8") as source:
        commands = example_commands(source.read())
    commands = commands.replace("/usr/", os.path.join(os.path.abspath(root), "usr") + "/")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    path = os.pathsep.join([os.path.join(os.path.abspath(root), "usr", "bin"), os.path.dirname(javac),
                            os.path.dirname(java), os.environ.get("PATH", "")])
    run = subprocess.run(["sh", "-e", "-c", commands], cwd=work, capture_output=True, env=dict(os.environ, PATH=path),
                         check=False, timeout=600)
    errors = run.stderr.decode(errors="replace")
    if run.returncode != 0:
        print(f"{page}: the EXAMPLE failed with exit status {run.returncode}:\n{commands}\n{errors}")
        return 1
    traced = "".join(line for line in errors.splitlines(keepends=True) if not line.startswith("vorlen-tree: "))
    with open(trace, encoding="utf-8") as wanted:
        if traced != wanted.read():
            print(f"{page}: the EXAMPLE traced\n{traced}\nnot {trace}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
