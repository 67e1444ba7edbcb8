#!/usr/bin/env bash
# Builds with warnings as errors, runs clang-tidy over the sources and every test; then builds
# again with AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests once more.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

./scripts/install-deps.sh --test

echo "== format check"
files=$(find src tests bench fuzz -name '*.cpp' -o -name '*.h')
if [ -n "$files" ]; then
  clang-format --dry-run --Werror $files
fi

echo "== build (warnings are errors)"
cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORRA_WERROR=ON >/dev/null
cmake --build build-ci -j "$jobs"

echo "== qmllint (every QML file of the module; a warning fails)"
cmake --build build-ci --target all_qmllint

echo "== clang-tidy (src/, over the build's compile database)"
if ! run-clang-tidy -p build-ci -j "$jobs" -quiet "^$PWD/src/" >build-ci/clang-tidy.log 2>&1; then
  sed -E 's/\x1b\[[0-9;]*m//g' build-ci/clang-tidy.log | grep -E -A3 ': (warning|error): ' >&2 ||
    cat build-ci/clang-tidy.log >&2
  echo "clang-tidy found problems; the whole log is build-ci/clang-tidy.log" >&2
  exit 1
fi

echo "== tests"
ctest --test-dir build-ci -j "$jobs" --output-on-failure --timeout 600
echo "== package: build, install, start, remove"
./scripts/check-package.sh build-ci

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORRA_WERROR=ON \
      -DVELMORRA_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
echo "== tests under the sanitizers"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$PWD/tests/support/asan.supp
# Leaks are matched against Qt's own functions, which keep no frame pointers: full stacks.
export LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=$PWD/tests/support/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900

echo "== fuzzing"
./scripts/run-fuzzers.sh
