#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The gallery-thumbnail figures: 1,000 and 10,000 pictures, JPEG-first and 4K-PNG-first, tiles
# 240 pixels wide (large thumbnails) and 305 (the default window's two columns: x-large).
#   bench/gallerythumbs.sh [build-dir]
# Pictures and thumbnails go to temporary folders that bench_gallerythumbs removes again.
set -euo pipefail
build=${1:-build}
for pictures in 1000 10000; do
  for newest in jpeg png; do
    for width in 240 305; do
      "$build/bench/bench_gallerythumbs" --pictures "$pictures" --newest "$newest" --tiles 24 \
        --width "$width" --runs 3
      echo
    done
  done
done
