# When a test may be skipped, and how it says so (tests/skips.py says the same for Python,
# docs/development.md the rules). Sourced: . "$(dirname "$0")/../skips.sh"
#   require_programs PROGRAM...   each is on PATH, or the test ends: a skip that names the
#                                 first missing one (scripts/setup.sh test installs it), a
#                                 failure under CI=true, where the setup ran
#   cannot_run_here WHY           installed but refused here: a skip that says why, everywhere
# A skip prints "skipped: WHY" and exits 77 (the test's SKIP_RETURN_CODE).
under_ci() { [ "$(printf %s "${CI:-}" | tr A-Z a-z)" = true ]; }

missing() {
  local said="$1 is not installed (scripts/setup.sh ${2:-test} installs it)"
  if under_ci; then
    echo "FAIL: $said, and under CI=true the setup must have installed it"
    exit 1
  fi
  echo "skipped: $said"
  exit 77
}

require_programs() {
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null 2>&1 || missing "$program"
  done
}

cannot_run_here() { echo "skipped: $*"; exit 77; }
