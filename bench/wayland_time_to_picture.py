#!/usr/bin/env python3
"""Time to picture on Wayland: pcxview's Wayland window against KDE's gwenview (native Wayland,
the viewer users pick there) and ImageMagick's display through Xwayland, on the same headless
sway (make test's, tests/screen/wayland_sway_test.py, at scale 1, every window floating at the
size it asks for), in rounds of one run of each, one after the other, their order turned
round each round, after one run of each that is not counted (Xwayland starts on the first X
client, fontconfig and KDE's service cache are made then).

    bench/wayland_time_to_picture.py [BUILD [sway|mutter]]     (build and sway unless given)

With mutter, pcxview alone on GNOME's compositor nested in the X display this runs under
(tests/virtual_display.py), as the tests start it, its screen read straight from that display:
the Wayland window's time to picture, tree and the monitor's start there.

Each run is timed the same way: from the exec to the end of the first screenshot (grim,
polled) that shows the whole picture, found by its coloured edges (the checker's first column
blue, its last yellow) wherever and at whatever size it is drawn, each of its pixels a block
of device pixels of its own colour and nothing half drawn: pcxview's at 4:3, display's and
gwenview's at 1:1 in 16:10. A screenshot, not the compositor's presentation feedback: only the
client that presents a surface can ask for that, and the peers cannot be made to; grim reads
every program's frame through the same path. Each process tree is measured once the picture
shows: resident KB (pcxview's less what its picture buffers hold: shared memory, 4 bytes a
device pixel), and the monitor's CPU time since its start. Budgets: pcxview's median at most
0.5 x display's, its tree within 30 MB beyond the buffers, the monitor's start within 30 ms of
CPU (on each compositor); gwenview's figures are said beside them, with no budget.
"""
import os
import pwd
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "screen"))
from budgets import Budgets  # noqa: E402
from picture_set import CONVERT  # noqa: E402
import process_watch  # noqa: E402
import skips  # noqa: E402
import wayland_picture  # noqa: E402
from wayland_nested_test import Nested  # noqa: E402
from wayland_sway_test import Sway  # noqa: E402
from PIL import ImageGrab  # noqa: E402

ROUNDS = int(os.environ.get("ROUNDS", "7"))
DEADLINE = 60
PICTURE = "checker"  # its outermost rows and columns are not black: its box is the picture's


def edges(shot, frame):
    """The frame's box on the shot, from its first column's colour (blue, top left) to its
    last one's (yellow, top right), colours no desktop around it has: (left, top, width,
    height), None when they are not both there."""
    first, last = wayland_picture.colour_box(shot, frame[0]), wayland_picture.colour_box(shot, frame[319])
    if first is None or last is None or last[2] <= first[0] or last[3] <= first[1]:
        return None
    return (first[0], first[1], last[2] - first[0], last[3] - first[1])


def shows_whole(shot, frame):
    """True when the shot shows the 320 x 200 frame whole: the box from its blue first column
    to its yellow last one, each pixel sampled at the middle of its block, every pixel of the
    box one of the frame's colours."""
    shot = shot.convert("RGB")
    box = edges(shot, frame)
    if box is None:
        return False
    left, top, width, height = box
    if width < 320 or height < 200:
        return False
    inside = shot.crop((left, top, left + width, top + height))
    if wayland_picture.strange_pixels(inside, set(frame)):
        return False
    pixels = inside.load()
    for y in range(200):
        row = int((y + 0.5) * height / 200)
        for x in range(320):
            if pixels[int((x + 0.5) * width / 320), row] != frame[y * 320 + x]:
                return False
    return True


