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
