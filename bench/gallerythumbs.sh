#!/usr/bin/env bash
# The gallery-thumbnail figures: 1,000 and 10,000 pictures, JPEG-first and 4K-PNG-first.
#   bench/gallerythumbs.sh [build-dir]
# Pictures and thumbnails go to temporary folders that bench_gallerythumbs removes again.
set -euo pipefail
build=${1:-build}
for pictures in 1000 10000; do
  for newest in jpeg png; do
    "$build/bench/bench_gallerythumbs" --pictures "$pictures" --newest "$newest" --tiles 24 \
      --width 240 --runs 3
    echo
  done
done