def file_colours(picture):
    """The picture's 320 x 200 colours as its file has them, read by ImageMagick."""
    data = subprocess.run([CONVERT, picture, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    pixels = data.split(b"\n", 3)[3]
    return [tuple(pixels[3 * i:3 * i + 3]) for i in range(320 * 200)]


def picture_alone(build, work):
    """The picture written into WORK, alone in a folder of its own (gwenview reads the folder
    it is in): its path, and the frame each viewer shows of it."""
    subprocess.run([os.path.join(build, "tests/screen/screen_fixtures"), work], check=True)
    folder = os.path.join(work, "picture")
    os.mkdir(folder)
    os.chmod(folder, 0o755)
    picture = os.path.join(folder, PICTURE + ".pcx")
    os.rename(os.path.join(work, PICTURE + ".pcx"), picture)
    # pcxview shows the palette as the DAC holds it (6 bits a level), the peers the file's bytes.
    file_frame = file_colours(picture)
    frames = {"pcxview": wayland_picture.dac_colours(os.path.join(work, PICTURE + ".ppm")),
              "display": file_frame, "gwenview": file_frame}
    return picture, frames


def with_log(failure, name, work):
    """A failure's line, with the last words the compositor NAME logged."""
    return "%s (%s said: %s)" % (failure, name, " / ".join(
        process_watch.read_text(os.path.join(work, name + ".log")).strip().splitlines()[-3:]))


def tree(pid):
    pids, at = [pid], 0
    while at < len(pids):
        pids += process_watch.children(pids[at])
        at += 1
    return pids


def resident_kb(pid, buffers_too=True):
    """The KB resident in the process tree; without the shared picture buffers unless asked."""
    total = 0
    for each in tree(pid):
        mapping = ""
        try:
            with open("/proc/%d/smaps" % each) as f:
                for line in f:
                    fields = line.split()
                    if not fields[0].endswith(":"):
                        mapping = fields[5] if len(fields) > 5 else ""
                    elif fields[0] == "Rss:" and (buffers_too or not mapping.startswith("/memfd:pcxview-picture")):
                        total += int(fields[1])
        except OSError:
            pass
    return total


def monitor_cpu_ms(pid):
    """The CPU time of the tree's pcxview-monitor since its start, in ms, every thread it has
    had counted, those that have ended too (the window opens in one that is gone by the
    picture); None in a tree without it."""
    for each in tree(pid):
        if process_watch.read_text("/proc/%d/comm" % each).strip() == "pcxview-monitor":
            return process_watch.cpu_ms(each)
    return None


class Run:
    """One run's figures: seconds to the picture, the tree's KB beyond its buffers and with
    them, the monitor's CPU ms (None for a peer)."""

    def __init__(self, seconds, kb, kb_with_buffers, monitor_ms):
        self.seconds, self.kb, self.kb_with_buffers, self.monitor_ms = seconds, kb, kb_with_buffers, monitor_ms


def timed(shoot, command, env, frame, as_user):
    """The run of COMMAND from its exec to the end of the first screenshot (SHOOT's, an image
    or None) that shows the whole picture, measured then."""
    started = time.monotonic()
    process = subprocess.Popen(as_user + command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        while True:
            image = shoot()
            now = time.monotonic()
            if image is not None and shows_whole(image, frame):
                break
            if process.poll() is not None:
                raise process_watch.Failure("%s ended (exit code %d) before the picture" % (command[0],
                                                                                            process.returncode))
            if now - started > DEADLINE:
                raise process_watch.Failure("%s: no picture within %d s" % (command[0], DEADLINE))
        return Run(now - started, resident_kb(process.pid, False), resident_kb(process.pid),
                   monitor_cpu_ms(process.pid))
    finally:
        for each in reversed(tree(process.pid)):
            try:
                os.kill(each, signal.SIGKILL)
            except OSError:
                pass
        process.wait()
        # The next run begins on a screen without the picture.
        process_watch.wait_for("the window gone", lambda: (lambda image: image is not None and not shows_whole(
            image, frame))(shoot()), DEADLINE)


def rounds(runs, frames, shoot, as_user):
    """Each program's runs: one not counted, then ROUNDS rounds of one run of each, their
    order turned round each round."""
    results = {program: [] for program in runs}
    for program in runs:
        timed(shoot, *runs[program], frames[program], as_user)
    for turn in range(ROUNDS):
        for program in (list(runs) if turn % 2 == 0 else list(reversed(list(runs)))):
            results[program].append(timed(shoot, *runs[program], frames[program], as_user))
    return results


def said(where, results):
    """Each program's figures, one line each; the median times."""
    medians = {}
    for program, ours in results.items():
        medians[program] = statistics.median(r.seconds for r in ours)
        cpu = [r.monitor_ms for r in ours if r.monitor_ms is not None]
        print("  %s, %s: median %.0f ms (%s), tree %d KB resident%s%s" % (
            where, program, medians[program] * 1000, ", ".join("%.0f" % (r.seconds * 1000) for r in ours),
            statistics.median(r.kb for r in ours),
            " beyond its buffers, %d KB with them" % statistics.median(r.kb_with_buffers for r in ours)
            if program == "pcxview" else "",
            ", the monitor's start %.1f ms of CPU (%.1f-%.1f)" % (statistics.median(cpu), min(cpu), max(cpu))
            if cpu else ""))
    return medians


def pcxview_budgets(budgets, where, ours):
    budgets.at_most("%s: pcxview's tree, KB resident beyond its buffers" % where,
                    statistics.median(r.kb for r in ours), 30 * 1024)
    budgets.at_most("%s: the monitor's start, ms of CPU" % where,
                    round(statistics.median(r.monitor_ms for r in ours), 1), 30)


def session_bus(as_user, env, work):
    """A session bus for gwenview, as a desktop has one: KDE's libraries ask it for services
    at the start (without one they find it missing at once and start as fast, but a user's
    gwenview has one). Started once, as the programs' user; (the daemon, its address)."""
    said = os.path.join(work, "bus-address")
    daemon = subprocess.Popen(as_user + ["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                              stdout=open(said, "w"), stderr=subprocess.DEVNULL)
    address = process_watch.wait_for("the session bus", lambda: process_watch.read_text(said).strip(), DEADLINE)
    return daemon, address


def on_sway(build, work, picture, frames, budgets):
    """The three viewers on a headless sway, as one user; a failure's line, or None."""
    # Every program runs as sway's user, whom Xwayland lets in: as make test's sway, nobody
    # when this runs as root.
    as_user = []
    if os.getuid() == 0:
        user = pwd.getpwnam("nobody")
        as_user = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups"]
    try:
        sway = Sway("1", work)
    except process_watch.Failure as failure:
        shutil.rmtree(work, ignore_errors=True)
        skips.cannot_run_here("sway cannot start here: %s" % failure)
    keeper = bus = None
    try:
        sway.run("swaymsg", 'for_window [class=".*"] floating enable')
        sway.run("swaymsg", 'for_window [app_id=".*"] floating enable')
        # Xwayland's display, as sway gives it to the programs it starts.
        told = os.path.join(sway.runtime, "display")
        sway.run("swaymsg", "exec 'echo $DISPLAY > %s'" % told)
        x_display = process_watch.wait_for("Xwayland's display", lambda: process_watch.read_text(told).strip(),
                                           DEADLINE)
        wayland = dict(sway.env)
        wayland.pop("SWAYSOCK", None)
        x = dict(wayland)
        x.pop("WAYLAND_DISPLAY")
        x["DISPLAY"] = x_display
        # sway starts Xwayland on the first X client and ends it with the last: a client that
        # stays keeps it running, so that display's time is display's, not Xwayland's start.
        keeper = subprocess.Popen(as_user + ["xprop", "-root", "-spy"], env=x, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        # gwenview on Wayland, headless: Qt's Wayland platform asked for by name (Qt 5 takes
        # X's otherwise, and there is no X display here), qtwayland5's plugin for it, a session
        # bus, sway's runtime folder as XDG_RUNTIME_DIR and as a home it can write (KDE's
        # service cache, made on the run not counted). Nothing else makes its start faster.
        bus, address = session_bus(as_user, wayland, work)
        kde = dict(wayland, QT_QPA_PLATFORM="wayland", DBUS_SESSION_BUS_ADDRESS=address)
        runs = {"pcxview": ([os.path.join(build, "pcxview"), picture], wayland),
                "display": (["/usr/bin/display", picture], x),
                "gwenview": (["gwenview", picture], kde)}
        shot = os.path.join(work, "shot.ppm")

        def shoot():
            done = sway.run("grim", "-t", "ppm", shot)
            return wayland_picture.Image.open(shot) if done.returncode == 0 else None
        results = rounds(runs, frames, shoot, as_user)
        where = "%s on sway" % PICTURE
        medians = said(where, results)
        for peer in ("display", "gwenview"):
            print("  %s: pcxview's time over %s's: %.3f" % (where, peer, medians["pcxview"] / medians[peer]))
        budgets.at_most("%s: pcxview's time over display's" % where,
                        round(medians["pcxview"] / medians["display"], 3), 0.5)
        pcxview_budgets(budgets, where, results["pcxview"])
        return None
    except process_watch.Failure as failure:
        return with_log(failure, "sway", work)
    finally:
        for process in (keeper, bus):
            if process is not None:
                process.kill()
                process.wait()
        sway.stop()


def on_mutter(build, work, picture, frames, budgets):
    """pcxview alone on GNOME's mutter nested in this X display (no Xwayland there, and no
    peer of its own): its time, tree and the monitor's start; a failure's line, or None."""
    try:
        mutter = Nested("mutter", "1", work)
    except process_watch.Failure as failure:
        skips.cannot_run_here("mutter cannot start here: %s" % failure)
    try:
        # The Wayland window, never the X one that the same display would also let it open.
        env = dict(mutter.env, PCXVIEW_VIEW="wayland")
        display = os.environ["DISPLAY"]
        # The X screen read straight by Pillow (a few ms; ImageMagick's import takes tens).
        results = rounds({"pcxview": ([os.path.join(build, "pcxview"), picture], env)},
                         {"pcxview": frames["pcxview"]}, lambda: ImageGrab.grab(xdisplay=display), [])
        where = "%s on mutter" % PICTURE
        said(where, results)
        pcxview_budgets(budgets, where, results["pcxview"])
        return None
    except process_watch.Failure as failure:
        return with_log(failure, "mutter", work)
    finally:
        mutter.stop()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    compositor = sys.argv[2] if len(sys.argv) > 2 else "sway"
    if compositor not in ("sway", "mutter"):
        print("wayland_time_to_picture.py [BUILD [sway|mutter]]", file=sys.stderr)
        return 2
    if compositor == "sway":
        skips.require_programs("sway", "swaymsg", "grim", "wtype", "setpriv", "Xwayland", "display", "xprop",
                               "gwenview", "dbus-daemon", setup_set="bench")
    else:
        skips.require_programs("mutter", "dbus-run-session", "xwininfo", "xdotool", setup_set="bench")
    work = tempfile.mkdtemp()
    os.chmod(work, 0o755)
    picture, frames = picture_alone(build, work)
    budgets = Budgets("time to picture on Wayland, " + compositor)
    try:
        failed = (on_sway if compositor == "sway" else on_mutter)(build, work, picture, frames, budgets)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failed:
        print("FAIL: " + failed)
        return 1
    return budgets.verdict()


if __name__ == "__main__":
    sys.exit(main())
