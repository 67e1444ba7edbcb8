#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source folder includes from a folder that is not below it:
#   app -> engine -> providers | storage | platform -> base
# (providers, storage and platform stand side by side and never include each other).
#   check-layers.sh <src-dir>
set -euo pipefail
src=${1:?usage: check-layers.sh <src-dir>}

allowed() {
  case "$1" in
    base) echo "base" ;;
    providers | storage | platform) echo "$1 base" ;;
    engine) echo "engine providers storage platform base" ;;
    app) echo "app engine providers storage platform base" ;;
    *) return 1 ;;
  esac
}

status=0
for dir in "$src"/*/; do
  layer=$(basename "$dir")
  [ "$layer" = ui ] && continue
  if ! ok=$(allowed "$layer"); then
    echo "unknown source folder: $layer (add it to tests/layering/check-layers.sh)" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line include; do
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$include")
    if [ "$target" = "$include" ]; then
      echo "$file:$line: include without its folder: $include" >&2
      status=1
    elif ! grep -qw -- "$target" <<<"$ok"; then
      echo "$file:$line: $layer must not include from $target: $include" >&2
      status=1
    fi
  done < <(grep -nE '^#include "' "$dir"*.h "$dir"*.cpp 2>/dev/null | grep -v '\.moc"' || true)
done
[ "$status" = 0 ] && echo "layers ok"
exit "$status"
