#!/usr/bin/env bash
# Configures and builds one preset (default: "default"); extra arguments go to
# cmake --build (for example --target asan-tests).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
shift || true
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zorv-ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Paths are hashed relative to the checkout, so another clone of the project
# (a fresh CI checkout, a second worktree) reuses the same cache entries.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# The test programs use precompiled headers, which the cache can serve only
# when it ignores their time stamps and predefined macros.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
if [ ! -f "build/$preset/build.ninja" ]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset" "$@"
