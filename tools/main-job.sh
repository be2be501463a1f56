#!/usr/bin/env bash
# The main job, run from the staged installation tree: the studio. On a
# desktop it opens its main window; without a display it runs the "-qa"
# round trip offscreen on a sample world and exits with the studio's status.
# Then Pradix converts a COLLADA model and Gorlan a KML document to X3D.
set -euo pipefail
cd "$(dirname "$0")/.."
stage=build/default/stage
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  "$stage/ZorvStudio20" || echo "ZorvStudio20 ended with status $?"
  studio=0
else
  cp tests/data/worlds/red_box.x3d "$out/"
  set +e
  QT_QPA_PLATFORM=offscreen ZORV_SETTINGS_FILE="$out/settings.ini" "$stage/ZorvStudio20" -qa "$out/red_box.x3d" </dev/null
  studio=$?
  set -e
  echo "ZorvStudio20 -qa red_box.x3d ended with status $studio; it wrote:"
  ls -l "$out"/red_box_io_x3d.* 2>/dev/null || echo "  (nothing)"
fi
cp tests/data/collada/textured_crate.dae "$out/"
"$stage/kml/Pradix" "$out/textured_crate.dae" "$out/textured_crate.x3d"
xmllint --noout "$out/textured_crate.x3d"
echo "Converted textured_crate.dae to X3D ($(wc -c < "$out/textured_crate.x3d") bytes):"
head -c 1200 "$out/textured_crate.x3d"; echo
cp tests/data/kml/styled_shapes.kml "$out/"
"$stage/kml/Gorlan" "$out/styled_shapes.kml" "$out/styled_shapes.x3d" </dev/null
xmllint --noout "$out/styled_shapes.x3d"
echo "Converted styled_shapes.kml to X3D ($(wc -c < "$out/styled_shapes.x3d") bytes)."
exit "$studio"
