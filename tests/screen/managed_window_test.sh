#!/bin/bash
# The window under a window manager (openbox), on the X display this runs under: Alt+Enter
# takes the whole screen, with the picture at 4:3 in it, and gives it back at the size the
# window had, on the screen, also when the screen has shrunk meanwhile (xrandr).
#   managed_window_test.sh PCXVIEW SCREEN_FIXTURES SCREEN_SAMPLE
set -u
. "$(dirname "$0")/screen_helpers.sh"
PCXVIEW=$1 FIXTURES=$2 SAMPLE=$3
WORK=$(mktemp -d)
PID= MANAGER=
trap '[ -n "$PID" ] && kill $PID 2>/dev/null; [ -n "$MANAGER" ] && kill $MANAGER; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
"$FIXTURES" . || exit 1
# Up once it has run its startup command, after managing what was there.
manager_up() { [ -e manager-ready ]; }
openbox --sm-disable --startup "touch $WORK/manager-ready" > openbox.log 2>&1 &
MANAGER=$!
await manager_up || { echo "FAIL: openbox did not start"; cat openbox.log; exit 1; }

size_is() {
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  [ "${WIDTH}x$HEIGHT" = "$1" ]
}
shows_picture() {
  import -window "$WID" -depth 8 shot.ppm 2>/dev/null && "$SAMPLE" shot.ppm checker.ppm > sample.txt
}

"$PCXVIEW" checker.pcx < /dev/null > report.txt 2> stderr.txt &
PID=$!
WID=$(timeout 20 xdotool search --sync --onlyvisible --name "^pcxview - " | head -1)
[ -n "$WID" ] || { echo "FAIL: no window; pcxview said: $(cat stderr.txt)"; exit 1; }
await in_key_wait $PID || fail "the viewer never waited for its key"
eval "$(xdotool getwindowgeometry --shell "$WID")"
before="${WIDTH}x$HEIGHT"
eval "$(xdotool getdisplaygeometry --shell)"
screen="${WIDTH}x$HEIGHT" screen_width=$WIDTH screen_height=$HEIGHT

xdotool windowactivate --sync "$WID"
xdotool key --delay 50 alt+Return
await size_is "$screen" || fail "Alt+Enter: the window is $(xdotool getwindowgeometry "$WID" | tail -1), not $screen"
await shows_picture || { cat sample.txt; fail "full screen: the picture is not shown at 4:3 $(kept_as shot.ppm full-screen.ppm)"; }

xdotool key --delay 50 alt+Return
await size_is "$before" || fail "Alt+Enter again: not back at $before"
eval "$(xdotool getwindowgeometry --shell "$WID")"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_width" ] &&
  [ $((Y + HEIGHT)) -le "$screen_height" ] || fail "back from full screen: off the screen at $X,$Y"
await shows_picture || { cat sample.txt; fail "back from full screen: the picture is not shown $(kept_as shot.ppm back-from-full-screen.ppm)"; }

# Full screen, then the screen shrinks (a monitor unplugged): back from full screen, the
# window is on the smaller screen.
if command -v xrandr > /dev/null; then
  xdotool key --delay 50 alt+Return
  await size_is "$screen" || fail "Alt+Enter a second time: not full screen"
  xrandr --fb 800x600 > /dev/null 2>&1  # Xvfb says its one output does not fit, and shrinks
  await size_is 800x600 || fail "the screen shrank: the full-screen window is not 800x600"
  xdotool key --delay 50 alt+Return
  shrunk() {
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    [ "$WIDTH" -lt 800 ] && [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 800 ] &&
      [ $((Y + HEIGHT)) -le 600 ]
  }
  await shrunk || fail "back from full screen on a smaller screen: $(xdotool getwindowgeometry "$WID" | tail -2 | tr -s ' \n' ' ')"
  await shows_picture || { cat sample.txt; fail "on the smaller screen: the picture is not shown $(kept_as shot.ppm smaller-screen.ppm)"; }
fi

kill -0 $PID 2>/dev/null || fail "the full-screen toggles ended the wait"
xdotool key --delay 50 x
await eval '! kill -0 $PID 2>/dev/null' || fail "a key did not end the wait"
wait $PID; status=$?
[ $status -eq 0 ] && grep -q '^PCX X Size' report.txt || fail "exit code $status, or no report"
PID=

[ $FAILED -eq 0 ] && echo "managed window tests passed"
exit $FAILED
