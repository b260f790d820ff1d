#!/usr/bin/env bash
# Cross-builds the shell's platform-free core and its Win32 layer with mingw-w64 and
# runs their tests under Wine, in a throwaway Wine prefix on a virtual display (the
# window and save-dialog tests need a desktop; the others do not mind one).
#
#   scripts/test_windows.sh [RESULTS_DIR]   gtest XML reports go to RESULTS_DIR
#                                           (default test-results/windows)
# Needs the Linux build's asset generator (shell/build/embed_assets, made by setup).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

RESULTS="${1:-$ROOT/test-results/windows}"
BUILD="$ROOT/shell/build-windows"
PROGRAMS=(orvane_tests orvane_windows_tests orvane_windows_display_tests)
mkdir -p "$RESULTS"

say "cross-building the shell's core and Win32 layer for Windows"
start_afresh_if_moved "$ROOT/shell" "$BUILD"
log="$(mktemp)"
if ! { cmake -S "$ROOT/shell" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release \
         -DCMAKE_TOOLCHAIN_FILE="$ROOT/shell/cmake/mingw-w64-x86_64.cmake" \
         -DORVANE_EMBED_ASSETS="$ROOT/shell/build/embed_assets" \
       && cmake --build "$BUILD" -j"$(nproc)"; } >"$log" 2>&1; then
  tail -n 60 "$log" >&2; rm -f "$log"; die "the Windows build failed"
fi
rm -f "$log"

prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
say "running the Windows tests under Wine"
# One persistent wineserver for the whole run: each program then starts in a
# fraction of a second. Its output goes nowhere, or it would hold this script's
# pipes open after the run.
# No Mono or Gecko: nothing here needs them, and their installers would ask.
WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$prefix" BUILD="$BUILD" RESULTS="$RESULTS" \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
    /usr/lib/wine/wineserver -p >/dev/null 2>&1
    rc=0
    # gtest takes its report path as Windows sees it.
    results="$(/usr/lib/wine/wine64 winepath -w "$RESULTS" 2>/dev/null | tr -d "\r")"
    for program in "$@"; do
      /usr/lib/wine/wine64 "$BUILD/$program.exe" --gtest_output="xml:$results\\$program.xml" || rc=1
    done
    /usr/lib/wine/wineserver -k >/dev/null 2>&1
    exit $rc' _ "${PROGRAMS[@]}"
