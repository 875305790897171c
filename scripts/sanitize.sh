#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers, each in a build folder of its own (GCC:
# the normal compiler of the project; its TSan runtime also copes with QProcess children):
#   address  the whole suite with AddressSanitizer + UndefinedBehaviorSanitizer; any
#            undefined behaviour ends the test (-fno-sanitize-recover=undefined)
#   thread   the threaded suites with ThreadSanitizer: logger, operations manager and
#            workers, log viewer, device notifications
#   core     the address run over the suites of the core, the device layer, the emulator's
#            model and the log only (CORE below): a quick check while working on them
#   ci, all  the address run over the whole suite, then the thread run
# Usage: scripts/sanitize.sh [address|thread|core|ci|all]   (default all)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
WHICH=${1:-all}
JOBS=${SANITIZE_BUILD_JOBS:-2}

LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi

. scripts/headless-env.sh sanitize

# -O1 with line tables only: the reports keep their file and line, and these builds take
# less time to build than the usual -O2 -g.
configure() { # build dir, sanitizer
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLEN_SANITIZE="$2" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    "${LAUNCHER[@]}" >/dev/null
}

# The suites where untrusted bytes are handled: device answers, protocol messages, the
# database and the log.
CORE=(test_Operations device_list device_transport test_DeviceModel test_filelogger test_SMDBManager)

run_binaries() { # label, build dir, binaries...: each one's tests; fails when any failed
  local label=$1 dir=$2 status=0 t
  shift 2
  for t in "$@"; do
    echo "$label: $t"
    if ! (cd "$dir" && "bin/$t" --gtest_brief=1); then
      echo "$label: $t FAILED"
      status=1
    fi
  done
  return $status
}

run_address() { # [targets...]: only these binaries, all of the suite without
  local dir=${ASAN_BUILD_DIR:-build-asan}
  configure "$dir" address
  if [ $# -gt 0 ]; then
    cmake --build "$dir" -j "$JOBS" --target "$@"
  else
    cmake --build "$dir" -j "$JOBS"
  fi
  # The hidraw tests run under umockdev-wrapper, whose preloaded library comes before the
  # ASan runtime: that order is expected here (and that wrapper turns the leak check off).
  # strict_string_checks stays off: libxkbcommon-x11 hands strndup a buffer without a NUL,
  # which strndup allows. The leaks that libraries keep for the process are suppressed in
  # sanitizers/lsan.supp; any other leak fails its test.
  export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:verify_asan_link_order=0"
  export LSAN_OPTIONS="suppressions=$ROOT/sanitizers/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  if [ $# -gt 0 ]; then
    run_binaries asan "$dir" "$@"
    return
  fi
  (cd "$dir" && ctest --output-on-failure -j "${CTEST_JOBS:-2}" --timeout 600)
}

# Binaries whose tests run several threads against each other.
THREADED=(test_filelogger test_AuthServerManager test_WorkerThreads test_LogViewModel test_LogViewDialog device_list
          device_notification)

run_thread() {
  local dir=${TSAN_BUILD_DIR:-build-tsan}
  configure "$dir" thread
  cmake --build "$dir" -j "$JOBS" --target "${THREADED[@]}"
  # QProcess forks a child that only calls exec: TSan's refusal of threads after a
  # multi-threaded fork does not apply to it.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$ROOT/sanitizers/tsan.supp"
  run_binaries tsan "$dir" "${THREADED[@]}"
}

case "$WHICH" in
  address) run_address ;;
  thread) run_thread ;;
  core) run_address "${CORE[@]}" ;;
  ci|all) run_address; run_thread ;;
  *) echo "usage: $0 [address|thread|core|ci|all]" >&2; exit 2 ;;
esac
