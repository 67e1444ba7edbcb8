#!/usr/bin/env bash
# Starts the app under Xvfb in a throw-away HOME with a few pictures in its folder, drives it with
# real pointer and keyboard events, and writes PNGs of the main window (empty, with pictures,
# hover bar, preview, error and success status), both settings tabs, the tray menu and the tray
# icon's tooltip.
#   scripts/screenshots.sh [build-dir] [out-dir]
set -euo pipefail

build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-screenshots}")
app="$build/src/velmorra"
fake="$build/tests/tools/velmorra-fake-services"
[ -x "$app" ] || { echo "screenshots.sh: no $app; build first" >&2; exit 1; }
for tool in Xvfb xdotool import convert dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing" >&2; exit 1; }
done
mkdir -p "$out"

if [ -z "${VELMORRA_SCREENSHOT_SESSION:-}" ]; then
  # Everything below runs in a private session bus, so nothing reaches the user's own.
  export VELMORRA_SCREENSHOT_SESSION=1
  exec dbus-run-session -- "$0" "$build" "$out"
fi

base=$(mktemp -d "${TMPDIR:-/tmp}/velmorra-shots.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$base"
}
trap cleanup EXIT

export HOME="$base/home" XDG_CONFIG_HOME="$base/config" XDG_DATA_HOME="$base/data"
export XDG_CACHE_HOME="$base/cache" XDG_RUNTIME_DIR="$base/runtime"
mkdir -p "$HOME/Pictures/Velmorra" "$XDG_CONFIG_HOME/Velmorra" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset XDG_CURRENT_DESKTOP WAYLAND_DISPLAY SWAYSOCK HYPRLAND_INSTANCE_SIGNATURE
export QT_QPA_PLATFORM=xcb QT_QUICK_CONTROLS_STYLE=Fusion LANG=C.UTF-8

fifo="$base/displayfd"
mkfifo "$fifo"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x800x24 3>"$fifo" >"$base/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 display <"$fifo"
export DISPLAY=":$display"

settle() { sleep "${1:-0.8}"; }
window_of() { # pid title
  local id
  for _ in $(seq 50); do
    id=$(xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.2
  done
  echo "screenshots.sh: no window \"$2\"" >&2
  return 1
}
shot() { # window name
  [ -n "${SHOTS_DEBUG:-}" ] && xdotool getwindowgeometry --shell "$1" >&2
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root "$base/root.png"
  convert "$base/root.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$2.png"
  echo "wrote $out/$2.png"
}
click_at() { # window x y (relative to the window)
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove "$((X + $2))" "$((Y + $3))" click 1
}
hover_at() {
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove "$((X + $2))" "$((Y + $3))"
}
start_app() {
  "$app" >"$base/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  main=$(window_of "$app_pid" Velmorra)
  xdotool windowfocus "$main"
  settle 1.5
}
quit_app() {
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
}

# 1. No pictures yet, no keys: the empty gallery and the missing-key rows.
start_app
shot "$main" main-empty
quit_app

# 2. A populated folder, a key and a prompt.
n=0
for colours in "#1d2b64 #f8cdda" "#0f2027 #2c5364" "#ff7e5f #feb47b" "#42275a #734b6d" "#134e5e #71b280"; do
  set -- $colours
  n=$((n + 1))
  convert -size 1920x1080 "gradient:$1-$2" -fill "rgba(255,255,255,0.35)" \
    -draw "circle $((300 * n)),540 $((300 * n + 160)),540" \
    "$HOME/Pictures/Velmorra/wallpaper_2026-12-0${n}_10-0${n}-00.png"
  touch -d "2026-12-0${n} 10:0${n}" "$HOME/Pictures/Velmorra/wallpaper_2026-12-0${n}_10-0${n}-00.png"
  sleep 0.05
done
printf 'not a picture' >"$HOME/Pictures/Velmorra/wallpaper_broken.png"
mkdir -p "$XDG_DATA_HOME/Velmorra"
printf '{"gemini":"demo-key"}' >"$XDG_DATA_HOME/Velmorra/keys.json"
chmod 600 "$XDG_DATA_HOME/Velmorra/keys.json"

fake_port=$((20000 + RANDOM % 20000))
fake_pid=
if [ -x "$fake" ]; then
  "$fake" --port "$fake_port" >"$base/fake.log" 2>&1 &
  fake_pid=$!
  pids+=($fake_pid)
  gemini_url="http://127.0.0.1:$fake_port"
else
  gemini_url="http://127.0.0.1:9" # nothing listens: the run fails with a network error
fi
cat >"$XDG_CONFIG_HOME/Velmorra/Velmorra.conf" <<CONF
[General]
lastPrompt="A misty fjord at dawn, soft light over still water"
apiBaseUrl_gemini=$gemini_url
autoEnabled=true
intervalMinutes=60
CONF

# A tray host (XEmbed), so the tray icon and its menu can be shown too.
if command -v trayer >/dev/null; then
  trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 26 \
    >/dev/null 2>&1 &
  pids+=($!)
  settle 1
fi

start_app
shot "$main" main-gallery
hover_at "$main" 780 90 # the second tile; the first is the undecodable file
settle
shot "$main" main-hover
click_at "$main" 780 60
settle
shot "$main" main-preview
click_at "$main" 100 100 # anywhere closes it
settle

# 3. A run against the loopback services, then one that fails.
click_at "$main" 140 286 # the generate button
settle 3
shot "$main" main-status
[ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null || true
sed -i "s|^apiBaseUrl_gemini=.*|apiBaseUrl_gemini=http://127.0.0.1:9|" "$XDG_CONFIG_HOME/Velmorra/Velmorra.conf"
quit_app
start_app
click_at "$main" 140 286
settle 2
shot "$main" main-error

# 4. Both settings tabs, opened with Ctrl+, from the main window.
xdotool key ctrl+comma
settings=$(window_of "$app_pid" "Velmorra Settings")
settle
shot "$settings" settings-api-keys
click_at "$settings" 375 20
settle
shot "$settings" settings-advanced

# 5. The tray menu, dropped down by a click on the icon.
# The embedded icon: a small "Velmorra" window inside the tray host (it carries no pid).
tray_icon=$(xwininfo -root -tree | awk '/"Velmorra": \("velmorra"/ {
  split($0, a, /  +/); split(a[3], size, /[x+]/); if (size[1] <= 48 && size[1] > 1) print $1 }' | head -1)
if [ -n "$tray_icon" ]; then
  eval "$(xdotool getwindowgeometry --shell "$tray_icon")"
  xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))" click 1
  settle
  import -window root "$base/root.png"
  convert "$base/root.png" -gravity NorthEast -crop 320x240+0+0 +repage "$out/tray-menu.png"
  echo "wrote $out/tray-menu.png"
  xdotool key Escape
  # 6. The icon's tooltip: the status line (the failed run's) and the next run's time.
  xdotool mousemove 400 400
  settle
  xdotool mousemove "$((X + WIDTH / 2 - 1))" "$((Y + HEIGHT / 2))"
  xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
  settle 2.5
  import -window root "$base/root.png"
  convert "$base/root.png" -gravity NorthEast -crop 520x140+0+0 +repage "$out/tray-tooltip.png"
  echo "wrote $out/tray-tooltip.png"
fi
quit_app
