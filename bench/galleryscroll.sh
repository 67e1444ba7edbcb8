#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The real main window's gallery at 1,000 and 10,000 pictures, JPEG-first and 4K-PNG-first,
# each cold (empty thumbnail cache) and warm (the cache the cold run left), 500 wheel notches.
#   bench/galleryscroll.sh [build-dir] [more bench_gallery_scroll options]
# Pictures and thumbnails go to a temporary folder that bench_gallery_scroll removes again.
set -euo pipefail
build=${1:-build}
shift || true
for pictures in 1000 10000; do
  for newest in jpeg png; do
    png=()
    [[ $newest == png ]] && png=(--png)
    "$build/bench/bench_gallery_scroll" --count "$pictures" "${png[@]}" "$@"
    echo
  done
done
