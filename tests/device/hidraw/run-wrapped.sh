#!/bin/sh
# Runs a test program under umockdev-wrapper, which gives it the mocked sysfs, udev and
# /dev of its testbeds. Without umockdev the program runs as it is and its tests skip.
# ASan refuses a preload library loaded before it unless told to accept it. The leak
# check's stop of all threads at exit crashes inside the preloaded library, so these
# programs run without it (their code is checked for leaks by the unwrapped tests).
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0"
export ASAN_OPTIONS
if command -v umockdev-wrapper >/dev/null 2>&1; then
    exec umockdev-wrapper "$@"
fi
exec "$@"
