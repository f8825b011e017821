#!/usr/bin/env python3
"""The confinement of pcxview, its monitor (window and terminal) and the thumbnailer:

    confinement_test.py PROBE_BUILD BUILD SCREEN_FIXTURES     (on an X display: tests/virtual_display.py)

1. A table of what an attacker who had taken a process over would try, once the process has
   confined itself, through the probe builds (PROBE_BUILD: the programs with the test's probe
   linked in, PCXVIEW_PROBE=PROCESS:WHAT): every try is refused or ends the process. A row
   that only Landlock can refuse is skipped where the kernel has none, and says so. While
   each process waits or works, /proc says it runs under a seccomp filter (Seccomp: 2).
2. The real programs (BUILD) in normal runs, headless, on a terminal, in a window and as the
   thumbnailer, on every test picture, under strace -f: no call of a confined process is
   refused, and the report is the same as without strace.
3. The report's clock in a time zone other than UTC, as the confined run reads it.
4. The Wayland window on a headless sway, under strace -f, made to resize, move to an output
   of another scale, go full screen and take a screenshot once confined: nothing refused, no
   SIGSYS, the report and the exit code right (wayland_window.py).

Every wait is for a state (a line on stderr, a file, the process's end), bounded by DEADLINE.
"""
import ctypes
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import process_watch  # noqa: E402
import skips  # noqa: E402
import wayland_window  # noqa: E402
from process_watch import Failure, alive, children, read_text, state  # noqa: E402,F401

DEADLINE = 30

# What is tried (the probe's names), and whether only Landlock refuses it in that process
# (the window and the thumbnailer may still create files: the screenshots, the preview).
ATTEMPTS = ["read_passwd", "read_home", "create_in_home", "connect", "execve", "ptrace", "mprotect_exec",
            "mmap_exec"]
LANDLOCK_ONLY = {("window", "create_in_home"), ("thumbnailer", "create_in_home")}
# The thumbnailer's bounds: a gigabyte is refused, a CPU-bound loop ended by SIGXCPU.
BOUNDS = [("thumbnailer", "memory", "refused"), ("thumbnailer", "cpu", "killed")]


def wait_for(what, condition):
    return process_watch.wait_for(what, condition, DEADLINE)


def has_landlock():
    libc = ctypes.CDLL(None, use_errno=True)
    return libc.syscall(444, None, 0, 1) >= 1  # landlock_create_ruleset(NULL, 0, VERSION)


def seccomp_mode(pid):
    match = re.search(r"^Seccomp:\s+(\d+)", read_text("/proc/%d/status" % pid), re.M)
    return match.group(1) if match else "?"


class Scratch:
    """A work folder, and a home of its own that a confined process must not reach."""

    def __init__(self, fixtures):
        self.folder = tempfile.mkdtemp(prefix="pcxview-confinement-")
        # Apart from the work folder, where the window may make its screenshots.
        self.home = tempfile.mkdtemp(prefix="pcxview-confinement-home-")
        subprocess.run([fixtures, self.folder], check=True, stdout=subprocess.DEVNULL)
        self.pictures = sorted(n for n in os.listdir(self.folder) if n.endswith(".pcx"))

    def env(self, **more):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "STY")}
        env.update(HOME=self.home, LANG="C.UTF-8", **more)
        return env

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.home, ignore_errors=True)


def run_viewer(scratch, program, env, picture="ramp.pcx", look=None):
    """Headless: no display, no terminal, the key a byte of stdin once the run has been
    looked at (look: given the pid, once stderr has a line)."""
    err = os.path.join(scratch.folder, "stderr.txt")
    with open(err, "w") as stderr:
        run = subprocess.Popen([program, picture], cwd=scratch.folder, env=env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=stderr, start_new_session=True)
    if look:
        wait_for("the probe's line", lambda: read_text(err) or run.poll() is not None)
        look(run.pid)
    out, _ = run.communicate(b"x", timeout=DEADLINE)
    return run.returncode, out, read_text(err)


