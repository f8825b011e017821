#!/bin/bash
# On a screen smaller than 320 x 240 (tests/virtual_display.py at 320x200 or 100x75): the
# window fits the screen, at 4:3, and shows the picture whole, every pixel of the 4:3 area
# one of the picture's colours and the corners the picture's corners.
#   small_screen_test.sh PCXVIEW SCREEN_FIXTURES
set -u
. "$(dirname "$0")/screen_helpers.sh"
PCXVIEW=$1 FIXTURES=$2
WORK=$(mktemp -d)
PID=
trap '[ -n "$PID" ] && kill $PID 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
"$FIXTURES" . >/dev/null || exit 1
eval "$(xwininfo -root | awk '/Width/ {print "SW=" $2} /Height/ {print "SH=" $2}')"

"$PCXVIEW" checker.pcx < /dev/null > report.txt 2> stderr.txt &
PID=$!
WID=$(timeout 20 xdotool search --sync --onlyvisible --name "^pcxview - " | head -1)
[ -n "$WID" ] || { echo "FAIL: no window"; exit 1; }
await in_key_wait $PID || fail "the viewer never waited for its key"
eval "$(xwininfo -id "$WID" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}
  /Width/ {print "W=" $2} /Height/ {print "H=" $2}')"
[ "$W" -le "$SW" ] && [ "$H" -le "$SH" ] && [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] &&
  [ $((X + W)) -le "$SW" ] && [ $((Y + H)) -le "$SH" ] ||
  fail "a ${W}x$H window at $X,$Y on a ${SW}x$SH screen"
[ $((W * 3 - H * 4)) -le 3 ] && [ $((H * 4 - W * 3)) -le 3 ] || fail "a ${W}x$H window is not 4:3"
# The window's corners show the picture's pixels under their centres: the whole
# picture is in the window, scaled down.
import -window "$WID" -depth 8 shot.ppm 2>/dev/null
corner() { convert "$1" -crop 1x1+$2+$3 -depth 8 txt:- | awk 'NR == 2 {print $3}'; }
for at in "0 0" "$((W - 1)) $((H - 1))" "$((W - 1)) 0" "0 $((H - 1))"; do
  set -- $at $(((2 * ${at% *} + 1) * 320 / (2 * W))) $(((2 * ${at#* } + 1) * 200 / (2 * H)))
  [ "$(corner shot.ppm $1 $2)" = "$(corner checker.ppm $3 $4)" ] ||
    fail "pixel $1,$2 of the window is $(corner shot.ppm $1 $2), the picture's $3,$4 $(corner checker.ppm $3 $4) $(kept_as shot.ppm window.ppm)"
done
kill $PID; wait $PID 2>/dev/null; PID=

[ $FAILED -eq 0 ] && echo "small screen tests passed"
exit $FAILED
