#!/bin/sh
# Builds the Debian package and the .tar.gz from the build tree, checks that both hold the two programs,
# their compressed man pages, the documentation folder and the runtime jar under /usr, that lintian finds
# no error and no warning in the Debian package, and then traces the examples with the programs and the
# jar unpacked from it: the tree is traced, compiled with javac and run, and so is each man page's
# EXAMPLE, as written with the installed paths.
# Exit status 77 (skipped) when cpack, dpkg-deb or lintian is missing.
set -u
cpack=$1 build=$2 work=$3 source=$4 javac=$5 java=$6
command -v "$cpack" > /dev/null 2>&1 || { echo "cpack is missing"; exit 77; }
command -v dpkg-deb > /dev/null 2>&1 || { echo "dpkg-deb is missing"; exit 77; }
command -v lintian > /dev/null 2>&1 || { echo "lintian is missing (scripts/install-deps installs it)"; exit 77; }
python=${7:-python3}

rm -rf "$work"
mkdir -p "$work"
"$cpack" -G "DEB;TGZ" -B "$work/packages" --config "$build/CPackConfig.cmake" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "cpack failed"; exit 1; }
set -- "$work"/packages/vorlen_*.deb
deb=$1
set -- "$work"/packages/vorlen-*.tar.gz
tgz=$1
[ -f "$deb" ] && [ -f "$tgz" ] || { ls "$work/packages"; echo "no .deb or no .tar.gz"; exit 1; }

wanted="usr/bin/vorlen usr/bin/vorlen-tree usr/bin/vorlen-diff usr/share/man/man1/vorlen.1.gz
usr/share/man/man1/vorlen-tree.1.gz usr/share/man/man1/vorlen-diff.1.gz
usr/share/java/vorlen-runtime-$(dpkg-deb --field "$deb" Version).jar usr/share/java/vorlen-runtime.jar
usr/share/vorlen/vorlen-runtime.jar usr/share/doc/vorlen/copyright usr/share/doc/vorlen/changelog.gz
usr/share/doc/vorlen/examples/Counter.java usr/share/doc/vorlen/examples/CounterDemo.java
usr/share/doc/vorlen/examples/Registry.java usr/share/doc/vorlen/examples/Search.java
usr/share/doc/vorlen/examples/TreeWalk.java usr/share/doc/vorlen/README.md usr/share/doc/vorlen/docs/performance.md
usr/share/doc/vorlen/examples/views/TreeWalk.svg usr/share/doc/vorlen/examples/views/TreeWalk.summary"
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' | sort > "$work/deb.files"
tar -tzf "$tgz" | sed 's|^[^/]*/||' | grep -v '/$' | grep -v '^$' | sort > "$work/tgz.files"
echo "$wanted" | tr ' ' '\n' | sort > "$work/wanted.files"
failed=0
cmp -s "$work/deb.files" "$work/wanted.files" || { echo "the .deb holds:"; cat "$work/deb.files"; failed=1; }
cmp -s "$work/tgz.files" "$work/wanted.files" || { echo "the .tar.gz holds (under its top folder):"; cat "$work/tgz.files"; failed=1; }
[ "$(dpkg-deb --field "$deb" Package)" = vorlen ] || { echo "the package is not named vorlen"; failed=1; }
[ $failed = 0 ] || exit 1

# lintian's tags of level error and warning fail the check; it also prints the informational ones.
lintian --fail-on error,warning "$deb" > "$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; echo "lintian failed"; exit 1; }

root=$work/root
dpkg-deb --extract "$deb" "$root"
for page in vorlen vorlen-tree vorlen-diff; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | cmp -s - "$source/man/$page.1" || { echo "man page $page.1 differs"; exit 1; }
done
doc=$root/usr/share/doc/vorlen
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  { echo "the copyright file is not in the machine-readable format"; exit 1; }
# The text after the last "License: Expat" line, the paragraph that holds the licence.
awk '/^License: Expat$/ { text = ""; keep = 1; next } keep { text = text $0 "\n" } END { printf "%s", text }' \
  "$doc/copyright" | sed 's/^ //; s/^\.$//' > "$work/licence"
sed '1,/^Copyright (c)/d' "$source/LICENSE" | sed '1{/^$/d}' | cmp -s - "$work/licence" ||
  { echo "the copyright file's licence is not the text of LICENSE"; exit 1; }
gzip -dc "$doc/changelog.gz" | head -n 1 | grep -q "^vorlen ($(dpkg-deb --field "$deb" Version)) " ||
  { echo "the changelog's last entry is not the package's version"; exit 1; }
cp -r "$source/examples" "$work/src"
"$root/usr/bin/vorlen-tree" "$work/src" "$work/traced" || { echo "the packaged vorlen-tree failed"; exit 1; }
jar=$root/usr/share/java/vorlen-runtime.jar
"$javac" -nowarn -cp "$jar" -d "$work/classes" "$work"/traced/*.java || exit 1
"$java" -Dvorlen.format=compact -cp "$jar:$work/classes" CounterDemo > /dev/null 2> "$work/trace" || exit 1
cmp -s "$work/trace" "$source/tests/e2e/traces/CounterDemo.trace" || { echo "the trace differs"; cat "$work/trace"; exit 1; }
# The packaged vorlen-diff finds the packaged jar from its own place.
views=$source/tests/e2e/views
PATH="$(dirname "$java"):$PATH" "$root/usr/bin/vorlen-diff" "$views/Workers.folded" "$views/Deep.folded" > "$work/diff.svg" ||
  { echo "the packaged vorlen-diff failed"; exit 1; }
tail -n 1 "$work/diff.svg" | grep -qx '</svg>' || { echo "vorlen-diff wrote no whole SVG file"; exit 1; }
for page in vorlen vorlen-tree; do
  "$python" "$source/tests/package/run_man_example.py" "$source/man/$page.1" "$root" "$work/example-$page" \
    "$source/tests/e2e/traces/CounterDemo.trace" "$javac" "$java" || exit 1
done
