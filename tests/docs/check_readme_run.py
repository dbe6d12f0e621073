#!/usr/bin/env python3
"""The README's first traced run works as written: its commands are taken from README.md as they stand
and run in a clean copy of the checkout, with build/ standing for the build tree under test.

The section "## A first traced run" holds one ```sh block (the commands, run as one shell script) and,
after it, one ``` block: what they print on standard output and standard error together. In that block
a line "..." stands for any number of lines and a duration such as 6.820us for any duration. The
sentence "finds every copy up to date (`SUMMARY`)" names the last line of the first command run again,
and "`rm -r out` removes it all" must leave the copy as it was; everything the commands make must lie
in a directory that .gitignore covers. The run is the one to use on a user's own program: the copies it
traces are the exact form, out/traced/Counter.java as `build/vorlen --exact` writes it.

usage: check_readme_run.py SOURCE_DIR BUILD_DIR WORK_DIR JAVAC JAVA
"""
import os
import re
import shutil
import subprocess
import sys

SECTION = "## A first traced run"
DURATION = re.compile(r"\d+\.\d{3}us")


def section(readme):
    start = readme.index(SECTION + "\n")
    end = readme.find("\n## ", start + len(SECTION))
    return readme[start:] if end < 0 else readme[start:end]


def fenced_blocks(text):
    """(info string, body) of every fenced block, in order."""
    return re.findall(r"^```(\w*)\n(.*?)^```$", text, re.S | re.M)


def expected_pattern(shown):
    parts = []
    for line in shown.splitlines():
        if line.strip() == "...":
            parts.append(r"(?:[^\n]*\n)*?")
            continue
        pieces = DURATION.split(line)
        parts.append(r"\d+\.\d{3}us".join(re.escape(piece) for piece in pieces) + r"\n")
    return re.compile("".join(parts))


def copy_checkout(source, copy):
    """The files git tracks (a fresh clone), or the tree without build directories outside git."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z"], capture_output=True, check=False)
    if listed.returncode != 0:
        shutil.copytree(source, copy, symlinks=True, ignore=shutil.ignore_patterns("build", "build-*", ".git"))
        return
    for name in listed.stdout.decode().split("\0"):
        origin = os.path.join(source, name)
        if name and os.path.lexists(origin):
            os.makedirs(os.path.dirname(os.path.join(copy, name)), exist_ok=True)
            shutil.copy2(origin, os.path.join(copy, name), follow_symlinks=False)


def all_paths(root):
    found = set()
    for folder, folders, files in os.walk(root):
        folders[:] = [f for f in folders if os.path.relpath(os.path.join(folder, f), root) != "build"]
        for name in folders + files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def ignored_folders(copy):
    """The top-level folders that .gitignore covers as /NAME/."""
    with open(os.path.join(copy, ".gitignore"), encoding="utf-8") as ignore:
        return {line.strip()[1:-1] for line in ignore if re.fullmatch(r"/[^/*]+/", line.strip())}


def prepared_checkout(source, build, work, javac, java):
    """A fresh copy of the checkout in WORK with BUILD linked in as build/, its paths before any block
    runs, and the PATH the blocks run with (javac's and java's folders first)."""
    shutil.rmtree(work, ignore_errors=True)
    copy = os.path.join(work, "checkout")
    copy_checkout(source, copy)
    os.symlink(os.path.abspath(build), os.path.join(copy, "build"))
    path = os.pathsep.join([os.path.dirname(javac), os.path.dirname(java), os.environ.get("PATH", "")])
    return copy, all_paths(copy), path


def run(script, copy, path):
    return subprocess.run(["sh", "-e", "-c", script], cwd=copy, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          env=dict(os.environ, PATH=path), check=False, timeout=600)


def main():
    source, build, work, javac, java = sys.argv[1:6]
    with open(os.path.join(source, "README.md"), encoding="utf-8") as readme:
        text = section(readme.read())
    blocks = fenced_blocks(text)
    commands = [body for info, body in blocks if info == "sh"]
    shown = [body for info, body in blocks if info == ""]
    if len(commands) != 1 or len(shown) != 1:
        print(f"{SECTION}: wants one ```sh block of commands and one ``` block of what they print")
        return 1

    copy, before, path = prepared_checkout(source, build, work, javac, java)

    first = run(commands[0], copy, path)
    output = first.stdout.decode(errors="replace")
    failed = 0
    if first.returncode != 0:
        print(f"the commands failed with exit status {first.returncode}:\n{output}")
        return 1
    if not expected_pattern(shown[0]).fullmatch(output):
        print(f"the commands printed:\n{output}\nnot what the README shows:\n{shown[0]}")
        failed = 1

    exact = subprocess.run([os.path.join(build, "vorlen"), "--exact"], stdin=open(os.path.join(copy, "examples",
                           "Counter.java"), "rb"), capture_output=True, check=False).stdout
    traced = os.path.join(copy, "out", "traced", "Counter.java")
    if not os.path.exists(traced) or open(traced, "rb").read() != exact:
        print("out/traced/Counter.java is not the exact form that build/vorlen --exact writes")
        failed = 1

    made = sorted(all_paths(copy) - before)
    covered = ignored_folders(copy)
    uncovered = [name for name in made if name.split(os.sep)[0] not in covered]
    if uncovered:
        print("made outside the folders that .gitignore covers:", " ".join(uncovered))
        failed = 1

    again = re.search(r"finds every copy up to date \(`([^`]*)`\)", " ".join(text.split()))
    if again:
        tree_command = commands[0].splitlines()[0]
        second = run(tree_command, copy, path).stdout.decode(errors="replace")
        if second != "vorlen-tree: " + again.group(1) + "\n":
            print(f"run again, {tree_command} printed {second!r}, not the README's {again.group(1)!r}")
            failed = 1
    if "`rm -r out` removes it all" in " ".join(text.split()):
        run("rm -r out", copy, path)
        left = sorted(all_paths(copy) - before)
        if left:
            print("left after rm -r out:", " ".join(left))
            failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
