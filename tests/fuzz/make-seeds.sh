#!/usr/bin/env bash
# Writes the decoder fuzzer's seed corpus into DIR: small pictures in the
# three formats and their awkward variants (ImageMagick), truncated copies,
# and hand-made headers that claim absurd sizes.
set -euo pipefail
dir=${1:?usage: make-seeds.sh DIR}
mkdir -p "$dir"
cd "$dir"

src="-size 24x16 gradient:red-blue"
convert $src baseline.jpg
convert $src -interlace JPEG progressive.jpg
convert $src -colorspace CMYK cmyk.jpg
convert $src -colorspace Gray grey.jpg
convert $src bmp24.bmp
convert $src -type Palette -compress RLE rle8.bmp
convert $src -define bmp:subtype=RGB565 bmp16.bmp
convert $src tga32.tga
convert $src -compress RLE rle.tga
convert $src -type Palette palette.tga
convert $src -colorspace Gray grey.tga
convert $src -flip -define tga:image-origin=TopLeft topdown.tga
convert $src png-named.jpg.png && mv png-named.jpg.png png-named.jpg

# Truncated halves of good files.
for f in baseline.jpg progressive.jpg bmp24.bmp rle.tga; do
  head -c $(( $(stat -c %s "$f") / 2 )) "$f" > "truncated-$f"
done

# Headers that claim 60000 x 60000 pixels, with no pixels behind them.
# JPEG: SOI, then a baseline SOF0 of 60000 x 60000, three components.
printf '\xff\xd8\xff\xc0\x00\x11\x08\xea\x60\xea\x60\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xd9' > huge.jpg
# BMP: file header, then a BITMAPINFOHEADER of 60000 x 60000 at 24 bits.
printf 'BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x60\xea\x00\x00\x60\xea\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x00\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' > huge.bmp
# TGA: uncompressed true colour, 60000 x 60000 at 32 bits; and a 16-bit one.
printf '\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x60\xea\x60\xea\x20\x08' > huge.tga
printf '\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x10\x00\xff\x7f\x00\x7c\xe0\x03\x1f\x00' > tga16.tga
: > empty.jpg
printf 'not a picture\n' > text.jpg
