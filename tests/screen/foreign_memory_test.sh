#!/bin/bash
# Shared memory only where the server shares ours: a virtual X display (tests/virtual_display.py)
# in an IPC namespace of its own, whose first segment, id 0, a bystander holds, filled with
# stripes. pcxview runs in another IPC namespace, as in a container or a sandbox, where its
# monitor's first segment has the same id 0: a server that attached "its" id 0 would show the
# stripes. Every picture must show exactly.
#   foreign_memory_test.sh PCXVIEW SCREEN_FIXTURES SCREEN_SAMPLE
# Without the right to make IPC namespaces (unshare --ipc), it is skipped (exit code 77).
set -u
if [ -z "${FOREIGN_MEMORY_INNER:-}" ]; then
  . "$(dirname "$0")/../skips.sh"
  unshare --ipc true 2>/dev/null || cannot_run_here "unshare --ipc is not allowed here"
  FOREIGN_MEMORY_INNER=1 exec unshare --ipc "$(dirname "$0")/../virtual_display.py" 1280x1024x24 "$0" "$@"
fi
. "$(dirname "$0")/screen_helpers.sh"
PCXVIEW=$1 FIXTURES=$2 SAMPLE=$3
WORK=$(mktemp -d)
STRIPES=
trap '[ -n "$PID" ] && kill $PID 2>/dev/null; [ -n "$STRIPES" ] && kill $STRIPES 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
"$FIXTURES" . >/dev/null || exit 1
PID=

# The bystander: the namespace's first segment, 16 MB of stripes, attached as long as it lives.
python3 - > stripes.txt <<'PY' &
import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
libc.shmat.restype = ctypes.c_void_p
size = 16 << 20
id = libc.shmget(0, size, 0o1000 | 0o600)  # IPC_PRIVATE, IPC_CREAT
address = libc.shmat(id, None, 0)
ctypes.memmove(address, (b"\xff\x00\xff\x00" * 16 + b"\x00\xff\x00\xff" * 16) * (size // 128), size)
print(id, flush=True)
time.sleep(600)
PY
STRIPES=$!
await test -s stripes.txt || { echo "FAIL: no bystander segment"; exit 1; }
[ "$(cat stripes.txt)" = 0 ] || { echo "FAIL: the bystander's segment is $(cat stripes.txt), not 0"; exit 1; }

for picture in ramp checker noise; do
  unshare --ipc "$PCXVIEW" $picture.pcx < /dev/null > report.txt 2> stderr.txt &
  PID=$!
  WID=$(timeout 20 xdotool search --sync --onlyvisible --name "^pcxview - " | head -1)
  [ -n "$WID" ] || { fail "$picture: no window"; continue; }
  await in_key_wait $PID || fail "$picture: the viewer never waited for its key"
  matched=
  for _ in $(seq 40); do
    import -window "$WID" -depth 8 shot.ppm && "$SAMPLE" shot.ppm $picture.ppm > sample.txt && { matched=1; break; }
    sleep 0.05
  done
  [ -n "$matched" ] || { cat sample.txt; fail "$picture: the window does not show the picture $(kept_as shot.ppm "$picture.ppm")"; }
  kill $PID; wait $PID 2>/dev/null
  PID=
  [ -s stderr.txt ] && fail "$picture: said $(cat stderr.txt)"
done

[ $FAILED -eq 0 ] && echo "foreign memory tests passed"
exit $FAILED
