#!/usr/bin/env bash
# Installs dependencies, configures, builds and runs every test; then the suite under the
# sanitizers (scripts/sanitize.sh) and a short run of every fuzz target (scripts/fuzz.sh),
# each in a build folder of its own. Usage: scripts/test.sh [ctest args]
# SANITIZE=0 or FUZZ_SECONDS=0 leaves those runs out (quick local loops); ctest args given
# also leave them out, as a run of chosen tests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$BUILD_DIR"

# Headless, private runtime folder: no desktop, no GPU, no shared locks with a real session.
export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
export QTEST_DISABLE_STACK_DUMP=1
XDG_RUNTIME_DIR=$(mktemp -d /tmp/vorlen-test-runtime.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

(cd "$BUILD_DIR" && ctest --output-on-failure -j "${CTEST_JOBS:-2}" "$@")

if [ $# -gt 0 ]; then exit 0; fi
if [ "${SANITIZE:-1}" != 0 ]; then
  start=$(date +%s)
  scripts/sanitize.sh all
  echo "test.sh: sanitizer runs took $(( $(date +%s) - start )) s"
fi
if [ "${FUZZ_SECONDS:-30}" != 0 ]; then
  start=$(date +%s)
  scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
  echo "test.sh: fuzz smoke runs took $(( $(date +%s) - start )) s"
fi
