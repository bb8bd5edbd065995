#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer programs with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on) and runs each reader's fuzzer for SECONDS (default 30), several at a time.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# A crash leaves its input in build/fuzz/crashes/TARGET/; once the fault is fixed, keep the
# input under tests/fuzz/inputs/TARGET/ so that the normal tests read it again.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
build=$here/build/fuzz
mkdir -p "$here/build"
CC=clang CXX=clang++ "$here/scripts/setup.sh" "$build" -DPARLASO_FUZZ=ON -DPARLASO_EXTRAS=OFF -DPARLASO_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(grep -E '^[a-z_0-9]+$' "$here/fuzz/targets.txt")
fi
jobs=$(nproc)
status=0
run_one() {
  local t=$1
  local corpus=$build/corpus/$t crashes=$build/crashes/$t
  mkdir -p "$corpus" "$crashes"
  [ -n "$(ls -A "$corpus")" ] || PARLASO_FUZZ_SEED_OUT=$corpus/seed "$build/fuzz/fuzz_$t" -runs=0 >/dev/null 2>&1 || true
  # Leaks are not looked for: fonts and trees live until the program ends by design.
  if ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "$build/fuzz/fuzz_$t" "$corpus" \
      -max_total_time="$seconds" -max_len=70000 -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix="$crashes/" -print_final_stats=1 > "$build/fuzz_$t.log" 2>&1; then
    echo "fuzz $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz_$t.log" | grep -o '[0-9]*$') runs, no fault"
  else
    echo "fuzz $t: FAULT, see $build/fuzz_$t.log and $crashes/"
    return 1
  fi
}
pids=()
running=0
for t in "${targets[@]}"; do
  run_one "$t" & pids+=($!)
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
