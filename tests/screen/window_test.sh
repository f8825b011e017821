#!/bin/bash
# The real pcxview in its real window, on the X display this runs under (tests/virtual_display.py):
#   window_test.sh PCXVIEW SCREEN_FIXTURES SCREEN_SAMPLE CLOSE_WINDOW [RGB-BITS]
# With RGB-BITS (565: a 16-bit screen; 101010: a 30-bit one; 888 for another kind of server),
# only the pictures are checked, each pixel in the nearest colour the screen has; with 8 (an
# 8-bit PseudoColor screen), each pixel exact through the window's own colormap.
set -u
. "$(dirname "$0")/screen_helpers.sh"
PCXVIEW=$1 FIXTURES=$2 SAMPLE=$3 CLOSE=$4 BITS=${5:-}
ICONS=$(cd "$(dirname "$0")/../../data/icons/hicolor" && pwd)
WORK=$(mktemp -d)
trap '[ -n "$PID" ] && kill $PID 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
"$FIXTURES" . || exit 1
PID= WID=
# Screenshots of 8 bits a channel, 16 for a screen of more: ImageMagick takes a 10-bit level
# down to 8 bits by truncating it (16 of 1023, a 6-bit level of 1, becomes 3 of 255, which
# reads 0).
SHOT_DEPTH=8
[ ${#BITS} -eq 6 ] && SHOT_DEPTH=16
# An 8-bit screen's colours are the DAC's own, exactly as on a 24-bit one.
SAMPLE_BITS=$BITS
[ "$BITS" = 8 ] && SAMPLE_BITS=

await_key_wait() { await in_key_wait "$1" || fail "the viewer never waited for its key"; }

# Starts the viewer on a picture, stdin at its end (so the wait is the window's), and waits
# for its window and its key wait.
start() {
  "$PCXVIEW" "$1" < /dev/null > "$WORK/report.txt" 2> "$WORK/stderr.txt" &
  PID=$!
  WID=$(timeout 20 xdotool search --sync --onlyvisible --name "^pcxview - " | head -1)
  [ -n "$WID" ] || { fail "$1: no window"; return 1; }
  await_key_wait $PID
}

running() { kill -0 $PID 2>/dev/null; }

# Waits (a while) for the viewer to end and checks the outcome.
expect_end() {
  local what=$1 status
  await eval '! running'
  if running; then fail "$what: the wait did not end"; kill $PID; wait $PID 2>/dev/null; return; fi
  wait $PID; status=$?
  [ $status -eq 0 ] || fail "$what: exit code $status"
  grep -q '^PCX X Size      :   320' report.txt || fail "$what: no report"
  xdotool search --name "^pcxview - " >/dev/null 2>&1 && fail "$what: window left behind"
  return 0
}

# The window shows the picture, or does so soon (after a resize, it is drawn again).
shot_matches() {
  local what=$1 expected=$2
  for _ in $(seq 40); do
    import -window "$WID" -depth $SHOT_DEPTH shot.ppm || { fail "$what: no screenshot"; return; }
    "$SAMPLE" shot.ppm "$expected" $SAMPLE_BITS > sample.txt && { keep_passed shot.ppm "$what.ppm"; return 0; }
    sleep 0.05
  done
  cat sample.txt
  fail "$what: the window does not show the picture $(kept_as shot.ppm "$what.ppm")"
}

key() { xdotool windowfocus --sync "$WID" 2>/dev/null; xdotool key --delay 50 "$@"; }

# The monitor has made the screenshot FILE: the file is there and the monitor is back in its
# wait (in poll), so the file is whole and every key pressed before it has been taken.
screenshot_made() {
  local monitor
  monitor=$(awk '{print $1}' /proc/$PID/task/$PID/children 2>/dev/null)
  [ -e "$1" ] && [ -n "$monitor" ] && [ "$(cut -d' ' -f1 /proc/$monitor/syscall 2>/dev/null)" = 7 ]
}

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
  [ -s stderr.txt ] && fail "$picture: said $(cat stderr.txt)"
done
if [ -n "$BITS" ]; then
  [ $FAILED -eq 0 ] && echo "window tests at $BITS passed"
  exit $FAILED
fi

# PCXVIEW_VIEW=none: no window though the display answers, and the run ends as a headless one.
PCXVIEW_VIEW=none timeout 20 "$PCXVIEW" ramp.pcx < /dev/null > report.txt 2> stderr.txt
status=$?
[ $status -eq 0 ] && grep -q '^PCX X Size' report.txt && [ ! -s stderr.txt ] ||
  fail "PCXVIEW_VIEW=none: exit code $status, said '$(cat stderr.txt)'"
xdotool search --name "^pcxview - " >/dev/null 2>&1 && fail "PCXVIEW_VIEW=none: a window"

# Resized to another shape: the picture keeps 4:3 between black bars, redrawn at the new size.
for size in "1000 500" "400 700"; do
  start checker.pcx || continue
  xdotool windowsize --sync "$WID" $size
  shot_matches "checker at $size" checker.ppm
  key x
  expect_end "checker at $size"
done

# The window's own keys and keys that give nothing keep the picture; the screenshot holds the
# frame; closing the window ends the wait. A screenshot after a key shows that the monitor has
# taken the key.
start noise.pcx && {
  key shift ctrl alt ctrl+F5
  await screenshot_made pcxview-0001.png || fail "no screenshot pcxview-0001.png"
  running || fail "shift, ctrl or alt ended the wait"
  key ctrl+F5
  await screenshot_made pcxview-0002.png || fail "no screenshot pcxview-0002.png"
  running || fail "ctrl+F5 ended the wait"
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
  # Without a window manager the display cannot go full screen: the title says so, and the
  # wait goes on.
  key alt+Return
  said_no_fullscreen() {
    [ "$(xdotool getwindowname "$WID")" = "pcxview - noise.pcx: no full screen: no window manager on this display offers it" ]
  }
  await said_no_fullscreen || fail "Alt+Enter without a window manager: title '$(xdotool getwindowname "$WID")'"
  key alt+Return ctrl+F5
  await screenshot_made pcxview-0003.png || fail "no screenshot pcxview-0003.png"
  running || fail "alt+Return ended the wait"
  "$CLOSE" "$WID"
  expect_end "closing the window"
}

# A header that says the picture is not 320 x 200 x 8: the title says so.
cp ramp.pcx wide.pcx
printf '\x04' | dd of=wide.pcx bs=1 seek=3 conv=notrunc status=none           # 4 bits a pixel
printf '\x7f\x02\xdf\x01' | dd of=wide.pcx bs=1 seek=8 conv=notrunc status=none  # to 639, 479
start wide.pcx && {
  title=$(xdotool getwindowname "$WID")
  [ "$title" = "pcxview - wide.pcx (not 320 x 200 x 8: 640 x 480, 4 bits x 1 plane)" ] ||
    fail "a 640 x 480 x 4 header: title '$title'"
  key x
  expect_end "wide.pcx"
}

# What the desktop reads: the process and the machine, the icon (the installed one's pixels),
# pings answered, and a name beyond ASCII in a type that says its encoding (Latin-1 STRING).
cp ramp.pcx "$(printf '\303\251t\303\251.pcx')"
start "$(printf '\303\251t\303\251.pcx')" && {
  monitor=$(awk '{print $1}' /proc/$PID/task/$PID/children)
  xprop -id "$WID" _NET_WM_PID | grep -qx "_NET_WM_PID(CARDINAL) = $monitor" ||
    fail "_NET_WM_PID: $(xprop -id "$WID" _NET_WM_PID)"
  xprop -id "$WID" WM_CLIENT_MACHINE | grep -qxF "WM_CLIENT_MACHINE(STRING) = \"$(uname -n)\"" ||
    fail "WM_CLIENT_MACHINE: $(xprop -id "$WID" WM_CLIENT_MACHINE)"
  name=$(xprop -id "$WID" -f WM_NAME 8x WM_NAME)
  case $name in "WM_NAME(STRING) = 0x70, "*"0x20, 0xe9, 0x74, 0xe9, 0x2e, 0x70, 0x63, 0x78") ;;
    *) fail "WM_NAME is not the Latin-1 name: $name" ;; esac
  xprop -id "$WID" -notype -f _NET_WM_ICON 32c _NET_WM_ICON > icon.txt
  python3 - "$ICONS/16x16/apps/pcxview.png" icon.txt <<'PY' || fail "_NET_WM_ICON's 16 x 16 is not the installed icon"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
width, height = struct.unpack(">II", data[16:24])
chunks, at = b"", 8
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    if kind == b"IDAT":
        chunks += data[at + 8:at + 8 + length]
    at += 12 + length
raw = zlib.decompress(chunks)
stride = 1 + 4 * width
expected = [width, height]
for y in range(height):
    row = raw[y * stride + 1:(y + 1) * stride]  # filter 0 throughout
    for x in range(width):
        r, g, b, a = row[4 * x:4 * x + 4]
        expected.append(a << 24 | r << 16 | g << 8 | b)
said = [int(n) for n in open(sys.argv[2]).read().split("=", 1)[1].replace(",", " ").split()]
sys.exit(0 if said[:len(expected)] == expected else 1)
PY
  "$CLOSE" --ping "$WID" || fail "no answer to _NET_WM_PING"
  key x
  expect_end "a name beyond ASCII"
}

