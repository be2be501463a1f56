#!/usr/bin/env bash
# Enforces the layer order: the studio and the engine share no code; the
# platform layer includes neither; only the window-facing folders include Qt;
# the display-free model folders never include the window layer.
set -uo pipefail
cd "$(dirname "$0")/.."
fail=0
check() { # <description> <grep -E pattern> <folders...>
  local what=$1 pat=$2; shift 2
  local hits
  hits=$(grep -rEn --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' "$pat" "$@" 2>/dev/null)
  if [ -n "$hits" ]; then echo "layer violation: $what"; echo "$hits"; fail=1; fi
}
qt='#include[[:space:]]*[<"]Q[A-Za-z]|#include[[:space:]]*[<"]qt'
check "engine includes studio" '#include[[:space:]]*"studio/' engine devices player
check "studio includes engine" '#include[[:space:]]*"(engine|devices)/' studio
check "platform includes a product" '#include[[:space:]]*"(studio|engine|converters|cleanup|player|devices)/' platform
check "converters include studio or engine" '#include[[:space:]]*"(studio|engine)/' converters cleanup
check "Qt outside the window layer" "$qt" platform/mfc platform/win platform/xml platform/net platform/media platform/sound platform/gl \
  studio/scene studio/document studio/export studio/import studio/properties studio/modelling studio/animation \
  engine converters cleanup devices
check "display-free code includes the window layer" '#include[[:space:]]*"platform/ui/' studio/scene converters cleanup
exit $fail
