#!/bin/bash
# The desktop entry, launched as a file manager launches it (gio, with no terminal), on the
# X display this runs under (tests/virtual_display.py):
#   desktop_test.sh DESKTOP_ENTRY PCXVIEW_OPEN SCREEN_FIXTURES SCREEN_SAMPLE
# The entry names pcxview-open, found on PATH as when installed.
set -u
. "$(dirname "$0")/screen_helpers.sh"
ENTRY=$1 OPEN=$2 FIXTURES=$3 SAMPLE=$4
WORK=$(mktemp -d)
trap 'for p in $(pgrep -f "$WORK/"); do kill $p; done; rm -rf "$WORK"' EXIT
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
for case in "with blanks/my ramp.pcx:ramp" "caf$'\u00e9'/$'\u00fc'ber.pcx:checker" "-noise.pcx:noise"; do
  name=${case%:*} expected=${case##*:}.ppm
  launch "$WORK/$name"
  WID=$(timeout 20 xdotool search --sync --onlyvisible --name "^pcxview - " | head -1)
  [ -n "$WID" ] || { fail "$name: no window"; continue; }
  [ "$(xdotool getwindowname "$WID")" = "pcxview - ${WORK// /$NBSP}/${name// /$NBSP}" ] ||
    fail "$name: title $(xdotool getwindowname "$WID")"
  await shows "$WID" "$expected" || fail "$name: the window does not show $expected"
  xdotool windowfocus --sync "$WID" 2>/dev/null; xdotool key x
  await run_over || fail "$name: the run did not end"
  grep -q '^PCX X Size      :   320' out.txt || fail "$name: no report"
done

# A failure shows its error line in a message box until it is closed; stderr has it too.
box() { xwininfo -root -tree | grep -q '"pcxview": ()'; }
# A picture on a pipe cannot seek to its palette: a run-time error, on stdout.
printf 'P' > "not a picture.pcx"
mkfifo "on a pipe.pcx"
for case in "not a picture.pcx:err.txt:Error: This is not a valid PCX image file." \
            "gone away.pcx:err.txt:Error: File not open $WORK/gone${NBSP}away.pcx" \
            "on a pipe.pcx:out.txt:Runtime error 100 at 0003:0001."$'\r'; do
  name=${case%%:*} rest=${case#*:}
  said=${rest%%:*} line=${rest#*:}
  [ -p "$name" ] && { cat ramp.pcx > "$name" 2>/dev/null & }
  launch "$WORK/$name"
  await box || { fail "$name: no message box"; continue; }
  import -window root "box-${name// /-}.png"
  [ "$(cat $said)" = "$line" ] || fail "$name: $said has $(cat $said)"
  run_over && fail "$name: the run did not wait for the box"
  eval "$(xwininfo -name pcxview | awk '/Absolute upper-left X/ {print "X=" $4}
    /Absolute upper-left Y/ {print "Y=" $4} /Width/ {print "W=" $2} /Height/ {print "H=" $2}')"
  # No window manager gives the box the focus: the key goes to the window under the pointer.
  xdotool mousemove $((X + W / 2)) $((Y + H / 2)) key Return
  await run_over || fail "$name: the box did not close"
done
[ -n "${KEEP_SHOTS:-}" ] && cp box-*.png "$KEEP_SHOTS"/

[ $FAILED -eq 0 ] && echo "desktop tests passed"
exit $FAILED
