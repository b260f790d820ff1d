#!/bin/bash
# Shell start-up benchmark: cold start to first paint and memory after load,
# each against a bare WebKitGTK window. Needs Xvfb (xvfb-run) and dbus-run-session.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
shell_bin="${ORVANE_SHELL_BIN:-$repo/shell/build/orvane}"
if [ ! -x "$shell_bin" ]; then
  cmake -S "$repo/shell" -B "$repo/shell/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$repo/shell/build" -j2 --target orvane >/dev/null
fi
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build" -j2 >/dev/null
# An unlocked keyring, so the page's token read at start never waits on a prompt.
keyring_home="$(mktemp -d)"
trap 'rm -rf "$keyring_home"' EXIT
dbus-run-session -- bash -c '
  eval "$(echo -n bench | HOME="$1" XDG_DATA_HOME="$1" gnome-keyring-daemon --unlock --components=secrets)"
  xvfb-run -a -s "-screen 0 1600x1000x24" python3 "$2/measure.py" "$3" "$2/build/bare_view"
  if [ -n "${GNOME_KEYRING_PID:-}" ]; then kill "$GNOME_KEYRING_PID" 2>/dev/null || true; fi
' bench "$keyring_home" "$here" "$shell_bin"
