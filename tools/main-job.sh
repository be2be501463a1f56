#!/usr/bin/env bash
# The main job: what the suite does end to end so far, run from the staged
# installation tree. Today that is Pradix converting a COLLADA model and
# Gorlan converting a KML document to X3D.
set -euo pipefail
cd "$(dirname "$0")/.."
stage=build/default/stage
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cp tests/data/collada/textured_crate.dae "$out/"
"$stage/kml/Pradix" "$out/textured_crate.dae" "$out/textured_crate.x3d"
xmllint --noout "$out/textured_crate.x3d"
echo "Converted textured_crate.dae to X3D ($(wc -c < "$out/textured_crate.x3d") bytes):"
head -c 1200 "$out/textured_crate.x3d"; echo
cp tests/data/kml/styled_shapes.kml "$out/"
"$stage/kml/Gorlan" "$out/styled_shapes.kml" "$out/styled_shapes.x3d" </dev/null
xmllint --noout "$out/styled_shapes.x3d"
echo "Converted styled_shapes.kml to X3D ($(wc -c < "$out/styled_shapes.x3d") bytes)."
