#!/usr/bin/env python3
"""The flame graph and the summary under examples/views are what scripts/readme-views makes now, and the
README shows that summary and that flame graph. The README's ```sh block of "## Seeing where the time
goes", pasted as it stands into a clean copy of the checkout (build/ standing for the build tree under
test), makes the same two files in out/ and nothing outside the folders .gitignore covers.

usage: check_readme_views.py SOURCE_DIR BUILD_DIR WORK_DIR JAVAC JAVA
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "docs"))
from check_readme_run import all_paths, fenced_blocks, ignored_folders, prepared_checkout, run  # noqa: E402

SECTION = "## Seeing where the time goes"
VIEWS = ("TreeWalk.svg", "TreeWalk.summary")


def check_pasted(source, build, work, javac, java):
    """The problems of the README's block pasted into a clean copy."""
    with open(os.path.join(source, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    start = text.index(SECTION + "\n")
    end = text.find("\n## ", start + len(SECTION))
    blocks = [body for info, body in fenced_blocks(text[start:end]) if info == "sh"]
    if len(blocks) != 1:
        return [f"{SECTION}: wants one ```sh block"]
    copy, before, path = prepared_checkout(source, build, work, javac, java)
    done = run(blocks[0], copy, path)
    if done.returncode != 0:
        return [f"the README's block failed with exit status {done.returncode}:\n{done.stdout.decode(errors='replace')}"]
    problems = []
    for name in VIEWS:
        made = os.path.join(copy, "out", name)
        with open(os.path.join(source, "examples", "views", name), "rb") as kept:
            if not os.path.exists(made) or open(made, "rb").read() != kept.read():
                problems.append(f"the README's block does not make examples/views/{name} as out/{name}")
    covered = ignored_folders(copy)
    uncovered = [name for name in sorted(all_paths(copy) - before) if name.split(os.sep)[0] not in covered]
    if uncovered:
        problems.append("the README's block made outside the folders that .gitignore covers: " + " ".join(uncovered))
    return problems


def main():
    source, build, work, javac, java = sys.argv[1:6]
    failed = 0
    made = subprocess.run([sys.executable, os.path.join(source, "scripts", "readme-views"), "--build", build,
                           "--out", work, "--javac", javac, "--java", java], check=False)
    for problem in check_pasted(source, build, os.path.join(work, "pasted"), javac, java):
        print(problem)
        failed = 1
    if made.returncode != 0:
        print("scripts/readme-views failed")
        return 1
    for name in VIEWS:
        with open(os.path.join(work, name), "rb") as now, open(os.path.join(source, "examples", "views", name), "rb") as kept:
            if now.read() != kept.read():
                print(f"examples/views/{name} is not what scripts/readme-views makes now; run it and commit the result")
                failed = 1
    with open(os.path.join(source, "README.md"), encoding="utf-8") as readme, \
         open(os.path.join(work, "TreeWalk.summary"), encoding="utf-8") as summary:
        text = readme.read()
        if "```\n" + summary.read() + "```\n" not in text or "(examples/views/TreeWalk.svg)" not in text:
            print("README.md does not show the summary and the flame graph of examples/views")
            failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
