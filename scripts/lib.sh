# Shared helpers for the setup, run and test entry points. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ROOT

say() { printf '\033[1;35m==>\033[0m %s\n' "$*"; }
die() { printf '\033[1;31merror:\033[0m %s\n' "$*" >&2; exit 1; }

# Run a command as root: directly when we are root, through sudo otherwise.
as_root() {
  if [ "$(id -u)" = 0 ]; then "$@";
  elif command -v sudo >/dev/null 2>&1; then sudo "$@";
  else die "need root (or sudo) to run: $*"; fi
}

# Find a free loopback TCP port.
free_port() {
  python3 - <<'PY'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

# A build folder configured from another source folder (the checkout was moved or
# copied) makes CMake refuse to run; it holds nothing that cannot be made again.
start_afresh_if_moved() {
  local src="$1" build="$2" configured
  [ -f "$build/CMakeCache.txt" ] || return 0
  configured="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")"
  [ "$(realpath -m -- "$configured")" = "$(realpath -m -- "$src")" ] && return 0
  say "$build was configured for $configured: starting it afresh"
  rm -rf -- "$build"
}
