#!/usr/bin/env bash
# Regenerates the image fixtures of the texture tests and, beside each readable one, ImageMagick's own decode
# of it as raw samples (<name>.<layout>.raw, top row first, 16-bit samples little-endian): the pixels the
# readers must deliver. Needs ImageMagick 6 `convert` (Debian imagemagick) and `tiffcp` (libtiff-tools).
# Run from anywhere; writes into this script's folder.
set -euo pipefail
cd "$(dirname "$0")"
command -v convert >/dev/null || { echo "make-fixtures: convert (imagemagick) missing" >&2; exit 1; }
command -v tiffcp >/dev/null || { echo "make-fixtures: tiffcp (libtiff-tools) missing" >&2; exit 1; }

# No dates, comments or profiles: the same script gives the same bytes.
png_opts=(-strip -define png:exclude-chunks=date,time,tEXt,zTXt,iTXt,bKGD,gAMA,cHRM,sRGB)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A picture that differs in every row and column, so that row order, channel order and padding show.
# pattern <width> <height> <out.miff>: red grows to the right, green downwards, blue is a small checker.
pattern() {
  convert -size "$1x$2" xc:black -channel R -fx 'i/(w-1)' -channel G -fx 'j/(h-1)' \
    -channel B -fx '((i+2*j)%5)/4' +channel -depth 16 "$3"
}
# with_alpha <in> <out.miff>: alpha falls from left (opaque) to right, with one fully transparent corner.
with_alpha() {
  convert "$1" \( +clone -fx '(i==0 && j==0) ? 0 : 1 - 0.8*i/w' \) -alpha off -compose CopyOpacity -composite \
    -depth 16 "$2"
}
# decode <image> <layout: gray|graya|rgb|rgba> <depth 8|16>
decode() {
  convert "$1" -depth "$3" -endian LSB "$2:$1.$2$3.raw"
}

# --- PNG ---
pattern 8 6 "$tmp/p86.miff"
with_alpha "$tmp/p86.miff" "$tmp/p86a.miff"
# Palette with a transparency chunk: four colours, one of them transparent.
convert -size 4x8 xc:red -fill blue -draw 'rectangle 0,4 3,7' -fill lime -draw 'point 1,1' \
  -fill none -draw 'color 3,0 point' -draw 'color 2,6 point' -type PaletteAlpha "${png_opts[@]}" \
  -define png:color-type=3 -define png:bit-depth=8 PNG8:png_palette_trns.png
decode png_palette_trns.png rgba 8
# 1-bit gray: a checker with a stripe, width 8 (one packed byte per row).
convert -size 8x5 pattern:checkerboard -scale 8x5! -fill white -draw 'line 0,4 7,4' -monochrome \
  "${png_opts[@]}" -define png:color-type=0 -define png:bit-depth=1 png_gray1.png
decode png_gray1.png gray 8
# 16-bit RGB.
convert "$tmp/p86.miff" "${png_opts[@]}" -define png:color-type=2 -define png:bit-depth=16 PNG48:png_rgb16.png
decode png_rgb16.png rgb 16
# Gray with alpha, 8 bits.
convert "$tmp/p86a.miff" -colorspace Gray "${png_opts[@]}" -define png:color-type=4 -define png:bit-depth=8 \
  png_gray_alpha.png
decode png_gray_alpha.png graya 8
# RGBA, 8 bits.
convert "$tmp/p86a.miff" "${png_opts[@]}" PNG32:png_rgba.png
decode png_rgba.png rgba 8
# Interlaced (Adam7) RGB with sides that are not multiples of 8.
pattern 11 9 "$tmp/p119.miff"
convert "$tmp/p119.miff" -interlace PNG "${png_opts[@]}" PNG24:png_interlaced.png
decode png_interlaced.png rgb 8

# --- BMP ---
# 24 bits, width 3: stored rows of 12 bytes for 9 bytes of texels.
pattern 3 4 "$tmp/p34.miff"
convert "$tmp/p34.miff" -strip -type TrueColor BMP3:bmp_rgb24_w3.bmp
decode bmp_rgb24_w3.bmp rgb 8
# 32 bits with alpha: a longer information header and bit-field masks.
pattern 5 4 "$tmp/p54.miff"
with_alpha "$tmp/p54.miff" "$tmp/p54a.miff"
convert "$tmp/p54a.miff" -strip -type TrueColorAlpha BMP:bmp_rgba32.bmp
decode bmp_rgba32.bmp rgba 8
# The OS/2 form (12-byte information header) and an 8-bit palette image: both refused.
convert "$tmp/p34.miff" -strip BMP2:bmp_os2.bmp
convert "$tmp/p54.miff" -strip -type Palette BMP3:bmp_palette8.bmp

# --- TIFF ---
common_tiff=(-strip -define tiff:rows-per-strip=3)
pattern 9 7 "$tmp/p97.miff"
with_alpha "$tmp/p97.miff" "$tmp/p97a.miff"
# Uncompressed RGB in strips of 3 rows.
convert "$tmp/p97.miff" "${common_tiff[@]}" -depth 8 -compress None tiff_rgb.tif
decode tiff_rgb.tif rgb 8
# RGBA, LZW.
convert "$tmp/p97a.miff" "${common_tiff[@]}" -depth 8 -compress LZW tiff_rgba_lzw.tif
decode tiff_rgba_lzw.tif rgba 8
# 16-bit RGB.
convert "$tmp/p97.miff" "${common_tiff[@]}" -depth 16 -compress None tiff_rgb16.tif
decode tiff_rgb16.tif rgb 16
# Tiled 16x16, 40x24 texels: edge tiles reach past the picture on both sides.
pattern 40 24 "$tmp/p4024.miff"
convert "$tmp/p4024.miff" -strip -depth 8 -compress None "$tmp/strips.tif"
tiffcp -t -w 16 -l 16 "$tmp/strips.tif" tiff_tiled.tif
decode tiff_tiled.tif rgb 8
# 8-bit palette.
convert "$tmp/p97.miff" "${common_tiff[@]}" -depth 8 -type Palette -compress None tiff_palette.tif
decode tiff_palette.tif rgb 8
# JPEG-compressed, 16x16: RGB samples as convert writes them, and YCbCr (subsampled) as tiffcp writes them.
pattern 16 16 "$tmp/p1616.miff"
convert "$tmp/p1616.miff" -strip -depth 8 -compress JPEG -quality 90 tiff_jpeg_rgb.tif
decode tiff_jpeg_rgb.tif rgb 8
convert "$tmp/p1616.miff" -strip -depth 8 -compress None "$tmp/p1616.tif"
tiffcp -c jpeg:90 -r 16 "$tmp/p1616.tif" tiff_jpeg_ycbcr.tif
decode tiff_jpeg_ycbcr.tif rgb 8

ls -l