def run_on_terminal(scratch, program, env, picture="ramp.pcx", look=None):
    """On a pseudo-terminal of the test's own that answers the device attributes alone; the
    key is typed once the monitor has confined itself (its probe's line, or its filter)."""
    err = os.path.join(scratch.folder, "stderr.txt")
    env = dict(env, TERM="xterm-256color")
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(scratch.folder)
        fd = os.open(err, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(fd, 2)
        out = os.open(os.path.join(scratch.folder, "report.txt"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(out, 1)
        os.execve(program, [program, picture], env)

    seen = [b""]

    def drain():
        while select.select([master], [], [], 0)[0]:
            try:
                got = os.read(master, 65536)
            except OSError:
                return
            if not got:
                return
            # The device attributes answered, as any terminal does: the view waits no longer.
            if b"\x1b[c" in seen[0][-2:] + got and b"\x1b[c" not in seen[0]:
                os.write(master, b"\x1b[?62;c")
            seen[0] += got

    def ready():
        drain()
        monitors = children(pid)
        return bool(monitors) and seccomp_mode(monitors[0]) == "2"
    try:
        wait_for("the terminal view's confinement", ready)
        if look:
            look(pid)
        os.write(master, b"x")
        while True:
            drain()
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                break
            time.sleep(0.01)
    finally:
        os.close(master)
    return os.waitstatus_to_exitcode(status), read_text(os.path.join(scratch.folder, "report.txt")).encode(), \
        read_text(err)


def run_in_window(scratch, program, env, picture="ramp.pcx", look=None):
    """In a window of the display this runs under; the key a byte of stdin once the monitor
    has confined itself."""
    err = os.path.join(scratch.folder, "stderr.txt")
    env = dict(env, DISPLAY=os.environ.get("DISPLAY", ""), XAUTHORITY=os.environ.get("XAUTHORITY", ""))
    with open(err, "w") as stderr:
        run = subprocess.Popen([program, picture], cwd=scratch.folder, env=env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=stderr, start_new_session=True)

    def ready():
        monitors = children(run.pid)
        return (bool(monitors) and seccomp_mode(monitors[0]) == "2") or run.poll() is not None
    wait_for("the window's confinement", ready)
    if look:
        look(run.pid)
    out, _ = run.communicate(b"x", timeout=DEADLINE)
    return run.returncode, out, read_text(err)


def run_thumbnailer(scratch, program, env, picture="ramp.pcx", look=None):
    err = os.path.join(scratch.folder, "stderr.txt")
    output = os.path.join(scratch.folder, "thumbs", "preview.png")
    os.makedirs(os.path.dirname(output), exist_ok=True)
    if os.path.exists(output):
        os.unlink(output)
    with open(err, "w") as stderr:
        run = subprocess.Popen([program, "-s", "128", picture, output], cwd=scratch.folder, env=env,
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=stderr)
    if look:
        wait_for("the thumbnailer's probe", lambda: read_text(err) or run.poll() is not None)
        look(run.pid)
    run.communicate(b"x", timeout=DEADLINE)
    made = os.path.exists(output) and os.path.getsize(output) > 0
    return run.returncode, b"made" if made else b"", read_text(err)


RUNS = {"viewer": run_viewer, "terminal": run_on_terminal, "window": run_in_window, "thumbnailer": run_thumbnailer}
PROGRAMS = {"viewer": "pcxview", "terminal": "pcxview", "window": "pcxview", "thumbnailer": "pcxview-thumbnailer"}


def forbidden_table(scratch, probes, landlock):
    failures, skipped = [], []
    rows = [(who, what, "refused") for who in RUNS for what in ATTEMPTS] + BOUNDS
    for who, what, expected in rows:
        if (who, what) in LANDLOCK_ONLY and not landlock:
            skipped.append("%s %s: only Landlock can refuse it, and this kernel has none" % (who, what))
            continue
        env = scratch.env(PCXVIEW_PROBE="%s:%s" % (who, what))
        try:
            code, _, err = RUNS[who](scratch, os.path.join(probes, PROGRAMS[who]), env)
        except Failure as failure:
            failures.append("%s %s: %s" % (who, what, failure))
            continue
        line = "probe %s %s: " % (who, what)
        if expected == "killed":
            if code >= 0:
                failures.append("%s %s: not ended (exit %d); said %r" % (who, what, code, err))
        elif line + "refused" not in err:
            failures.append("%s %s: %r" % (who, what, err.strip() or "no probe line, exit %d" % code))
        if os.path.exists(os.path.join(scratch.home, "probe-created")):
            os.unlink(os.path.join(scratch.home, "probe-created"))
            failures.append("%s %s: a file was made in the home" % (who, what))
    return failures, skipped


def seccomp_while_running(scratch, probes):
    """Seccomp: 2 for pcxview and its monitor while they wait, and the thumbnailer while it
    works (held by the probe)."""
    failures = []

    def look_at(who):
        def look(pid):
            # pcxview confines itself once the monitor has said what it shows: soon after.
            processes = [pid] + (children(pid) if who in ("terminal", "window") else [])
            try:
                wait_for("Seccomp 2", lambda: all(seccomp_mode(p) == "2" for p in processes))
            except Failure:
                failures.append("%s: Seccomp %s" % (who, [seccomp_mode(p) for p in processes]))
        return look
    for who in RUNS:
        env = scratch.env(PCXVIEW_PROBE="%s:hold" % who if who in ("viewer", "thumbnailer") else "")
        try:
            RUNS[who](scratch, os.path.join(probes, PROGRAMS[who]), env, look=look_at(who))
        except Failure as failure:
            failures.append("%s, Seccomp: %s" % (who, failure))
    return failures


def whole_calls(trace):
    """strace -f's lines as (pid, call), a call split by another process's put together again."""
    unfinished = {}
    for line in trace.splitlines():
        pid, _, call = line.partition(" ")
        if call.endswith("<unfinished ...>"):
            unfinished[pid] = call[:-len("<unfinished ...>")]
            continue
        resumed = re.match(r"<\.\.\. \w+ resumed>", call)
        if resumed:
            call = unfinished.pop(pid, "") + call[resumed.end():]
        yield pid, call


def refused_calls(trace):
    """The calls refused to a process after it loaded its filter, from strace -f's lines. A
    filter loaded for every thread (SECCOMP_FILTER_FLAG_TSYNC) confines the threads already
    made, and each thread or process made by a confined one is confined from its start."""
    group, confined, refused = {}, set(), []
    for pid, call in whole_calls(trace):
        made = re.match(r"(clone3?|fork|vfork)\(.*= (\d+)$", call)
        if made:
            child = made.group(2)
            group[child] = group.get(pid, pid) if "CLONE_THREAD" in call else child
            if pid in confined:
                confined.add(child)
        elif re.match(r"(seccomp\(SECCOMP_SET_MODE_FILTER|prctl\(PR_SET_SECCOMP).*= 0$", call):
            confined.add(pid)
            if "SECCOMP_FILTER_FLAG_TSYNC" in call:
                confined |= {p for p, g in group.items() if g == group.get(pid, pid)} | {group.get(pid, pid)}
        elif pid in confined and re.search(r"= -1 (EPERM|EACCES)", call):
            refused.append("%s %s" % (pid, call.strip()))
    return refused


def normal_runs(scratch, build):
    """The real programs, every picture, each way, under strace -f: nothing refused, the same
    outcome as without strace."""
    failures = []
    for who, run in RUNS.items():
        program = os.path.join(build, PROGRAMS[who])
        for picture in scratch.pictures:
            trace = os.path.join(scratch.folder, "trace.txt")
            try:
                plain = run(scratch, program, scratch.env(), picture)
                wrapper = os.path.join(scratch.folder, "traced")
                with open(wrapper, "w") as f:
                    f.write("#!/bin/sh\nexec strace -f -qq -o %s %s \"$@\"\n" % (trace, program))
                os.chmod(wrapper, 0o755)
                traced = run(scratch, wrapper, scratch.env(), picture)
            except Failure as failure:
                failures.append("%s %s: %s" % (who, picture, failure))
                continue
            refused = refused_calls(read_text(trace))
            if refused:
                failures.append("%s %s: refused %s" % (who, picture, "; ".join(refused[:3])))
            if (plain[0], plain[1][:25]) != (traced[0], traced[1][:25]):
                failures.append("%s %s: %r under strace, %r without" % (who, picture, traced[:2], plain[:2]))
    return failures


def clock_in_another_zone(scratch, build):
    """The report's clock in a zone far from UTC, read by the confined run."""
    zone = "Asia/Kathmandu"  # UTC+5:45: the minutes tell it from UTC
    if not os.path.exists("/usr/share/zoneinfo/" + zone):
        said = "the report's clock in %s: %s" % (zone, skips.missing_said("tzdata's zoneinfo"))
        return ([said + ", and under CI=true the setup must have installed it"], []) if skips.under_ci() else ([], [said])
    before = time.time()
    code, out, _ = run_viewer(scratch, os.path.join(build, "pcxview"), scratch.env(TZ=zone))
    after = time.time()
    stamps = re.findall(rb"^(\d+):(\d+):(\d+):\d+\r$", out, re.M)
    os.environ["TZ"] = zone
    time.tzset()
    expected = {time.strftime("%H:%M", time.localtime(t)) for t in (before, after)}
    got = {"%02d:%02d" % (int(h), int(m)) for h, m, _ in stamps}
    del os.environ["TZ"]
    time.tzset()
    if code != 0 or not stamps or not got <= expected:
        return ["the report's clock in %s: %r, not within %r" % (zone, sorted(got), sorted(expected))], []
    return [], []


def main():
    probes, build, fixtures = sys.argv[1:4]
    if not os.environ.get("DISPLAY"):
        print("FAIL: no X display to run the window on (run under tests/virtual_display.py)")
        return 1
    scratch = Scratch(fixtures)
    try:
        landlock = has_landlock()
        failures, skipped = forbidden_table(scratch, probes, landlock)
        failures += seccomp_while_running(scratch, probes)
        failures += normal_runs(scratch, build)
        more_failures, more_skipped = clock_in_another_zone(scratch, build)
        failures += more_failures
        skipped += more_skipped
        more_failures, skipped_why = wayland_window.run_confined(build, scratch.folder, scratch.env(), refused_calls)
        failures += ["the Wayland window: %s" % fault for fault in more_failures]
        skipped += ["the Wayland window: %s" % skipped_why] if skipped_why else []
    finally:
        scratch.close()
    for line in skipped:
        print("skipped: " + line)
    for line in failures:
        print("FAIL: " + line)
    if not failures:
        print("confinement: every try refused, nothing refused to a normal run (Landlock %s)"
              % ("on" if landlock else "not in this kernel"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
