#!/bin/bash
# The real pcxview on a terminal without a display: a 100 x 40 tmux pane, the report
# redirected to a file as over SSH.
#   terminal_test.sh PCXVIEW SCREEN_FIXTURES
set -u
PCXVIEW=$1 FIXTURES=$2
WORK=$(mktemp -d)
SOCKET=$WORK/tmux
tmx() { tmux -S "$SOCKET" "$@"; }
trap 'tmx kill-server 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
"$FIXTURES" . || exit 1
# A short name for the program, so that no command line wraps in the pane wherever the build is.
ln -s "$PCXVIEW" pcxview && PCXVIEW=./pcxview
head -c 2000 ramp.pcx > nopalette.pcx  # a header that passes, no palette marker
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }

# A fresh pane with a plain shell whose prompt is "$ ", on a server of its own (a server
# being killed may still answer on its socket).
PANES=0
new_pane() {
  tmx kill-server 2>/dev/null
  SOCKET=$WORK/tmux$((PANES += 1))
  tmx -f /dev/null new-session -d -x 100 -y 40 \
    "env -u DISPLAY -u WAYLAND_DISPLAY PS1='$ ' TERM=xterm-256color bash --norc --noprofile"
  for _ in $(seq 100); do tmx capture-pane -p | grep -q '^\$' && return; sleep 0.05; done
}

pane() { tmx display -p "alt=#{alternate_on} cursor=#{cursor_flag}"; }

# Waits for the pane to show a line, or gives up after some seconds.
wait_for() {
  for _ in $(seq 100); do tmx capture-pane -p | grep -q "$1" && return 0; sleep 0.05; done
  return 1
}

wait_picture() {
  for _ in $(seq 100); do [ "$(pane)" = "alt=1 cursor=0" ] && { sleep 0.5; return 0; }; sleep 0.05; done
  return 1
}

# While the picture shows: the alternate screen, no cursor, and the picture in 4:3 on the
# 100 x 40 pane of cells twice as tall as wide: 100 columns, 37 rows of coloured cells, centred.
check_picture() {
  local what=$1
  wait_picture || { fail "$what: no picture ($(pane))"; return 1; }
  local rows
  rows=$(tmx capture-pane -e -p | grep -c $'\e\\[[0-9;]*[34]8;[25];')
  [ "$rows" -eq 37 ] || fail "$what: $rows rows of picture, not 37"
  tmx capture-pane -e -p | sed -n '1p;40p' | grep -q $'\e\\[[0-9;]*[34]8;' && fail "$what: not centred"
  return 0
}

# After the run: the terminal as before — main screen, cursor shown, the command line, what
# it is meant to say, a prompt, and nothing else.
check_back() {
  local what=$1 expected=$2
  wait_for '^EXIT=' || { fail "$what: did not end"; return; }
  sleep 0.3
  [ "$(pane)" = "alt=0 cursor=1" ] || fail "$what: terminal left as $(pane)"
  local seen
  seen=$(tmx capture-pane -p | sed -e '/^$/d' | tail -n +2)
  [ "$seen" = "$(printf "$expected")" ] || { fail "$what: the pane shows"; echo "$seen"; }
}

# The table: how the run is started, what ends it, what the pane shows afterwards.
new_pane
tmx send-keys "$PCXVIEW ramp.pcx > report.txt; echo EXIT=\$?" Enter
check_picture "a key" && tmx send-keys xyz
check_back "a key" 'EXIT=0\n$'
grep -q '^PCX X Size' report.txt || fail "a key: no report"

new_pane
tmx send-keys "$PCXVIEW noise.pcx > report.txt < /dev/null; echo EXIT=\$?" Enter
check_picture "stdin redirected, a key on the terminal" && tmx send-keys Up
check_back "stdin redirected, a key on the terminal" 'EXIT=0\n$'

new_pane
tmx send-keys "sh -c 'echo \$\$ > pid; exec $PCXVIEW checker.pcx > report.txt'; echo EXIT=\$?" Enter
if check_picture "SIGTERM"; then
  kill -TERM "$(cat pid)"
fi
check_back "SIGTERM" 'EXIT=255\n$'

new_pane
tmx send-keys "$PCXVIEW nopalette.pcx > report.txt; echo EXIT=\$?" Enter
check_back "no palette" 'Error: PCX: No palete In End Area File\nEXIT=11\n$'

[ $FAILED -eq 0 ] && echo "terminal tests passed"
exit $FAILED
