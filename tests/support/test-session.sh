#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test in a private session: temporary HOME, XDG and TMPDIR folders, and on request a
# private D-Bus session bus (--dbus) and a private X server (--x, or --x-two-monitors for two
# monitors side by side with the right one primary). Without --x, Qt runs offscreen.
# --xorg-dummy-2 starts Xorg with its dummy video driver instead: two real RandR outputs, DUMMY0
# on the left (primary) and DUMMY1 on the right, 640x720 each; a test may move the primary with
# `xrandr --output DUMMY1 --primary`.
#   test-session.sh [--dbus] [--x | --x-two-monitors | --xorg-dummy-2] -- command [args...]
#
# The session owns every process started in it, those the bus starts on demand included: once the
# test has ended they are asked to end, waited for (killed when they take too long) and only then
# are the folders removed. The test's exit status is the session's; a folder that cannot be
# removed is a warning.
#
# As root, where the kernel allows it, the test runs in a PID namespace of its own: nothing
# started in it can leave it or outlive it, whatever process group or session it makes for
# itself. Elsewhere (or with VELMORRA_TEST_PID_NAMESPACE=0) the session's processes are found by
# its folders in their environment (HOME, TMPDIR, XDG_*: bus-started daemons inherit them, and a
# program started with an environment of its own still gets its HOME from the test's temporary
# folders), by a working folder inside it, and by the test's own process session.
#
# VELMORRA_TEST_SESSION_VERBOSE=1 lists the processes still running when the test has ended.
#
# Under scripts/run-tests.sh, VELMORRA_TEST_RUN names a folder where each session records its
# folder, so that the run can check at its end that nothing outlived its test.
set -euo pipefail

# How long the session's processes get to end on SIGTERM, and then on SIGKILL.
term_grace=10
kill_grace=20

inside=0
if [ "${1:-}" = --inside ]; then
  inside=1
  base=$2
  shift 2
fi
options=()
want_dbus=0 want_x=0 two_monitors=0 dummy_outputs=0
while [ $# -gt 0 ]; do
  case "$1" in
    --dbus) want_dbus=1 ;;
    --x) want_x=1 ;;
    --x-two-monitors) want_x=1; two_monitors=1 ;;
    --xorg-dummy-2) want_x=1; dummy_outputs=1 ;;
    --) shift; break ;;
    *) echo "test-session.sh: unknown option $1" >&2; exit 2 ;;
  esac
  options+=("$1")
  shift
