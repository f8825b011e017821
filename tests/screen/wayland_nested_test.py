#!/usr/bin/env python3
"""The real pcxview in its Wayland window on a compositor nested in the X display this runs
under (tests/virtual_display.py), at one output scale:

    wayland_nested_test.py weston|mutter|kwin SCALE PCXVIEW SCREEN_FIXTURES

weston's and mutter's headless outputs take no input and give a plain client no screenshot:
nested, their output is an X window, pressed by xdotool and read back with ImageMagick's
import. Each compositor runs with a runtime folder of its own. The window, found on the output
by the checker's coloured edges, must show exactly the picture at the whole scales; then a
key ends the wait; Alt+Enter goes full screen and back; Ctrl+F5 saves the frame; on mutter and
kwin, their close (Alt+F4) ends the wait. mutter draws no decorations: there the window's own
(libdecor's) must be above the picture while the monitor is confined, and must move the window by
its title bar, maximise it and close it, the picture exact all along. kwin offers fractional scales to clients: there the
picture must be exact at 1.5 too. A compositor that cannot start here is a skip that says why."""
import os
import shutil
import socket
import struct
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from PIL import Image  # noqa: E402

import process_watch  # noqa: E402
import skips  # noqa: E402
import wayland_picture  # noqa: E402
from wayland_sway_test import Run  # noqa: E402

# The bound of each wait: a nested compositor drawing with Mesa's software renderer on a
# busy machine takes seconds a frame.
WAIT = 90
SOCKET = "pcxview-test"
OUTPUT = (1280, 1024)  # the nested output, in device pixels
# The decorations libdecor's plugin draws around the window, in logical pixels: a title bar
# of 24 above it, its buttons 32 wide from its right end (close, maximise, minimise).
TITLE, BUTTON = 24, 32


