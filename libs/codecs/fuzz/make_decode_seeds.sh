#!/bin/sh
# Writes small seed files of every flat format the decode dispatch reads into the directory
# given (default ./corpus), using ImageMagick. Run the decode fuzzer over that directory.
set -e
out=${1:-corpus}
mkdir -p "$out"
src="-size 13x9 -seed 3 plasma:"
alpha="-alpha set -channel A -fx 'i/w' +channel"
cd "$out"
convert $src -colors 16 a.gif
convert $src -colors 16 -interlace GIF b.gif
convert $src -depth 8 a.bmp
convert $src -colors 16 -type Palette -compress RLE bmp3:b.bmp
convert $src $alpha c.bmp
convert $src a.ico
convert $src -compress RLE a.tga
convert $src -colors 8 -type Palette c.tga
convert $src a.hdr
convert $src -compress none a.ppm
convert $src $alpha a.pam
convert $src -monochrome a.pbm
convert $src -depth 16 a.pgm
convert $src -depth 32 -define quantum:format=floating-point a.pfm
convert $src a.pcx
convert $src -colors 40 -type Palette b.pcx
convert $src -monochrome c.pcx
convert $src -define dds:compression=dxt1 a.dds
convert $src $alpha -define dds:compression=dxt5 b.dds
convert $src -define dds:compression=none c.dds
convert $src -colors 8 a.xpm
# PNG kinds for the decoder's one-call and streamed roads (also the png_roads fuzzer's seeds).
convert $src -depth 8 png24:a.png
convert $src $alpha -depth 16 png64:b.png
convert $src -colorspace Gray -depth 8 png:c.png
convert $src -colors 16 png8:d.png
convert $src -interlace PNG -depth 8 png24:e.png
# QOI: two explicit RGB pixels and the end marker.
printf 'qoif\000\000\000\002\000\000\000\001\003\000\376\012\024\036\376\050\062\074\000\000\000\000\000\000\000\001' > a.qoi