done
[ $# -gt 0 ] || { echo "test-session.sh: no command" >&2; exit 2; }

# Whether the process with that pid is still running (a zombie holds no files and runs nothing).
alive() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Waits up to $1 seconds until none of the pids that follow runs; false when some still do.
wait_gone() {
  local seconds=$1 pid ticks=0 running
  shift
  while :; do
    running=0
    for pid; do
      if alive "$pid"; then running=1; break; fi
    done
    [ "$running" = 0 ] && return 0
    [ "$ticks" -ge $((seconds * 20)) ] && return 1
    sleep 0.05
    ticks=$((ticks + 1))
  done
}

remove_folders() {
  local errors
  if ! errors=$(rm -rf -- "$base" 2>&1); then
    echo "test-session.sh: warning: could not remove $base: $errors" >&2
  fi
}

# An Xorg configuration for the dummy driver: a 1280x720 screen that two 640x720 outputs share.
write_dummy_config() {
  cat >"$1" <<'EOF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Monitor"
  Identifier "Monitor0"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "640x720" 38.25 640 664 728 816 720 723 733 750 -hsync +vsync
  Modeline "1280x720" 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync
EndSection
Section "Device"
  Identifier "Card0"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Screen"
  Identifier "Screen0"
  Device "Card0"
  Monitor "Monitor0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 1280 720
    Modes "640x720" "1280x720"
  EndSubSection
EndSection
EOF
}

# Sets up the session's environment, starts its X server, runs the test; returns its status.
run_test() {
  export HOME="$base/home"
  export XDG_CONFIG_HOME="$base/config" XDG_DATA_HOME="$base/data" XDG_CACHE_HOME="$base/cache"
  export XDG_STATE_HOME="$base/state" XDG_RUNTIME_DIR="$base/runtime" TMPDIR="$base/tmp"
  export VELMORRA_TEST_SESSION="$base"
  unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION WAYLAND_DISPLAY SWAYSOCK \
        HYPRLAND_INSTANCE_SIGNATURE KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID DISPLAY
  # No test may reach the user's own bus.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$base/no-session-bus"
  export QT_QPA_PLATFORM=offscreen
  export QT_QUICK_CONTROLS_STYLE=Fusion
  export GSETTINGS_BACKEND=memory

  if [ "$want_x" = 1 ]; then
    local fifo="$base/displayfd" display_number lock=()
    mkfifo "$fifo"
    # Lock files hold a process id, which means nothing in another PID namespace; the display
    # number is taken by binding its abstract socket, which every PID namespace shares.
    [ "$inside" = 1 ] && lock=(-nolock)
    if [ "$dummy_outputs" = 1 ]; then
      write_dummy_config "$base/xorg.conf"
      mkdir -p "$base/xorg.conf.d"
      Xorg -config "$base/xorg.conf" -configdir "$base/xorg.conf.d" -logfile "$base/xorg.log" \
        -displayfd 4 -noreset -nolisten tcp "${lock[@]}" 4>"$fifo" >"$base/xvfb.log" 2>&1 &
    else
      Xvfb -displayfd 4 -noreset -nolisten tcp "${lock[@]}" -screen 0 1280x720x24 \
        4>"$fifo" >"$base/xvfb.log" 2>&1 &
    fi
    # Written once it listens; the time allows for a machine whose every core is busy.
    if ! read -r -t 60 display_number <"$fifo"; then
      echo "test-session.sh: the X server did not start" >&2
      cat "$base/xvfb.log" "$base/xorg.log" >&2 2>/dev/null
      return 1
    fi
    export DISPLAY=":$display_number"
    export QT_QPA_PLATFORM=xcb
    if [ "$two_monitors" = 1 ]; then
      xrandr --setmonitor L 640/169x720/190+0+0 screen >/dev/null
      xrandr --setmonitor '*R' 640/169x720/190+640+0 none >/dev/null
    fi
    if [ "$dummy_outputs" = 1 ]; then
      # The driver connects DUMMY0 alone; the second output shows once it has a mode.
      xrandr --addmode DUMMY1 640x720
      xrandr --output DUMMY0 --mode 640x720 --pos 0x0 --primary \
             --output DUMMY1 --mode 640x720 --pos 640x0
      # It reports DUMMY1 connected only once probed; until then clients that ask for the
      # current state without probing see it disconnected.
      xrandr >/dev/null
    fi
  fi

  local status=0
  if [ "$want_dbus" = 1 ]; then
    unset DBUS_SESSION_BUS_ADDRESS
    export GSETTINGS_BACKEND=dconf
    dbus-run-session -- "$@" || status=$?
  else
    "$@" || status=$?
  fi
  return "$status"
}

# Inside the namespace this script is process 1: every other process there is the session's.
namespace_processes() {
  local dir pid
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ "$pid" != 1 ] && [ "$pid" != "$BASHPID" ] && alive "$pid" && echo "$pid"
  done
  return 0
}

