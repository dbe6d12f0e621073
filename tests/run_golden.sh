#!/bin/sh
# Runs one golden case: feeds CASE.in to the executable (with the options
# that follow CASE.in, if any) on standard input and
# compares standard output byte for byte with CASE.out and the exit status with
# CASE.status (0 when that file is absent). Standard error must stay empty.
#   run_golden.sh EXECUTABLE CASE.in [ARGUMENT...]   the arguments go to the executable
set -u
exe=$1
input=$2
shift 2
base=${input%.in}
expected_status=0
[ -f "$base.status" ] && expected_status=$(cat "$base.status")
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
"$exe" "$@" < "$input" > "$work/out" 2> "$work/err"
status=$?
failed=0
if ! cmp -s "$work/out" "$base.out"; then
  echo "output differs from $base.out"
  cmp "$work/out" "$base.out"
  echo "--- expected"; od -c "$base.out" | head -n 40
  echo "--- actual"; od -c "$work/out" | head -n 40
  failed=1
fi
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  failed=1
fi
if [ -s "$work/err" ]; then
  echo "standard error is not empty:"; head -c 2000 "$work/err"
  failed=1
fi
exit $failed