# A screenshot that cannot be written is said in the title and on stderr, and the wait goes on.
mkdir gone && cd gone && start ../noise.pcx && {
  cd .. && rmdir gone || fail "gone: not removed"
  key ctrl+F5
  said_unwritable() {
    title=$(xdotool getwindowname "$WID")
    case $title in "pcxview - ../noise.pcx: no screenshot: pcxview-0001.png cannot be made here: "*) ;;
      *) return 1 ;; esac
    grep -q '^pcxview: no screenshot: pcxview-0001.png cannot be made here: ' stderr.txt
  }
  await said_unwritable ||
    fail "an unwritable screenshot: title '$title', stderr '$(cat stderr.txt)'"
  running || fail "an unwritable screenshot ended the wait"
  key x
  expect_end "after an unwritable screenshot"
}
cd "$WORK"

# Every name up to pcxview-9999.png taken: said as other screenshot failures are.
mkdir full && cd full && touch pcxview-{0001..9999}.png && start ../noise.pcx && {
  key ctrl+F5
  said_full() {
    [ "$(xdotool getwindowname "$WID")" = "pcxview - ../noise.pcx: no screenshot: every name up to pcxview-9999.png is taken here" ] &&
      grep -qx 'pcxview: no screenshot: every name up to pcxview-9999.png is taken here' "$WORK/stderr.txt"
  }
  await said_full || fail "every name taken: title '$(xdotool getwindowname "$WID")', stderr '$(cat "$WORK/stderr.txt")'"
  # A name freed since: the next screenshot takes it, the lowest free, whatever failed before.
  rm pcxview-0002.png
  key ctrl+F5
  await screenshot_made pcxview-0002.png || fail "after a failed screenshot, pcxview-0002.png freed was not taken"
  cd "$WORK"
  key x
  expect_end "with every name taken"
}
cd "$WORK" && rm -rf full

