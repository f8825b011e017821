#!/usr/bin/env python3
"""Time to picture on Wayland: pcxview's Wayland window against ImageMagick's display through
Xwayland, on the same headless sway (make test's, tests/screen/wayland_sway_test.py, at scale
1, every window floating at the size it asks for), in pairs run one after the other, their
order alternating, after one run of each that is not counted (Xwayland starts on the first X
client, and fontconfig makes its cache then).

    bench/wayland_time_to_picture.py [BUILD]        (BUILD defaults to build)

Each run is timed the same way: from the exec to the end of the first screenshot (grim,
polled) that shows the whole picture, each of its pixels a block of device pixels of its own
colour and nothing half drawn: pcxview's at 4:3, display's at 1:1. pcxview's process tree
is measured once the picture shows: resident KB, less what its picture buffers hold (shared
memory, 4 bytes a device pixel). Budgets: pcxview's median at most 0.5 x display's, the tree
within 30 MB beyond the buffers. gwenview is not measured: not installed by the setup.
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
from wayland_sway_test import Sway  # noqa: E402

PAIRS = int(os.environ.get("PAIRS", "7"))
DEADLINE = 60
PICTURE = "checker"  # its outermost rows and columns are not black: its box is the picture's


def shows_whole(shot, frame):
    """True when the shot's one box off the background (its corner's colour) is the 320 x 200
    frame, each pixel sampled at the middle of its block, every pixel of the box one of the
    frame's colours."""
    shot = shot.convert("RGB")
    background = wayland_picture.Image.new("RGB", shot.size, shot.getpixel((0, 0)))
    box = wayland_picture.ImageChops.difference(shot, background).getbbox()
    if box is None:
        return False
    left, top, right, bottom = box
    width, height = right - left, bottom - top
    if width < 320 or height < 200:
        return False
    inside = shot.crop(box)
    if wayland_picture.strange_pixels(inside, set(frame) | {(0, 0, 0)}):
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


def timed(sway, command, env, frame, shot, as_user):
    """Seconds from the exec to the end of the first screenshot that shows the whole picture,
    and the tree's KB then (less its buffers, and with them)."""
    started = time.monotonic()
    process = subprocess.Popen(as_user + command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        while True:
            done = sway.run("grim", "-t", "ppm", shot)
            now = time.monotonic()
            if done.returncode == 0 and shows_whole(wayland_picture.Image.open(shot), frame):
                break
            if process.poll() is not None:
                raise process_watch.Failure("%s ended (exit code %d) before the picture" % (command[0],
                                                                                            process.returncode))
            if now - started > DEADLINE:
                raise process_watch.Failure("%s: no picture within %d s" % (command[0], DEADLINE))
        return now - started, resident_kb(process.pid, False), resident_kb(process.pid)
    finally:
        for each in reversed(tree(process.pid)):
            try:
                os.kill(each, signal.SIGKILL)
            except OSError:
                pass
        process.wait()
        # The next run begins on an empty screen.
        process_watch.wait_for("the window gone", lambda: sway.run("grim", "-t", "ppm", shot).returncode == 0
                               and not shows_whole(wayland_picture.Image.open(shot), frame), DEADLINE)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    skips.require_programs("sway", "swaymsg", "grim", "wtype", "setpriv", "Xwayland", "display", "xprop",
                           setup_set="bench")
    work = tempfile.mkdtemp()
    os.chmod(work, 0o755)
    subprocess.run([os.path.join(build, "tests/screen/screen_fixtures"), work], check=True)
    # Both programs run as sway's user, whom Xwayland lets in: as make test's sway, nobody
    # when this runs as root.
    as_user = []
    if os.getuid() == 0:
        user = pwd.getpwnam("nobody")
        as_user = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups"]
    picture = os.path.join(work, PICTURE + ".pcx")
    # pcxview shows the palette as the DAC holds it (6 bits a level), display the file's bytes.
    frames = {"pcxview": wayland_picture.dac_colours(os.path.join(work, PICTURE + ".ppm")),
              "display": file_colours(picture)}
    try:
        sway = Sway("1", work)
    except process_watch.Failure as failure:
        shutil.rmtree(work, ignore_errors=True)
        skips.cannot_run_here("sway cannot start here: %s" % failure)
    budgets = Budgets("time to picture on Wayland")
    keeper = None
    try:
        sway.run("swaymsg", 'for_window [class=".*"] floating enable')
        # Xwayland's display, as sway gives it to the programs it starts.
        said = os.path.join(sway.runtime, "display")
        sway.run("swaymsg", "exec 'echo $DISPLAY > %s'" % said)
        x_display = process_watch.wait_for("Xwayland's display", lambda: process_watch.read_text(said).strip(),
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
        runs = {"pcxview": ([os.path.join(build, "pcxview"), picture], wayland),
                "display": (["/usr/bin/display", picture], x)}
        shot = os.path.join(work, "shot.ppm")
        results = {program: [] for program in runs}
        for program in runs:  # the runs not counted
            timed(sway, *runs[program], frames[program], shot, as_user)
        for pair in range(PAIRS):
            order = list(runs) if pair % 2 == 0 else list(reversed(list(runs)))
            for program in order:
                results[program].append(timed(sway, *runs[program], frames[program], shot, as_user))
        medians = {}
        for program in runs:
            times = [r[0] for r in results[program]]
            medians[program] = statistics.median(times)
            print("  %s, %s: median %.0f ms (%s), tree %d KB resident beyond its buffers, %d KB with them" % (
                PICTURE, program, medians[program] * 1000, ", ".join("%.0f" % (t * 1000) for t in times),
                statistics.median(r[1] for r in results[program]), statistics.median(r[2] for r in results[program])))
        budgets.at_most("%s: pcxview's time over display's" % PICTURE,
                        round(medians["pcxview"] / medians["display"], 3), 0.5)
        budgets.at_most("%s: pcxview's tree, KB resident beyond its buffers" % PICTURE,
                        statistics.median(r[1] for r in results["pcxview"]), 30 * 1024)
    except process_watch.Failure as failure:
        print("FAIL: %s (sway said: %s)" % (failure, " / ".join(
            process_watch.read_text(os.path.join(work, "sway.log")).strip().splitlines()[-3:])))
        return 1
    finally:
        if keeper is not None:
            keeper.kill()
            keeper.wait()
        sway.stop()
        shutil.rmtree(work, ignore_errors=True)
    return budgets.verdict()


if __name__ == "__main__":
    sys.exit(main())