end_namespace() {
  local pids
  mapfile -t pids < <(namespace_processes)
  [ -n "${VELMORRA_TEST_SESSION_VERBOSE:-}" ] && [ ${#pids[@]} -gt 0 ] &&
    ps -o pid=,user=,args= -p "${pids[*]}" >&2
  kill -TERM -1 2>/dev/null || true
  if [ ${#pids[@]} -gt 0 ] && ! wait_gone "$term_grace" "${pids[@]}"; then
    kill -KILL -1 2>/dev/null || true
  fi
  # What is left dies with process 1; the kernel ends them all before unshare sees it exit.
}

if [ "$inside" = 1 ]; then
  # A signal from outside reaches process 1 only through a handler; it ends the test early.
  trap 'kill -TERM -1 2>/dev/null || true' TERM INT HUP
  run_test "$@" &
  test_pid=$!
  status=0
  wait "$test_pid" || status=$?
  while alive "$test_pid"; do
    status=0
    wait "$test_pid" || status=$?
  done
  end_namespace
  exit "$status"
fi

base=$(mktemp -d "${TMPDIR:-/tmp}/velmorra-test.XXXXXX")
# Others may pass through (sway runs as nobody and reads the test's temporary folder) but not list
# it; what lies inside is the test's alone.
chmod 0711 "$base"
mkdir -m 0700 "$base/home" "$base/config" "$base/data" "$base/cache" "$base/state" \
      "$base/runtime"
mkdir -m 0711 "$base/tmp"
if [ -n "${VELMORRA_TEST_RUN:-}" ] && [ -d "$VELMORRA_TEST_RUN" ]; then
  echo "$base" >>"$VELMORRA_TEST_RUN/sessions"
fi

use_namespace=0
if [ "${VELMORRA_TEST_PID_NAMESPACE:-1}" != 0 ] && [ "$(id -u)" = 0 ] &&
   unshare --pid --fork --kill-child --mount-proc true 2>/dev/null; then
  use_namespace=1
fi

child=
# In the namespace mode the signal goes to the namespace's process 1, which ends the test.
forward() {
  local target=$child
  if [ "$use_namespace" = 1 ] && [ -n "$child" ]; then
    target=$(ps -o pid= --ppid "$child" | tr -d ' ')
  fi
  [ -n "$target" ] && kill -TERM $target 2>/dev/null
  return 0
}
trap forward TERM INT HUP
# Waits for the background child, through any signal forwarded to it; sets status.
wait_child() {
  status=0
  wait "$child" || status=$?
  while alive "$child"; do
    status=0
    wait "$child" || status=$?
  done
}

if [ "$use_namespace" = 1 ]; then
  # unshare dies with this script (as when CTest kills it on a time-out), and the namespace with
  # unshare.
  setpriv --pdeathsig KILL -- \
    unshare --pid --fork --kill-child --mount-proc -- "$0" --inside "$base" "${options[@]}" -- \
    "$@" &
  child=$!
  wait_child
  remove_folders
  exit "$status"
fi

# The session's processes, found by their environment, working folder or process session.
session_processes() {
  local sid=$1 pid
  {
    grep -lzsF -e "=$base" /proc/[0-9]*/environ | sed 's|^/proc/||; s|/environ$||' || true
    find /proc/[0-9]*/cwd -maxdepth 0 \( -lname "$base" -o -lname "$base/*" \) 2>/dev/null |
      sed 's|^/proc/||; s|/cwd$||' || true
    [ -z "$sid" ] || ps -o pid= -s "$sid" 2>/dev/null | tr -d ' ' || true
  } | sort -u | while read -r pid; do
    [ "$pid" != "$$" ] && alive "$pid" && echo "$pid"
  done
  return 0
}

end_session() {
  local sid=$1 signal pids round
  for signal in TERM KILL; do
    # A few rounds: a process may start another while the first ones end.
    for round in 1 2 3; do
      mapfile -t pids < <(session_processes "$sid")
      [ ${#pids[@]} -eq 0 ] && break
      [ -n "${VELMORRA_TEST_SESSION_VERBOSE:-}" ] && ps -o pid=,sid=,user=,args= -p "${pids[*]}" >&2
      kill "-$signal" "${pids[@]}" 2>/dev/null || true
      if [ "$signal" = TERM ]; then
        wait_gone "$term_grace" "${pids[@]}" || break
      else
        wait_gone "$kill_grace" "${pids[@]}" ||
          echo "test-session.sh: warning: processes ${pids[*]} outlived SIGKILL" >&2
      fi
    done
  done
  mapfile -t pids < <(session_processes "$sid")
  [ ${#pids[@]} -eq 0 ] || echo "test-session.sh: warning: left running: ${pids[*]}" >&2
}

# The test gets a process session of its own, so that what it starts can be told by that too.
sid_file="$base/sid"
( set +e
  run_test setsid bash -c 'echo $$ >"$0"; exec "$@"' "$sid_file" "$@"
) &
child=$!
wait_child
sid=
[ -s "$sid_file" ] && read -r sid <"$sid_file"
end_session "$sid"
wait 2>/dev/null || true
remove_folders
exit "$status"
