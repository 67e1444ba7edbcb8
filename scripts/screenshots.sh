#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the app under Xvfb in a throw-away HOME with a few pictures in its folder, drives it with
# real pointer and keyboard events, and writes PNGs of the main window (empty, with pictures,
# hover bar, preview, error and success status, a detail under the status, a retired model and
# its one-click switch, the notice of a model gone before any run, a prompt at its limit), both settings tabs (with a model id typed under
# "Other…", and one refused), the tray menu and its tooltip; then both windows again in GNOME's
# light and dark style at scale 1 and 2 (QT_SCALE_FACTOR), the main window with a long error on
# its status line.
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

. "$(dirname "$0")/throwaway-desktop.sh"
throwaway_home velmorra-shots
# Services the bus starts (dconf's, for the colour scheme) use the same folders.
dbus-update-activation-environment HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME \
  XDG_RUNTIME_DIR
unset XDG_CURRENT_DESKTOP WAYLAND_DISPLAY SWAYSOCK HYPRLAND_INSTANCE_SIGNATURE
export QT_QPA_PLATFORM=xcb QT_QUICK_CONTROLS_STYLE=Fusion LANG=C.UTF-8 GSETTINGS_BACKEND=dconf

throwaway_display 2560x1600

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
  "$app" >>"$base/app.log" 2>&1 &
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
# The Gemini picker's "Other…": a typed id, one that is refused.
click_at "$settings" 365 173
settle 0.5
xdotool key End Return
settle 0.5
xdotool type --delay 20 "gemini-3.1-flash-image"
settle 0.5
shot "$settings" settings-advanced-other
xdotool key ctrl+a
xdotool type --delay 20 "models/gemini?x"
settle 0.5
shot "$settings" settings-advanced-other-refused
xdotool key ctrl+a BackSpace Escape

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
  # The icon's tooltip: the status line (the failed run's) and the next run's time.
  xdotool mousemove 400 400
  settle
  xdotool mousemove "$((X + WIDTH / 2 - 1))" "$((Y + HEIGHT / 2))"
  xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
  settle 2.5
  import -window root "$base/root.png"
  convert "$base/root.png" -gravity NorthEast -crop 520x140+0+0 +repage "$out/tray-tooltip-next.png"
  echo "wrote $out/tray-tooltip-next.png"
fi
quit_app

# 6. A Grok run in 4K whose upscale fails: the picture is set, and the detail beneath the status
#    (and the tray's tooltip) says why it is not the 4K one.
if [ -x "$fake" ]; then
  detail_port=$((fake_port + 1))
  "$fake" --port "$detail_port" --fail-upscale-with-status 429 \
    --message "You exceeded your current quota for gemini-3-pro-image-preview." \
    >"$base/fake-detail.log" 2>&1 &
  pids+=($!)
  printf '{"gemini":"demo-key","grok":"demo-key"}' >"$XDG_DATA_HOME/Velmorra/keys.json"
  cat >"$XDG_CONFIG_HOME/Velmorra/Velmorra.conf" <<CONF
[General]
lastPrompt="A misty fjord at dawn, soft light over still water"
apiBaseUrl_gemini=http://127.0.0.1:$detail_port
apiBaseUrl_grok=http://127.0.0.1:$detail_port
nsfwEnabled=true
fourKEnabled=true
CONF
  start_app
  click_at "$main" 140 286
  settle 4
  shot "$main" main-detail
  tray_icon=$(xwininfo -root -tree | awk '/"Velmorra": \("velmorra"/ {
    split($0, a, /  +/); split(a[3], size, /[x+]/); if (size[1] <= 48 && size[1] > 1) print $1 }' | head -1)
  if [ -n "$tray_icon" ]; then
    eval "$(xdotool getwindowgeometry --shell "$tray_icon")"
    xdotool mousemove "$((X + WIDTH / 2 - 2))" "$((Y + HEIGHT / 2))"
    settle 0.3
    xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
    settle 2
    import -window root "$base/root.png"
    convert "$base/root.png" -gravity NorthEast -crop 900x200+0+0 +repage "$out/tray-tooltip.png"
    echo "wrote $out/tray-tooltip.png"
  fi
  quit_app
fi

