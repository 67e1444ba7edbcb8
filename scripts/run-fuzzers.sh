#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets (fuzz/) with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in their own build folder, and runs each for a bounded time from its committed seeds. A crash,
# a leak, a sanitizer report or a failed check fails the run; what was found is kept in
# build-fuzz/artifacts/. Prints the executions of each target.
#   run-fuzzers.sh [seconds per target]      (default: 45 with 4 cores or more, else 30)
set -euo pipefail
cd "$(dirname "$0")/.."

cores=$(nproc)
seconds=${1:-${FUZZ_SECONDS:-$([ "$cores" -ge 4 ] && echo 45 || echo 30)}}
# At most four at once, and never more than the cores.
parallel=$((cores < 4 ? cores : 4))
build=build-fuzz
targets=(gemini_reply upscale_reply grok_reply openai_reply base64 keyfile plasma_script)

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      >/dev/null
cmake --build "$build" -j "${JOBS:-$cores}"

rm -rf "$build/runs" "$build/artifacts"
mkdir -p "$build/runs" "$build/artifacts"
# Not the test suites' options: their full-stack leak unwinding would slow the fuzzers tenfold.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
unset LSAN_OPTIONS

run() {
  local target=$1 dict=()
  # The corpus grows in a scratch folder; the committed seeds stay as they are.
  mkdir -p "$build/runs/$target"
  case $target in *_reply) dict=(-dict=fuzz/json.dict) ;; esac
  "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "${dict[@]}" -artifact_prefix="$build/artifacts/$target-" \
      "$build/runs/$target" "fuzz/corpus/$target" >"$build/runs/$target.log" 2>&1
}

pids=() names=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
  run "$target" &
  pids+=($!) names+=("$target")
done

failed=0
for i in "${!pids[@]}"; do
  target=${names[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  executions=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/runs/$target.log" |
               awk '{print $2}' || true)
  printf '%-16s %-6s %12s executions in %ss\n' "$target" "$status" "${executions:-?}" "$seconds"
  if [ "$status" = FAILED ]; then
    grep -E 'ERROR|SUMMARY|check failed|reference said|for the name' "$build/runs/$target.log" |
      head -20 || true
    echo "  log: $build/runs/$target.log"
  fi
done
exit "$failed"
