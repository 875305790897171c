#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in their own build folder and runs each
# for the given number of seconds, one after the other, starting from the seed corpus in
# fuzz/corpus/<target>/. New inputs go to a working corpus outside the source tree; a crash
# leaves its input in $FUZZ_OUT/<target>/ and ends the script with a failure.
# Usage: scripts/fuzz.sh [SECONDS per target, default 600] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-600}
shift || true
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_OUT=${FUZZ_OUT:-$BUILD_DIR/fuzz-work}
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  TARGETS=(fuzz_device_frame fuzz_protocol_steps fuzz_device_model fuzz_log_line fuzz_integrity_list)
fi

LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLEN_FUZZ=ON "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "${FUZZ_BUILD_JOBS:-2}" --target "${TARGETS[@]}"

export QT_QPA_PLATFORM=offscreen
# Leaks are reported by the fuzzer itself after each run (-detect_leaks is on by default).
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for t in "${TARGETS[@]}"; do
  work="$FUZZ_OUT/$t"
  mkdir -p "$work/corpus"
  seeds=fuzz/corpus/$t
  echo "fuzz: $t for ${SECONDS_EACH}s"
  # Regression inputs (fuzz/corpus/<target>/crash-*) are part of the seeds: each run
  # replays them first.
  if ! "$BUILD_DIR/fuzz/$t" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
         -artifact_prefix="$work/" "$work/corpus" "$seeds" >"$work/log.txt" 2>&1; then
    echo "fuzz: $t FAILED; input and log in $work/"
    tail -n 40 "$work/log.txt"
    status=1
    continue
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|cov: ' "$work/log.txt" | tail -n 4
done
exit $status
