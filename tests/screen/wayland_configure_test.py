#!/usr/bin/env python3
"""The Wayland window follows the compositor's configure without a frame of garbage, on sway,
headless, at one output scale:

    wayland_configure_test.py PCXVIEW SCREEN_FIXTURES SCALE

The window is resized, tiled, halved by a second window, put full screen and back (by sway and
by Alt+Enter) and floated again. While each change goes on, screenshots are taken as fast as grim takes them,
and each must show the frame as it was or the frame as it is after, exactly (every pixel one
of the picture's, 4:3, centred, whole device pixels): never an old buffer stretched or cut to
the new size, a half-drawn one or memory never drawn. sway is told to wait for the window's
own commit however long it takes (its transaction's time-out, 200 ms, would otherwise show the
old buffer at the new size on a slow machine, which is sway's doing, not the window's).

libwayland's log of the view's requests (WAYLAND_DEBUG=client) is then read: each commit after
an acknowledged configure shows a buffer of the configured size times the scale, and no buffer
is attached again while the compositor holds it (wayland_log.py)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from PIL import Image  # noqa: E402

import process_watch  # noqa: E402
import skips  # noqa: E402
import wayland_log  # noqa: E402
import wayland_picture  # noqa: E402
from wayland_sway_test import WAIT, Run, started_sway  # noqa: E402


def first_view(sway):
    """The window of the noise, which the test follows."""
    nodes = [n for n in sway.views() if n["name"].endswith("noise.pcx")]
    return nodes[0] if nodes else None


def window_size(node):
    return node["window_rect"]["width"], node["window_rect"]["height"]


class Neighbour:
    """A second window, made before the changes and kept on another workspace, then brought
    beside the first, tiled: sway gives each half of the output."""

    def __init__(self, sway, pcxview, work):
        self.folder = os.path.join(work, "neighbour")
        os.mkdir(self.folder)
        self.run = Run(sway, pcxview, os.path.join(work, "ramp.pcx"), self.folder)
        node = process_watch.wait_for("the second window", lambda: self.run.in_key_wait() and self.nodes(sway),
                                      WAIT)[0]
        self.id = node["id"]
        sway.run("swaymsg", "[con_id=%d] move container to workspace 2" % self.id)
        sway.run("swaymsg", "[con_id=%d] floating disable" % self.id)
        process_watch.wait_for("the second window away", lambda: self.nodes(sway)[0]["type"] == "con" and
                               not self.nodes(sway)[0]["visible"], WAIT)

    def nodes(self, sway):
        return [n for n in sway.views() if n["name"].endswith("ramp.pcx")]

    def bring(self, sway):
        sway.run("swaymsg", "[con_id=%d] move container to workspace 1" % self.id)

    def close(self, sway):
        sway.run("swaymsg", "[con_id=%d] kill" % self.id)
        if self.run.end() != 0:
            raise process_watch.Failure("the second window's close: said %r" % self.run.said())


# Each change: what it is, how it is asked for (a command of sway's, keys typed into the
# window, or a function given sway), and the state of the window's node in sway's tree once
# it is made. Sizes are in the output's logical pixels, 1280 / SCALE of them across it.
def changes(neighbour, scale):
    alt_enter = ["-M", "alt", "-k", "Return", "-m", "alt"]
    width = 1280 // scale

    def resize(w, h, said):
        return ("resized to %d x %d%s" % (w, h, said), "resize set %d %d" % (w, h), lambda n: window_size(n) == (w, h))
    return [
        resize(800 // scale, 600 // scale, ""),
        resize(500 // scale, 700 // scale, ", taller than wide"),
        resize(641 // scale | 1, 479 // scale | 1, ", blocks of two sizes"),
        ("tiled, the whole output", "floating disable", lambda n: n["type"] == "con" and window_size(n)[0] == width),
        ("tiled beside a second window", neighbour.bring,
         lambda n: n["type"] == "con" and window_size(n)[0] <= width // 2 + 1),
        ("full screen by sway", "fullscreen enable", lambda n: n["fullscreen_mode"] == 1),
        ("back from full screen", "fullscreen disable", lambda n: n["fullscreen_mode"] == 0),
        ("the second window closed", neighbour.close, lambda n: window_size(n)[0] == width),
        ("floating again", "floating enable", lambda n: n["type"] == "floating_con"),
        ("full screen by Alt+Enter", alt_enter, lambda n: n["fullscreen_mode"] == 1),
        ("back by Alt+Enter", alt_enter, lambda n: n["fullscreen_mode"] == 0),
    ]


class Shooter(threading.Thread):
    """Screenshots as fast as grim takes them (as PPM, its fastest), each between two looks at
    the window's node in sway's tree, until halted."""

    def __init__(self, sway, folder):
        super().__init__(daemon=True)
        self.sway, self.folder, self.shots, self.halt = sway, folder, [], threading.Event()

    def run(self):
        while not self.halt.is_set():
            node = first_view(self.sway)
            path = os.path.join(self.folder, "during-%d.ppm" % len(self.shots))
            taken = self.sway.run("grim", "-t", "ppm", path).returncode == 0
            self.shots.append((node, path if taken else None, first_view(self.sway)))


def follow(sway, change, before, expected, shot, fail):
    """Makes the change while screenshots are taken, then judges them: each must show the
    frame before the change or after it. Once the window's node says the change is made, a
    screenshot must show the frame exactly at its new place. The window's area after."""
    what, asked, made = change
    shooter = Shooter(sway, os.path.dirname(shot))
    shooter.start()
    try:
        process_watch.wait_for("a screenshot before " + what, lambda: shooter.shots, WAIT)
        if callable(asked):
            asked(sway)
        elif isinstance(asked, list):
            sway.run("swaymsg", "[con_id=%d] focus" % first_view(sway)["id"])
            sway.type(*asked)
        else:
            sway.run("swaymsg", "[con_id=%d] %s" % (first_view(sway)["id"], asked))
        node = process_watch.wait_for(what, lambda: made(first_view(sway) or {"type": None, "window_rect": {}})
                                      and first_view(sway), WAIT)
        taken = len(shooter.shots)
        process_watch.wait_for("screenshots after " + what, lambda: len(shooter.shots) >= taken + 2, WAIT)
    except (process_watch.Failure, KeyError) as failure:
        fail("%s: %s" % (what, failure))
        return before
    finally:
        shooter.halt.set()
        shooter.join(WAIT)
    area = sway.area(node)
    judged = 0
    for seen, path, after in shooter.shots:
        # Not judged: a screenshot grim could not take, or one the window moved during.
        if path and seen and after and sway.area(seen) == sway.area(after):
            judged += 1
            image = Image.open(path)
            now = wayland_picture.check_exact(image, sway.area(seen), expected)
            if now and wayland_picture.check_exact(image, before, expected):
                kept = os.path.join(os.path.dirname(shot), "neither-%s.png" % re.sub(r"\W+", "-", what))
                if not os.path.exists(kept):
                    image.save(kept)
                    fail("%s: a screenshot shows neither the frame at %s nor at %s: %s (kept as %s)" % (
                        what, before, sway.area(seen), "; ".join(now), os.path.basename(kept)))
        if path:
            os.unlink(path)
    faults = sway.exact_faults(area, expected, shot)
    if faults:
        fail("%s, at %s: %s" % (what, area, "; ".join(faults)))
    print("%s: %s, %d screenshots judged on the way, each the frame before or after" % (what, area, judged))
    return area


