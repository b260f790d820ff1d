#!/usr/bin/env bash
# Sets everything up, builds, and starts the product: the local platform service
# with its demo data, then the desktop shell window pointing at it.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ -z "${ORVANE_SETUP_DONE:-}" ]; then
  bash "$ROOT/scripts/setup.sh"
  export ORVANE_SETUP_DONE=1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
No display found: the Orvane window needs an X11 or Wayland display.
To run it headless, start it inside a virtual X server:

    xvfb-run -a -s "-screen 0 1600x1000x24" bash scripts/run.sh

(take a screenshot with: DISPLAY=:99 import -window root shot.png, using the
display number that xvfb-run chose).
MSG
  exit 2
fi

# The token vault needs a Secret Service on the session bus. Without a session bus
# (a bare X server, a container) start a private one with a keyring that lives only
# as long as this run.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec env ORVANE_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
if [ "${ORVANE_PRIVATE_BUS:-}" = 1 ]; then
  keyring_home="$(mktemp -d)"
  eval "$(head -c 18 /dev/urandom | base64 | tr -d '\n' \
          | XDG_DATA_HOME="$keyring_home" gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
  say "started a private session bus and keyring (the sign-in lasts until the window closes)"
fi

PORT="${ORVANE_SERVICE_PORT:-8790}"
DATA_DIR="${ORVANE_SERVICE_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/orvane-local-service}"
SERVICE="$ROOT/service/build/orvane-service"
SHELL_BIN="$ROOT/shell/build/orvane"
[ -x "$SERVICE" ] || die "the local service was not built ($SERVICE)"
[ -x "$SHELL_BIN" ] || die "the shell was not built ($SHELL_BIN)"

say "starting the local service on http://127.0.0.1:$PORT (data: $DATA_DIR)"
"$SERVICE" --port "$PORT" --data-dir "$DATA_DIR" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then break; fi
  kill -0 "$service_pid" 2>/dev/null || die "the local service did not start (is port $PORT taken? set ORVANE_SERVICE_PORT)"
  sleep 0.1
done

cat <<MSG

  Sign in with one of the demo phone numbers:
    13800000001  administrator (every page)
    13800000002  operator
    13800000003  finance clerk
    13800000004  reader (skills only)
    13800000005  newcomer (no permissions)
  No SMS is sent: the code appears in this terminal as
    [sms] code for 13800000001: 123456
  and in $DATA_DIR/service.log.

MSG

export ORVANE_API_BASE_URL="http://127.0.0.1:$PORT/api/v1"
export TALLOW_CHROME_PATH="${TALLOW_CHROME_PATH:-/usr/bin/chromium}"
say "starting the Orvane window"
"$SHELL_BIN"
