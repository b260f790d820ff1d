#!/usr/bin/env bash
# Sets everything up, builds, and runs every test suite: the C++ unit tests of the
# service and the shell (the shell's also cross-built for Windows and run under
# Wine), the page's unit tests, the browser tests and the full-stack
# tests. Ends with one line of passed and failed counts.
#
# Most of the browser and full-stack time is spent waiting on pages, so those two
# suites run side by side once the others are done (see the end of this file). Each suite keeps its own log
# under test-results/, its console output is shown in one piece when it ends, and the
# summary lists the suites in a fixed order whatever order they end in.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
set +e

setup_started=$(date +%s)
bash "$ROOT/scripts/setup.sh" || die "setup failed"
say "set up in $(( $(date +%s) - setup_started )) s"

LOGS="$ROOT/test-results"
rm -rf "$LOGS"; mkdir -p "$LOGS"
# Counts and end marks of the suites, written by their lanes, read by the summary.
COUNTS="$LOGS/counts"
mkdir -p "$COUNTS"

# record SUITE PASSED FAILED EXIT — called inside a suite's lane; tally turns it into
# the summary line.
record() {
  echo "${2:-0} ${3:-0} ${4:-1}" >"$COUNTS/$1"
}

run_ctest() {
  local suite="$1" dir="$ROOT/$1/build" log="$LOGS/$1-ctest.log"
  say "running the $suite unit tests"
  if [ ! -f "$dir/CTestTestfile.cmake" ]; then record "$suite" 0 0 1; return; fi
  ctest --test-dir "$dir" --output-on-failure -j2 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]} total failed
  total=$(grep -oE 'tests failed out of [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+$')
  failed=$(grep -oE '[0-9]+ tests failed out of' "$log" | tail -1 | grep -oE '^[0-9]+')
  record "$suite" $(( ${total:-0} - ${failed:-0} )) "${failed:-0}" "$rc"
}

run_vitest() {
  local log="$LOGS/vitest.json"
  say "running the page unit tests"
  (cd "$ROOT/web" && npx vitest run --reporter=default --reporter=json --outputFile="$log")
  local rc=$?
  read -r p f < <(node -e 'try{const r=require(process.argv[1]);console.log(r.numPassedTests,r.numFailedTests)}catch{console.log(0,0)}' "$log")
  record page-unit "$p" "$f" "$rc"
}

run_playwright() {
  local log="$LOGS/playwright.json"
  say "running the page browser tests"
  if [ ! -f "$ROOT/web/playwright.config.ts" ]; then record page-browser 0 0 1; return; fi
  (cd "$ROOT/web" && PLAYWRIGHT_JSON_OUTPUT_FILE="$log" PLAYWRIGHT_JSON_OUTPUT_NAME="$log" npx playwright test --reporter=list,json)
  local rc=$?
  read -r p f < <(node -e 'try{const s=require(process.argv[1]).stats;console.log(s.expected+s.flaky,s.unexpected)}catch{console.log(0,0)}' "$log")
  record page-browser "$p" "$f" "$rc"
}

# The initial script of the built page must stay under its gzip budget; counted as
# one check that passes or fails.
run_page_size() {
  local log="$LOGS/page-size.log"
  say "checking the page's initial script against its size budget"
  node "$ROOT/bench/page_size/run.mjs" --check "$ROOT/web/dist" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  if [ "$rc" = 0 ]; then record page-size 1 0 0; else record page-size 0 1 "$rc"; fi
}

run_fullstack() {
  local log="$LOGS/fullstack.log"
  say "running the full-stack tests (shell under Xvfb, WebKitWebDriver, local service)"
  if [ ! -f "$ROOT/tests/e2e/run.sh" ]; then record full-stack 0 0 1; return; fi
  bash "$ROOT/tests/e2e/run.sh" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]} p f
  p=$(grep -E '^# pass [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+')
  f=$(grep -E '^# fail [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+')
  record full-stack "${p:-0}" "${f:-0}" "$rc"
}

# Builds the libFuzzer harnesses and runs each over its seed corpus and for a few
# seconds beyond it; each harness counts as one test.
run_fuzz() {
  local log="$LOGS/fuzz.log"
  say "running the fuzzing harnesses briefly"
  FUZZ_ARTIFACTS="$LOGS/fuzz" bash "$ROOT/bench/fuzz/run.sh" --ci 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]} p f
  p=$(grep -c '^PASS ' "$log")
  f=$(grep -c '^FAIL ' "$log")
  record fuzz "$p" "$f" "$rc"
}

run_executor_tests() {
  local log="$LOGS/ai-agent.log"
  [ -d "$ROOT/ai-agent/tests" ] || return 0
  say "running the stand-in executor's tests"
  (cd "$ROOT/ai-agent" && .venv/bin/python -m unittest discover -s tests -v) 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]} n f e
  n=$(grep -oE '^Ran [0-9]+ test' "$log" | grep -oE '[0-9]+')
  f=$(grep -oE 'failures=[0-9]+' "$log" | grep -oE '[0-9]+')
  e=$(grep -oE 'errors=[0-9]+' "$log" | grep -oE '[0-9]+')
  f=$(( ${f:-0} + ${e:-0} ))
  record ai-agent $(( ${n:-0} - f )) "$f" "$rc"
}

