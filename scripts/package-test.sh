#!/usr/bin/env bash
# Package test: builds the Debian packages (scripts/package.sh, which runs lintian), checks
# the desktop entries and the AppStream metainfo, installs the packages on this machine,
# then runs the INSTALLED agent under Xvfb as an ordinary user in the group vorlen against
# the installed emulator, checks that a user outside the group is refused with the clear
# text, and purges the packages again, checking that nothing is left behind.
#
# It changes the machine (packages, two users, a group), so it needs root: CI runs it as
# root from scripts/test.sh. Without root it says so and ends with status 0. It also stops
# when vorlen-agent is installed or /var/lib/Vorlen exists (VORLEN_PACKAGE_TEST_REPLACE=1
# replaces and purges that installation and its data).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
START=$(date +%s)

if [ "$(id -u)" -ne 0 ]; then
  echo "package-test: skipped: it installs packages and creates users, so it needs root (sudo scripts/package-test.sh)"
  exit 0
fi
if dpkg-query -W -f='${Status}' vorlen-agent 2>/dev/null | grep -q "ok installed" \
    && [ "${VORLEN_PACKAGE_TEST_REPLACE:-0}" != 1 ]; then
  echo "package-test: skipped: vorlen-agent is installed here; VORLEN_PACKAGE_TEST_REPLACE=1 replaces and purges it"
  exit 0
fi

if [ -e /var/lib/Vorlen ] && [ "${VORLEN_PACKAGE_TEST_REPLACE:-0}" != 1 ]; then
  echo "package-test: skipped: /var/lib/Vorlen holds an agent's data and the purge would remove it;" \
       "VORLEN_PACKAGE_TEST_REPLACE=1 runs it anyway"
  exit 0
fi

BUILD_DIR=${BUILD_DIR:-build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac
PACKAGES=${PACKAGE_DIR:-$BUILD_DIR/packages}
WORK=$(mktemp -d /tmp/vorlen-package-test.XXXXXX)
chmod 755 "$WORK"
MEMBER=vorlen-pt-member
GUEST=vorlen-pt-guest
DISPLAY_NUMBER=${PACKAGE_TEST_DISPLAY:-91}
while [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] || [ -e "/tmp/.X$DISPLAY_NUMBER-lock" ]; do
  DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1))
done
DATA=/var/lib/Vorlen/Personal
PIDS=()

