#!/bin/bash
# The desktop entry, launched as a file manager launches it (gio, with no terminal), on the
# X display this runs under (tests/virtual_display.py):
#   desktop_test.sh DESKTOP_ENTRY PCXVIEW_OPEN SCREEN_FIXTURES SCREEN_SAMPLE CLOSE_WINDOW [boxes]
# The entry names pcxview-open, found on PATH as when installed. With "boxes", only the
# failures' message boxes are checked (on a server with nothing but its built-in fonts).
set -u
. "$(dirname "$0")/screen_helpers.sh"
ENTRY=$1 OPEN=$2 FIXTURES=$3 SAMPLE=$4 CLOSE=$5 ONLY=${6:-}
WORK=$(mktemp -d)
trap 'for p in $(pgrep -f "$WORK/") $(jobs -p); do kill $p 2>/dev/null; done; rm -rf "$WORK"' EXIT
export PATH="$(dirname "$OPEN"):$PATH"
cd "$WORK" || exit 1
"$FIXTURES" . || exit 1
NBSP=$'\u00a0'

launch() { setsid gio launch "$ENTRY" "$1" < /dev/null > out.txt 2> err.txt; }

# No process of the run is left: each has the work folder in its command line.
run_over() { ! pgrep -f "$WORK/" >/dev/null; }

shows() { import -window "$1" -depth 8 shot.ppm 2>/dev/null && "$SAMPLE" shot.ppm "$2" 2>/dev/null; }

# Pictures whose paths the command line's words could not carry: each opens that picture,
# named in the title as the path reads; a key ends it with the report.
mkdir "with blanks" "caf$'\u00e9'"
cp ramp.pcx "with blanks/my ramp.pcx"
cp checker.pcx "caf$'\u00e9'/$'\u00fc'ber.pcx"
cp noise.pcx -- "-noise.pcx"
[ "$ONLY" = boxes ] ||
for case in "with blanks/my ramp.pcx:ramp" "caf$'\u00e9'/$'\u00fc'ber.pcx:checker" "-noise.pcx:noise"; do
  name=${case%:*} expected=${case##*:}.ppm
  launch "$WORK/$name"
  WID=$(timeout 20 xdotool search --sync --onlyvisible --name "^pcxview - " | head -1)
  [ -n "$WID" ] || { fail "$name: no window"; continue; }
  [ "$(xdotool getwindowname "$WID")" = "pcxview - ${WORK// /$NBSP}/${name// /$NBSP}" ] ||
    fail "$name: title $(xdotool getwindowname "$WID")"
  await shows "$WID" "$expected" || fail "$name: the window does not show $expected $(kept_as shot.ppm "${name//\//-}.ppm")"
  xdotool windowfocus --sync "$WID" 2>/dev/null; xdotool key x
  await run_over || fail "$name: the run did not end"
  grep -q '^PCX X Size      :   320' out.txt || fail "$name: no report"
done

# A failure shows its error line in a message box until it is dismissed, by Return, by a
# click on OK or by closing it; stderr has the line too. The box's text is drawn (the window
# holds more black than its frame and button) and is as wide as the line.
box() { xwininfo -root -tree | grep -q '"pcxview": ("pcxview"'; }
# The server takes a client's windows away when it reads the client's end, which may come a
# moment after the process is gone: the next run's box is not the last one's.
no_box() { ! box; }
geometry() {
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print "X=" $4}
    /Absolute upper-left Y/ {print "Y=" $4} /Width/ {print "W=" $2} /Height/ {print "H=" $2}')"
}
# A picture on a pipe cannot seek to its palette: a run-time error, on stdout.
printf 'P' > "not a picture.pcx"
mkfifo "on a pipe.pcx"
for case in "not a picture.pcx:err.txt:key:Error: This is not a valid PCX image file." \
            "gone away.pcx:err.txt:click:Error: File not open $WORK/gone${NBSP}away.pcx" \
            "on a pipe.pcx:out.txt:close:Runtime error 100 at 0003:0001."$'\r'; do
  name=${case%%:*} rest=${case#*:}
  said=${rest%%:*} rest=${rest#*:}
  dismiss=${rest%%:*} line=${rest#*:}
  # The writer blocks in its open of the pipe until the run opens it: it holds nothing of
  # this script's meanwhile (its output is where ctest waits for the test's end).
  [ -p "$name" ] && { (exec > /dev/null 2>&1; exec cat ramp.pcx > "$name") & }
  launch "$WORK/$name"
  await box || { fail "$name: no message box"; continue; }
  BOX=$(xdotool search --name '^pcxview$' | head -1)
  import -window "$BOX" "box-${name// /-}.png"
  [ "$(cat $said)" = "$line" ] || fail "$name: $said has $(cat $said)"
  run_over && fail "$name: the run did not wait for the box"
  # The line's characters, 6 pixels each in the fixed font, fit in the box; its ink is more
  # than the OK button's.
  geometry "$BOX"
  text=${line%$'\r'}
  [ "$W" -ge $((${#text} * 6)) ] || fail "$name: a box $W wide for ${#text} characters"
  ink=$(convert "box-${name// /-}.png" -threshold 50% -negate -format '%[fx:mean*w*h]' info: 2>/dev/null)
  [ "${ink%.*}" -gt 500 ] 2>/dev/null || fail "$name: the box holds no text (${ink:-no} dark pixels)"
  case $dismiss in
    key)
      # No window manager gives the box the focus: the key goes to the window under the pointer.
      xdotool mousemove $((X + W / 2)) $((Y + H / 4)) key Return ;;
    click)
      OK=$(xdotool search --name '^OK$' | head -1)
      geometry "$OK"
      xdotool mousemove $((X + W / 2)) $((Y + H / 2)) click 1 ;;
    close) "$CLOSE" "$BOX" ;;
  esac
  await run_over && await no_box || fail "$name: the box did not go by $dismiss"
done
for box in box-*.png; do [ -e "$box" ] && keep_passed "$box" "$box"; done

[ $FAILED -eq 0 ] && echo "desktop tests passed"
exit $FAILED