# The window destroyed by another client, or its connection cut (as xkill does): the wait
# ends as closing the window does, with at most a line of our own.
start checker.pcx && {
  "$CLOSE" --destroy "$WID"
  expect_end "the window destroyed from outside"
  [ -s stderr.txt ] && fail "the window destroyed from outside: said $(cat stderr.txt)"
}
start checker.pcx && {
  xdotool windowkill "$WID"
  expect_end "the connection to the display cut"
  [ "$(cat stderr.txt)" = "pcxview: the X display went away" ] ||
    fail "the connection to the display cut: said '$(cat stderr.txt)'"
}

# A library the monitor cannot open (here a broken libxcb found first): one line says why
# and what to install, and the run goes on as a headless one.
mkdir -p broken && : > broken/libxcb.so.1 && : > broken/libchafa.so.0
LD_LIBRARY_PATH=$WORK/broken timeout 20 setsid "$PCXVIEW" ramp.pcx < /dev/null > report.txt 2> stderr.txt
status=$?
[ $status -eq 0 ] && grep -q '^PCX X Size' report.txt &&
  [ "$(cat stderr.txt)" = "pcxview: no window: libxcb cannot be loaded (install the Debian package libxcb1)" ] ||
  fail "libxcb that cannot be loaded: exit code $status, said '$(cat stderr.txt)'"

# SIGINT sent by kill, not typed: a break, as always.
start checker.pcx && {
  kill -INT $PID
  wait $PID; status=$?
  [ $status -eq 255 ] && [ ! -s report.txt ] || fail "SIGINT during the window's wait: exit code $status"
}

# SDL's dummy driver, as CI sets it: no window, the run goes on as a headless one.
SDL_VIDEODRIVER=dummy timeout 20 setsid "$PCXVIEW" ramp.pcx < /dev/null > report.txt 2> stderr.txt
[ $? -eq 0 ] && grep -q '^PCX X Size' report.txt && [ ! -s stderr.txt ] ||
  fail "SDL_VIDEODRIVER=dummy: not a headless run"

