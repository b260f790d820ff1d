#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the shell and the service (clang, ASan + UBSan)
# and runs them.
#
#   bench/fuzz/run.sh [SECONDS]   fuzz every harness for SECONDS (default 60), one after
#                                 the other, and print executions and crashes of each;
#                                 findings land in {shell,service}/fuzz/build/artifacts
#   bench/fuzz/run.sh --ci        replay each harness's corpus, then fuzz it for a few
#                                 seconds; one PASS/FAIL line per harness and a summary
#
# FUZZ_ONLY="bridge routes" limits a run to the named harnesses.
#
# New inputs go to a working corpus in the build folder; the seed corpus in the tree
# changes only by hand.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
set +e

MODE=bench
SECONDS_EACH=60
case "${1:-}" in
  --ci) MODE=ci ;;
  "") ;;
  *[!0-9]*) die "usage: bench/fuzz/run.sh [SECONDS] | --ci" ;;
  *) SECONDS_EACH="$1" ;;
esac
CI_SECONDS=3

# component  harness  max_len (0: libFuzzer's default)  dictionary
HARNESSES=(
  "shell bridge 0 bridge.dict"
  "shell assets 0 assets.dict"
  "shell preferences 0 json.dict"
  "shell window_state 0 json.dict"
  "shell utf16 0 -"
  "shell executor_output 0 -"
  "service routes 0 routes.dict"
  "service avatar 0 avatar.dict"
)

build() {
  local comp="$1" dir="$ROOT/$1/fuzz" log
  start_afresh_if_moved "$dir" "$dir/build"
  log="$(mktemp)"
  if ! { cmake -S "$dir" -B "$dir/build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         && cmake --build "$dir/build" -j2; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2; rm -f "$log"; return 1
  fi
  rm -f "$log"
}

built=()
for comp in shell service; do
  say "building the $comp fuzzers"
  if build "$comp"; then built+=("$comp"); else echo "FAIL build of the $comp fuzzers"; fi
done

passed=0; failed=0
rows=()
for entry in "${HARNESSES[@]}"; do
  read -r comp name max_len dict <<<"$entry"
  if [ -n "${FUZZ_ONLY:-}" ] && [[ ! " $FUZZ_ONLY " == *" $name "* ]]; then continue; fi
  dir="$ROOT/$comp/fuzz"
  bin="$dir/build/fuzz_$name"
  seeds="$dir/corpus/$name"
  if [[ ! " ${built[*]} " == *" $comp "* ]] || [ ! -x "$bin" ]; then
    echo "FAIL fuzz_$name (not built)"; failed=$((failed + 1)); continue
  fi
  opts=(-timeout=10 -rss_limit_mb=2048)
  [ "$max_len" != 0 ] && opts+=(-max_len="$max_len")
  [ "$dict" != - ] && opts+=(-dict="$dir/$dict")
  artifacts="${FUZZ_ARTIFACTS:-$dir/build/artifacts}"
  mkdir -p "$artifacts"

  if [ "$MODE" = ci ]; then
    work="$(mktemp -d)"
    log="$artifacts/fuzz_$name.log"
    if "$bin" "${opts[@]}" -runs=0 "$seeds" >"$log" 2>&1 \
       && "$bin" "${opts[@]}" -max_total_time="$CI_SECONDS" -artifact_prefix="$artifacts/$name-" \
            "$work" "$seeds" >>"$log" 2>&1; then
      echo "PASS fuzz_$name"; passed=$((passed + 1))
    else
      echo "FAIL fuzz_$name (see $log)"; grep -m1 -E 'ERROR|property violated' "$log"; failed=$((failed + 1))
    fi
    rm -rf "$work"
    continue
  fi

  work="$dir/build/corpus/$name"
  mkdir -p "$work"
  find "$artifacts" -maxdepth 1 -name "$name-*" -delete
  log="$dir/build/fuzz_$name.log"
  say "fuzzing $name for ${SECONDS_EACH}s"
  # Fork mode keeps going after a finding, so one run can report several.
  "$bin" "${opts[@]}" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$SECONDS_EACH" -artifact_prefix="$artifacts/$name-" "$work" "$seeds" >"$log" 2>&1
  execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  crashes=$(find "$artifacts" -maxdepth 1 -name "$name-*" | wc -l)
  corpus=$(find "$work" -type f | wc -l)
  rows+=("$(printf '%-18s %12s %8s %8s' "fuzz_$name" "${execs:-0}" "$crashes" "$corpus")")
  if [ "$crashes" = 0 ] && [ -n "$execs" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done

if [ "$MODE" = bench ]; then
  echo
  printf '%-18s %12s %8s %8s\n' harness executions crashes corpus
  printf '%s\n' "${rows[@]}"
  echo "findings and logs: shell/fuzz/build, service/fuzz/build"
fi
echo "fuzz: $passed passed, $failed failed"
[ "$failed" = 0 ]
