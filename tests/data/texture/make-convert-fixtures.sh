#!/usr/bin/env bash
# Regenerates convert_folder/: a small airport image folder for the texture conversion tests, one image per
# naming rule (plain RGB, RGBA, opaque RGBA, gray, 16-bit, bump and normal maps, gloss map, colour and
# specular images with their alpha companions, a decal alpha, a preview, an image of a size that is refused
# and a damaged file). Needs ImageMagick 6 `convert` (Debian imagemagick). Run from anywhere.
set -euo pipefail
cd "$(dirname "$0")"
command -v convert >/dev/null || { echo "make-convert-fixtures: convert (imagemagick) missing" >&2; exit 1; }
out=convert_folder
rm -rf "$out"
mkdir -p "$out"
# No dates, comments or profiles: the same script gives the same bytes.
png_opts=(-strip -define png:exclude-chunks=date,time,tEXt,zTXt,iTXt,bKGD,gAMA,cHRM,sRGB)

# colour <side> <options and output...>: red grows to the right, green downwards, blue is a small checker.
colour() {
  convert -size "$1x$1" xc:black -channel R -fx 'i/(w-1)' -channel G -fx 'j/(h-1)' \
    -channel B -fx '((i+2*j)%5)/4' +channel "${@:2}"
}
# height <side> <options and output...>: a smooth bump.
height() {
  convert -size "$1x$1" xc:black -fx '0.5+0.5*sin(i/3)*cos(j/4)' -colorspace Gray "${@:2}"
}

colour 32 "${png_opts[@]}" PNG24:"$out/grass.png"
colour 32 \( +clone -fx '1-0.9*i/w' \) -alpha off -compose CopyOpacity -composite \
  "${png_opts[@]}" PNG32:"$out/leaf.png"
colour 16 -alpha opaque "${png_opts[@]}" PNG32:"$out/sky.png"
height 16 "${png_opts[@]}" -define png:color-type=0 -define png:bit-depth=8 "$out/mask.png"
colour 16 -depth 16 "${png_opts[@]}" -define png:color-type=2 -define png:bit-depth=16 \
  PNG48:"$out/deep.png"
height 32 "${png_opts[@]}" -define png:color-type=0 -define png:bit-depth=8 \
  "$out/stone_bump.png"
convert -size 32x32 xc:black -channel R -fx '0.5+0.3*sin(i/4)' -channel G -fx '0.5+0.3*cos(j/5)' \
  -channel B -fx '0.9' +channel "${png_opts[@]}" PNG24:"$out/tile_normal.png"
# A gloss map with fully glossy texels among others.
colour 32 -fx 'i<8 ? 1 : u' "${png_opts[@]}" PNG24:"$out/metal_gloss.png"
colour 32 "${png_opts[@]}" PNG24:"$out/wall_color.png"
height 32 -strip -depth 8 -compress None "$out/wall_color_alpha.tif"
colour 32 -strip -type TrueColor BMP3:"$out/roof_specular.bmp"
height 32 "${png_opts[@]}" -define png:color-type=0 -define png:bit-depth=8 \
  "$out/roof_specular_alpha.png"
height 16 "${png_opts[@]}" -define png:color-type=0 -define png:bit-depth=8 \
  "$out/road_decal_alpha.png"
colour 16 "${png_opts[@]}" PNG24:"$out/preview_grass.png"
convert -size 24x16 xc:navy -strip -type TrueColor BMP3:"$out/odd.bmp"
printf 'not an image at all' > "$out/broken.png"
