#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The idle tray: starts the real app under Xvfb in a throw-away HOME (auto-generation off, an
# XEmbed tray host), and reports its memory (RSS, PSS, USS from /proc/PID/smaps_rollup), its
# threads and its wake-ups per minute (context switches of all its threads, from
# /proc/PID/task/*/status) with the main window closed: after the first close, and after N more
# open/close cycles. A window is opened the way a user does from outside (a second launch hands
# over to the running app) and closed with Ctrl+Q in it (a quit request from inside closes the
# windows and leaves the tray). The references, measured in the same run, are the same app under
# the software scene graph (QT_QUICK_BACKEND=software) and under OpenGL (QSG_RHI_BACKEND=opengl),
# the app's choice where a GPU renders; without one the default is the software scene graph.
# Last, the app started for the tray only (--background), before any window opened.
#   bench/tray-memory.sh [build-dir] [--cycles 20] [--idle-seconds 60] [--pictures 0]
set -euo pipefail

build=build
cycles=20
idle=60
pictures=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cycles) cycles=$2; shift ;;
    --idle-seconds) idle=$2; shift ;;
    --pictures) pictures=$2; shift ;;
    -h | --help) sed -n '2,10p' "$0"; exit 0 ;;
    *) build=$1 ;;
  esac
  shift
done
build=$(realpath "$build")
app="$build/src/velmorra"
[ -x "$app" ] || { echo "tray-memory.sh: no $app; build first" >&2; exit 1; }
for tool in Xvfb xdotool dbus-run-session trayer; do
  command -v "$tool" >/dev/null || { echo "tray-memory.sh: $tool is missing" >&2; exit 1; }
done

if [ -z "${VELMORRA_BENCH_SESSION:-}" ]; then
  # A private session bus, so nothing reaches the user's own.
  export VELMORRA_BENCH_SESSION=1
  exec dbus-run-session -- "$0" "$build" --cycles "$cycles" --idle-seconds "$idle" \
    --pictures "$pictures"
fi

. "$(dirname "$0")/../scripts/throwaway-desktop.sh"
throwaway_tray_bench
if [ "$pictures" -gt 0 ]; then
  "$(dirname "$0")/make-pictures.sh" "$HOME/Pictures/Velmorra" "$pictures" >/dev/null
fi

throwaway_display 1920x1080
trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 26 \
  >/dev/null 2>&1 &
pids+=($!)
sleep 1

window_of() { # pid: the visible main window, waited for
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --all --onlyvisible --pid "$1" --name '^Velmorra$' 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "tray-memory.sh: no main window" >&2
  return 1
}
wait_closed() { # pid
  for _ in $(seq 100); do
    xdotool search --all --onlyvisible --pid "$1" --name '^Velmorra$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "tray-memory.sh: the main window stays" >&2
  return 1
}
close_window() { # pid
  local window
  window=$(window_of "$1")
  for _ in $(seq 50); do
    xdotool windowfocus "$window" 2>/dev/null || true
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && break
    sleep 0.1
  done
  xdotool key ctrl+q
  wait_closed "$1"
}
open_window() { # pid
  "$app" >>"$base/app.log" 2>&1
  window_of "$1" >/dev/null
  sleep 0.5 # the first frames
}
kib() { # pid field: a field of smaps_rollup, in KiB
  awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/smaps_rollup"
}
switches() { # pid: "tid count" for each of its threads, context switches so far
  local task
  for task in /proc/"$1"/task/*; do
    awk -v tid="${task##*/}" '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 }
      END { print tid, n + 0 }' "$task/status" 2>/dev/null || true
  done
}
# Switches between two snapshots: a thread that ended meanwhile is not counted, one that began
# counts whole.
switched() { # before after
  awk 'NR == FNR { seen[$1] = $2; next } { n += $2 - ($1 in seen ? seen[$1] : 0) }
    END { print n + 0 }' <(echo "$1") <(echo "$2")
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# Prints one line of figures of the idle app: settled first, then `idle` seconds counted.
measure() { # pid label
  sleep 3
  local rss pss uss anon threads before after
  before=$(switches "$1")
  sleep "$idle"
  after=$(switches "$1")
  local woken
  woken=$(switched "$before" "$after")
  anon=$(kib "$1" Anonymous)
  rss=$(kib "$1" Rss)
  pss=$(kib "$1" Pss)
  uss=$(($(kib "$1" Private_Clean) + $(kib "$1" Private_Dirty)))
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$1/status")
  printf '%-44s RSS %6s  PSS %6s  USS %6s  anonymous %6s MiB  threads %3s  wake-ups/min %4s\n' \
    "$2" "$(mib "$rss")" "$(mib "$pss")" "$(mib "$uss")" "$(mib "$anon")" "$threads" \
    "$((woken * 60 / idle))"
}

run() { # label: one app, measured after the first close and after the cycles
  "$app" >>"$base/app.log" 2>&1 &
  local pid=$!
  pids+=($pid)
  window_of "$pid" >/dev/null
  sleep 1
  close_window "$pid"
  measure "$pid" "$1, closed once"
  for _ in $(seq "$cycles"); do
    open_window "$pid"
    close_window "$pid"
  done
  measure "$pid" "$1, after $cycles cycles"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

# Started for the tray at login: no window has been open yet.
background() {
  "$app" --background >>"$base/app.log" 2>&1 &
  local pid=$!
  pids+=($pid)
  sleep 2
  measure "$pid" "$1"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

echo "cores: $(nproc); Xvfb, Mesa: $(ls /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so 2>/dev/null || echo none);" \
  "GPU render nodes: $(ls /dev/dri/renderD* /dev/nvidia[0-9]* 2>/dev/null | tr '\n' ' ' || true)"
echo "PSS and USS depend on what other processes map the same libraries at the moment; RSS and"
echo "anonymous memory do not."
echo "pictures in the folder: $pictures; idle period: ${idle} s"
run "default scene graph"
QT_QUICK_BACKEND=software run "reference: software scene graph"
QSG_RHI_BACKEND=opengl run "reference: OpenGL"
background "default, --background, never opened"
