#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark, package and run
# the demo.
# Idempotent: packages already present are skipped; apt-get update runs at most once.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-declarative-dev libqt6quickwidgets6
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  libqt6sql6-sqlite liblog4cplus-dev libudev-dev
  libgtest-dev libgmock-dev libbenchmark-dev libgcrypt20-dev
  fonts-dejavu-core xvfb xauth poppler-utils sqlite3 procps trayer
  umockdev libumockdev-dev xdotool x11-utils openbox dbus qt6-translations-l10n
  debhelper lintian appstream desktop-file-utils libxml2-utils polkitd
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
APT_OPTS=(-o DPkg::Lock::Timeout=600 -y --no-install-recommends)
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get -o DPkg::Lock::Timeout=600 update
$SUDO apt-get "${APT_OPTS[@]}" install "${missing[@]}"
