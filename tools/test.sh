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
# The fuzz build is instrumented with AddressSanitizer and UBSan throughout,
# so the tests marked ASAN are built and run there too: one instrumented
# build serves both (the asan preset stays for local use).
tools/build.sh fuzz --target asan-tests fuzz-targets
ctest --test-dir build/fuzz -L asan --output-on-failure -j "$jobs"
tools/build.sh tsan --target tsan-tests
ctest --preset tsan -j "$jobs"
tools/run-fuzz.sh build/fuzz
