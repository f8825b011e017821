"""When a test may be skipped, and how it says so (docs/development.md, "Skips"):

- A program (or module, or build product) that scripts/setup.sh installs, missing here: on a
  developer's machine a skip that names it; under CI=true (.ci/run exports it), where the
  setup ran, a failure.
- A program that is installed but cannot run here (a compositor the container refuses,
  unshare refused): a skip that says why, everywhere.

A skipped test prints one line "skipped: WHY" and exits SKIPPED (the test's SKIP_RETURN_CODE);
a test that skips a part of itself prints "skipped: PART: WHY" and goes on. make test lists
every such line above its verdict.
"""
import os
import sys

SKIPPED = 77


def under_ci():
    """True where what the setup installs must be there: CI=true, as .ci/run sets it."""
    return os.environ.get("CI", "").lower() == "true"


def missing_said(what, setup_set="test"):
    return "%s is not installed (scripts/setup.sh %s installs it)" % (what, setup_set)


def missing(what, setup_set="test"):
    """Ends the test for want of what, which the setup installs: a skip, a failure under CI."""
    lacking(missing_said(what, setup_set))


def lacking(said):
    """Ends the test as missing() does, said saying what is missing and what installs it."""
    if under_ci():
        print("FAIL: %s, and under CI=true the setup must have installed it" % said)
        sys.exit(1)
    print("skipped: " + said)
    sys.exit(SKIPPED)


def cannot_run_here(why):
    """Ends the test: what it needs is installed but cannot run on this machine."""
    print("skipped: " + why)
    sys.exit(SKIPPED)


def require_programs(*programs, setup_set="test"):
    """Ends the test, as missing() does, unless every program is on PATH."""
    import shutil
    for program in programs:
        if shutil.which(program) is None:
            missing(program, setup_set)
