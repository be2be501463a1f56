#!/usr/bin/env bash
# The main job: what the suite can do end to end so far, run from the staged
# installation tree.
set -euo pipefail
cd "$(dirname "$0")/.."
stage=build/default/stage
echo "Staged installation tree: $stage"
find "$stage" -maxdepth 2 -type f -perm -u+x | sort
