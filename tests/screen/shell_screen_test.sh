#!/bin/bash
# The shell's screen around a run of the real pcxview in a real terminal, on the X display
# this runs under (tests/virtual_display.py): what the shell showed before the run is what
# the terminal shows after it, pixel for pixel, however the terminal took the view's
# questions and drawing (rxvt-unicode prints a string it does not know; st takes sixel's
# questions for a scroll and keeps no scrollback). xterm-shrunk: xterm as a VT340 (sixel),
# its window made smaller while the picture waits: its shell's screen after the run is what a
# program that only takes the alternate screen and gives it back leaves (xterm cuts the main
# screen to the smaller window around where the cursor is when it shrinks).
#   shell_screen_test.sh TERMINAL PCXVIEW SCREEN_FIXTURES
# TERMINAL: urxvt, st or xterm-shrunk.
set -u
. "$(dirname "$0")/screen_helpers.sh"
TERMINAL=$1 PCXVIEW=$2 FIXTURES=$3
WORK=$(mktemp -d)
TERMINAL_PID=0
trap '[ $TERMINAL_PID -gt 0 ] && kill $TERMINAL_PID 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
"$FIXTURES" . > /dev/null || exit 1
ln -s "$PCXVIEW" pcxview

# What runs in the terminal: a screen full of the shell's lines, then, once told, the
# picture; then nothing until the test ends.
cat > in_terminal.sh <<'SCRIPT'
#!/bin/bash
for line in $(seq 60); do echo "line $line of what the shell showed before the run"; done
printf 'prompt$ '
# The terminal has taken all of it once it answers what follows it.
python3 -c '
import os, termios, tty
saved = termios.tcgetattr(0)
tty.setraw(0)
os.write(1, b"\033[c")
answer = b""
while not answer.endswith(b"c"):
    answer += os.read(0, 1)
termios.tcsetattr(0, termios.TCSANOW, saved)'
echo "$WINDOWID" > wid.new && mv wid.new wid
while [ ! -e go ]; do sleep 0.05; done
# Over SSH: no display, so that the view is the terminal's. BASELINE: the alternate screen
# taken and given back, nothing drawn, until a key.
if [ -n "${BASELINE:-}" ]; then
  sh -c 'echo $$ > pid; exec python3 ./baseline.py'
else
  env -u DISPLAY sh -c 'echo $$ > pid; exec ./pcxview "$1" > report.txt 2> stderr.txt' sh "$1"
fi
echo $? > status.new
mv status.new status
exec tail -f /dev/null
SCRIPT
chmod +x in_terminal.sh
cat > baseline.py <<'PY'
import os, termios, tty
saved = termios.tcgetattr(0)
tty.setraw(0)
os.write(1, b"\033[?1049h\033[2J")
os.read(0, 1)
os.write(1, b"\033[?1049l")
termios.tcsetattr(0, termios.TCSANOW, saved)
with open("report.txt", "w") as report:
    report.write("PCX X Size      :   320\n")
PY

# A screenshot of the terminal's window once two in a row agree (the terminal has drawn).
settled_shot() {
  local into=$1
  import -window "$WID" -depth 8 "$into" 2>/dev/null || return 1
  import -window "$WID" -depth 8 settled.ppm 2>/dev/null && cmp -s "$into" settled.ppm
}

focused() {
  xdotool windowfocus --sync "$WID" 2>/dev/null && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$WID" ]
}

# The monitor has drawn again since it had written WRITTEN bytes, and both wait.
drawn_again() {
  local monitor
  monitor=$(awk '{print $1}' /proc/$1/task/$1/children 2>/dev/null)
  [ -n "$monitor" ] && [ "$(sed -n 's/^wchar: //p' /proc/$monitor/io 2>/dev/null)" -gt "$2" ] && in_key_wait "$1"
}

written() {
  sed -n 's/^wchar: //p' /proc/$(awk '{print $1}' /proc/$1/task/$1/children)/io
}

run() {
  local picture=$1
  rm -f wid pid status go report.txt before.ppm after.ppm
  case $TERMINAL in
    urxvt) urxvt -geometry 80x24+0+0 -e ./in_terminal.sh "$picture.pcx" 2> terminal.log & ;;
    st) st -g 80x24+0+0 -e ./in_terminal.sh "$picture.pcx" 2> terminal.log & ;;
    xterm-shrunk)
      BASELINE="${BASELINE:-}" xterm -ti vt340 -xrm 'XTerm*decTerminalID: vt340' -xrm 'XTerm*numColorRegisters: 256' \
        -geometry 80x24+0+0 -e ./in_terminal.sh "$picture.pcx" 2> terminal.log & ;;
  esac
  TERMINAL_PID=$!
  await test -s wid || { fail "$picture: $TERMINAL did not start"; return; }
  WID=$(cat wid)
  # Focused before the first screenshot: the cursor is drawn as it will be at the end.
  await focused || { fail "$picture: $TERMINAL never had the focus"; return; }
  await settled_shot before.ppm || { fail "$picture: no screenshot of $TERMINAL"; return; }
  touch go
  if [ -n "${BASELINE:-}" ]; then
    await test -s pid && await asleep "$(cat pid)" || { fail "baseline: never waited for its key"; return; }
  else
    await test -s pid && await in_key_wait "$(cat pid)" || { fail "$picture: never waited for its key"; return; }
  fi
  [ -s status ] && fail "$picture: the run ended before its key"
  if [ $TERMINAL = xterm-shrunk ]; then
    local before_resize=0
    [ -z "${BASELINE:-}" ] && before_resize=$(written "$(cat pid)")
    xdotool windowsize --sync "$WID" 300 200
    [ -z "${BASELINE:-}" ] && { await drawn_again "$(cat pid)" "$before_resize" || fail "$picture: not drawn again after the resize"; }
  fi
  xdotool windowfocus --sync "$WID" 2>/dev/null
  xdotool key x
  await test -s status || { fail "$picture: the key did not end the run"; return; }
  [ "$(cat status)" = 0 ] || fail "$picture: exit code $(cat status)"
  grep -q '^PCX X Size' report.txt || fail "$picture: no report"
  # The shell's screen as it was: the same pixels, once the terminal has drawn them.
  [ -n "${EXPECTED:-}" ] && cp "$EXPECTED" before.ppm
  if [ -n "${BASELINE:-}" ]; then
    await settled_shot "$BASELINE" || fail "baseline: no screenshot"
    echo "the baseline in $TERMINAL: taken"
  elif await sh -c 'import -window "$1" -depth 8 after.ppm 2>/dev/null && cmp -s before.ppm after.ppm' sh "$WID"; then
    echo "$picture in $TERMINAL: the shell's screen as it was"
  else
    fail "$picture in $TERMINAL: the shell's screen is not as it was after the run" \
      "$(kept_as before.ppm "$picture-$TERMINAL-before.ppm") $(kept_as after.ppm "$picture-$TERMINAL-after.ppm")"
  fi
  kill $TERMINAL_PID; wait $TERMINAL_PID 2>/dev/null; TERMINAL_PID=0
}

if [ $TERMINAL = xterm-shrunk ]; then
  BASELINE=$WORK/baseline.ppm run checker
  EXPECTED=$WORK/baseline.ppm run checker
  EXPECTED=$WORK/baseline.ppm run ramp
else
  run checker
  run ramp
fi

[ $FAILED -eq 0 ] && echo "$TERMINAL: the shell's screen kept"
exit $FAILED
