#!/usr/bin/env bash
# Writes the .dds fixtures of the texture tests from images of the colobot-common-textures package with
# ImageMagick's DDS writer, and beside each the texels ImageMagick reads back from its level 0 (8-bit
# RGBA, rows top first, ".rgba8.raw"):
#   dxt1_32x32_mips.dds   32x32 RGB, DXT1, 4 levels (32, 16, 8, 4)
#   dxt5_32x32_mips.dds   32x32 RGBA with a radial alpha, DXT5, 4 levels
#   dxt1_24x20.dds        24x20 RGB, DXT1, one level (block rows 5, an odd count)
# Another ImageMagick may encode differently, so a rerun can change the bytes (not the shapes); the tests
# compare the engine's reading of each file with the texels stored beside it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
textures=/usr/share/games/colobot/textures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert "$textures/chili01.png" -resize 32x32! -alpha off "PNG24:$work/rgb32.png"
convert "$textures/green01.png" -resize 32x32! -alpha off \
  \( -size 32x32 radial-gradient:white-black \) -alpha off -compose CopyOpacity -composite "PNG32:$work/rgba32.png"
convert "$textures/desert4.png" -resize 24x20! -alpha off "PNG24:$work/rgb24x20.png"

dds() {  # source compression mipmaps output
  convert "$1" -define dds:compression="$2" -define dds:mipmaps="$3" "DDS:$here/$4"
  convert "DDS:$here/$4" -depth 8 "RGBA:$here/$4.rgba8.raw"
}
dds "$work/rgb32.png" dxt1 3 dxt1_32x32_mips.dds
dds "$work/rgba32.png" dxt5 3 dxt5_32x32_mips.dds
dds "$work/rgb24x20.png" dxt1 0 dxt1_24x20.dds
