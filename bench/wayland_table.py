#!/usr/bin/env python3
"""What each viewer's picture is on each Wayland compositor at each output scale: pcxview's
Wayland window, ImageMagick's display through the compositor's Xwayland, KDE's gwenview
(native). Not a test: a table, measured on this build, of what the tests' checks make of
each (tests/screen/wayland_picture.py):

    bench/wayland_table.py BUILD [COMPOSITOR:SCALE...]    (make wayland-table; all cases unless named)

SHOTS=FOLDER keeps the screenshot each cell was judged on there.

Run under a virtual X display of 1280 x 1024 (tests/virtual_display.py), in which weston,
mutter and kwin are nested as the tests nest them; sway runs headless at 1280 x 1024 as its
tests run it. The picture is the checker (the tests' fixture), found on the screenshot by its
coloured edges (its first column blue, its last yellow; where the compositor's scaling
blended them, the bluest and yellowest columns) wherever and at whatever size it is drawn,
once the screenshots have shown it the same for a second. "exact" is the tests' word: every
device pixel in it one of the picture's colours, each picture pixel a block of whole device
pixels, 4:3, the blocks together the frame. Otherwise the cell says the picture's size in
device pixels, its zoom and shape, and the share of its pixels that are blends (no colour of
the picture). A compositor or viewer that cannot run here is said in its cell.
"""
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "screen"))
import process_watch  # noqa: E402
import skips  # noqa: E402
import wayland_picture  # noqa: E402
from PIL import Image, ImageChops, ImageGrab  # noqa: E402
from wayland_nested_test import Nested, group_left  # noqa: E402
from wayland_sway_test import Sway  # noqa: E402
from wayland_time_to_picture import edges, picture_alone  # noqa: E402

CASES = ("sway:1", "sway:2", "sway:1.5", "weston:1", "weston:2", "mutter:1", "mutter:2", "mutter:1.5",
         "kwin:1", "kwin:2", "kwin:1.5")
VIEWERS = ("pcxview", "display", "gwenview")
STILL = 1.0  # seconds a picture stays the same before it is judged
WAIT = 90  # each wait's bound: a nested compositor in software takes seconds a frame when busy


def loose_edges(shot):
    """The picture's box where a compositor's scaling blended its edges or dropped some: the
    box of every pixel in which one of the edges' colours stands out (blue, yellow, red or
    green well above the other channels), the outermost rows and columns that are left."""
    red, green, blue = shot.convert("RGB").split()
    masks = (ImageChops.subtract(blue, ImageChops.lighter(red, green)),  # the first column
             ImageChops.subtract(ImageChops.darker(red, green), blue),  # the last
             ImageChops.subtract(red, ImageChops.lighter(green, blue)),  # the top row
             ImageChops.subtract(green, ImageChops.lighter(red, blue)))  # the bottom row
    box = None
    for mask in masks:
        each = mask.point(lambda v: 255 if v > 100 else 0).getbbox()
        if each is not None:
            box = each if box is None else (min(box[0], each[0]), min(box[1], each[1]), max(box[2], each[2]),
                                            max(box[3], each[3]))
    if box is None or box[2] - box[0] < 16 or box[3] - box[1] < 10:
        return None
    return (box[0], box[1], box[2] - box[0], box[3] - box[1])


def found(shot, frame):
    """The picture's box on the shot: by its edges' own colours, else by their blends; None
    where the box reaches the shot's border (a window placed partly off the output)."""
    box = edges(shot, frame) or loose_edges(shot)
    if box is None or box[0] == 0 or box[1] == 0 or box[0] + box[2] >= shot.size[0] or \
            box[1] + box[3] >= shot.size[1]:
        return None
    return box


def judged(shot, box, frame):
    """The cell for a picture found at BOX on the shot: its size, zoom and shape in device
    pixels, then "exact", or whether its blocks are whole and the share of blends."""
    width, height = box[2], box[3]
    ratio = width / float(height)
    shape = "4:3" if abs(ratio - 4 / 3.0) < 0.02 else "16:10" if abs(ratio - 1.6) < 0.02 else "%.2f:1" % ratio
    size = "%d x %d (%g x, %s)" % (width, height, round(width / 320.0, 2), shape)
    faults = wayland_picture.check_exact(shot, box, frame)
    if not faults:
        return "exact, " + size
    uneven = any(" blocks of " in fault for fault in faults)
    return "%s, %s, %.1f %% blends" % (size, "blocks of uneven sizes" if uneven else "whole blocks",
                                       100 * wayland_picture.blend_share(shot, box, frame))


