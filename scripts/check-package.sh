#!/usr/bin/env bash
# Builds the Debian package, installs it into this system, checks that Velmorra's menu entry and
# icons are where desktops look for them, starts the installed app from its menu entry under
# Xvfb with a tray host until its tray icon registers, and removes the package again.
#   scripts/check-package.sh [build-dir]      (default: build-ci, as scripts/run-tests.sh builds it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-ci}")
id=com.velmorra.Velmorra
probe="$build/tests/tools/velmorra-tray-probe"
[ -f "$build/CMakeCache.txt" ] || { echo "check-package.sh: no build in $build" >&2; exit 1; }

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
apt_get() {
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -y -qq -o DPkg::Lock::Timeout=600 "$@" >/dev/null
}
fail() { echo "check-package.sh: $*" >&2; exit 1; }
is_installed() { dpkg-query -W -f='${Status}' velmorra 2>/dev/null | grep -q 'install ok installed'; }
# desktop-file-utils 0.26 (Debian 12) predates the SingleMainWindow key of the Desktop Entry
# format 1.5; anything else it says is an error here.
validate_entry() {
  local report
  report=$(desktop-file-validate "$1" 2>&1 | grep -v 'key "SingleMainWindow" in group "Desktop Entry"' || true)
  [ -z "$report" ] || fail "desktop-file-validate $1: $report"
}

# Checks on one machine install and remove the same package: one at a time.
exec 9>"${TMPDIR:-/tmp}/velmorra-package-check.lock"
flock -w 1800 9 || fail "another package check is still running"
is_installed && fail "velmorra is already installed here, and this check removes it again;" \
  "remove it first (apt-get remove velmorra)"

echo "-- building the package"
rm -f "$build"/velmorra_*.deb
cmake --build "$build" --target velmorra velmorra-tray-probe >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/velmorra_*.deb)
echo "$deb"

echo "-- its files and dependencies"
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for f in ./usr/bin/velmorra ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/$id.svg \
         ./usr/share/icons/hicolor/symbolic/apps/$id-symbolic.svg \
         ./usr/share/icons/hicolor/symbolic/apps/$id-busy-symbolic.svg; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
# What dpkg-shlibdeps found (the libraries the binary links) and what is named for run time.
for p in libc6 libqt6core6 libqt6gui6 libqt6quick6 libqt6dbus6 qml6-module-qtquick-controls; do
  grep -qE "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p"
done

installed=0
work=$(mktemp -d "${TMPDIR:-/tmp}/velmorra-package.XXXXXX")
cleanup() {
  if [ "$installed" = 1 ]; then
    echo "-- removing the package"
    apt_get purge velmorra || echo "check-package.sh: could not remove velmorra" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "-- installing it"
apt_get install "$deb"
installed=1
is_installed || fail "apt-get did not install $deb"

echo "-- where a menu looks for it"
entry=
icon_file=
IFS=: read -r -a data_dirs <<<"${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
for d in "${data_dirs[@]}"; do
  [ -z "$entry" ] && [ -f "$d/applications/$id.desktop" ] && entry="$d/applications/$id.desktop"
done
[ -n "$entry" ] || fail "no $id.desktop in the applications folder of ${data_dirs[*]}"
validate_entry "$entry"
icon=$(sed -n 's/^Icon=//p' "$entry")
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
for d in "${data_dirs[@]}"; do
  for f in "$d"/icons/hicolor/*/apps/"$icon".svg "$d"/icons/hicolor/*/apps/"$icon".png; do
    [ -z "$icon_file" ] && [ -f "$f" ] && icon_file=$f
  done
done
[ -n "$icon_file" ] || fail "no icon \"$icon\" in the hicolor theme"
echo "$entry, icon $icon_file, runs $(command -v "$program" || fail "$program is not on PATH")"
appstreamcli validate --no-net "/usr/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate: $(appstreamcli validate --no-net "/usr/share/metainfo/$id.metainfo.xml")"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version

echo "-- starting it from its menu entry, with a tray host"
tests/support/test-session.sh --dbus --x -- "$probe" -- gio launch "$entry" >"$work/probe.txt" ||
  { cat "$work/probe.txt"; fail "the installed app did not come up in the tray"; }
grep -v '^library: ' "$work/probe.txt"
grep -qxF "icon-name: $id-symbolic" "$work/probe.txt" ||
  fail "the tray icon is not the installed $id-symbolic"

# Every library it loaded belongs to a package it depends on, directly or not: the QML modules and
# plugins Qt loads at run time are not found by dpkg-shlibdeps. Libraries Qt loads only when they
# are there come from what it recommends.
roots=(velmorra)
for p in $(dpkg-query -W -f='${Recommends}' velmorra | sed 's/([^)]*)//g; s/[,|]/ /g'); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' && roots+=("$p")
done
apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances "${roots[@]}" | grep -v '^ ' | sed 's/:.*//' | sort -u >"$work/closure"
sed -n 's/^library: //p' "$work/probe.txt" | while read -r lib; do
  # Debian 12 merged /lib into /usr/lib; dpkg still knows some files by their old path.
  owner=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "${lib#/usr}" 2>/dev/null || true)
  owner=${owner%%: /*}
  [ -z "$owner" ] && continue
  for p in ${owner//,/ }; do echo "${p%%:*} $lib"; done
done | sort -u >"$work/owners"
missing=$(awk 'NR == FNR { known[$1] = 1; next } !($1 in known)' "$work/closure" "$work/owners")
[ -z "$missing" ] || fail "the app loaded libraries of packages it does not depend on:"$'\n'"$missing"
echo "$(wc -l <"$work/owners") loaded libraries, all from its dependencies"

apt_get purge velmorra
installed=0
echo "-- removed"
for f in /usr/bin/velmorra "$entry" "$icon_file"; do
  [ ! -e "$f" ] || fail "$f is still there after removal"
done
echo "package check passed"
