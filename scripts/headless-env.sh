# Sourced by the test scripts: Qt without a desktop or GPU, and a private runtime folder
# (no shared locks or sockets with a real session), removed when the script exits.
# Usage: . scripts/headless-env.sh NAME   (the folder is /tmp/vorlen-NAME-runtime.XXXXXX)
export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
export QTEST_DISABLE_STACK_DUMP=1
XDG_RUNTIME_DIR=$(mktemp -d "/tmp/vorlen-$1-runtime.XXXXXX")
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
