#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package and checks it without installing it: its files and fields, that apt
# can resolve its dependencies here, and, unpacked into a throw-away root inside the build folder,
# that its menu entry, metainfo and icons are valid and found, and that the app starts from its
# menu entry under Xvfb with a tray host until its tray icon registers, loading only libraries of
# packages it depends on. A Velmorra installed on this machine is neither used nor changed.
#   scripts/check-package.sh [build-dir]      (default: build-ci, as scripts/run-tests.sh builds it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-ci}")
id=com.velmorra.Velmorra
probe="$build/tests/tools/velmorra-tray-probe"
[ -f "$build/CMakeCache.txt" ] || { echo "check-package.sh: no build in $build" >&2; exit 1; }

fail() { echo "check-package.sh: $*" >&2; exit 1; }

# Everything the check makes stays here, and goes once it passed.
work="$build/package-check"
rm -rf "$work"
mkdir -p "$work"
root="$work/root"

echo "-- building the package"
rm -f "$build"/velmorra_*.deb
cmake --build "$build" --target velmorra velmorra_docs velmorra-tray-probe >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/velmorra_*.deb)
echo "$deb"

echo "-- its files and dependencies"
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for f in ./usr/bin/velmorra ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/$id.svg \
         ./usr/share/icons/hicolor/symbolic/apps/$id-symbolic.svg \
         ./usr/share/icons/hicolor/symbolic/apps/$id-busy-symbolic.svg \
         ./usr/share/man/man1/velmorra.1.gz \
         ./usr/share/doc/velmorra/copyright ./usr/share/doc/velmorra/changelog.gz; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
maintainer=$(dpkg-deb --field "$deb" Maintainer)
case $maintainer in
  *@example.*|"") fail "no real maintainer: \"$maintainer\"" ;;
esac
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
# What dpkg-shlibdeps found (the libraries the binary links) and what is named for run time.
for p in libc6 libqt6core6 libqt6gui6 libqt6quick6 libqt6dbus6 qml6-module-qtquick-controls; do
  grep -qE "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p"
done
# apt resolves them from what this machine has installed or can install (nothing is installed;
# the solver's log, which apt keeps even then, goes here instead of /var/log/apt).
mkdir "$work/apt-log"
apt-get install --simulate -qq -o Dir::Log="$work/apt-log" "$deb" >"$work/simulate.txt" 2>&1 ||
  { cat "$work/simulate.txt" >&2; fail "apt-get cannot resolve the package's dependencies"; }

echo "-- unpacked into $root"
dpkg-deb -x "$deb" "$root"
share="$root/usr/share"
entry="$share/applications/$id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
# appstreamcli keeps a cache folder under HOME even with the network off: here, not in the user's.
HOME="$work/home" XDG_CACHE_HOME="$work/cache" appstreamcli validate --no-net \
  "$share/metainfo/$id.metainfo.xml" >"$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt" >&2; fail "appstreamcli validate"; }
HOME="$work/home" XDG_CACHE_HOME="$work/cache" appstreamcli validate-tree --no-net "$root" \
  >"$work/appstream-tree.txt" 2>&1 || { cat "$work/appstream-tree.txt" >&2; fail "appstreamcli validate-tree"; }
gzip -t "$share/man/man1/velmorra.1.gz" "$share/doc/velmorra/changelog.gz" ||
  fail "the manual page or the changelog is not a whole gzip file"
icon=$(sed -n 's/^Icon=//p' "$entry")
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon_file=
for f in "$share"/icons/hicolor/*/apps/"$icon".svg "$share"/icons/hicolor/*/apps/"$icon".png; do
  [ -z "$icon_file" ] && [ -f "$f" ] && icon_file=$f
done
[ -n "$icon_file" ] || fail "no icon \"$icon\" in the package's hicolor theme"
[ -x "$root/usr/bin/$program" ] || fail "the entry runs \"$program\", which the package lacks"
echo "$entry, icon $icon_file, runs $program"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$program" --version

echo "-- starting it from its menu entry, with a tray host"
# The unpacked program and data come first, before anything installed.
data_dirs="$share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
tests/support/test-session.sh --dbus --x -- \
  env PATH="$root/usr/bin:$PATH" XDG_DATA_DIRS="$data_dirs" "$probe" -- gio launch "$entry" \
  >"$work/probe.txt" || { cat "$work/probe.txt"; fail "the unpacked app did not come up in the tray"; }
grep -v '^library: ' "$work/probe.txt"
grep -qxF "icon-name: $id-symbolic" "$work/probe.txt" ||
  fail "the tray icon is not the package's $id-symbolic"
grep -qxF "program: $root/usr/bin/$program" "$work/probe.txt" ||
  fail "the program that came up is not the unpacked $root/usr/bin/$program"
grep -q "^library: " "$work/probe.txt" || fail "the probe listed no libraries"

# Every library it loaded belongs to a package it depends on, directly or not: the QML modules and
# plugins Qt loads at run time are not found by dpkg-shlibdeps. Libraries Qt loads only when they
# are there come from what it recommends.
roots=()
for field in Depends Recommends; do
  for p in $(dpkg-deb --field "$deb" "$field" | sed 's/([^)]*)//g; s/[,|]/ /g'); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' && roots+=("$p")
  done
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
missing=$(awk 'NR == FNR { known[$1] = 1; next } !($1 in known)' "$work/closure" "$work/owners" |
  grep -v '^velmorra ' || true)
[ -z "$missing" ] || fail "the app loaded libraries of packages it does not depend on:"$'\n'"$missing"
echo "$(wc -l <"$work/owners") loaded libraries, all from its dependencies"

rm -rf "$work"
echo "package check passed"
