#!/bin/busybox sh
# The console test's guest: loads the display's driver, then runs what the test sends on the
# serial line, one shell command a line, answering each with a line "pcxview-guest: done
# STATUS". pcxview runs on the first virtual console, which the display shows; what the test
# reads comes back on the serial line, each line begun with "pcxview-guest:".
/bin/busybox --install -s /bin
export PATH=/bin:/opt/pcxview
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
exec </dev/ttyS0 >/dev/ttyS0 2>&1
stty -echo -onlcr
say() { echo "pcxview-guest: $*"; }

for module in $(cat /modules/order); do
  insmod "/modules/$module" 2>/dev/null
done
# The driver binds in the kernel's own time: its device, and the console moved onto it (a
# minute at most: seconds, but for emulation on a machine that is busy).
for _ in $(seq 1200); do
  [ -e /dev/dri/card0 ] && [ -e /sys/class/graphics/fb0 ] && break
  sleep 0.05
done
[ -e /dev/dri/card0 ] || say "no DRM device: $(ls /sys/bus/pci/devices/*/driver 2>&1 | tr '\n' ' ')"
# A cursor that blinks would make two screenshots of the same console differ.
echo 0 > /sys/class/graphics/fbcon/cursor_blink
# A second console to switch to: the kernel switches only to a console that has been opened.
printf 'the second console\n' > /dev/tty2

# pcxview on the first console as a user starts it there: the console its controlling
# terminal and standard input, its report to /tmp/report and its standard error to
# /tmp/stderr unless OUT says "console"; as the user "viewer", of no group, when AS_VIEWER is
# set; "exit STATUS" when it ends. Words after the picture are the environment's.
show() {
  picture=$1
  shift
  if [ -n "${AS_VIEWER:-}" ]; then
    set -- "$@" start-stop-daemon -S -c viewer:viewer -x /opt/pcxview/pcxview --
  else
    set -- "$@" pcxview
  fi
  # The shell that runs it stays until the monitor has ended too, as a user's shell outlives
  # what it runs: the end of the session's leader hangs its virtual console up, and a monitor
  # still giving the console back (pcxview killed) could then no longer put it in text mode.
  ended='s=$?; for _ in $(seq 400); do pidof pcxview-monitor > /dev/null || break; sleep 0.025; done
    pidof pcxview-monitor > /dev/null && s="$s, its monitor still running"
    echo "pcxview-guest: exit $s" > /dev/ttyS0'
  if [ "${OUT:-}" = console ]; then
    setsid -c sh -c 'env TERM=linux "$@" "$0"; '"$ended" \
      "$picture" "$@" < /dev/tty1 > /dev/tty1 2>&1 &
  else
    setsid -c sh -c 'env TERM=linux "$@" "$0" > /tmp/report 2> /tmp/stderr; '"$ended" \
      "$picture" "$@" < /dev/tty1 > /dev/tty1 2>&1 &
  fi
}
# A program on the first console, timed: "start" said just before it runs, "exit STATUS"
# when it ends.
timed() {
  setsid -c sh -c 'echo "pcxview-guest: start" > /dev/ttyS0; env TERM=linux "$@" > /dev/null 2> /tmp/stderr; echo "pcxview-guest: exit $?" > /dev/ttyS0' \
    sh "$@" < /dev/tty1 > /dev/tty1 2>&1 &
}
# A shell on the first console that runs what is typed there, a line at a time, and says
# "exit STATUS" of each; the keys come from QEMU's keyboard.
console_shell() {
  setsid -c sh -c 'export TERM=linux PATH; while read -r line; do eval "$line"; echo "pcxview-guest: exit $?" > /dev/ttyS0; done' \
    < /dev/tty1 > /dev/tty1 2> /tmp/stderr &
  echo $! > /tmp/console_shell
}
# The text of the first console as the kernel holds it, a line of base64.
text() { say "text $(stty -F /dev/tty1 size) $(base64 -w 0 /dev/vcs1)"; }
# A file's bytes, a line of base64.
file() { say "file $(base64 -w 0 "$1")"; }
# Waits until the process named is there or gone, within a bound.
running() {
  for _ in $(seq 400); do
    pidof "$1" > /dev/null && return 0
    sleep 0.025
  done
  return 1
}

say ready
while read -r line; do
  eval "$line"
  say "done $?"
done
poweroff -f
