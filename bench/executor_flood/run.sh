#!/bin/bash
# Executor output flood benchmark: the real shell under Xvfb, driven by
# WebKitWebDriver, with a stand-in executor that writes 200 000 lines at once.
# Prints the page's bridge round trip idle and during the flood, and the lines
# delivered per second. ORVANE_SHELL_BIN picks another shell binary;
# FLOOD_LINES another line count.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
shell_bin="${ORVANE_SHELL_BIN:-$repo/shell/build/orvane}"
if [ ! -x "$shell_bin" ]; then
  cmake -S "$repo/shell" -B "$repo/shell/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$repo/shell/build" -j2 --target orvane >/dev/null
fi
export ORVANE_SHELL_BIN="$shell_bin"
# An unlocked keyring of its own, so the token the benchmark stores goes nowhere else.
keyring_home="$(mktemp -d)"
trap 'rm -rf "$keyring_home"' EXIT
dbus-run-session -- bash -c '
  eval "$(echo -n bench | HOME="$1" XDG_DATA_HOME="$1" gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
  xvfb-run -a -s "-screen 0 1600x1000x24" node "$2/flood.mjs"
  kill "${GNOME_KEYRING_PID:-0}" 2>/dev/null || true
' bench "$keyring_home" "$here"
