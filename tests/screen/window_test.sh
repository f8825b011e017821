#!/bin/bash
# The real pcxview in its real window, on the X display this runs under (tests/virtual_display.py):
#   window_test.sh PCXVIEW SCREEN_FIXTURES SCREEN_SAMPLE CLOSE_WINDOW
set -u
PCXVIEW=$1 FIXTURES=$2 SAMPLE=$3 CLOSE=$4
WORK=$(mktemp -d)
trap 'kill $PID 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
"$FIXTURES" . || exit 1
FAILED=0 PID=0 WID=

fail() { echo "FAIL: $*"; FAILED=1; }

# Starts the viewer on a picture, stdin at its end (so the wait is the window's), and waits
# for its window.
start() {
  "$PCXVIEW" "$1" < /dev/null > report.txt 2> stderr.txt &
  PID=$!
  WID=$(timeout 20 xdotool search --sync --onlyvisible --name "^pcxview - " | head -1)
  [ -n "$WID" ] || { fail "$1: no window"; return 1; }
  # The picture is complete once the program waits for its key: it sleeps then.
  for _ in $(seq 100); do
    [ "$(awk '{print $3}' /proc/$PID/stat 2>/dev/null)" = S ] && break
    sleep 0.05
  done
  sleep 0.2
}

running() { kill -0 $PID 2>/dev/null; }

# Waits (a while) for the viewer to end and checks the outcome.
expect_end() {
  local what=$1 status
  for _ in $(seq 100); do running || break; sleep 0.05; done
  if running; then fail "$what: the wait did not end"; kill $PID; wait $PID 2>/dev/null; return; fi
  wait $PID; status=$?
  [ $status -eq 0 ] || fail "$what: exit code $status"
  grep -q '^PCX X Size      :   320' report.txt || fail "$what: no report"
  xdotool search --name "^pcxview - " >/dev/null 2>&1 && fail "$what: window left behind"
  return 0
}

shot_matches() {
  local what=$1 expected=$2
  import -window "$WID" -depth 8 shot.ppm || { fail "$what: no screenshot"; return; }
  "$SAMPLE" shot.ppm "$expected" || fail "$what: the window does not show the picture"
}

key() { xdotool windowfocus --sync "$WID" 2>/dev/null; xdotool key --delay 50 "$@"; sleep 0.3; }

# Each picture as it is shown, at the default size: exactly the picture, at 4:3, and named
# in the title.
for picture in ramp checker noise; do
  start $picture.pcx || continue
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  [ $((WIDTH * 3)) -eq $((HEIGHT * 4)) ] || fail "$picture: window ${WIDTH}x$HEIGHT is not 4:3"
  [ $((WIDTH % 320)) -eq 0 ] || fail "$picture: window width $WIDTH is not a multiple of 320"
  [ "$(xdotool getwindowname "$WID")" = "pcxview - $picture.pcx" ] || fail "$picture: title"
  shot_matches "$picture" $picture.ppm
  key x
  expect_end "$picture, a key"
done

# Resized to another shape: the picture keeps 4:3 between black bars, redrawn at the new size.
for size in "1000 500" "400 700"; do
  start checker.pcx || continue
  xdotool windowsize --sync "$WID" $size
  sleep 0.5
  shot_matches "checker at $size" checker.ppm
  key x
  expect_end "checker at $size"
done

# The window's own keys and keys that give nothing keep the picture; the screenshot holds the
# frame; closing the window ends the wait.
start noise.pcx && {
  for keys in "shift" "ctrl" "alt" "ctrl+F5" "ctrl+F5"; do
    key $keys
    running || { fail "$keys ended the wait"; break; }
  done
  shot_matches "noise after the screenshots" noise.ppm
  for n in 0001 0002; do
    if convert pcxview-$n.png -depth 8 frame.ppm 2>/dev/null; then
      "$SAMPLE" frame.ppm noise.ppm || fail "pcxview-$n.png does not hold the frame"
    else
      fail "no readable pcxview-$n.png"
    fi
  done
  # Compressed as well as a PNG of ImageMagick's own, within half as much again.
  convert noise.pcx imagemagick.png
  [ $(($(stat -c %s pcxview-0001.png) * 2)) -le $(($(stat -c %s imagemagick.png) * 3)) ] ||
    fail "pcxview-0001.png: $(stat -c %s pcxview-0001.png) bytes, ImageMagick's $(stat -c %s imagemagick.png)"
  # Without a window manager the display cannot go fullscreen, so what shows after the toggle
  # is not compared; the wait must go on all the same.
  for keys in "alt+Return" "alt+Return"; do
    key $keys
    running || { fail "$keys ended the wait"; break; }
  done
  "$CLOSE" "$WID"
  expect_end "closing the window"
}

# A byte of a redirected stdin ends the wait as a key does, window or not.
printf y | timeout 20 "$PCXVIEW" ramp.pcx > report.txt
[ $? -eq 0 ] && grep -q '^PCX X Size' report.txt || fail "a byte of stdin did not end the wait"

[ $FAILED -eq 0 ] && echo "window tests passed"
exit $FAILED
