#!/usr/bin/env bash
# Sets up a fresh machine, builds the suite and runs the whole test suite:
# the layer check, every GoogleTest program, the sanitizer passes and a short
# run of every fuzz target. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh
tools/check-layers.sh
jobs=$(nproc)
tools/build.sh default
ctest --preset default -j "$jobs"
tools/build.sh asan --target asan-tests
ctest --preset asan -j "$jobs"
tools/build.sh tsan --target tsan-tests
ctest --preset tsan -j "$jobs"
tools/build.sh fuzz --target fuzz-targets
tools/run-fuzz.sh build/fuzz
