# What the screen tests' scripts share; each sources it: . "$(dirname "$0")/screen_helpers.sh"
# A check that fails says so and the script goes on, to end with FAILED's verdict.
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }

# Waits until a command succeeds: up to 20 s, checked every 50 ms.
await() { for _ in $(seq 400); do "$@" && return 0; sleep 0.05; done; return 1; }

# The process PID is asleep in a read or a poll.
asleep() {
  case "$(cut -d' ' -f1 /proc/$1/syscall 2>/dev/null)" in 0|7|271) true ;; *) false ;; esac  # read, poll, ppoll
}

# The process PID is stopped (state T).
stopped() { [ "$(sed 's/.*) //' /proc/$1/stat 2>/dev/null | cut -c1)" = T ]; }

# The picture is drawn once the program PID waits for its key (in ppoll) and the monitor
# waits for a key (in poll, after drawing and syncing with the server).
in_key_wait() {
  local program=$1 monitor
  monitor=$(cat /proc/$program/task/$program/children 2>/dev/null | awk '{print $1}')
  [ -n "$monitor" ] && [ "$(cut -d' ' -f1 /proc/$program/syscall 2>/dev/null)" = 271 ] &&
    case "$(cut -d' ' -f1 /proc/$monitor/syscall 2>/dev/null)" in 7|271) true ;; *) false ;; esac  # poll, ppoll
}

# Screenshots: a failing check keeps its last one and says where in its failure line; with
# KEEP_SHOTS=DIR every check's, passed or not, is kept in DIR (docs/development.md).
SHOTS=${KEEP_SHOTS:-$PWD/failed-shots/$(basename "$0" .sh).$$}
# keep_shot FILE NAME: FILE kept as NAME; prints where.
keep_shot() { mkdir -p "$SHOTS" && cp "$1" "$SHOTS/$2" && echo "$SHOTS/$2"; }
# kept_as FILE NAME: the words for a failure line, "(its screenshot: PATH)".
kept_as() { local kept; kept=$(keep_shot "$1" "$2") && echo "(its screenshot: $kept)"; }
# keep_passed FILE NAME: kept only when KEEP_SHOTS asks for every one.
keep_passed() { [ -z "${KEEP_SHOTS:-}" ] || keep_shot "$1" "$2" >/dev/null; }