# A Gemini key alone, the prompt, and Gemini at the fake services on port $1.
gemini_only_at() {
  printf '{"gemini":"demo-key"}' >"$XDG_DATA_HOME/Velmorra/keys.json"
  cat >"$XDG_CONFIG_HOME/Velmorra/Velmorra.conf" <<CONF
[General]
lastPrompt="A misty fjord at dawn, soft light over still water"
apiBaseUrl_gemini=http://127.0.0.1:$1
CONF
}

# 6b. Gemini no longer offers the default model: the detail names the successor and offers it in
#     one click; the run after the click names the successor.
if [ -x "$fake" ]; then
  retired_port=$((fake_port + 2))
  "$fake" --port "$retired_port" --retire gemini-2.5-flash-image >"$base/fake-retired.log" 2>&1 &
  pids+=($!)
  gemini_only_at "$retired_port"
  start_app
  click_at "$main" 140 286
  settle 3
  shot "$main" main-retired-model
  click_at "$main" 398 619
  settle 1
  click_at "$main" 140 286
  settle 3
  shot "$main" main-retired-model-switched
  quit_app
fi

# 6c. A new user with a Gemini key and nothing chosen: opening the settings has the service's
#     model list read, and the main window says before any run that the default is gone.
if [ -x "$fake" ]; then
  rm -f "$XDG_CACHE_HOME/Velmorra/model-lists.json"
  gemini_only_at "$retired_port"
  start_app
  xdotool key ctrl+comma
  settings=$(window_of "$app_pid" "Velmorra Settings")
  settle 1.5
  click_at "$settings" 375 20
  settle
  shot "$settings" settings-advanced-listed
  xdotool key Escape
  settle
  shot "$main" main-model-notice
  quit_app
fi

# 7. A prompt at its limit: the note beneath the field.
long_prompt=$(printf 'a misty fjord at dawn, %.0s' $(seq 1500) | cut -c1-32000)
printf '[General]\nlastPrompt="%s"\n' "$long_prompt" >"$XDG_CONFIG_HOME/Velmorra/Velmorra.conf"
start_app
shot "$main" main-prompt-limit
quit_app

# 8. Light and dark, scale 1 and 2, each with a long error: the service refuses with a long
# message, the run is started from the keyboard (the prompt has the focus; three Tabs reach the
# generate button).
long_message="The request was refused because the project has used up its quota for image generation this month; raise the limit in the console or wait until the quota resets at the start of next month"
cat >"$XDG_CONFIG_HOME/Velmorra/Velmorra.conf" <<CONF
[General]
lastPrompt="A misty fjord at dawn, soft light over still water"
apiBaseUrl_gemini=http://127.0.0.1:9
CONF
for scheme in light dark; do
  if [ "$scheme" = dark ]; then colour=prefer-dark; else colour=default; fi
  gsettings set org.gnome.desktop.interface color-scheme "$colour"
  # The write goes through dconf's service; read it back before the app does.
  for _ in $(seq 50); do
    [ "$(gsettings get org.gnome.desktop.interface color-scheme)" = "'$colour'" ] && break
    sleep 0.1
  done
  for scale in 1 2; do
    if [ -x "$fake" ]; then
      fake_port=$((20000 + RANDOM % 20000))
      "$fake" --port "$fake_port" --fail-with-status 429 --message "$long_message" >"$base/fake.log" 2>&1 &
      fake_pid=$!
      pids+=($fake_pid)
      sed -i "s|^apiBaseUrl_gemini=.*|apiBaseUrl_gemini=http://127.0.0.1:$fake_port|" \
        "$XDG_CONFIG_HOME/Velmorra/Velmorra.conf"
      sleep 0.5
    fi
    export QT_SCALE_FACTOR=$scale
    start_app
    suffix="$scheme-${scale}x"
    [ "$scale" = 1 ] && suffix=$scheme
    xdotool key Tab Tab Tab space
    settle 3
    shot "$main" "main-$suffix"
    xdotool key ctrl+comma
    settings=$(window_of "$app_pid" "Velmorra Settings")
    settle
    shot "$settings" "settings-$suffix"
    quit_app
    unset QT_SCALE_FACTOR
    [ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null || true
  done
done
