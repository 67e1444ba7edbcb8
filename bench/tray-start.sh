#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The tray at start against a bare Qt tray app, in the same run: launch to tray icon registered,
# and the memory of the app started for the tray only (--background), before any window opened.
# Under Xvfb with a private HOME and session bus; the tray host is bench_tray_start's own
# StatusNotifierWatcher. A third in turn is the bare app linked with the app's libraries, unused.
#   bench/tray-start.sh [build-dir] [--runs 7] [--settle-ms 3000]
set -euo pipefail

build=build
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs | --settle-ms) args+=("$1" "$2"); shift ;;
    -h | --help) sed -n '2,6p' "$0"; exit 0 ;;
    *) build=$1 ;;
  esac
  shift
done
build=$(realpath "$build")
for tool in Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "tray-start.sh: $tool is missing" >&2; exit 1; }
done

if [ -z "${VELMORRA_BENCH_SESSION:-}" ]; then
  # A private session bus, so nothing reaches the user's own.
  export VELMORRA_BENCH_SESSION=1
  exec dbus-run-session -- "$0" "$build" "${args[@]}"
fi

. "$(dirname "$0")/../scripts/throwaway-desktop.sh"
throwaway_tray_bench
throwaway_display 1920x1080
"$build/bench/bench_tray_start" --app "$build/src/velmorra" --bare "$build/bench/bench_bare_tray" \
  --linked "$build/bench/bench_bare_tray_linked" "${args[@]}"
