#!/usr/bin/env python3
"""--help, the man page and the README name the same options, and --help and the man page the same exit
statuses.

The options are those of the lines of PROGRAM --help that start with blanks and a dash (up to the first
two blanks in a row, where the description begins), and those of the
tags (the line after each .TP) of the man page's OPTIONS section; every long option must also appear in
the README, as `--name` (followed by a blank, `=` or the closing backquote). The statuses are the numbers
that start the comma-separated items after "Exit status:" in --help, and the tags of the man page's
EXIT STATUS section. With --synopsis, the man page's SYNOPSIS also names every option of its OPTIONS.

usage: check_options.py PROGRAM MAN_PAGE README [--synopsis]
"""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z0-9-]*|-[a-zA-Z])(?![\w-])")


def man_section(page, name):
    match = re.search(r"^\.SH " + re.escape(name) + r"\n(.*?)(?=^\.SH |\Z)", page, re.S | re.M)
    return match.group(1) if match else ""


def tags(section):
    lines = section.splitlines()
    return [lines[k + 1] for k, line in enumerate(lines[:-1]) if line.startswith(".TP")]


def roff_text(line):
    """The words of a roff line: requests and font escapes dropped, \\- read as a dash."""
    line = re.sub(r"^\.\w+\s*", "", line)
    return re.sub(r"\\f[BIRP]", "", line).replace("\\-", "-").replace('"', " ")


def help_options(text):
    found = set()
    for line in text.splitlines():
        if re.match(r"\s+-", line):
            # "  -j, --jobs N  run N files at a time": the options stand before the first double blank.
            found.update(OPTION.findall(line.lstrip().split("  ")[0]))
    return found


def help_statuses(text):
    after = text.split("Exit status:", 1)
    if len(after) < 2:
        return set()
    return {int(m.group(1)) for item in after[1].split(",") if (m := re.match(r"\s*(\d+)\s", item))}


def main():
    program, man_page, readme_path = sys.argv[1:4]
    with_synopsis = sys.argv[4:] == ["--synopsis"]
    shown = subprocess.run([program, "--help"], capture_output=True, text=True, check=False)
    if shown.returncode != 0:
        print(f"{program} --help: exit status {shown.returncode}")
        return 1
    with open(man_page, encoding="utf-8") as page_file:
        page = page_file.read()
    with open(readme_path, encoding="utf-8") as readme_file:
        readme = readme_file.read()

    failed = 0
    in_help = help_options(shown.stdout)
    in_man = {option for tag in tags(man_section(page, "OPTIONS")) for option in OPTION.findall(roff_text(tag))}
    if in_help != in_man:
        print(f"--help names {sorted(in_help)}, the OPTIONS of {man_page} {sorted(in_man)}")
        failed = 1
    if with_synopsis:
        synopsis = {option for line in man_section(page, "SYNOPSIS").splitlines()
                    for option in OPTION.findall(roff_text(line))}
        if in_man - synopsis:
            print(f"the SYNOPSIS of {man_page} lacks {sorted(in_man - synopsis)}")
            failed = 1
    for option in sorted(o for o in in_help if o.startswith("--")):
        if not re.search("`" + re.escape(option) + r"[ =`]", readme):
            print(f"README.md does not name {option}")
            failed = 1

    statuses_help = help_statuses(shown.stdout)
    statuses_man = {int(roff_text(tag).split()[0]) for tag in tags(man_section(page, "EXIT STATUS"))}
    if not statuses_help or statuses_help != statuses_man:
        print(f"--help gives the exit statuses {sorted(statuses_help)}, {man_page} {sorted(statuses_man)}")
        failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
