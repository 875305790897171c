#!/usr/bin/env bash
# Builds the Debian packages vorlen-agent and vorlen-device-sim (debian/, debhelper) from a
# clean copy of the source tree and puts them in build/packages/. Then runs lintian on them.
#
#   scripts/package.sh             # packages in build/packages/
#   PACKAGE_DIR=/tmp/p scripts/package.sh
#   JOBS=4 scripts/package.sh      # parallel compile jobs (default 2)
#
# Install them with
#   sudo apt-get install ./build/packages/vorlen-agent_*.deb [./build/packages/vorlen-device-sim_*.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

scripts/install-deps.sh

OUT=${PACKAGE_DIR:-$ROOT/build/packages}
VERSION=$(sed -n 's/^project(VorlenAgent VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
CHANGELOG_VERSION=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ "$VERSION" != "$CHANGELOG_VERSION" ]; then
  echo "package: CMakeLists.txt says $VERSION, debian/changelog says $CHANGELOG_VERSION: make them one" >&2
  exit 1
fi

# A copy of the tracked and new files only: no build folders, no editor files. Its path is
# fixed, so that a compiler cache finds the same sources again.
SRC=$OUT/src/vorlen-agent-$VERSION
rm -rf "$OUT"
mkdir -p "$SRC"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
    [ -e "$f" ] && printf '%s\0' "$f"
  done | tar --null -T - -cf - | tar -xf - -C "$SRC"
else
  tar --exclude='./build' --exclude='./build-*' -cf - . | tar -xf - -C "$SRC"
fi

if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
export DEB_BUILD_OPTIONS="parallel=${JOBS:-2} nocheck ${DEB_BUILD_OPTIONS:-}"
(cd "$SRC" && dpkg-buildpackage -us -uc -b --no-sign) >"$OUT/build.log" 2>&1 || {
  tail -50 "$OUT/build.log" >&2
  echo "package: dpkg-buildpackage failed, full log in $OUT/build.log" >&2
  exit 1
}
mv "$OUT"/src/*.deb "$OUT"/src/*.changes "$OUT"/src/*.buildinfo "$OUT"/
rm -rf "$OUT/src"

# Errors fail the build; the remaining warnings are listed (see docs/packaging.md).
lintian --fail-on error --info --display-info "$OUT"/*.changes | tee "$OUT/lintian.log"
echo "package: built $(cd "$OUT" && ls ./*.deb | tr '\n' ' ')in $OUT"
