#!/bin/sh
# One bounded fuzz session: run_session.sh FUZZER SEED_CORPUS WORK_DIR SECONDS
# Starts from the seed corpus and the inputs found by earlier sessions in
# WORK_DIR/found; a failing input is left as WORK_DIR/crash-* (or timeout-*,
# oom-*). Exits non-zero when the fuzzer found anything.
set -eu
fuzzer=$1
seeds=$2
work=$3
seconds=$4
mkdir -p "$work/found"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/found" "$seeds"
