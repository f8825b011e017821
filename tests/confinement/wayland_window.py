"""The confinement test's Wayland window (confinement_test.py): the real pcxview under strace -f
in its window on a headless sway of two outputs, scales 1 and 2, confined once shown, then made
to ask more of the compositor than the opening did: a resize (new buffers, memfds passed over
the socket), a move to the output of scale 2 (buffers at that scale), full screen, Ctrl+F5 (a
screenshot made in the current folder), each key from a wtype of its own (a new keymap, passed
as a file), and a key to end. Every step is waited for as the compositor or the folder shows
it, within a bound; the monitor must have made a new buffer after its confinement."""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "screen"))
import process_watch  # noqa: E402
import skips  # noqa: E402
from process_watch import Failure, children, read_text  # noqa: E402

DEADLINE = 60
PROGRAMS = ["sway", "swaymsg", "grim", "wtype", "setpriv"]


def seccomp_mode(pid):
    match = re.search(r"^Seccomp:\s+(\d+)", read_text("/proc/%d/status" % pid), re.M)
    return match.group(1) if match else "?"


def made_after_confinement(trace, call):
    """CALL made by a process after its filter was loaded: its lines in strace's log, after
    the first seccomp call of the same process."""
    confined, made = set(), []
    for line in trace.splitlines():
        pid = line.split(" ", 1)[0]
        if "seccomp(SECCOMP_SET_MODE_FILTER" in line:
            confined.add(pid)
        elif pid in confined and (" %s(" % call) in " " + line.split(" ", 1)[-1]:
            made.append(line)
    return made


def run_confined(build, folder, env, refused_calls):
    """(faults, skipped): the run's calls refused, its end, what it did not get to do, [] when
    none; where sway cannot start here, no faults and why. Under CI=true a program the setup
    installs, missing, is a fault."""
    missing = [p for p in PROGRAMS if shutil.which(p) is None]
    if missing:
        said = skips.missing_said(missing[0])
        return ([said + ", and under CI=true the setup must have installed it"], None) if skips.under_ci() \
            else ([], said)
    from wayland_sway_test import Sway
    try:
        sway = Sway("1", folder, second_scale="2")
    except Failure as failure:
        return [], "sway cannot start here: %s" % failure
    trace = os.path.join(folder, "wayland-trace.txt")
    err = os.path.join(folder, "wayland-stderr.txt")
    out = os.path.join(folder, "wayland-report.txt")
    env = dict(env, WAYLAND_DISPLAY=sway.env["WAYLAND_DISPLAY"], XDG_RUNTIME_DIR=sway.runtime,
               PCXVIEW_VIEW="wayland")
    faults = []
    with open(err, "w") as stderr, open(out, "w") as stdout:
        run = subprocess.Popen(["strace", "-f", "-qq", "-o", trace, os.path.join(build, "pcxview"), "noise.pcx"],
                               cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                               start_new_session=True)
    node = lambda: sway.view() or {}  # noqa: E731

    def step(what, condition):
        process_watch.wait_for(what, lambda: condition() or run.poll() is not None, DEADLINE)
        if run.poll() is not None:
            raise Failure("pcxview ended before %s" % what)

    def new_buffers(before):
        return len(made_after_confinement(read_text(trace), "memfd_create")) > before
    try:
        def confined_and_shown():
            viewers = children(run.pid)
            monitors = children(viewers[0]) if viewers else []
            return monitors and seccomp_mode(monitors[0]) == "2" and node().get("visible")
        step("the window, its monitor confined", confined_and_shown)
        made = len(made_after_confinement(read_text(trace), "memfd_create"))
        sway.run("swaymsg", '[app_id="pcxview"] resize set 700 500')
        step("the window resized, a new buffer made", lambda: node().get("window_rect", {}).get("width") == 700
             and new_buffers(made))
        made = len(made_after_confinement(read_text(trace), "memfd_create"))
        sway.run("swaymsg", '[app_id="pcxview"] move container to output HEADLESS-2')
        sway.run("swaymsg", '[app_id="pcxview"] floating disable')
        sway.run("swaymsg", '[app_id="pcxview"] focus')
        step("the window on the output of scale 2, a new buffer made",
             lambda: node().get("rect", {}).get("x", 0) >= 1280 and new_buffers(made))
        sway.run("swaymsg", '[app_id="pcxview"] fullscreen enable')
        step("full screen", lambda: node().get("fullscreen_mode") == 1)
        sway.type("-M", "ctrl", "-k", "F5", "-m", "ctrl")
        shot = os.path.join(folder, "pcxview-0001.png")
        step("the screenshot", lambda: os.path.exists(shot))
        os.unlink(shot)
        sway.type("x")
        status = run.wait(timeout=DEADLINE)
        if status != 0 or "PCX X Size      :   320" not in read_text(out):
            faults.append("exit code %d, said %r" % (status, read_text(err)))
    except (Failure, subprocess.TimeoutExpired) as failure:
        faults.append("%s; said %r" % (failure, read_text(err)))
    finally:
        if run.poll() is None:
            os.killpg(run.pid, 9)
            run.wait()
        sway.stop()
    said = read_text(trace)
    faults += ["refused %s" % line for line in refused_calls(said)[:3]]
    faults += ["killed: %s" % line.strip() for line in said.splitlines() if "SIGSYS" in line][:3]
    return faults, None
