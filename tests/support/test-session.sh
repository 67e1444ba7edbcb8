#!/usr/bin/env bash
# Runs one test in a private session: temporary HOME and XDG folders, and on request a private
# D-Bus session bus (--dbus) and a private X server (--x, or --x-two-monitors for two monitors
# side by side with the right one primary). Without --x, Qt runs offscreen.
#   test-session.sh [--dbus] [--x | --x-two-monitors] -- command [args...]
set -euo pipefail

want_dbus=0 want_x=0 two_monitors=0
while [ $# -gt 0 ]; do
  case "$1" in
    --dbus) want_dbus=1 ;;
    --x) want_x=1 ;;
    --x-two-monitors) want_x=1; two_monitors=1 ;;
    --) shift; break ;;
    *) echo "test-session.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "test-session.sh: no command" >&2; exit 2; }

base=$(mktemp -d "${TMPDIR:-/tmp}/velmorra-test.XXXXXX")
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$base"
}
trap cleanup EXIT

export HOME="$base/home"
export XDG_CONFIG_HOME="$base/config" XDG_DATA_HOME="$base/data" XDG_CACHE_HOME="$base/cache"
export XDG_STATE_HOME="$base/state" XDG_RUNTIME_DIR="$base/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION WAYLAND_DISPLAY SWAYSOCK \
      HYPRLAND_INSTANCE_SIGNATURE KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID DISPLAY
# No test may reach the user's own bus.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$base/no-session-bus"
export QT_QPA_PLATFORM=offscreen
export QT_QUICK_CONTROLS_STYLE=Fusion
export GSETTINGS_BACKEND=memory

if [ "$want_x" = 1 ]; then
  fifo="$base/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 4 -noreset -nolisten tcp -screen 0 1280x720x24 4>"$fifo" >"$base/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 20 display_number <"$fifo" || { echo "Xvfb did not start" >&2; cat "$base/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$display_number"
  export QT_QPA_PLATFORM=xcb
  if [ "$two_monitors" = 1 ]; then
    xrandr --setmonitor L 640/169x720/190+0+0 screen >/dev/null
    xrandr --setmonitor '*R' 640/169x720/190+640+0 none >/dev/null
  fi
fi

if [ "$want_dbus" = 1 ]; then
  unset DBUS_SESSION_BUS_ADDRESS
  export GSETTINGS_BACKEND=dconf
  # Not exec: the EXIT trap must still end Xvfb and remove the folders.
  dbus-run-session -- "$@"
else
  "$@"
fi
