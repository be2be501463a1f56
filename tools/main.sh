#!/usr/bin/env bash
# Sets up a fresh machine, builds the suite and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh
tools/build.sh default
exec tools/main-job.sh