# The shell's core and Win32 layer, cross-built for Windows, under Wine. A test
# program that wrote no report (it crashed or never started) counts as one failure.
run_windows() {
  local dir="$LOGS/windows"
  bash "$ROOT/scripts/test_windows.sh" "$dir"
  local rc=$? p f
  read -r p f < <(python3 - "$dir" <<'PY'
import sys, pathlib, xml.etree.ElementTree as ET
passed = failed = 0
for name in ("orvane_tests", "orvane_windows_tests", "orvane_windows_display_tests"):
    report = pathlib.Path(sys.argv[1]) / (name + ".xml")
    try:
        root = ET.parse(report).getroot()
    except (OSError, ET.ParseError):
        failed += 1
        continue
    bad = int(root.get("failures", 0)) + int(root.get("errors", 0))
    passed += int(root.get("tests", 0)) - int(root.get("disabled", 0)) - bad
    failed += bad
print(passed, failed)
PY
)
  record windows "$p" "$f" "$rc"
}

# Each scripts/tests/*.test.sh is one test: it passes when it exits 0.
run_script_tests() {
  local log="$LOGS/scripts.log" passed=0 failed=0 t
  say "running the tests of the project scripts"
  : >"$log"
  for t in "$ROOT"/scripts/tests/*.test.sh; do
    [ -e "$t" ] || continue
    if bash "$t" >>"$log" 2>&1; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "failed: $t" | tee -a "$log"; fi
  done
  record scripts "$passed" "$failed" 0
}

# suite NAME COMMAND... — runs one suite of a lane in a subshell of its own (a suite
# that dies takes nothing else with it and counts as failed) with its console output
# in test-results/NAME.out, then shows that output whole (one suite at a time, so
# lanes ending together do not interleave) with the time the suite took.
suite() {
  local name="$1" started rc
  shift
  started=$(date +%s)
  ( "$@" ) >"$LOGS/$name.out" 2>&1
  rc=$?
  [ -f "$COUNTS/$name" ] || [ "$rc" = 0 ] || record "$name" 0 0 "$rc"
  touch "$COUNTS/$name.ended"
  {
    flock 9
    cat "$LOGS/$name.out"
    say "$name: done in $(( $(date +%s) - started )) s"
  } 9>"$COUNTS/.console"
}

# tally SUITE — one summary line from what the suite recorded. A suite that exits
# non-zero but counted no failure (a crash, a build error, a runner that found
# nothing) counts as one failure, and so does one whose lane died before it ended.
# A suite that ended well without recording had nothing to run (no executor tests).
total_passed=0
total_failed=0
summary=()
tally() {
  local suite="$1" passed=0 failed=0 rc=1
  if [ -f "$COUNTS/$suite" ]; then
    read -r passed failed rc <"$COUNTS/$suite"
  elif [ -f "$COUNTS/$suite.ended" ]; then
    return
  fi
  if [ "$rc" != 0 ] && [ "$failed" = 0 ]; then failed=1; fi
  if [ "$passed" = 0 ] && [ "$failed" = 0 ]; then failed=1; summary+=("$suite: ran no test"); fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  summary+=("$(printf '%-12s %5d passed, %d failed' "$suite:" "$passed" "$failed")")
}

# The suites that keep the processor busy run first, one after the other: beside the
# browser suites on a two-core machine they starved the pages and made timeouts flaky.
# Then two lanes: the browser tests and the full-stack tests share nothing while they
# run (each starts its own service on free ports in its own data folder; only the
# full-stack tests use Xvfb, in their own D-Bus session and keyring) and both mostly
# wait, so they run side by side.
started=$(date +%s)
say "running the processor-bound suites, then the browser suites side by side; each one's output follows when it ends"
# A shell without job control starts background lanes with Ctrl-C ignored: without
# this, a lane whose suite was interrupted would go on to its next suite.
lanes=()
trap 'kill -TERM "${lanes[@]}" 2>/dev/null; exit 130' INT TERM
(
  suite service run_ctest service
  suite shell run_ctest shell
  suite windows run_windows
  suite scripts run_script_tests
  suite ai-agent run_executor_tests
  suite page-unit run_vitest
  suite page-size run_page_size
  suite fuzz run_fuzz
) &
lanes+=($!)
wait
( suite page-browser run_playwright ) &
lanes+=($!)
( suite full-stack run_fullstack ) &
lanes+=($!)
wait

# Every suite started above, in the order the summary has always listed them.
for s in service shell windows fuzz scripts ai-agent page-unit page-size page-browser full-stack; do tally "$s"; done

echo
say "every suite done in $(( $(date +%s) - started )) s"
printf '%s\n' "${summary[@]}"
echo "Total: $total_passed passed, $total_failed failed"
[ "$total_failed" = 0 ]
