# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that drive the real app by hand (screenshots, the tray benchmark): a
# throw-away HOME with its XDG folders, removed at exit with every process listed in `pids`,
# and an Xvfb display of the given size.
#   throwaway_home NAME     base=$TMPDIR/NAME.XXXXXX, exports HOME and XDG_*_HOME
#   throwaway_display WxH   starts Xvfb, exports DISPLAY
#   throwaway_tray_bench    throwaway_home for the tray benchmarks, X11, auto-generation off

throwaway_home() {
  base=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  pids=()
  trap throwaway_cleanup EXIT
  export HOME="$base/home" XDG_CONFIG_HOME="$base/config" XDG_DATA_HOME="$base/data"
  export XDG_CACHE_HOME="$base/cache" XDG_RUNTIME_DIR="$base/runtime"
  mkdir -p "$HOME/Pictures/Velmorra" "$XDG_CONFIG_HOME/Velmorra" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
}

# The tray benchmarks' own session: a throw-away HOME, no desktop to pick a setter from, X11, and
# the app's timer off.
throwaway_tray_bench() {
  throwaway_home velmorra-bench
  unset XDG_CURRENT_DESKTOP WAYLAND_DISPLAY SWAYSOCK HYPRLAND_INSTANCE_SIGNATURE QT_QUICK_BACKEND
  export QT_QPA_PLATFORM=xcb LANG=C.UTF-8
  cat >"$XDG_CONFIG_HOME/Velmorra/Velmorra.conf" <<CONF
[General]
autoEnabled=false
CONF
}

throwaway_cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$base"
}

throwaway_display() {
  local fifo="$base/displayfd" display
  mkfifo "$fifo"
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$1x24" 3>"$fifo" >"$base/xvfb.log" 2>&1 &
  pids+=($!)
  read -r -t 20 display <"$fifo"
  export DISPLAY=":$display"
}
