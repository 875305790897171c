#!/usr/bin/env bash
# The agent with two emulated Vorlen devices: installs the dependencies, builds, starts a new
# device and a device with a PIN (registered on this computer) in a private device folder and
# data folder, and starts the agent on your display. Without a display it runs under Xvfb
# with a system tray (trayer). Pictures of what appears are saved to build/demo/.
#
#   scripts/demo.sh            # the agent stays until you choose "Выход" in its tray menu
#   DEMO_SECONDS=20 scripts/demo.sh   # end by itself after that many seconds
#
# The PIN of the registered device is 1234.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DVORLEN_BUILD_EMULATOR=ON -DVORLEN_BUILD_DEMO=ON >/dev/null
cmake --build "$BUILD_DIR" --target vorlen-agent vorlen-device-sim vorlen-demo-prepare vorlen-demo-screenshot vorlen_qml
BIN="$ROOT/$BUILD_DIR/bin"

OUT="$ROOT/$BUILD_DIR/demo"
rm -rf "$OUT"
mkdir -p "$OUT/devices" "$OUT/common" "$OUT/state" "$OUT/runtime"
chmod 700 "$OUT/runtime"
# Everything private to the demo: devices, data folder, instance lock, built-in keys.
export VORLEN_DEVICE_DIR="$OUT/devices"
export VORLEN_COMMON_APPDATA="$OUT/common"
export VORLEN_PROVISIONING="$OUT/provisioning.ini"
export XDG_RUNTIME_DIR="$OUT/runtime"
DATA="$OUT/common/Vorlen/Personal"
mkdir -p "$DATA"

PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

start_device() { # serial name [--pin PIN]
  local serial=$1 name=$2; shift 2
  "$BIN/vorlen-device-sim" --dir "$VORLEN_DEVICE_DIR" --serial "$serial" --name "$name" \
    --state-file "$OUT/state/$serial.state" "$@" 2>>"$OUT/devices.log" &
  DEVICE_PID=$!
  PIDS+=("$DEVICE_PID")
  for _ in $(seq 100); do
    ls "$VORLEN_DEVICE_DIR" 2>/dev/null | grep -q "$serial" && return 0
    sleep 0.1
  done
  echo "demo: device $serial did not start" >&2
  return 1
}

device_path() { # serial: the interface path of the running emulated device ("sim#<socket>")
  local file
  file=$(ls "$VORLEN_DEVICE_DIR" | grep "$(printf '%010d' "$1")" | grep -v '\.lock$' | head -1)
  echo "sim#$file"
}

# The device with a PIN is registered on this computer first (as the agent's registration
# would do), then pulled out, so that plugging it in later opens its PIN dialog.
start_device 1002 "Ворлен с PIN" --pin 1234
PIN_DEVICE_PID=$DEVICE_PID
"$BIN/vorlen-demo-prepare" --db "$DATA/sm.db" --computer "$(hostname)" --device "$(device_path 1002)" \
  --serial 1002 --name "Ворлен с PIN" --pin 1234
kill "$PIN_DEVICE_PID"; wait "$PIN_DEVICE_PID" 2>/dev/null || true

# A new device, present when the agent starts.
start_device 1001 "Новый Ворлен"

# The display: the user's, or a private Xvfb with a tray.
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:${DEMO_DISPLAY_NUMBER:-97}
  Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
  if command -v trayer >/dev/null; then
    trayer --edge top --align right --widthtype request --height 32 --tint 0x303030 --transparent false \
      >"$OUT/trayer.log" 2>&1 &
    PIDS+=($!)
    sleep 1
  fi
  DEMO_SECONDS=${DEMO_SECONDS:-15}
  echo "demo: no display, running under Xvfb $DISPLAY for $DEMO_SECONDS s"
fi

export QT_QPA_PLATFORM=xcb
"$BIN/vorlen-agent" >"$OUT/agent.out" 2>&1 &
AGENT_PID=$!
PIDS+=("$AGENT_PID")

shot() { sleep "$1"; "$BIN/vorlen-demo-screenshot" "$OUT/$2.png" 2>/dev/null && echo "demo: saved $OUT/$2.png" || true; }

shot 4 1-agent-started
# Plug the registered device in: a balloon, then its PIN dialog opens.
start_device 1002 "Ворлен с PIN" --pin 1234
shot 4 2-pin-dialog

if [ -n "${DEMO_SECONDS:-}" ]; then
  sleep "$DEMO_SECONDS"
  shot 0 3-before-exit
  kill -TERM "$AGENT_PID" 2>/dev/null || true
  wait "$AGENT_PID" 2>/dev/null || true
else
  echo "demo: the agent runs; the PIN of \"Ворлен с PIN\" is 1234; quit it from its tray menu (Выход)"
  wait "$AGENT_PID" || true
fi
echo "demo: log in $DATA/workstation.log, pictures in $OUT"
