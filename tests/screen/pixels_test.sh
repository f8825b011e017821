#!/bin/bash
# The real pcxview in a terminal that draws pixels, on the X display this runs under
# (tests/virtual_display.py): the picture drawn as an image, pixel for pixel.
#   pixels_test.sh TERMINAL PCXVIEW SCREEN_FIXTURES IMAGE_SAMPLE
# TERMINAL: xterm (as a VT340 with 256 colour registers: sixel) or kitty (its own graphics).
set -u
. "$(dirname "$0")/screen_helpers.sh"
TERMINAL=$1 PCXVIEW=$2 FIXTURES=$3 SAMPLE=$4
WORK=$(mktemp -d)
TERMINAL_PID=0
trap '[ $TERMINAL_PID -gt 0 ] && kill $TERMINAL_PID 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
"$FIXTURES" . || exit 1
ln -s "$PCXVIEW" pcxview

# The terminal's background: a colour no DAC entry gives in sixel's percent, so that the
# picture is the box of everything else.
BACKGROUND=1,254,1

# What runs in the terminal: the picture, then what the terminal's input and settings are
# left as, then nothing until the test ends.
cat > in_terminal.sh <<'SCRIPT'
#!/bin/bash
echo "$WINDOWID" > wid.new && mv wid.new wid
stty -g > stty.before
# The terminal is up once it answers: a terminal just started may answer later than the
# view waits for a terminal that answers nothing.
python3 -c '
import os, termios, tty
saved = termios.tcgetattr(0)
tty.setraw(0)
os.write(1, b"\033[c")
answer = b""
while not answer.endswith(b"c"):
    answer += os.read(0, 1)
termios.tcsetattr(0, termios.TCSANOW, saved)'

# Over SSH: no display, so that the view is the terminal's.
env -u DISPLAY sh -c 'echo $$ > pid; exec ./pcxview "$1" > report.txt 2> stderr.txt' sh "$1"
echo $? > status.new
stty -g > stty.after
python3 -c 'import fcntl, struct, termios; print(struct.unpack("i", fcntl.ioctl(0, termios.FIONREAD, b"    "))[0])' > unread
mv status.new status
exec tail -f /dev/null
SCRIPT
chmod +x in_terminal.sh

# Takes screenshots until the picture is there, right (and SIZE, when given), or a while
# has passed.
picture_shown() {
  local what=$1 expected=$2 size=${3:-}
  for _ in $(seq 100); do
    import -window "$WID" -depth 8 shot.ppm 2>/dev/null && "$SAMPLE" shot.ppm "$expected" $BACKGROUND > sample.txt 2>&1 &&
      { [ -z "$size" ] || grep -q "^picture at [0-9]*,[0-9]*,$size\$" sample.txt; } &&
      { echo "$what: $(tr '\n' ' ' < sample.txt)"; keep_passed shot.ppm "$what.ppm"; return 0; }
    sleep 0.1
  done
  fail "$what: the picture is not shown as it is $(kept_as shot.ppm "$what.ppm")"
  cat sample.txt
  return 1
}

# run PICTURE COLUMNSxROWS [WIDTHxHEIGHT IMAGE]: the terminal's size in cells, then the size
# in pixels it is resized to while the picture waits, with the image's size after it.
# END says how the run ends: key (the default), term (SIGTERM to pcxview: 255 and no report)
# or monitor (pcxview-monitor killed: the wait ends as with a key). REGISTERS: xterm's.
# STOP=yes stops the run first (SIGTSTP, as Ctrl-Z; the screen is given back) and continues
# it (SIGCONT, as fg: the picture again).
# Takes screenshots until the area shows nothing but the background, once the terminal has
# drawn what it was sent last, or a while has passed.
picture_gone() {
  local what=$1 area=$2
  [ -n "$area" ] || return
  for _ in $(seq 100); do
    import -window "$WID" -depth 8 after.ppm 2>/dev/null && "$SAMPLE" after.ppm - $BACKGROUND "$area" > gone.txt &&
      return 0
    sleep 0.1
  done
  fail "$what: the picture stays $(kept_as after.ppm "$what.ppm")"
  cat gone.txt
}