def settled(shoot, frame, process, kept):
    """The shot and the picture's box once shots of it have stayed the same for STILL seconds:
    the compositors' animations of a new window (weston's fade, mutter's zoom) draw their
    frames far apart in software, and two shots in a row can fall between two of them. The
    last shot is kept (where KEPT says) when the picture never settles."""
    last = []  # the box, its pixels, since when they are the same, the shot

    def still():
        if process.poll() is not None:
            raise process_watch.Failure("it ended (exit code %d) before its picture" % process.returncode)
        shot = shoot()
        if shot is None:
            return None
        box = found(shot, frame)
        if box is None:
            last[:] = [None, None, None, shot]
            return None
        crop = wayland_picture.crop(shot, box)
        now = time.monotonic()
        if last and last[0] == box and ImageChops.difference(crop, last[1]).getbbox() is None:
            return (shot, box) if now - last[2] >= STILL else None
        last[:] = [box, crop, now, shot]
        return None
    try:
        return process_watch.wait_for("the picture, drawn and still", still, WAIT)
    except process_watch.Failure:
        if kept and last and last[3] is not None:
            last[3].save(kept)
        raise


def end_group(process):
    """Ends the viewer's whole group (its session bus, KDE's helpers) and waits for it."""
    for end in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, end)
        except ProcessLookupError:
            break
        try:
            process_watch.wait_for("the viewer's end", lambda: not group_left(process.pid), 10)
            break
        except process_watch.Failure:
            continue
    process.wait()


def cell(command, env, frame, shoot, as_user, log, kept):
    """The viewer's cell, from another run (three at most) where one showed no whole picture
    (weston places a new window at random, at times partly off its output)."""
    for _ in range(3):
        said = one_cell(command, env, frame, shoot, as_user, log, kept)
        if not said.startswith("no picture"):
            break
    return said


def one_cell(command, env, frame, shoot, as_user, log, kept):
    """Runs the viewer, judges its settled picture, ends it; the cell. The shot judged is
    saved as KEPT where that is a path."""
    process = subprocess.Popen(as_user + command, env=env, stdin=subprocess.DEVNULL, stdout=log,
                               stderr=subprocess.STDOUT, start_new_session=True)
    try:
        shot, box = settled(shoot, frame, process, kept)
        if kept:
            shot.save(kept)
        return judged(shot, box, frame)
    except process_watch.Failure as failure:
        return "no picture: %s" % failure
    finally:
        end_group(process)
        # The next viewer begins without this one's picture on the screen.
        try:
            process_watch.wait_for("the picture gone", lambda: (lambda shot: shot is not None and found(
                shot, frame) is None)(shoot()), WAIT)
        except process_watch.Failure:
            pass


def xwayland_of(compositor, log_path):
    """The display (and its authority file, or None) of the compositor's Xwayland: from its log
    (weston's), else from the command line of the Xwayland it started."""
    def found():
        said = re.search(r"listening on display (:\d+)", process_watch.read_text(log_path))
        if said:
            return said.group(1), None
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            stat = process_watch.read_text("/proc/%s/stat" % entry)
            fields = stat.rsplit(")", 1)[1].split() if stat else []
            if len(fields) < 4 or int(fields[3]) != compositor.process.pid:
                continue
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    words = f.read().decode(errors="replace").split("\0")
            except OSError:
                continue
            if os.path.basename(words[0]) != "Xwayland":
                continue
            display = [w for w in words[1:] if re.fullmatch(r":\d+", w)]
            auth = words[words.index("-auth") + 1] if "-auth" in words[:-1] else None
            if display:
                return display[0], auth
        return None
    return process_watch.wait_for("its Xwayland", found, 30)


def kept(name, scale, viewer):
    """Where a cell's shot is saved: SHOTS=FOLDER keeps each as NAME-SCALE-VIEWER.png."""
    folder = os.environ.get("SHOTS")
    return os.path.join(folder, "%s-%s-%s.png" % (name, scale, viewer)) if folder else None


def kde_env(env, home):
    """gwenview natively on the compositor: Qt's Wayland platform, no X display to prefer."""
    kde = dict(env, QT_QPA_PLATFORM="wayland", HOME=home)
    kde.pop("DISPLAY", None)
    kde.pop("XAUTHORITY", None)
    return kde


