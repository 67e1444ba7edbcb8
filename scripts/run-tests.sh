#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds with warnings as errors, lints the QML, runs clang-tidy over the sources and every test,
# checks the Debian package; then builds again with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the tests once more; last, the fuzzers for a bounded time. After each test run, a
# process that a test started and that still runs fails the run, named (and is ended). Each phase
# says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
began=$SECONDS
# The tests hand the desktops' tools non-ASCII file names; a machine without a locale (a minimal
# install, a bare CI shell) would have them read as ASCII.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  export LC_ALL=C.UTF-8
fi

# Runs a phase: its title, then the command, then how long it took.
phase() {
  local title=$1 start=$SECONDS
  shift
  echo "== $title"
  "$@"
  echo "-- $title: $((SECONDS - start)) s"
}

# Each test session records its folder here (tests/support/test-session.sh).
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/velmorra-run.XXXXXX")
# With the folders of sessions whose script was killed (as CTest does on a time-out).
remove_run_dir() {
  local base
  if [ -f "$run_dir/sessions" ]; then
    while read -r base; do
      [ -e "$base" ] || continue
      rm -rf -- "$base" 2>/dev/null || echo "run-tests.sh: warning: could not remove $base" >&2
    done <"$run_dir/sessions"
  fi
  rm -rf -- "$run_dir" 2>/dev/null || echo "run-tests.sh: warning: could not remove $run_dir" >&2
}
trap remove_run_dir EXIT

alive() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Processes started by this run's tests that still run: they carry the run's folder or a test
# session's folder in their environment, or work inside a session's folder.
leftovers() {
  local patterns="$run_dir/patterns" base pid
  {
    echo "VELMORRA_TEST_RUN=$run_dir"
    [ -f "$run_dir/sessions" ] && sed 's/^/=/' "$run_dir/sessions"
  } >"$patterns"
  {
    grep -lzsF -f "$patterns" /proc/[0-9]*/environ | sed 's|^/proc/||; s|/environ$||' || true
    if [ -f "$run_dir/sessions" ]; then
      while read -r base; do
        find /proc/[0-9]*/cwd -maxdepth 0 \( -lname "$base" -o -lname "$base/*" \) 2>/dev/null || true
      done <"$run_dir/sessions" | sed 's|^/proc/||; s|/cwd$||' || true
    fi
  } | sort -un | while read -r pid; do
    [ "$pid" != "$$" ] && alive "$pid" && echo "$pid"
  done
  return 0
}

# Fails, naming them, when processes of the tests outlived them; ends those.
check_leftovers() {
  local pids tick
  mapfile -t pids < <(leftovers)
  [ ${#pids[@]} -eq 0 ] && return 0
  echo "run-tests.sh: processes started by the tests are still running:" >&2
  ps -o pid=,user=,etime=,args= -p "${pids[*]}" >&2 || true
  kill -TERM "${pids[@]}" 2>/dev/null || true
  for tick in $(seq 100); do
    mapfile -t pids < <(leftovers)
    [ ${#pids[@]} -eq 0 ] && break
    sleep 0.1
  done
  [ ${#pids[@]} -eq 0 ] || kill -KILL "${pids[@]}" 2>/dev/null || true
  return 1
}

# ctest in one build folder, then the check for processes left running. With --rerun-tool-faults,
# a test that failed only by LeakSanitizer's own fatal error (its tracer crashing at exit, an
# intermittent fault of GCC 12's runtime; not a leak) is run once more, alone, and the log says so.
run_tests() {
  local build=$1 timeout=$2 rerun=${3:-} status=0 leftover=0 report kind name others=0
  local faults=()
  report="$PWD/$build/test-report.xml"
  rm -f "$report"
  VELMORRA_TEST_RUN=$run_dir ctest --test-dir "$build" -j "$jobs" --output-on-failure \
    --timeout "$timeout" --output-junit "$report" --test-output-truncation tail || status=$?
  check_leftovers || leftover=1
  if [ "$status" != 0 ] && [ "$rerun" = --rerun-tool-faults ] && [ -f "$report" ]; then
    while read -r kind name; do
      if [ "$kind" = tool ]; then faults+=("$name"); else others=1; fi
    done < <(scripts/sanitizer-tool-faults.py "$report")
  fi
  if [ ${#faults[@]} -gt 0 ]; then
    # Any other failure fails the run whatever the reruns say.
    [ "$others" = 0 ] && status=0
    for name in "${faults[@]}"; do
      echo "run-tests.sh: $name ended in LeakSanitizer's own fatal error, not a leak;" \
        "running it once more"
      VELMORRA_TEST_RUN=$run_dir ctest --test-dir "$build" --output-on-failure \
        --timeout "$timeout" -R "^$name\$" || status=1
      check_leftovers || leftover=1
    done
  fi
  [ "$status" = 0 ] && [ "$leftover" = 0 ]
}

phase "dependencies" ./scripts/install-deps.sh --test

format_check() {
  local files
  files=$(find src tests bench fuzz -name '*.cpp' -o -name '*.h')
  if [ -n "$files" ]; then
    clang-format --dry-run --Werror $files
  fi
}
phase "format check" format_check

build() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORRA_WERROR=ON "${@:2}" >/dev/null
  cmake --build "$1" -j "$jobs"
}
phase "build (warnings are errors)" build build-ci
phase "qmllint (every QML file of the module; a warning fails)" \
  cmake --build build-ci --target all_qmllint

clang_tidy() {
  if ! run-clang-tidy -p build-ci -j "$jobs" -quiet "^$PWD/src/" >build-ci/clang-tidy.log 2>&1; then
    sed -E 's/\x1b\[[0-9;]*m//g' build-ci/clang-tidy.log | grep -E -A3 ': (warning|error): ' >&2 ||
      cat build-ci/clang-tidy.log >&2
    echo "clang-tidy found problems; the whole log is build-ci/clang-tidy.log" >&2
    return 1
  fi
}
phase "clang-tidy (src/, over the build's compile database)" clang_tidy
phase "tests" run_tests build-ci 600
phase "package: build, unpack into a throw-away root, start" ./scripts/check-package.sh build-ci

phase "build with AddressSanitizer and UndefinedBehaviorSanitizer" build build-asan \
  -DVELMORRA_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$PWD/tests/support/asan.supp
# Leaks are matched against Qt's own functions, which keep no frame pointers: full stacks.
export LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=$PWD/tests/support/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
phase "tests under the sanitizers" run_tests build-asan 900 --rerun-tool-faults
phase "fuzzing" ./scripts/run-fuzzers.sh
echo "== all passed in $((SECONDS - began)) s with $jobs jobs"
