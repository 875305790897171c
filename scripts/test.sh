#!/usr/bin/env bash
# Installs dependencies, configures, builds and runs every test. Usage: scripts/test.sh [ctest args]
# A full run (no ctest arguments) then runs
# - the package test, scripts/package-test.sh, which builds, installs, runs and purges the
#   Debian packages; it needs root (CI) and tells a developer without root that it was
#   skipped (VORLEN_SKIP_PACKAGE_TEST=1 skips it);
# - the suites under the sanitizers (scripts/sanitize.sh; SANITIZE=0 leaves it out);
# - a short run of every fuzz target (scripts/fuzz.sh; FUZZ_SECONDS=0 leaves it out).
# Each of these builds in a folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DVORLEN_BUILD_TESTS=ON -DVORLEN_BUILD_BENCH=ON -DVORLEN_BUILD_EMULATOR=ON -DVORLEN_BUILD_DEMO=ON
cmake --build "$BUILD_DIR"

. scripts/headless-env.sh test

if [ $# -gt 0 ]; then
  (cd "$BUILD_DIR" && ctest --output-on-failure -j "${CTEST_JOBS:-2}" "$@")
  exit 0
fi
(cd "$BUILD_DIR" && ctest --output-on-failure -j "${CTEST_JOBS:-2}")
if [ "${VORLEN_SKIP_PACKAGE_TEST:-0}" != 1 ]; then
  started=$(date +%s)
  BUILD_DIR=$BUILD_DIR scripts/package-test.sh
  echo "test.sh: package test took $(($(date +%s) - started)) s"
fi
if [ "${SANITIZE:-1}" != 0 ]; then
  started=$(date +%s)
  scripts/sanitize.sh "${SANITIZE_MODE:-ci}"
  echo "test.sh: sanitizer runs took $(($(date +%s) - started)) s"
fi
if [ "${FUZZ_SECONDS:-30}" != 0 ]; then
  started=$(date +%s)
  scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
  echo "test.sh: fuzz smoke runs took $(($(date +%s) - started)) s"
fi
