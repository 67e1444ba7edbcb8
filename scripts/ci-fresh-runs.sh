#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs CI the way it runs on a submission, N times one after the other: each time a fresh
# `git clone` of the current commit into a new temporary folder (nothing cached from earlier
# builds) and `.ci/run` in it. Prints pass or fail with the duration of each run and of its phases.
#   ci-fresh-runs.sh N [--load] [--cpus LIST] [--keep]
#     --load        stress-ng keeps every CPU the run may use busy beside it
#     --cpus LIST   the run (and the load) only get these CPUs, e.g. 0,1 (taskset -c)
#     --keep        keep the clones; by default a passing run's clone is removed, a failing one's kept
# Logs stay in the folder named at the end. Uncommitted changes are not part of the runs.
set -euo pipefail

usage() {
  echo "usage: ci-fresh-runs.sh N [--load] [--cpus LIST] [--keep]" >&2
  exit 2
}
[ $# -ge 1 ] && [[ "$1" =~ ^[1-9][0-9]*$ ]] || usage
runs=$1
shift
load=0 cpus= keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --load) load=1 ;;
    --cpus) [ $# -ge 2 ] || usage; cpus=$2; shift ;;
    --keep) keep=1 ;;
    *) usage ;;
  esac
  shift
done

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse HEAD)
if [ "$load" = 1 ]; then
  "$repo/scripts/install-deps.sh" --test
  command -v stress-ng >/dev/null || { echo "ci-fresh-runs.sh: stress-ng is missing" >&2; exit 1; }
fi
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
logs=$(mktemp -d "${TMPDIR:-/tmp}/velmorra-ci-runs.XXXXXX")

stress_pid=
stop_load() {
  if [ -n "$stress_pid" ]; then
    kill "$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
    stress_pid=
  fi
}
trap stop_load EXIT

# Prefixes each line with the seconds since the run began.
stamp() {
  local start=$1 line now
  while IFS= read -r line; do
    printf -v now '%(%s)T' -1
    printf '%5d %s\n' "$((now - start))" "$line"
  done
}

echo "commit $(git -C "$repo" log -1 --format='%h %s' "$commit")"
echo "$(nproc) CPUs here${cpus:+; runs pinned to CPUs $cpus}; load: $([ "$load" = 1 ] && echo yes || echo none)"
failed=0
summary=()
for i in $(seq 1 "$runs"); do
  dir=$(mktemp -d "${TMPDIR:-/tmp}/velmorra-ci.XXXXXX")
  git clone -q --no-hardlinks "$repo" "$dir/velmorra"
  git -C "$dir/velmorra" checkout -q --detach "$commit"
  log="$logs/run-$i.log"
  if [ "$load" = 1 ]; then
    # As many CPU hogs as the run itself may use.
    "${pin[@]}" stress-ng --cpu "$("${pin[@]}" nproc)" --timeout 0 --quiet &
    stress_pid=$!
  fi
  echo "run $i: $dir/velmorra, log $log"
  printf -v start '%(%s)T' -1
  set +e
  (cd "$dir/velmorra" && CI=true "${pin[@]}" bash .ci/run </dev/null) 2>&1 | stamp "$start" >"$log"
  status=${PIPESTATUS[0]}
  set -e
  printf -v end '%(%s)T' -1
  stop_load
  seconds=$((end - start))
  if [ "$status" = 0 ]; then verdict=PASS; else verdict="FAIL (exit $status)"; failed=$((failed + 1)); fi
  line=$(printf 'run %d: %s in %dm%02ds' "$i" "$verdict" $((seconds / 60)) $((seconds % 60)))
  summary+=("$line")
  echo "$line"
  # When each phase began and how long it took, and the slowest tests of each test run.
  grep -E '^ *[0-9]+ (==|--) ' "$log" | sed 's/^/    /' || true
  grep -E '^ *[0-9]+ +[0-9]+/[0-9]+ Test +#' "$log" |
    awk '{ for (f = 1; f <= NF; ++f) if ($f == "sec") print $(f - 1), $0 }' |
    sort -rn | head -8 | cut -d' ' -f2- | sed 's/^/    slowest: /' || true
  [ "$status" != 0 ] && grep -E 'Failed|\*\*\*|FAIL!' "$log" | head -20 | sed 's/^/    /' || true
  if [ "$keep" = 0 ] && [ "$status" = 0 ]; then
    rm -rf "$dir" || echo "ci-fresh-runs.sh: could not remove $dir" >&2
  fi
done

echo "== summary (logs in $logs)"
printf '%s\n' "${summary[@]}"
[ "$failed" = 0 ]
