#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a few seconds on its seed folder.
set -euo pipefail
dir=${1:-build/fuzz}
secs=${FUZZ_SECONDS:-5}
# Undefined behaviour stops a run like a crash does.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
list=$dir/fuzz-targets.txt
[ -s "$list" ] || { echo "no fuzz targets"; exit 0; }
while IFS='=' read -r name seeds; do
  [ -n "$name" ] || continue
  work=$(mktemp -d)
  [ -n "$seeds" ] && [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  echo "fuzzing $name for ${secs}s"
  "$dir/fuzz/$name" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 "$work" >"$work.log" 2>&1 \
    || { tail -50 "$work.log"; echo "fuzz target $name failed"; exit 1; }
  rm -rf "$work" "$work.log"
done < "$list"
