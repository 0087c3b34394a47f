#!/usr/bin/env bash
# Regenerates the committed icon pictures from their SVG sources:
#   kestrove-<size>.png for the desktop and the windows (hicolor sizes),
#   ../windows/kestrove.ico for the Windows executable.
# 16 px comes from kestrove-small.svg, drawn on that pixel grid; every other
# size from kestrove.svg.
# Needs rsvg-convert (Debian package librsvg2-bin) and ImageMagick's convert
# (Debian package imagemagick, called by its full path so that no other
# program of that name is picked up).
set -euo pipefail
cd "$(dirname "$0")"

convert=/usr/bin/convert
command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing: apt-get install librsvg2-bin" >&2; exit 1; }
[ -x "$convert" ] || { echo "$convert missing: apt-get install imagemagick" >&2; exit 1; }

for size in 16 22 24 32 48 64 128 256; do
  source=kestrove.svg
  [ "$size" -le 16 ] && source=kestrove-small.svg
  rsvg-convert --width "$size" --height "$size" --format png "$source" --output "kestrove-$size.png"
done

# The Windows icon: the sizes Explorer and the title bar ask for.
"$convert" kestrove-16.png kestrove-24.png kestrove-32.png kestrove-48.png \
  kestrove-64.png kestrove-128.png kestrove-256.png ../windows/kestrove.ico