def main():
    pcxview, fixtures = (os.path.abspath(p) for p in sys.argv[1:3])
    scale = sys.argv[3]
    skips.require_programs("sway", "swaymsg", "grim", "wtype", "setpriv")
    work = tempfile.mkdtemp()
    failures = []

    def fail(text):
        print("FAIL: " + text)
        failures.append(text)
    subprocess.run([fixtures, work], check=True, stdout=subprocess.DEVNULL)
    sway = started_sway(scale, work, options=["-D", "txn-timeout=%d" % (WAIT * 1000)])
    expected = os.path.join(work, "noise.ppm")
    shot = os.path.join(work, "shot.png")
    run = Run(sway, pcxview, os.path.join(work, "noise.pcx"), work, {"WAYLAND_DEBUG": "client"})
    try:
        node = process_watch.wait_for("the window and the key wait",
                                      lambda: run.in_key_wait() and first_view(sway), WAIT)
        area = sway.area(node)
        neighbour = Neighbour(sway, pcxview, work)

        def first_frame():
            image = sway.shot(shot)
            return image is not None and not wayland_picture.check_exact(image, area, expected)
        process_watch.wait_for("the first frame", first_frame, WAIT)
        for change in changes(neighbour, int(scale)):
            area = follow(sway, change, area, expected, shot, fail)
        sway.type("x")
        status = run.end()
        if status != 0 or not run.reported():
            fail("a key after the changes: exit code %s" % status)
        for fault in wayland_log.configure_faults(run.said()):
            fail(fault)
    except process_watch.Failure as failure:
        fail("%s; said %r" % (failure, run.said()[-2000:]))
        run.process.kill()
        run.end()
    finally:
        sway.stop()
        if any(name.startswith("neither-") for name in os.listdir(work)):
            print("the screenshots that showed neither frame are kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("%d failures at scale %s" % (len(failures), scale))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
