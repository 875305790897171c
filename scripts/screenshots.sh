#!/usr/bin/env bash
# Renders every dialog with sample data to build/screenshots/<Dialog>.png, headless, and Qt's
# print dialog with Qt's translations loaded; fails when that dialog shows English texts.
# Usage: scripts/screenshots.sh [build-dir] [scale]   (scale 2 renders at 200%)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
scale=${2:-1}
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DVORLEN_BUILD_DEMO=ON >/dev/null
fi
nice cmake --build "$build" --target vorlen-gui-screens vorlen_qml -j2 >/dev/null
out=$root/build/screenshots
[ "$scale" = 1 ] || out=$out/x$scale
mkdir -p "$out"
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software XDG_RUNTIME_DIR=$runtime \
  "$build/bin/vorlen-gui-screens" "$out" "$scale" 2>/dev/null | grep -E '^(wrote|FAILED)'