step() { echo "package-test: $*"; }
fail() {
  echo "package-test: FAILED: $*" >&2
  for f in "$WORK"/*.out "$WORK"/*.err "$DATA/workstation.log"; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }
  done
  exit 1
}
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if dpkg-query -W -f='${Status}' vorlen-agent 2>/dev/null | grep -q installed; then
    apt-get -o DPkg::Lock::Timeout=600 purge -y -q vorlen-agent vorlen-device-sim >/dev/null 2>&1 || true
  fi
  for user in "$MEMBER" "$GUEST"; do
    id "$user" >/dev/null 2>&1 && userdel -r "$user" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
# A command as the given user with a clean environment and the user's groups. setpriv
# execs the program, so a background start's $! is the program itself (a shell function
# started in the background would be a subshell in between).
as_user() { # user command...
  local user=$1; shift
  setpriv --reuid="$user" --regid="$user" --init-groups --reset-env -- "$@"
}
as_member=(setpriv --reuid="$MEMBER" --regid="$MEMBER" --init-groups --reset-env --)
as_guest=(setpriv --reuid="$GUEST" --regid="$GUEST" --init-groups --reset-env --)

# --- Build and check the packages ---------------------------------------------------------
# VORLEN_PACKAGE_TEST_REUSE=1 tests the packages already in the package folder.
if [ "${VORLEN_PACKAGE_TEST_REUSE:-0}" != 1 ]; then
  PACKAGE_DIR=$PACKAGES scripts/package.sh
fi
AGENT_DEB=$(ls "$PACKAGES"/vorlen-agent_*.deb)
SIM_DEB=$(ls "$PACKAGES"/vorlen-device-sim_*.deb)

# The demonstration helper prepares a registration database below (the computer is then
# already registered, so the first start opens no registration dialog).
PREPARE=$BUILD_DIR/bin/vorlen-demo-prepare
if [ ! -x "$PREPARE" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
  cmake --build "$BUILD_DIR" --target vorlen-demo-prepare -j2 >/dev/null
fi

# --- Install -----------------------------------------------------------------------------
step "installing $(basename "$AGENT_DEB") $(basename "$SIM_DEB")"
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "$AGENT_DEB" "$SIM_DEB" \
  >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log" >&2; fail "apt-get install"; }

step "checking the installed layout"
getent group vorlen >/dev/null || fail "no group vorlen"
[ "$(stat -c '%U:%G %a' "$DATA")" = "root:vorlen 2770" ] || fail "$DATA is $(stat -c '%U:%G %a' "$DATA")"
[ "$(stat -c '%U:%G %a' /etc/vorlen/provisioning.ini)" = "root:vorlen 640" ] \
  || fail "provisioning.ini is $(stat -c '%U:%G %a' /etc/vorlen/provisioning.ini)"
[ "$(stat -c '%U:%G %a' /run/vorlen/devices)" = "root:vorlen 3770" ] || fail "/run/vorlen/devices is missing or wrong"
for f in /usr/bin/vorlen-agent /usr/bin/vorlen-hashlist /usr/bin/vorlen-device-sim \
    /usr/share/vorlen/qml/base/AboutDialog.qml /usr/share/vorlen/qml/base/VorlenStyle/qmldir /usr/share/applications/vorlen-agent.desktop \
    /etc/xdg/autostart/vorlen-agent.desktop /usr/share/icons/hicolor/scalable/apps/vorlen-agent.svg \
    /usr/share/icons/hicolor/48x48/apps/vorlen-agent.png /usr/share/metainfo/ru.halvadorn.VorlenAgent.metainfo.xml \
    /usr/lib/udev/rules.d/69-vorlen-ids.rules /usr/lib/udev/rules.d/70-vorlen.rules /usr/lib/tmpfiles.d/vorlen.conf \
    /usr/share/man/man1/vorlen-agent.1.gz /usr/share/man/man1/vorlen-hashlist.1.gz \
    /usr/share/man/man1/vorlen-device-sim.1.gz /usr/bin/vorlenctl /usr/share/man/man1/vorlenctl.1.gz \
    /usr/share/bash-completion/completions/vorlenctl /usr/libexec/vorlen/vorlen-usb-filter \
    /usr/share/polkit-1/actions/ru.halvadorn.vorlen.usb-filter.policy /usr/lib/udev/rules.d/71-vorlen-usb-filter.rules \
    /usr/share/man/man8/vorlen-usb-filter.8.gz; do
  [ -e "$f" ] || fail "$f is not installed"
done
grep -qx /etc/vorlen/provisioning.ini /var/lib/dpkg/info/vorlen-agent.conffiles || fail "provisioning.ini is no conffile"

step "validating the desktop entries and the metainfo"
desktop-file-validate /usr/share/applications/vorlen-agent.desktop /etc/xdg/autostart/vorlen-agent.desktop \
  || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/ru.halvadorn.VorlenAgent.metainfo.xml || fail "appstreamcli validate"

# --- Users -------------------------------------------------------------------------------
for user in "$MEMBER" "$GUEST"; do
  if id "$user" >/dev/null 2>&1; then
    userdel -r "$user" 2>/dev/null || true
  fi
  useradd --create-home --shell /bin/sh "$user"
done
usermod -a -G vorlen "$MEMBER"
for user in "$MEMBER" "$GUEST"; do
  install -d -o "$user" -g "$user" -m 700 "$WORK/runtime-$user"
done

step "every program answers --help and --version without a display or the data folder"
for program in vorlen-agent vorlen-hashlist vorlen-device-sim; do
  out=$(as_user "$GUEST" "$program" --version) || fail "$program --version"
  [ "$out" = "$program $(dpkg-query -W -f='${Version}' vorlen-agent)" ] || fail "$program --version said '$out'"
  as_user "$GUEST" "$program" --help >"$WORK/help.out" || fail "$program --help: status $?"
  grep -q "Usage: $program" "$WORK/help.out" || fail "$program --help"
  set +e; as_user "$GUEST" "$program" --no-such-option >/dev/null 2>"$WORK/bad.err"; rc=$?; set -e
  [ "$rc" = 2 ] && grep -q "Usage: $program" "$WORK/bad.err" || fail "$program with a bad option: status $rc"
done
[ ! -e "$DATA/workstation.log" ] || fail "--help or --version touched the data folder"

# --- A registration database, as after the computer's registration ---------------------------
step "preparing the computer's registration"
mkdir -p "$WORK/prepare"
VORLEN_DEVICE_DIR=$WORK/prepare vorlen-device-sim --serial 1 --state-file "$WORK/prepare.state" 2>"$WORK/prepare-sim.err" &
PREPARE_SIM=$!
PIDS+=("$PREPARE_SIM")
wait_for 10 sh -c "ls '$WORK/prepare' | grep -qv lock" || fail "the preparing device did not start"
device=$(ls "$WORK/prepare" | grep -v '\.lock$' | head -1)
VORLEN_DEVICE_DIR=$WORK/prepare "$PREPARE" --db "$DATA/sm.db" --computer package-test --device "sim#$device" --serial 1 \
  || fail "preparing the registration database"
kill "$PREPARE_SIM"; wait "$PREPARE_SIM" 2>/dev/null || true
chmod 660 "$DATA/sm.db"

# --- The installed agent as a member of the group, with the installed emulator -------------
step "starting Xvfb :$DISPLAY_NUMBER, the emulated device and the agent as $MEMBER"
Xvfb ":$DISPLAY_NUMBER" -screen 0 1024x768x24 -nolisten tcp -ac >"$WORK/xvfb.err" 2>&1 &
PIDS+=($!)
wait_for 10 test -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" || fail "Xvfb did not start"

"${as_member[@]}" vorlen-device-sim --serial 4242 --name "Пакет" --state-file "$WORK/runtime-$MEMBER/device.state" \
  --verbose >"$WORK/device.out" 2>"$WORK/device.err" &
DEVICE=$!
PIDS+=("$DEVICE")
wait_for 10 sh -c "ls /run/vorlen/devices | grep -q 0000004242" || fail "the emulated device did not appear"

agent_env=(env DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb "XDG_RUNTIME_DIR=$WORK/runtime-$MEMBER"
           QT_LOGGING_RULES="vorlen.*.debug=true")
"${as_member[@]}" "${agent_env[@]}" vorlen-agent >"$WORK/agent.out" 2>"$WORK/agent.err" &
AGENT=$!
PIDS+=("$AGENT")
wait_for 30 grep -q "Revuvidov Avuzu запущен" "$DATA/workstation.log" 2>/dev/null || fail "no start record in the log"
[ "$(readlink "/proc/$AGENT/exe")" = /usr/bin/vorlen-agent ] || fail "not the installed agent"
wait_for 30 grep -q "VorlenListModel::appendRow" "$WORK/agent.err" || fail "the agent did not list the device"
grep -q "received" "$WORK/device.err" || fail "the device was not asked anything"
sleep 1
kill -0 "$AGENT" 2>/dev/null || fail "the agent ended by itself"
grep -q "Не найден файл" "$DATA/workstation.log" && fail "the agent did not find its dialog files"
[ "$(stat -c '%U:%G' "$DATA/workstation.log")" = "$MEMBER:vorlen" ] || fail "the log is not shared with the group"

step "ending the agent with SIGTERM"
kill -TERM "$AGENT"
set +e; wait "$AGENT"; rc=$?; set -e
[ "$rc" = 0 ] || fail "the agent ended with status $rc after SIGTERM"
tail -1 "$DATA/workstation.log" | grep -q -- "--------------------------------------------------" \
  || fail "the log does not end with the closing line"

# --- A user outside the group ----------------------------------------------------------------
step "starting the agent as $GUEST, who is not in the group"
"${as_guest[@]}" env DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb "XDG_RUNTIME_DIR=$WORK/runtime-$GUEST" \
  vorlen-agent >"$WORK/guest.out" 2>"$WORK/guest.err" &
GUEST_AGENT=$!
PIDS+=("$GUEST_AGENT")
expected="Нет доступа к папке данных приложения \"$DATA/\""
wait_for 20 grep -qF "$expected" "$WORK/guest.err" || fail "no clear text for a user outside the group"
grep -qF "sudo adduser $GUEST vorlen" "$WORK/guest.err" || fail "the text does not name the fix"
# The text is also in a box on the screen; ending the session ends it.
kill -TERM "$GUEST_AGENT"
set +e; wait "$GUEST_AGENT"; rc=$?; set -e
[ "$rc" = 255 ] || fail "the refused start ended with status $rc, not 255"

# Started at login by the autostart entry, the agent tells a user outside the group on
# stderr only and ends at once.
set +e
as_user "$GUEST" env DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb "XDG_RUNTIME_DIR=$WORK/runtime-$GUEST" \
  timeout 20 $(sed -n 's/^Exec=//p' /etc/xdg/autostart/vorlen-agent.desktop) >/dev/null 2>"$WORK/autostart.err"
rc=$?
set -e
[ "$rc" = 255 ] || fail "the autostarted agent of a user outside the group ended with status $rc, not 255"
grep -qF "$expected" "$WORK/autostart.err" || fail "no clear text on stderr at autostart"

kill -TERM "$DEVICE"
set +e; wait "$DEVICE"; rc=$?; set -e
[ "$rc" = 0 ] || fail "the emulated device ended with status $rc"

# --- Purge -------------------------------------------------------------------------------
step "purging the packages"
apt-get -o DPkg::Lock::Timeout=600 purge -y -q vorlen-agent vorlen-device-sim >"$WORK/purge.log" 2>&1 \
  || { cat "$WORK/purge.log" >&2; fail "apt-get purge"; }
left=$(find /usr /etc /var/lib /run -xdev \( -iname '*vorlen*' \) -not -path "$WORK*" 2>/dev/null \
       | grep -v "^/var/lib/dpkg/" || true)
[ -z "$left" ] || fail "left behind after purge: $left"
dpkg-statoverride --list | grep -q vorlen && fail "a statoverride is left"
# Debian keeps system groups on purge: files elsewhere may still belong to them.
getent group vorlen >/dev/null || fail "the group vorlen went with the purge"

step "passed in $(($(date +%s) - START)) s"
