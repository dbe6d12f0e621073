#!/bin/sh
# Installs the build tree into a fresh prefix, checks that the programs, the man pages and the runtime jar
# land where they belong, and runs the counter example end to end with the installed program and jar.
set -u
cmake=$1 build=$2 prefix=$3 source=$4 python=$5 javac=$6 java=$7
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" > /dev/null || { echo "cmake --install failed"; exit 1; }
failed=0
for program in vorlen vorlen-tree; do
  [ -x "$prefix/bin/$program" ] || { echo "missing: bin/$program"; failed=1; }
  cmp -s "$prefix/share/man/man1/$program.1" "$source/man/$program.1" ||
    { echo "missing or changed: share/man/man1/$program.1"; failed=1; }
done
# The documents the man pages send readers to.
for document in README.md docs/performance.md examples/views/TreeWalk.svg; do
  cmp -s "$prefix/share/doc/vorlen/$document" "$source/$document" ||
    { echo "missing or changed: share/doc/vorlen/$document"; failed=1; }
done
# The jar goes where Java packages put theirs; the place it had before is a link to it.
[ -f "$prefix/share/java/vorlen-runtime.jar" ] || { echo "missing: share/java/vorlen-runtime.jar"; failed=1; }
[ -L "$prefix/share/vorlen/vorlen-runtime.jar" ] && [ -f "$prefix/share/vorlen/vorlen-runtime.jar" ] ||
  { echo "share/vorlen/vorlen-runtime.jar is not a link to the jar"; failed=1; }
# With the prefix's bin on the PATH, man finds the pages below share/man.
if command -v man > /dev/null 2>&1; then
  for program in vorlen vorlen-tree; do
    found=$(env -u MANPATH PATH="$prefix/bin:$PATH" man -w "$program" 2>&1)
    [ "$found" = "$prefix/share/man/man1/$program.1" ] || { echo "man -w $program with bin on the PATH: $found"; failed=1; }
  done
fi
# vorlen-diff, a script, finds the jar from the prefix it is installed in.
[ -x "$prefix/bin/vorlen-diff" ] || { echo "missing: bin/vorlen-diff"; failed=1; }
cmp -s "$prefix/share/man/man1/vorlen-diff.1" "$source/man/vorlen-diff.1" ||
  { echo "missing or changed: share/man/man1/vorlen-diff.1"; failed=1; }
views=$source/tests/e2e/views
table=$(PATH="$(dirname "$java"):$PATH" "$prefix/bin/vorlen-diff" --table "$views/Workers.folded" "$views/Workers.folded")
[ "$(echo "$table" | sed -n 2p)" = "          2           2       0    +0.00%             4            4  Workers.run" ] ||
  { echo "the installed vorlen-diff --table wrote:"; echo "$table"; failed=1; }
[ $failed = 0 ] || exit 1
exec "$python" "$source/tests/e2e/run_e2e.py" --vorlen "$prefix/bin/vorlen" --javac "$javac" --java "$java" \
  --runtime "$prefix/share/java/vorlen-runtime.jar" --work "$prefix.work" --main CounterDemo \
  --trace "$source/tests/e2e/traces/CounterDemo.trace" \
  "$source/examples/Counter.java" "$source/examples/CounterDemo.java"