run() {
  local picture=$1 geometry=$2 resized=${3:-} image=${4:-}
  rm -f wid pid status unread stty.* report.txt
  local columns=${geometry%x*} rows=${geometry#*x}
  case $TERMINAL in
    xterm)
      xterm -ti vt340 -xrm 'XTerm*decTerminalID: vt340' -xrm "XTerm*numColorRegisters: ${REGISTERS:-256}" \
        -bg "rgb:01/fe/01" -fg black -geometry "$geometry+0+0" -e ./in_terminal.sh "$picture.pcx" & ;;
    kitty)
      # Mesa's software renderer gives the OpenGL that kitty needs.
      LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o background=#01fe01 -o foreground=#000000 \
        -o window_padding_width=0 -o remember_window_size=no -o initial_window_width=${columns}c \
        -o initial_window_height=${rows}c -o linux_display_server=x11 \
        ./in_terminal.sh "$picture.pcx" 2> terminal.log & ;;
  esac
  TERMINAL_PID=$!
  await test -s wid && await test -s pid || { fail "$picture: xterm did not start"; return; }
  WID=$(cat wid)
  await asleep "$(cat pid)" || { fail "$picture: never waited for its key"; return; }
  picture_shown "$picture in $geometry" $picture.ppm
  if [ -n "$resized" ]; then
    xdotool windowsize "$WID" ${resized%x*} ${resized#*x}
    picture_shown "$picture resized to $resized" $picture.ppm "$image"
  fi
  local area
  area=$(sed -n 's/^picture at //p' sample.txt | head -1)
  if [ "${STOP:-}" = yes ]; then
    local program monitor
    program=$(cat pid)
    monitor=$(cat /proc/$program/task/*/children)
    kill -TSTP $program
    await stopped $program && await stopped $monitor || fail "$picture: not stopped"
    picture_gone "$picture, stopped" "$area"
    kill -CONT $monitor $program
    picture_shown "$picture, continued" $picture.ppm
  fi
  [ -s status ] && fail "$picture: the run ended before its key"
  local end=${END:-key} expected=0
  case $end in
    key) xdotool windowfocus --sync "$WID" 2>/dev/null; xdotool key x ;;
    term) kill -TERM "$(cat pid)"; expected=255 ;;
    monitor) kill -KILL "$(cat /proc/$(cat pid)/task/*/children)" ;;
  esac
  await test -s status || { fail "$picture: the $end did not end the run"; return; }
  [ "$(cat status)" = $expected ] || fail "$picture, $end: exit code $(cat status)"
  if [ $expected = 0 ]; then
    grep -q '^PCX X Size' report.txt || fail "$picture, $end: no report"
  else
    [ -s report.txt ] && fail "$picture, $end: a report"
  fi
  [ "$(cat unread)" = 0 ] || fail "$picture: $(cat unread) bytes left for the shell to read"
  cmp -s stty.before stty.after || fail "$picture: the terminal's settings were not given back"
  # The picture goes with the view.
  picture_gone "$picture, after the run" "$area"
  kill $TERMINAL_PID; wait $TERMINAL_PID 2>/dev/null; TERMINAL_PID=0
}

# xterm's cells are 6 x 13 pixels: 80 x 24 of them hold one step of 320 x 240, 120 x 50
# two. kitty's are 9 x 18.
case $TERMINAL in
  xterm)
    run checker 80x24 724x654 640x480
    END=term STOP=yes run ramp 120x50
    END=monitor run noise 120x50 484x316 320x240
    # A real VT340's 16 registers: the checkerboard's 8 colours still fit exactly.
    REGISTERS=16 run checker 80x24 ;;
  kitty)
    run checker 40x16 720x540 640x480
    END=term STOP=yes run ramp 80x30
    END=monitor run noise 80x30 ;;
esac

[ $FAILED -eq 0 ] && echo "$TERMINAL tests passed"
exit $FAILED