# Runs COMMAND in a tmux pane of its own, its exit code to tty-status.txt, and sets PID to
# the pcxview it started (empty when none started).
start_in_tmux() {
  rm -f tty-status.txt
  tmux -L "window$$" -f /dev/null new-session -d -x 80 -y 24 "$1; echo \$? > tty-status.txt"
  PID=
  await pane_runs_pcxview
}
# Sets PID to the pcxview that the pane runs.
pane_runs_pcxview() { PID=$(pgrep -x -P "$(tmux -L "window$$" display -p '#{pane_pid}')" pcxview); }
# The pane's run has ended with exit code 0 and its report.
pane_ended_with_report() {
  await test -s tty-status.txt
  [ "$(cat tty-status.txt 2>/dev/null)" = 0 ] && grep -q '^PCX X Size' tty-report.txt
}
IN_WINDOW="DISPLAY=$DISPLAY XAUTHORITY=${XAUTHORITY:-} '$PCXVIEW' ramp.pcx > tty-report.txt"

# Ctrl-C typed in the launching terminal while the window waits is the key, as in the
# terminal view.
start_in_tmux "$IN_WINDOW"
if [ -n "$PID" ]; then
  await_key_wait "$PID"
  tmux -L "window$$" send-keys C-c
  pane_ended_with_report || fail "Ctrl-C in the terminal: status '$(cat tty-status.txt 2>/dev/null)'"
else
  fail "Ctrl-C in the terminal: the viewer did not start in tmux"
fi
tmux -L "window$$" kill-server 2>/dev/null

# The same after a stop and a continue: the stop gave the launching terminal back, and the
# continue takes raw mode again, so that Ctrl-C is still the key and not a break.
start_in_tmux "$IN_WINDOW"
if [ -n "$PID" ]; then
  await_key_wait "$PID"
  kill -TSTP "$PID"
  await stopped "$PID"
  kill -CONT "$PID"
  # Waiting again once the terminal is raw again (its keys no longer signals).
  raw_again() { stty -F "$1" -a 2>/dev/null | grep -q -- ' -isig'; }
  TTY=$(tmux -L "window$$" display -p '#{pane_tty}')
  await raw_again "$TTY"
  await_key_wait "$PID"
  tmux -L "window$$" send-keys C-c
  pane_ended_with_report ||
    fail "Ctrl-C in the terminal after a stop and a continue: status '$(cat tty-status.txt 2>/dev/null)'"
else
  fail "Ctrl-C after a stop: the viewer did not start in tmux"
fi
tmux -L "window$$" kill-server 2>/dev/null

# The same for the terminal view's library, libchafa, which draws on a terminal without
# colours (a terminal with colours gets cells of our own), with no display.
start_in_tmux "env -u DISPLAY TERM=vt100 LD_LIBRARY_PATH=$WORK/broken '$PCXVIEW' ramp.pcx > tty-report.txt 2> tty-stderr.txt"
# Headless, the program itself waits for the terminal's key.
[ -n "$PID" ] && await asleep "$PID"
tmux -L "window$$" send-keys x
pane_ended_with_report &&
  [ "$(cat tty-stderr.txt)" = "pcxview: no terminal view: libchafa cannot be loaded (install the Debian package libchafa0)" ] ||
  fail "libchafa that cannot be loaded: status '$(cat tty-status.txt 2>/dev/null)', said '$(cat tty-stderr.txt 2>/dev/null)'"
tmux -L "window$$" kill-server 2>/dev/null


# A keymap changed during the wait (xmodmap here; another layout, or a virtual keyboard's
# keymap for each command, the same way): keys mean what the new one says. Last, as the
# keymap stays so on this display.
mkdir keymap && cd keymap && start ../noise.pcx && {
  xmodmap -e "keycode 71 = Escape" -e "keycode 9 = F5" || fail "xmodmap refused the new keymap"
  key ctrl+F5
  await screenshot_made pcxview-0001.png || fail "a new keymap: Ctrl+F5 made no screenshot"
  running || fail "a new keymap: Ctrl+F5 ended the wait"
  cd "$WORK"
  key x
  expect_end "a letter after a new keymap"
}
cd "$WORK"

# A byte of a redirected stdin ends the wait as a key does, window or not.
printf y | timeout 20 "$PCXVIEW" ramp.pcx > report.txt
[ $? -eq 0 ] && grep -q '^PCX X Size' report.txt || fail "a byte of stdin did not end the wait"

[ $FAILED -eq 0 ] && echo "window tests passed"
exit $FAILED
