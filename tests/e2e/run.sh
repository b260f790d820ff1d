#!/usr/bin/env bash
# Runs the end-to-end tests: the real shell under Xvfb, driven by WebKitWebDriver,
# against the real local service, inside a private D-Bus session with a freshly
# unlocked keyring. Expects everything to be built already.
#
#   tests/e2e/run.sh                 # every *.test.mjs
#   tests/e2e/run.sh shell.test.mjs  # only the named files (relative to tests/e2e)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"

if [[ "${1:-}" != "--inner" ]]; then
  missing=0
  need_exec() {
    if [[ ! -x "$1" ]]; then
      echo "e2e: missing $1 — $2" >&2
      missing=1
    fi
  }
  need_cmd() {
    if ! command -v "$1" >/dev/null 2>&1; then
      echo "e2e: missing command $1 — install the Debian package $2" >&2
      missing=1
    fi
  }
  need_exec "${ORVANE_SHELL_BIN:-$repo/shell/build/orvane}" "build the shell (cmake -S shell -B shell/build && cmake --build shell/build)"
  need_exec "${ORVANE_SERVICE_BIN:-$repo/service/build/orvane-service}" "build the service (cmake -S service -B service/build && cmake --build service/build)"
  need_cmd WebKitWebDriver webkit2gtk-driver
  need_cmd xvfb-run xvfb
  need_cmd xauth xauth
  need_cmd xdotool xdotool
  need_cmd xprop x11-utils
  need_cmd dbus-run-session dbus
  need_cmd gnome-keyring-daemon gnome-keyring
  need_cmd node nodejs
  need_cmd python3 python3
  if [[ $missing -ne 0 ]]; then
    exit 2
  fi
  exec dbus-run-session -- bash "$here/run.sh" --inner "$@"
fi
shift

# The keyring lives in a throw-away folder so each run starts with no token and
# never touches a developer's own login keyring.
keyring_home="$(mktemp -d /tmp/orvane-e2e-keyring.XXXXXX)"
# The keyring daemon ends by itself when this private session bus goes away.
cleanup() {
  rm -rf "$keyring_home"
}
trap cleanup EXIT

keyring_env="$(echo -n test | XDG_DATA_HOME="$keyring_home" HOME="$keyring_home" \
  gnome-keyring-daemon --unlock --components=secrets)"
while IFS= read -r line; do
  [[ "$line" == *=* ]] && export "$line"
done <<<"$keyring_env"

cd "$here"
if [[ $# -gt 0 ]]; then
  files=("$@")
else
  files=(*.test.mjs)
fi

# TAP output: the project test command counts its "# pass" and "# fail" lines.
# -noreset: by default the X server resets when its last client leaves, and a shell
# started again right after the previous one closed can arrive mid-reset and find no
# display.
set +e
xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
  node --test --test-concurrency=1 --test-reporter=tap "${files[@]}"
status=$?
set -e
exit $status
