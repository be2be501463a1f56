#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a few seconds on its seed folder,
# as many at once as the machine has cores (each run takes one).
set -euo pipefail
dir=${1:-build/fuzz}
secs=${FUZZ_SECONDS:-5}
jobs=${FUZZ_JOBS:-$(nproc)}
# Undefined behaviour stops a run like a crash does.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
list=$dir/fuzz-targets.txt
[ -s "$list" ] || { echo "no fuzz targets"; exit 0; }

# One target's run; its log is shown only when it fails.
run_one() {
  local name=$1 seeds=$2 work
  work=$(mktemp -d)
  [ -n "$seeds" ] && [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  if "$dir/fuzz/$name" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 "$work" >"$work.log" 2>&1; then
    rm -rf "$work" "$work.log"
    return 0
  fi
  tail -50 "$work.log"
  echo "fuzz target $name failed"
  rm -rf "$work" "$work.log"
  return 1
}

failed=0
running=0
while IFS='=' read -r name seeds; do
  [ -n "$name" ] || continue
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  echo "fuzzing $name for ${secs}s"
  run_one "$name" "$seeds" &
  running=$((running + 1))
done < "$list"
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
