#!/usr/bin/env bash
# Installs dependencies, configures, builds and runs every test. Usage: scripts/test.sh [ctest args]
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

cd "$BUILD_DIR"
ctest --output-on-failure -j "${CTEST_JOBS:-2}" "$@"