def row_on_sway(scale, build, work, picture, frames):
    as_user = []
    if os.getuid() == 0:
        user = pwd.getpwnam("nobody")
        as_user = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups"]
    try:
        sway = Sway(scale, work)
    except process_watch.Failure as failure:
        return {viewer: "sway cannot start here: %s" % failure for viewer in VIEWERS}
    cells = {}
    try:
        sway.run("swaymsg", 'for_window [class=".*"] floating enable')
        sway.run("swaymsg", 'for_window [app_id=".*"] floating enable')
        told = os.path.join(sway.runtime, "display")
        sway.run("swaymsg", "exec 'echo $DISPLAY > %s'" % told)
        x_display = process_watch.wait_for("Xwayland's display", lambda: process_watch.read_text(told).strip(), WAIT)
        wayland = dict(sway.env)
        wayland.pop("SWAYSOCK", None)
        x = dict(wayland, DISPLAY=x_display)
        x.pop("WAYLAND_DISPLAY")
        shot = os.path.join(work, "shot.ppm")

        def shoot():
            done = sway.run("grim", "-t", "ppm", shot)
            return Image.open(shot).convert("RGB") if done.returncode == 0 else None
        runs = {"pcxview": ([os.path.join(build, "pcxview"), picture], wayland),
                "display": (["/usr/bin/display", picture], x),
                "gwenview": (["dbus-run-session", "--", "gwenview", picture], kde_env(wayland, sway.runtime))}
        with open(os.path.join(work, "viewers.log"), "a") as log:
            for viewer in VIEWERS:
                cells[viewer] = cell(*runs[viewer], frames[viewer], shoot, as_user, log, kept("sway", scale, viewer))
    finally:
        sway.stop()
    return cells


def row_nested(name, scale, build, work, picture, frames):
    try:
        compositor = Nested(name, scale, work, xwayland=True)
    except process_watch.Failure as failure:
        said = process_watch.read_text(os.path.join(work, name + ".log")).strip().splitlines()[-1:]
        return {viewer: "%s cannot start here: %s %s" % (name, failure, " ".join(said)) for viewer in VIEWERS}
    cells = {}
    try:
        display = os.environ["DISPLAY"]

        def shoot():
            return ImageGrab.grab(xdisplay=display)
        wayland = dict(compositor.env, PCXVIEW_VIEW="wayland")
        home = tempfile.mkdtemp(prefix="home-", dir=work)
        runs = {"pcxview": ([os.path.join(build, "pcxview"), picture], wayland),
                "gwenview": (["dbus-run-session", "--", "gwenview", picture], kde_env(compositor.env, home))}
        try:
            x_display, auth = xwayland_of(compositor, os.path.join(work, name + ".log"))
            x = dict(compositor.env, DISPLAY=x_display)
            x.pop("WAYLAND_DISPLAY")
            x.pop("XAUTHORITY", None)
            if auth:
                x["XAUTHORITY"] = auth
            # display's own place for its window (centred on the X screen) lies partly off
            # weston's output at scale 2; given a position (+0+0), weston places it on the output.
            runs["display"] = (["/usr/bin/display"] + (["-geometry", "+0+0"] if name == "weston" else []) +
                               [picture], x)
        except process_watch.Failure:
            cells["display"] = "no Xwayland of %s found" % name
        with open(os.path.join(work, "viewers.log"), "a") as log:
            for viewer in VIEWERS:
                if viewer in runs:
                    cells[viewer] = cell(*runs[viewer], frames[viewer], shoot, [], log, kept(name, scale, viewer))
    finally:
        compositor.stop()
    return cells


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    cases = sys.argv[2:] or list(CASES)
    skips.require_programs("sway", "grim", "weston", "mutter", "kwin_wayland", "Xwayland", "display", "gwenview",
                           "dbus-run-session", "xdotool", "xwininfo", "setpriv", setup_set="bench")
    if "DISPLAY" not in os.environ:
        print("wayland_table.py: run under a virtual X display (make wayland-table)", file=sys.stderr)
        return 2
    work = tempfile.mkdtemp()
    os.chmod(work, 0o755)
    rows = []
    try:
        picture, frames = picture_alone(build, work)
        for case in cases:
            name, scale = case.split(":")
            started = time.monotonic()
            if name == "sway":
                cells = row_on_sway(scale, build, work, picture, frames)
            else:
                cells = row_nested(name, scale, build, work, picture, frames)
            rows.append((name, scale, cells))
            print("%s at %s (%.0f s): %s" % (name, scale, time.monotonic() - started,
                                             "; ".join("%s %s" % (v, cells.get(v, "")) for v in VIEWERS)), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print()
    print("| compositor | scale | pcxview | display through Xwayland | gwenview |")
    print("|---|---:|---|---|---|")
    for name, scale, cells in rows:
        print("| %s | %s | %s |" % (name, scale, " | ".join(cells.get(v, "") for v in VIEWERS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
