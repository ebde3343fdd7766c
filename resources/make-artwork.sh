#!/usr/bin/env bash
# Draws the program's artwork with ImageMagick. The PNG files it writes are
# committed; run this again only to change the pictures.
set -euo pipefail
cd "$(dirname "$0")"

# Program icon: a navy vault door with a gold dial and a white quill,
# drawn large and scaled down for each size.
convert -size 256x256 xc:none \
  -fill '#163a5f' -stroke '#0b2440' -strokewidth 6 -draw 'roundrectangle 10,10 245,245 44,44' \
  -fill '#1f4e79' -stroke none -draw 'roundrectangle 24,24 231,231 34,34' \
  -fill none -stroke '#e0b040' -strokewidth 16 -draw 'circle 128,128 128,44' \
  -stroke '#e0b040' -strokewidth 10 \
  -draw 'line 128,30 128,54' -draw 'line 128,202 128,226' -draw 'line 30,128 54,128' -draw 'line 202,128 226,128' \
  -fill '#f4f7fa' -stroke none -draw 'path "M 168,70 C 150,78 112,112 92,168 L 100,172 C 120,130 150,98 176,78 Z"' \
  -fill '#f4f7fa' -draw 'path "M 176,62 C 190,58 196,64 190,80 C 170,110 140,138 110,160 C 120,120 150,82 176,62 Z"' \
  -stroke '#1f4e79' -strokewidth 3 -draw 'line 172,76 112,150' \
  -fill '#e0b040' -stroke none -draw 'polygon 88,170 100,174 86,186' \
  programicon-256.png
for size in 48 32; do
  convert programicon-256.png -filter Lanczos -resize ${size}x${size} programicon-${size}.png
done
cp programicon-32.png programiconbmp.png
# Twice the size, for screens at double scale.
convert programicon-256.png -filter Lanczos -resize 64x64 programiconbmp-2x.png

# About box background, stretched over the whole box: dark navy running into
# a lighter navy, with faint ruled lines. It stays dark all the way down, so
# the yellow title lines and the light blue maker lines keep a contrast of at
# least 4.5:1 wherever the box's height puts them.
convert -size 33x211 gradient:'#0b2440-#1f4e79' aboutback-base.png
rules=()
for y in $(seq 6 8 205); do rules+=(-draw "line 0,$y 32,$y"); done
convert aboutback-base.png -fill none -stroke '#ffffff0c' "${rules[@]}" aboutback.png
rm -f aboutback-base.png
convert -size 66x422 gradient:'#0b2440-#1f4e79' aboutback-base.png
rules=()
for y in $(seq 12 16 410); do rules+=(-draw "line 0,$y 65,$y" -draw "line 0,$((y + 1)) 65,$((y + 1))"); done
convert aboutback-base.png -fill none -stroke '#ffffff0c' "${rules[@]}" aboutback-2x.png
rm -f aboutback-base.png

# The maker's logo: three rhombi tiling a hexagon, the sign of a tessellation.
convert -size 60x62 xc:none \
  -stroke '#0b2440' -strokewidth 1.5 \
  -fill '#e0b040' -draw 'polygon 30,4 54,18 30,32 6,18' \
  -fill '#1f4e79' -draw 'polygon 6,18 30,32 30,58 6,44' \
  -fill '#2e8b9a' -draw 'polygon 30,32 54,18 54,44 30,58' \
  makerlogo.png
convert -size 120x124 xc:none \
  -stroke '#0b2440' -strokewidth 3 \
  -fill '#e0b040' -draw 'polygon 60,8 108,36 60,64 12,36' \
  -fill '#1f4e79' -draw 'polygon 12,36 60,64 60,116 12,88' \
  -fill '#2e8b9a' -draw 'polygon 60,64 108,36 108,88 60,116' \
  makerlogo-2x.png

for f in programicon-256.png programicon-48.png programicon-32.png programiconbmp.png programiconbmp-2x.png \
  aboutback.png aboutback-2x.png makerlogo.png makerlogo-2x.png; do
  identify -format '%f %wx%h\n' "$f"
done

# The Windows program's icon, every size the shell asks for in one file.
convert programicon-256.png \( programicon-256.png -filter Lanczos -resize 64x64 \) programicon-48.png \
  programicon-32.png \( programicon-256.png -filter Lanczos -resize 16x16 \) quillvault.ico
