#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fills a picture folder for the benchmarks: COUNT pictures named as the app names them, each a
# copy of one generated picture (a 1920x1080 JPEG gradient, or a PNG with --png), created one
# after the other so their creation dates order them. Pictures are made here, never committed.
#   bench/make-pictures.sh FOLDER COUNT [--png]
set -euo pipefail

[ $# -ge 2 ] || { sed -n '2,5p' "$0"; exit 2; }
folder=$1
count=$2
ext=jpg
[ "${3:-}" = --png ] && ext=png
command -v convert >/dev/null || { echo "make-pictures.sh: ImageMagick's convert is missing" >&2; exit 1; }

mkdir -p "$folder"
sample="$folder/.sample.$ext"
convert -size 1920x1080 "gradient:#1d2b64-#f8cdda" "$sample"
for i in $(seq 1 "$count"); do
  cp "$sample" "$folder/$(printf 'wallpaper_2026-01-01_00-00-00-%05d' "$i").$ext"
done
rm -f "$sample"
echo "$count pictures in $folder"
