#!/bin/sh
# Builds the Debian package and the .tar.gz from the build tree, checks that both hold the two programs,
# their man pages and the runtime jar under /usr, and then traces the examples with the programs and the
# jar unpacked from the Debian package: the tree is traced, compiled with javac and run.
# Exit status 77 (skipped) when cpack or dpkg-deb is missing.
set -u
cpack=$1 build=$2 work=$3 source=$4 javac=$5 java=$6
command -v "$cpack" > /dev/null 2>&1 || { echo "cpack is missing"; exit 77; }
command -v dpkg-deb > /dev/null 2>&1 || { echo "dpkg-deb is missing"; exit 77; }

rm -rf "$work"
mkdir -p "$work"
"$cpack" -G "DEB;TGZ" -B "$work/packages" --config "$build/CPackConfig.cmake" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "cpack failed"; exit 1; }
set -- "$work"/packages/vorlen_*.deb
deb=$1
set -- "$work"/packages/vorlen-*.tar.gz
tgz=$1
[ -f "$deb" ] && [ -f "$tgz" ] || { ls "$work/packages"; echo "no .deb or no .tar.gz"; exit 1; }

wanted="usr/bin/vorlen usr/bin/vorlen-tree usr/share/man/man1/vorlen.1 usr/share/man/man1/vorlen-tree.1
usr/share/vorlen/vorlen-runtime.jar"
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' | sort > "$work/deb.files"
tar -tzf "$tgz" | sed 's|^[^/]*/||' | grep -v '/$' | grep -v '^$' | sort > "$work/tgz.files"
echo "$wanted" | tr ' ' '\n' | sort > "$work/wanted.files"
failed=0
cmp -s "$work/deb.files" "$work/wanted.files" || { echo "the .deb holds:"; cat "$work/deb.files"; failed=1; }
cmp -s "$work/tgz.files" "$work/wanted.files" || { echo "the .tar.gz holds (under its top folder):"; cat "$work/tgz.files"; failed=1; }
[ "$(dpkg-deb --field "$deb" Package)" = vorlen ] || { echo "the package is not named vorlen"; failed=1; }
[ $failed = 0 ] || exit 1

root=$work/root
dpkg-deb --extract "$deb" "$root"
for page in vorlen vorlen-tree; do
  cmp -s "$root/usr/share/man/man1/$page.1" "$source/man/$page.1" || { echo "man page $page.1 differs"; exit 1; }
done
cp -r "$source/examples" "$work/src"
"$root/usr/bin/vorlen-tree" "$work/src" "$work/traced" || { echo "the packaged vorlen-tree failed"; exit 1; }
jar=$root/usr/share/vorlen/vorlen-runtime.jar
"$javac" -nowarn -cp "$jar" -d "$work/classes" "$work"/traced/*.java || exit 1
"$java" -Dvorlen.format=compact -cp "$jar:$work/classes" CounterDemo > /dev/null 2> "$work/trace" || exit 1
cmp -s "$work/trace" "$source/tests/e2e/traces/CounterDemo.trace" || { echo "the trace differs"; cat "$work/trace"; exit 1; }
