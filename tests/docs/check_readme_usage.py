#!/usr/bin/env python3
"""The README's first usage example, pasted, shows an error on the terminal, and --help shows the same
command; no command before the Installing section calls an installed vorlen or vorlen-tree.

The first ```sh block of "## Usage" is run as it stands in an empty directory with build/ standing for the
build tree under test and Foo.java holding a syntax error: the error must reach standard error as the
channel writes it, Out.java must hold the inline report, and the status must be 2. The example line of
--help (an indented line that starts with "vorlen ") must be that command with build/ left out. The
commands are the lines of ```sh blocks and the "$ " lines of other blocks, each cut at |, && and ;.

usage: check_readme_usage.py SOURCE_DIR BUILD_DIR WORK_DIR
"""
import os
import re
import shutil
import subprocess
import sys

FOO = b"class Foo {\n    int x = ;\n}\n"
CHANNEL_LINE = b'Foo.java:2:13: error: syntax error, ";" unexpected\n'
INLINE_REPORT = b'2(13): syntax error, ";" unexpected\r\n'


def section(readme, title):
    start = readme.index(title + "\n")
    end = readme.find("\n## ", start + len(title))
    return readme[start:] if end < 0 else readme[start:end]


def fenced_blocks(text):
    """(info string, body) of every fenced block, in order."""
    return re.findall(r"^```(\w*)\n(.*?)^```$", text, re.S | re.M)


def commands(text):
    for info, body in fenced_blocks(text):
        lines = body.splitlines() if info == "sh" else [line[2:] for line in body.splitlines() if line.startswith("$ ")]
        for line in lines:
            for command in re.split(r"\||&&|;", line.split(" #")[0]):
                if command.strip():
                    yield command.strip()


def check_example(readme, build, work):
    blocks = [body for info, body in fenced_blocks(section(readme, "## Usage")) if info == "sh"]
    if not blocks:
        return ["## Usage has no ```sh block"]
    example = blocks[0].strip()
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.symlink(os.path.abspath(build), os.path.join(work, "build"))
    with open(os.path.join(work, "Foo.java"), "wb") as source:
        source.write(FOO)
    done = subprocess.run(["sh", "-c", example], cwd=work, capture_output=True, timeout=60)
    problems = []
    if done.returncode != 2 or done.stderr != CHANNEL_LINE:
        problems.append(f"{example!r} on a syntax error: status {done.returncode}, standard error {done.stderr!r}; "
                        f"wanted status 2 and {CHANNEL_LINE!r}")
    out = os.path.join(work, "Out.java")
    if not os.path.exists(out) or not open(out, "rb").read().endswith(INLINE_REPORT):
        problems.append(f"{example!r} does not leave the inline report at the end of Out.java")
    shown = subprocess.run([os.path.join(build, "vorlen"), "--help"], capture_output=True, text=True, timeout=20)
    in_help = [line.strip() for line in shown.stdout.splitlines() if re.match(r"\s+vorlen ", line)]
    if in_help[:1] != [example.replace("build/vorlen", "vorlen", 1)]:
        problems.append(f"--help shows {in_help[:1]}, not the README's {example!r}")
    return problems


def check_commands_before_installing(readme):
    before = readme[:readme.index("\n## Installing\n")]
    return [f"{command!r} comes before ## Installing: write build/{command.split()[0]}"
            for command in commands(before) if command.split()[0] in ("vorlen", "vorlen-tree")]


def main():
    source, build, work = sys.argv[1:4]
    with open(os.path.join(source, "README.md"), encoding="utf-8") as readme_file:
        readme = readme_file.read()
    problems = check_example(readme, build, work) + check_commands_before_installing(readme)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