class Nested:
    """The compositor in an X window of OUTPUT's size, its Wayland socket in a fresh folder."""

    def __init__(self, name, scale, work, xwayland=False):
        """With XWAYLAND, the compositor runs X clients too, through its Xwayland."""
        self.name = name
        self.runtime = tempfile.mkdtemp(prefix="wayland-")
        os.chmod(self.runtime, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=SOCKET)
        if name == "weston":
            command = ["weston", "--backend=x11-backend.so", "--use-pixman", "--scale=%s" % scale, "--width=%d" % (OUTPUT[0] // int(scale)),
                       "--height=%d" % (OUTPUT[1] // int(scale)), "--socket=" + SOCKET, "--no-config", "--idle-time=0"] + \
                (["--xwayland"] if xwayland else [])
            self.title = "Weston Compositor"
        elif name == "kwin":
            # A copy of kwin_wayland without the file capability Debian gives it, which a
            # container refuses to exec; it draws a fractional scale exactly, so every scale
            # is judged as a whole one.
            program = os.path.join(work, "kwin_wayland")
            shutil.copyfile(shutil.which("kwin_wayland"), program)
            os.chmod(program, 0o755)
            command = ["dbus-run-session", "--", program, "--x11-display", os.environ["DISPLAY"],
                       "--width", str(round(OUTPUT[0] / float(scale))), "--height", str(round(OUTPUT[1] / float(scale))),
                       "--scale", scale, "--socket", SOCKET, "--no-lockscreen", "--no-global-shortcuts"] + \
                (["--xwayland"] if xwayland else [])
            # Composited by QPainter, in software without GL: far lighter than Mesa's.
            self.env.update(KWIN_COMPOSE="Q")
            self.title = "KDE Wayland Compositor"
        else:
            # A session bus of its own, which mutter asks for its settings and the session.
            command = ["dbus-run-session", "--", "mutter", "--nested", "--wayland", "--wayland-display=" + SOCKET] + \
                ([] if xwayland else ["--no-x11"])
            self.env.update(MUTTER_DEBUG_DUMMY_MODE_SPECS="%dx%d" % OUTPUT, MUTTER_DEBUG_DUMMY_MONITOR_SCALES=scale,
                            GSETTINGS_BACKEND="memory")
            self.title = "mutter"
        self.log = open(os.path.join(work, name + ".log"), "w")
        # A process group of its own: its session bus and the compositor under it end together.
        self.process = subprocess.Popen(command, env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        try:
            self.window = process_watch.wait_for(name + "'s socket and window", self.ready, WAIT)
            # The X keyboard on its window before any client opens: a focus that comes later
            # takes the keyboard from the client's surface and gives it back, and keys pressed
            # meanwhile on a busy machine are lost.
            subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.env, check=True)
        except BaseException:
            self.stop()
            raise

    def answers(self):
        """The compositor answers a client: wl_display.sync (object 1, request 0, the new
        callback 2) gets wl_callback.done (object 2, event 0)."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
            client.settimeout(5)
            try:
                client.connect(os.path.join(self.runtime, SOCKET))
                client.sendall(struct.pack("<IIi", 1, 12 << 16 | 0, 2))
                got = b""
                while True:
                    while len(got) >= 8:
                        target, size_opcode = struct.unpack("<II", got[:8])
                        if target == 2 and size_opcode & 0xFFFF == 0:
                            return True
                        got = got[size_opcode >> 16:]
                    more = client.recv(4096)
                    if not more:
                        return False
                    got += more
            except OSError:
                return False

    def ready(self):
        if self.process.poll() is not None:
            raise process_watch.Failure("%s ended at once (exit code %d)" % (self.name, self.process.returncode))
        if not os.path.exists(os.path.join(self.runtime, SOCKET)) or not self.answers():
            return None
        # Its X window, a child of the root named for it (xwininfo reads the name as xdotool's
        # search does not, from the compositor's UTF-8 property alone).
        tree = subprocess.run(["xwininfo", "-root", "-children"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              env=self.env, text=True).stdout
        for line in tree.splitlines():
            words = line.split(None, 1)
            if len(words) == 2 and words[0].startswith("0x") and words[1].startswith('"' + self.title):
                return words[0]
        return None

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "50", *keys], env=self.env, check=True)

    def mouse(self, x, y, *then):
        """The pointer to (x, y) of the output's device pixels, then xdotool's further steps."""
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(round(x)), str(round(y)), *then],
                       env=self.env, check=True)

    def shot(self, path):
        done = subprocess.run(["import", "-window", self.window, "-depth", "8", path], env=self.env,
                              stderr=subprocess.DEVNULL)
        return Image.open(path).convert("RGB") if done.returncode == 0 else None

    def stop(self):
        """Ends the compositor's whole group (a session bus's child outlives the bus)."""
        for end in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.process.pid, end)
            except ProcessLookupError:
                break
            try:
                process_watch.wait_for("the compositor's end", lambda: not group_left(self.process.pid), WAIT)
                break
            except process_watch.Failure:
                continue
        self.process.wait()
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


def group_left(group):
    """Some process of the group is still there (a zombie counts as gone)."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = process_watch.read_text("/proc/%s/stat" % entry)
            fields = stat.rsplit(")", 1)[1].split() if stat else []
            if len(fields) > 3 and fields[0] != "Z" and int(fields[3]) == group:
                return True
    return False


def edges(image):
    """The checker's picture on the output: its first column is blue and its last yellow, in
    colours no compositor's background has; None when they are not both there."""
    blue, yellow = wayland_picture.colour_box(image, (0, 0, 255)), wayland_picture.colour_box(image, (255, 255, 0))
    if blue is None or yellow is None or yellow[2] <= blue[0] or yellow[3] <= blue[1]:
        return None
    return (blue[0], blue[1], yellow[2] - blue[0], yellow[3] - blue[1])


def title_band(image, area, scale):
    """What is wrong with the band above the picture, left of the buttons, as the decorations'
    title bar: it is drawn in greys (its ground and its text), not in the picture's colours nor
    in the compositor's blue background, and holds a title, lighter or darker than its ground."""
    x, y, width, _ = area
    margin = round(4 * scale)
    if y < TITLE * scale:
        return "no room above the picture for a title bar"
    band = image.crop((x + margin, y - round((TITLE - 4) * scale), x + width - round(3 * BUTTON * scale) - margin,
                       y - margin))
    colours = [colour for _, colour in band.getcolors(band.size[0] * band.size[1])]
    coloured = [colour for colour in colours if max(colour) - min(colour) > 8]
    if coloured:
        return "the band above the picture is not a title bar's greys (%s among them)" % (coloured[0],)
    levels = [colour[0] for colour in colours]
    if max(levels) - min(levels) < 60:
        return "the band above the picture holds no title (greys from %d to %d)" % (min(levels), max(levels))
    return None


def drag(compositor, start, by, followed):
    """The left button pressed at START, the pointer taken BY (dx, dy) and brought there again
    until FOLLOWED() says the window came along (the compositor's move begins when the window
    asks for it, after the press), then released; FOLLOWED's value."""
    x, y = start
    compositor.mouse(x, y, "mousedown", "1")
    try:
        def moved():
            compositor.mouse(x + by[0] - 1, y + by[1])
            compositor.mouse(x + by[0], y + by[1])
            return followed()
        return process_watch.wait_for("the window to follow its title bar", moved, WAIT)
    finally:
        compositor.mouse(x + by[0], y + by[1], "mouseup", "1")
        # The pointer out of the picture's way: mutter draws it into the output.
        compositor.mouse(0, 0)


def decorations(compositor, run, shown, shot, scale, fail):
    """The window's own decorations on mutter, the monitor confined: a title bar above the
    picture, which moves the window when dragged (the pointer entering it first, which loads
    the pointer's images), a maximise button, which gives it new buffers, and a close button,
    which ends the wait as a key does."""
    factor = float(scale)
    try:
        process_watch.wait_for("the key wait", run.in_key_wait, WAIT)
        first = shown("the decorated picture")
        if first is None:
            raise process_watch.Failure("no picture to decorate")
        if "Seccomp:\t2" not in process_watch.read_text("/proc/%d/status" % run.monitor()):
            fail("the monitor shows the picture unconfined")
        wrong = title_band(Image.open(shot).convert("RGB"), first, factor)  # the shot the picture was found in
        if wrong:
            fail("%s on mutter at scale %s" % (wrong, scale))
        by = (80, 60)

        def at_new_place():
            area = edges(compositor.shot(shot))
            return area is not None and area[:2] == (first[0] + by[0], first[1] + by[1])
        drag(compositor, (first[0] + first[2] // 3, first[1] - TITLE * factor / 2), by, at_new_place)
        moved = shown("the picture moved by its title bar")
        if moved is None or moved[:2] != (first[0] + by[0], first[1] + by[1]):
            fail("the picture moved by its title bar is at %s, not %s moved by %s" % (moved, first, by))
        right, top = first[0] + by[0] + first[2], first[1] + by[1]
        compositor.mouse(right - 1.5 * BUTTON * factor, top - TITLE * factor / 2, "click", "1")
        compositor.mouse(0, 0)
        process_watch.wait_for("the window maximised",
                               lambda: (edges(compositor.shot(shot)) or (0, 0, 0, 0))[2] > first[2], WAIT)
        if shown("the picture maximised") is None:
            raise process_watch.Failure("the maximised picture not exact")
        # Maximised, its title bar is along the output's top.
        compositor.mouse(OUTPUT[0] - BUTTON * factor / 2, TITLE * factor / 2, "click", "1")
        status = run.end()
        if status != 0 or not run.reported() or run.said():
            fail("the close button: exit code %s, said %r" % (status, run.said()))
    except process_watch.Failure as failure:
        fail("the decorations on mutter at scale %s: %s; said %r" % (scale, failure, run.said()))
        run.process.kill()
        run.end()
    compositor.mouse(0, 0)


def main():
    name, scale = sys.argv[1], sys.argv[2]
    pcxview, fixtures = (os.path.abspath(p) for p in sys.argv[3:5])
    skips.require_programs({"kwin": "kwin_wayland"}.get(name, name), "xdotool", "xwininfo", "import",
                           *(["dbus-run-session"] if name != "weston" else []))
    whole = float(scale).is_integer() or name == "kwin"
    work = tempfile.mkdtemp()
    failures = []

    def fail(text):
        print("FAIL: " + text)
        failures.append(text)

    subprocess.run([fixtures, work], check=True)
    try:
        compositor = Nested(name, scale, work)
    except process_watch.Failure as failure:
        log = process_watch.read_text(os.path.join(work, name + ".log"))
        shutil.rmtree(work, ignore_errors=True)
        skips.cannot_run_here("%s cannot start here: %s; it said: %s" % (
            name, failure, " / ".join(log.strip().splitlines()[-3:])))
    shot = os.path.join(work, "shot.png")
    expected = os.path.join(work, "checker.ppm")

    def shown(what):
        """The picture's place once it is there, checked: exact at a whole scale, else its
        blends said."""
        faults = []

        def exact():
            image = compositor.shot(shot)
            area = edges(image) if image else None
            if area is None:
                faults[:] = ["no picture on the output"]
                return None
            if not whole:
                return area
            faults[:] = wayland_picture.check_exact(image, area, expected)
            return area if not faults else None
        try:
            area = process_watch.wait_for(what, exact, WAIT)
        except process_watch.Failure:
            fail("%s on %s at scale %s: %s" % (what, name, scale, "; ".join(faults)))
            return None
        if not whole:
            share = wayland_picture.blend_share(Image.open(shot), area, expected)
            print("%s on %s at scale %s: %.1f %% of the picture's %d x %d device pixels are blends" % (
                what, name, scale, 100 * share, area[2], area[3]))
        return area

    try:
        run = Run(compositor, pcxview, os.path.join(work, "checker.pcx"), work)
        try:
            process_watch.wait_for("the key wait", run.in_key_wait, WAIT)
            first = shown("the picture")
            saved = os.path.join(work, "pcxview-0001.png")
            # The first key after the window shows: on a machine busy enough, weston was seen
            # to lose it (the picture shown, no screenshot in 20 s), so the press is made
            # again, every 5 s, until the screenshot is there.
            deadline = time.monotonic() + WAIT
            while True:
                compositor.key("ctrl+F5")
                try:
                    process_watch.wait_for("the screenshot", lambda: os.path.exists(saved) and run.in_key_wait(),
                                           min(5, max(0.1, deadline - time.monotonic())))
                    break
                except process_watch.Failure:
                    if time.monotonic() >= deadline:
                        raise
            if [p[:3] for p in Image.open(saved).convert("RGB").getdata()] != wayland_picture.dac_colours(expected):
                fail("pcxview-0001.png does not hold the frame")
            compositor.key("alt+Return")
            def whole_width():
                image = compositor.shot(shot)
                return image is not None and (edges(image) or (0, 0, 0, 0))[2] == image.size[0]
            process_watch.wait_for("full screen", whole_width, WAIT)
            shown("full screen")
            compositor.key("alt+Return")
            process_watch.wait_for("back from full screen",
                                   lambda: (edges(compositor.shot(shot) or Image.new("RGB", (1, 1)))
                                            or (0, 0, 0, 0))[2:] == (first or (0, 0, 0, 0))[2:], WAIT)
            compositor.key("x")
            status = run.end()
            if status != 0 or not run.reported() or run.said():
                fail("a key: exit code %s, said %r" % (status, run.said()))
        except process_watch.Failure as failure:
            fail("%s on %s at scale %s; said %r" % (failure, name, scale, run.said()))
            run.process.kill()
            run.end()
        if name == "mutter" and whole:  # at 1.5 mutter scales the window as a whole: judged by its blends alone
            decorations(compositor, Run(compositor, pcxview, os.path.join(work, "checker.pcx"), work), shown, shot,
                        scale, fail)
        if name != "weston":  # which has no key that closes a window
            run = Run(compositor, pcxview, os.path.join(work, "checker.pcx"), work)
            try:
                process_watch.wait_for("the key wait", run.in_key_wait, WAIT)
                shown("the picture before the close")
                compositor.key("alt+F4")
                status = run.end()
                if status != 0 or not run.reported() or run.said():
                    fail("the close: exit code %s, said %r" % (status, run.said()))
            except process_watch.Failure as failure:
                fail("the close: %s" % failure)
                run.process.kill()
                run.end()
        print("%d failures on %s at scale %s" % (len(failures), name, scale))
    finally:
        compositor.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
