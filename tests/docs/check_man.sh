#!/bin/sh
# A man page renders with no warning: groff with every warning on (-ww), and man itself on the page
# (man -l, which also runs the preprocessors the page asks for). Exit status 77 (skipped) when groff or
# man is missing; scripts/install-deps installs both.
set -u
page=$1
command -v groff > /dev/null 2>&1 || { echo "groff is missing"; exit 77; }
command -v man > /dev/null 2>&1 || { echo "man is missing"; exit 77; }
failed=0
warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1) || failed=1
[ -z "$warnings" ] || { echo "groff -man -Tutf8 -ww on $page:"; echo "$warnings"; failed=1; }
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null) || failed=1
[ -z "$warnings" ] || { echo "man --warnings -l on $page:"; echo "$warnings"; failed=1; }
exit $failed
