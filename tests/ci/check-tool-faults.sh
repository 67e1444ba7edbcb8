#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/sanitizer-tool-faults.py against a real CTest JUnit report: only a test that failed by
# LeakSanitizer's own fatal error alone counts as the tool's fault; a leak, another sanitizer's
# report, a failed check or a plain failure stays a failure, and a passing test is not listed.
#   check-tool-faults.sh <source-dir>
set -euo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tool-faults.XXXXXX")
trap 'rm -rf "$work"' EXIT

tracer='Tracer caught signal 11: addr=0x0 pc=0x7f0 sp=0x7f1'
fatal='==4242==LeakSanitizer has encountered a fatal error.'
cat >"$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(faults NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo 'PASS   : T::t()'")
add_test(NAME tracer_crash COMMAND sh -c "echo 'PASS   : T::t()'; echo '$tracer'; echo '$fatal'; exit 1")
add_test(NAME leak COMMAND sh -c "echo '==4242==ERROR: LeakSanitizer: detected memory leaks'; echo '$fatal'; exit 23")
add_test(NAME address_error COMMAND sh -c "echo '==4242==ERROR: AddressSanitizer: heap-use-after-free'; echo '$fatal'; exit 1")
add_test(NAME undefined COMMAND sh -c "echo 'x.cpp:1:2: runtime error: signed integer overflow'; echo '$fatal'; exit 1")
add_test(NAME failed_check COMMAND sh -c "echo 'FAIL!  : T::t() Compared values are not the same'; echo '$fatal'; exit 1")
add_test(NAME plain_failure COMMAND sh -c "exit 1")
CMAKE
cmake -S "$work" -B "$work/build" >/dev/null
ctest --test-dir "$work/build" --output-junit "$work/report.xml" --test-output-truncation tail \
  >/dev/null 2>&1 || true

expected='failed address_error
failed failed_check
failed leak
failed plain_failure
tool tracer_crash
failed undefined'
actual=$("$source_dir/scripts/sanitizer-tool-faults.py" "$work/report.xml" | sort -k2)
if [ "$actual" != "$expected" ]; then
  echo "expected:"$'\n'"$expected"$'\n'"got:"$'\n'"$actual" >&2
  exit 1
fi
echo "tool faults told apart"
