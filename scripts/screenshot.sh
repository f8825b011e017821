#!/bin/sh
# Makes docs/screenshot.png: the bundled picture in pcxview's window, on a virtual display.
#   scripts/screenshot.sh [PCXVIEW]   (default build/pcxview)
set -eu
cd "$(dirname "$0")/.."
PCXVIEW=$(realpath "${1:-build/pcxview}")
OUT=$(pwd)/docs/screenshot.png
cd samples
../tests/virtual_display.py 1280x1024x24 sh -c '
  "$1" Pic002.Pcx < /dev/null > /dev/null &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^pcxview - " | head -1)
  sleep 1
  import -window "$wid" "$2"
  xdotool windowfocus --sync "$wid" key x
  wait $pid
' sh "$PCXVIEW" "$OUT"
echo "wrote $OUT"
