#!/usr/bin/env python3
"""The flame graph and the summary under examples/views are what scripts/readme-views makes now, and the
README shows that summary and that flame graph.

usage: check_readme_views.py SOURCE_DIR BUILD_DIR WORK_DIR JAVAC JAVA
"""
import os
import subprocess
import sys


def main():
    source, build, work, javac, java = sys.argv[1:6]
    made = subprocess.run([sys.executable, os.path.join(source, "scripts", "readme-views"), "--build", build,
                           "--out", work, "--javac", javac, "--java", java], check=False)
    if made.returncode != 0:
        print("scripts/readme-views failed")
        return 1
    failed = 0
    for name in ("TreeWalk.svg", "TreeWalk.summary"):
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
