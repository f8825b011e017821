#!/bin/bash
# A display or a monitor that stops answering never holds the run: on the X display this runs
# under (tests/virtual_display.py, which names its server in XVFB_PID):
#   unanswering_test.sh PCXVIEW SCREEN_FIXTURES MONITOR
# The server frozen, a display that takes the connection and never speaks, the monitor stopped
# before it answers or during the wait: the run goes on without the window, with one line on
# stderr, and a key, the end of stdin or a signal still act.
set -u
. "$(dirname "$0")/screen_helpers.sh"
PCXVIEW=$1 FIXTURES=$2 MONITOR=$3
WORK=$(mktemp -d)
LISTENER= PID=
thaw() { kill -CONT "$XVFB_PID" 2>/dev/null; }
trap 'thaw; [ -n "$PID" ] && kill -9 $PID 2>/dev/null; [ -n "$LISTENER" ] && kill $LISTENER 2>/dev/null;
      tmux -L "quiet$$" kill-server 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
"$FIXTURES" . >/dev/null || exit 1
DISPLAY_NAME=$DISPLAY

# A run without a terminal ends with the report and exit code 0, and said LINE on stderr.
ended_headless() {
  local what=$1 status=$2 line=$3
  [ "$status" -eq 0 ] && grep -q '^PCX X Size      :   320' report.txt && [ "$(cat stderr.txt)" = "$line" ] ||
    fail "$what: exit code $status, said '$(cat stderr.txt)'"
}

# The server frozen: the window is given up after the display's bound, and the run is a
# headless one, also with a key waiting on stdin.
kill -STOP "$XVFB_PID"
await stopped "$XVFB_PID" || fail "Xvfb did not stop"
timeout 30 setsid "$PCXVIEW" ramp.pcx < /dev/null > report.txt 2> stderr.txt
ended_headless "a frozen server" $? "pcxview: no window: the X display $DISPLAY_NAME did not answer within 5 seconds"
echo | timeout 30 setsid "$PCXVIEW" ramp.pcx > report.txt 2> stderr.txt
ended_headless "a frozen server, a key on stdin" $? "pcxview: no window: the X display $DISPLAY_NAME did not answer within 5 seconds"

# In a terminal, the same server: the terminal view takes over, and a key typed ends it.
tmux -L "quiet$$" -f /dev/null new-session -d -x 80 -y 24 \
  "DISPLAY=$DISPLAY XAUTHORITY=${XAUTHORITY:-} TERM=xterm-256color '$PCXVIEW' ramp.pcx > tty-report.txt 2> tty-stderr.txt; echo \$? > tty-status.txt"
pane_pcxview() { PID=$(pgrep -x -P "$(tmux -L "quiet$$" display -p '#{pane_pid}')" pcxview); }
await pane_pcxview || fail "a frozen server in a terminal: pcxview did not start"
await asleep "$PID"
tmux -L "quiet$$" send-keys x
await test -s tty-status.txt
[ "$(cat tty-status.txt 2>/dev/null)" = 0 ] && grep -q '^PCX X Size' tty-report.txt ||
  fail "a frozen server in a terminal, a key: status '$(cat tty-status.txt 2>/dev/null)', said '$(cat tty-stderr.txt)'"
tmux -L "quiet$$" kill-server 2>/dev/null
PID=
thaw

# A display that takes the connection and never answers (a dead tunnel).
for number in $(seq 40 99); do
  python3 -c "
import socket, sys, time
s = socket.socket(); s.bind(('127.0.0.1', 6000 + $number)); s.listen(8)
print('listening', flush=True)
held = []
while True: held.append(s.accept()[0])
" > listener.txt 2>/dev/null &
  LISTENER=$!
  await eval 'grep -q listening listener.txt || ! kill -0 $LISTENER 2>/dev/null'
  grep -q listening listener.txt && break
  LISTENER=
done
if [ -n "$LISTENER" ]; then
  DISPLAY=127.0.0.1:$number timeout 30 setsid "$PCXVIEW" ramp.pcx < /dev/null > report.txt 2> stderr.txt
  ended_headless "a display that never answers" $? \
    "pcxview: no window: the X display 127.0.0.1:$number did not answer within 5 seconds"
  kill $LISTENER
  LISTENER=
else
  fail "no port for a listener"
fi

# The monitor stopped before it says what it opened (it stops itself first, here): given up.
mkdir stopping
cp "$PCXVIEW" stopping/pcxview
printf '#!/bin/sh\nkill -STOP $$\nexec "%s"\n' "$MONITOR" > stopping/pcxview-monitor
chmod +x stopping/pcxview-monitor
timeout 30 setsid stopping/pcxview ramp.pcx < /dev/null > report.txt 2> stderr.txt
ended_headless "a monitor stopped as it starts" $? \
  "pcxview: no window: pcxview-monitor was stopped before it showed the picture; the picture is not shown there"

# The monitor stopped during the wait: a byte of stdin is the key all the same; with stdin at
# its end, a signal ends the run at once, without waiting for the monitor.
monitor_of() { cat /proc/$1/task/$1/children 2>/dev/null | awk '{print $1}'; }
for ending in byte signal; do
  rm -f keys && mkfifo keys
  "$PCXVIEW" noise.pcx < keys > report.txt 2> stderr.txt &
  PID=$!
  exec 7> keys
  await in_key_wait "$PID" || fail "$ending: the viewer never waited for its key"
  monitor=$(monitor_of "$PID")
  kill -STOP "$monitor"
  await stopped "$monitor"
  if [ $ending = byte ]; then
    printf x >&7
    exec 7>&-
    await eval '! kill -0 $PID 2>/dev/null' || kill -9 $PID
    wait $PID; status=$?
    [ $status -eq 0 ] && grep -q '^PCX X Size' report.txt || fail "a stopped monitor, a byte of stdin: exit code $status"
  else
    exec 7>&-
    await asleep "$PID"
    kill -TERM "$PID"
    # Without waiting for the monitor: well before its ten seconds.
    for _ in $(seq 60); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
    kill -0 $PID 2>/dev/null && { fail "a stopped monitor, SIGTERM: still running after 3 s"; kill -9 $PID; }
    wait $PID; status=$?
    [ $status -eq 255 ] || fail "a stopped monitor, SIGTERM: exit code $status"
  fi
  kill -0 "$monitor" 2>/dev/null && { fail "$ending: the stopped monitor was left behind"; kill -9 "$monitor"; }
  PID=
done

[ $FAILED -eq 0 ] && echo "unanswering display and monitor tests passed"
exit $FAILED
