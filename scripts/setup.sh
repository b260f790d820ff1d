#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks and builds every component.
# Idempotent: a second run installs nothing and rebuilds only what changed.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

APT_PACKAGES=(
  build-essential cmake pkg-config git ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libsecret-1-dev libsecret-tools gnome-keyring dbus dbus-x11
  libbrotli-dev brotli nlohmann-json3-dev libcpp-httplib-dev libssl-dev libgdk-pixbuf-2.0-dev
  libsqlite3-dev sqlite3 libgtest-dev libgmock-dev libqrencode-dev
  xvfb xauth x11-utils xdotool imagemagick desktop-file-utils
  chromium fonts-noto-cjk fonts-noto-color-emoji
  python3 python3-venv
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix wine64 googletest
)

install_apt_packages() {
  local missing=()
  for p in "${APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then say "system packages: all present"; return; fi
  say "installing system packages: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

check_node() {
  command -v node >/dev/null 2>&1 || {
    say "installing Node.js from Debian"; as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm; }
  local major
  major="$(node -p 'process.versions.node.split(".")[0]')"
  [ "$major" -ge 20 ] || die "Node.js 20 or newer is needed (found $(node --version))"
}

install_web_dependencies() {
  local stamp="$ROOT/web/node_modules/.orvane-lock"
  local want
  want="$(sha256sum "$ROOT/web/package-lock.json" | cut -d' ' -f1)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then say "page dependencies: up to date"; return; fi
  say "installing page dependencies (npm ci)"
  (cd "$ROOT/web" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$want" > "$stamp"
}

make_executor_venv() {
  local venv="$ROOT/ai-agent/.venv"
  if [ -x "$venv/bin/python" ]; then say "executor venv: present"; return; fi
  say "creating the executor's virtual environment"
  local py=/usr/bin/python3
  [ -x "$py" ] || py="$(command -v python3)"
  "$py" -m venv "$venv"
}

build_web() {
  local dist="$ROOT/web/dist/index.html"
  if [ -f "$dist" ] && [ -z "$(find "$ROOT/web" -path "$ROOT/web/node_modules" -prune -o -path "$ROOT/web/dist" -prune \
        -o -path "$ROOT/web/test-results" -prune -o -path "$ROOT/web/e2e" -prune \
        -o -type f -newer "$dist" -print -quit)" ]; then
    say "page: up to date"; return
  fi
  say "building the page"
  (cd "$ROOT/web" && npm run --silent build)
}

build_cmake() {
  local name="$1" dir="$ROOT/$1" log
  [ -f "$dir/CMakeLists.txt" ] || { say "$name: no CMakeLists.txt yet, skipped"; return; }
  say "building $name"
  start_afresh_if_moved "$dir" "$dir/build"
  log="$(mktemp)"
  # Configure every time: it is quick once cached, and it picks up a new page build
  # whose hashed asset names the shell embeds.
  if ! { cmake -S "$dir" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release \
         && cmake --build "$dir/build" -j"$(nproc)"; } >"$log" 2>&1; then
    tail -n 60 "$log" >&2; rm -f "$log"; die "$name failed to build"
  fi
  grep -iE 'warning:' "$log" | head -n 20 || true
  rm -f "$log"
}

# Sourcing the file (as its tests do) only defines the steps.
[[ "${BASH_SOURCE[0]}" == "$0" ]] || return 0
install_apt_packages
check_node
install_web_dependencies
make_executor_venv
build_web
build_cmake service
build_cmake shell
say "setup complete"
