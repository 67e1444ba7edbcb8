#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian 12 package that building and running Velmorra needs; with --test also
# what the tests need (the desktops they drive included). Does nothing when all are present.
#   install-deps.sh [--test] [extra packages...]
set -euo pipefail

with_tests=0
if [ "${1:-}" = "--test" ]; then
  with_tests=1
  shift
fi

build_pkgs=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-svg-dev qtkeychain-qt6-dev libsimdjson-dev libgl-dev libxcb1-dev libxcb-randr0-dev
  file # CPack's Debian package finds the binaries to run dpkg-shlibdeps on with it
)
runtime_pkgs=(
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-models
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick-dialogs qml6-module-qttest
  libqt6svg6 qt6-qpa-plugins libsecret-1-0
  qt6-image-formats-plugins # WebP and the other formats a service or a hand-added file may be in
)
test_pkgs=(
  xvfb xauth x11-xserver-utils x11-apps dbus dbus-x11 dconf-cli dconf-service
  gsettings-desktop-schemas libglib2.0-bin gnome-keyring libsecret-tools
  trayer xdotool imagemagick python3 util-linux procps clang-tidy at-spi2-core
  desktop-file-utils appstream
  groff-base # the manual page is checked with groff
  clang libclang-rt-14-dev
  stress-ng # load beside the proof runs of scripts/ci-fresh-runs.sh --load
  # The Wayland activation test: Qt's Wayland platform and a client that asks for tokens.
  qt6-wayland libwayland-dev wayland-protocols
)
# Real desktops the desktop-picture tests drive.
desktop_test_pkgs=(
  xfconf libxfconf-0-3 xfdesktop4 sway swaybg grim pcmanfm pcmanfm-qt caja mate-desktop-common
  cinnamon-desktop-data xwallpaper feh nitrogen hsetroot x11-utils
  # Two real RandR outputs: Xorg with its dummy video driver.
  xserver-xorg-core xserver-xorg-video-dummy
)
# Heavy desktops (tests labelled "heavy").
heavy_desktop_pkgs=(gnome-shell plasma-workspace plasma-desktop
  # Plasma on Wayland: kwin with virtual outputs, Qt 5's Wayland platform for plasmashell.
  kwin-wayland qtwayland5)

pkgs=("${build_pkgs[@]}" "${runtime_pkgs[@]}" "$@")
if [ "$with_tests" = 1 ]; then
  pkgs+=("${test_pkgs[@]}" "${desktop_test_pkgs[@]}" "${heavy_desktop_pkgs[@]}")
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "install-deps.sh: these packages are missing: ${missing[*]}" >&2
  echo "install-deps.sh: run as root, or install sudo, to have them installed" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
