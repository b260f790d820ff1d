#!/usr/bin/env bash
# setup's CMake step in a checkout that was built, then copied or moved elsewhere:
# the copy's stale build folder must not stop it, and an unmoved build folder must
# be kept as it is (only the changed parts rebuilt).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# Defines the steps without running them.
source "$here/../setup.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/first/demo"
cat >"$work/first/demo/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(demo LANGUAGES NONE)
add_custom_target(stamp ALL COMMAND ${CMAKE_COMMAND} -E touch stamp)
CMAKE
configured_for() { sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/demo/build/CMakeCache.txt"; }

(ROOT="$work/first"; build_cmake demo) >/dev/null || fail "the first build failed"
touch "$work/first/demo/build/kept"

# Built again where it is: the build folder stays.
(ROOT="$work/first"; build_cmake demo) >/dev/null || fail "the rebuild in place failed"
[ -e "$work/first/demo/build/kept" ] || fail "a build folder of this very checkout was thrown away"

for how in copied moved; do
  if [ "$how" = copied ]; then cp -a "$work/first" "$work/copied"; else mv "$work/first" "$work/moved"; fi
  out="$( (ROOT="$work/$how"; build_cmake demo) 2>&1 )" || fail "$how checkout: setup's CMake step failed:
$out"
  [ "$(configured_for "$work/$how")" = "$work/$how/demo" ] || fail "$how checkout: build folder still configured for $(configured_for "$work/$how")"
  [ -e "$work/$how/demo/build/stamp" ] || fail "$how checkout: nothing was built"
done
echo "setup in a copied or moved checkout: ok"
