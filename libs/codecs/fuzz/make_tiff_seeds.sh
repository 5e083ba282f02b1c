#!/bin/sh
# Writes small TIFF seed files for the TIFF page fuzzer into the directory given (default
# ./corpus-tiff), using ImageMagick: compressions, bit depths, tiles, planes, palettes, Lab,
# CMYK, alpha, floats, several pages, big-endian and BigTIFF. Each file gets the fuzzer's
# leading page byte (255: the reader's own choice).
set -e
out=${1:-corpus-tiff}
mkdir -p "$out"
out=$(cd "$out" && pwd)
tmp=$(mktemp -d)
src="-size 13x9 -seed 3 plasma:"
alpha="-alpha set -channel A -fx 'i/w' +channel"
cd "$tmp"
convert $src -compress none a.tif
convert $src -compress lzw -define tiff:predictor=2 b.tif
convert $src -compress zip -depth 16 c.tif
convert $src -compress RLE -define tiff:tile-geometry=8x8 d.tif
convert $src -interlace plane e.tif
convert $src -colors 16 -type Palette f.tif
convert $src -monochrome -compress group4 g.tif
convert $src -colorspace Lab h.tif
convert $src -colorspace CMYK i.tif
eval convert $src $alpha j.tif
convert $src -depth 32 -define quantum:format=floating-point -compress zip -define tiff:predictor=1 k.tif
convert $src $src -compress none l.tif
convert $src -endian MSB m.tif
convert $src TIFF64:n.tif
for f in *.tif; do
  printf '\377' > "$out/$f"
  cat "$f" >> "$out/$f"
done
cd /
rm -rf "$tmp"
