#!/usr/bin/env python3
"""The real pcxview in its Wayland window on sway, headless, at one output scale:

    wayland_sway_test.py PCXVIEW SCREEN_FIXTURES SCALE

sway runs as an unprivileged user (it refuses root) with a runtime folder of its own, so that
runs side by side never meet; keys come from wtype (a virtual keyboard, which brings a keymap
of its own with each run: the keymap changes during the wait), screenshots from grim, the
close from swaymsg. At a whole scale the window shows exactly the picture; at another the
compositor scales what the view draws at the next whole scale (sway offers no fractional
scale to clients), and the share of blended pixels is said, not judged. An installed sway that
cannot start here is a skip (77) that says why."""
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from PIL import Image  # noqa: E402

import process_watch  # noqa: E402
import skips  # noqa: E402
import wayland_picture  # noqa: E402

# The bound of each wait, long enough for a machine busy with other tests.
WAIT = 60


class Sway:
    """sway on a headless output of 1280 x 1024 at SCALE, its runtime folder a fresh one."""

    def __init__(self, scale, work, second_scale=None, options=()):
        """With SECOND_SCALE, a second output of that scale to the right of the first;
        OPTIONS, more of sway's own."""
        self.scale = scale
        self.runtime = tempfile.mkdtemp(prefix="wayland-")
        user = None
        if os.getuid() == 0:
            user = pwd.getpwnam("nobody")
            os.chown(self.runtime, user.pw_uid, user.pw_gid)
        os.chmod(self.runtime, 0o700)
        config = os.path.join(self.runtime, "config")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 1280x1024 position 0 0 scale %s\n" % scale)
            if second_scale:
                f.write("output HEADLESS-2 resolution 1280x1024 position %d 0 scale %s\n" % (
                    round(1280 / float(scale)), second_scale))
            # Floating at the size the view asks for, without borders or a bar: the surface's
            # rectangle is all it shows.
            f.write("default_border none\ndefault_floating_border none\n")
            f.write('for_window [app_id="pcxview"] floating enable\n')
        if user is not None:
            os.chown(config, user.pw_uid, user.pw_gid)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": self.runtime,
                    "HOME": self.runtime, "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                    "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_HEADLESS_OUTPUTS": "2" if second_scale else "1"}
        command = ["sway", "-c", config] + list(options)
        if user is not None:
            command = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups"] + command
        self.log = open(os.path.join(work, "sway.log"), "w")
        # A session of its own, as the tests' X server has: a test that stops sway (SIGSTOP)
        # keeps it stopped even if the group it would share with the test is orphaned, which
        # makes the kernel continue the group's stopped processes.
        self.process = subprocess.Popen(command, env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        self.keyboard = None
        try:
            self.start()
        except BaseException:
            self.stop()
            raise

    def start(self):
        socket, ipc = process_watch.wait_for("sway's sockets", self.sockets, WAIT)
        self.env["WAYLAND_DISPLAY"] = socket
        self.env["SWAYSOCK"] = os.path.join(self.runtime, ipc)
        # The seat has a keyboard from here on, so that a window has one when it opens: a wtype
        # that keeps its virtual keyboard for the run (its one key goes to no window). A key
        # given by a wtype of its own would otherwise come with a keyboard that the window
        # does not have yet.
        self.keyboard = subprocess.Popen(["wtype", "-k", "XF86Sleep", "-s", "3600000", "-k", "XF86Sleep"],
                                         env=self.env)
        process_watch.wait_for("the seat's keyboard", self.has_keyboard, WAIT)

    def sockets(self):
        if self.process.poll() is not None:
            raise process_watch.Failure("sway ended at once (exit code %d)" % self.process.returncode)
        names = os.listdir(self.runtime)
        wayland = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
        ipc = [n for n in names if n.startswith("sway-ipc")]
        return (wayland[0], ipc[0]) if wayland and ipc else None

    def run(self, *command):
        return subprocess.run(list(command), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=WAIT)

    def has_keyboard(self):
        done = self.run("swaymsg", "-r", "-t", "get_inputs")
        return done.returncode == 0 and any(i.get("type") == "keyboard" for i in json.loads(done.stdout))

    def type(self, *arguments):
        """Keys by a wtype of their own, which gives the keyboard a keymap of its own."""
        return self.run("wtype", *arguments).returncode == 0

    def view(self):
        """pcxview's node in sway's tree, None when it has none."""
        found = self.views()
        return found[0] if found else None

    def views(self):
        """The nodes of pcxview's windows in sway's tree."""
        done = self.run("swaymsg", "-r", "-t", "get_tree")
        if done.returncode != 0:
            return []
        found = []

        def walk(node):
            if node.get("app_id") == "pcxview":
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(done.stdout))
        return found

    def area(self, node, origin=0, scale=None):
        """The surface's rectangle in the device pixels of the output at ORIGIN (its left
        edge in the layout) and SCALE (the first output's unless given)."""
        rect, inner = node["rect"], node["window_rect"]
        s = float(scale or self.scale)
        return (round((rect["x"] + inner["x"] - origin) * s), round((rect["y"] + inner["y"]) * s),
                round(inner["width"] * s), round(inner["height"] * s))

    def shot(self, path, output=None):
        done = self.run("grim", *(["-o", output] if output else []), path)
        return Image.open(path) if done.returncode == 0 else None

    def exact_faults(self, area, expected, path, output=None):
        """Screenshots until one shows EXPECTED's picture exactly in AREA, within the bound:
        nothing then, else what was wrong with the last one."""
        faults = []

        def shown():
            image = self.shot(path, output)
            faults[:] = wayland_picture.check_exact(image, area, expected) if image else ["no screenshot"]
            return not faults
        try:
            process_watch.wait_for("the picture", shown, WAIT)
        except process_watch.Failure:
            pass
        return faults

    def stop(self):
        if self.keyboard is not None:
            self.keyboard.kill()
            self.keyboard.wait()
        if self.process.poll() is None:
            self.run("swaymsg", "exit") if "SWAYSOCK" in self.env else self.process.terminate()
            try:
                self.process.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


def started_sway(scale, work, **options):
    """sway started, or the test skipped with what sway said where it cannot start here."""
    try:
        return Sway(scale, work, **options)
    except process_watch.Failure as failure:
        log = process_watch.read_text(os.path.join(work, "sway.log"))
        shutil.rmtree(work, ignore_errors=True)
        skips.cannot_run_here("sway cannot start here: %s; it said: %s" % (
            failure, " / ".join(log.strip().splitlines()[-3:])))


class Run:
    """pcxview on a picture, stdin at its end so that the wait is the window's."""

    def __init__(self, compositor, pcxview, picture, work, extra=None):
        env = dict(compositor.env)
        env.update(extra or {})
        env.pop("SWAYSOCK", None)
        self.work = work
        self.out = open(os.path.join(work, "report.txt"), "wb")
        self.err = open(os.path.join(work, "stderr.txt"), "wb")
        self.process = subprocess.Popen([pcxview, picture], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.out, stderr=self.err)

    def in_key_wait(self):
        """The program waits for its key (ppoll) and its monitor for the window's (poll)."""
        pid = self.process.pid
        monitors = process_watch.children(pid)
        return bool(monitors) and process_watch.asleep_in(pid, ("271",)) and \
            process_watch.asleep_in(monitors[0], ("7", "271"))

    def monitor(self):
        monitors = process_watch.children(self.process.pid)
        return monitors[0] if monitors else None

    def end(self):
        """The exit code, once it ended; None when it did not within the bound."""
        try:
            return self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None
        finally:
            self.out.close()
            self.err.close()

    def said(self):
        return process_watch.read_text(os.path.join(self.work, "stderr.txt"))

    def reported(self):
        return "PCX X Size      :   320" in process_watch.read_text(os.path.join(self.work, "report.txt"))


def second_output(pcxview, work, fail):
    """A window moved from an output of scale 1 to one of scale 2 beside it is drawn again
    there, at its scale, exactly."""
    sway = Sway("1", work, second_scale="2")
    # libwayland's log of the view's requests says the scale each buffer was given: sway's
    # scaling of a buffer by a whole factor hides it from the pixels.
    run = Run(sway, pcxview, os.path.join(work, "checker.pcx"), work, {"WAYLAND_DEBUG": "1"})

    def buffer_scale():
        said = [line for line in run.said().splitlines() if ".set_buffer_scale(" in line]
        return int(said[-1].rsplit("(", 1)[1].rstrip(")")) if said else None
    expected = os.path.join(work, "checker.ppm")
    shot = os.path.join(work, "shot.png")
    try:
        for output, origin, scale in (("HEADLESS-1", 0, 1), ("HEADLESS-2", 1280, 2)):
            if output == "HEADLESS-2":
                # Tiled there, so that it lies on that output alone (a floating window keeps its
                # size, larger than that output).
                sway.run("swaymsg", '[app_id="pcxview"] move container to output HEADLESS-2')
                sway.run("swaymsg", '[app_id="pcxview"] floating disable')
            node = process_watch.wait_for("the window on " + output, lambda: run.in_key_wait() and (
                sway.view() or {"rect": {"x": -1}})["rect"]["x"] >= origin and sway.view(), WAIT)
            area = sway.area(node, origin, scale)
            faults = sway.exact_faults(area, expected, shot, output)
            if faults:
                fail("on %s at scale %d, %s: %s" % (output, scale, area, "; ".join(faults)))
            if buffer_scale() != scale:
                fail("on %s at scale %d, the buffer's scale is %s" % (output, scale, buffer_scale()))
        sway.run("swaymsg", '[app_id="pcxview"] focus')  # focus stays behind with a moved window
        sway.type("x")
        if run.end() != 0:
            fail("on the second output, a key: said %r" % run.said())
    except process_watch.Failure as failure:
        fail("two outputs: %s; said %r" % (failure, run.said()))
        run.process.kill()
        run.end()
    finally:
        sway.stop()


def main():
    pcxview, fixtures = (os.path.abspath(p) for p in sys.argv[1:3])
    scale = sys.argv[3]
    whole = float(scale).is_integer()
    skips.require_programs("sway", "swaymsg", "grim", "wtype", "setpriv")
    work = tempfile.mkdtemp()
    failures = []

    def fail(text):
        print("FAIL: " + text)
        failures.append(text)

    def check_shown(what, area, expected=None):
        """The area shows the picture: exactly at a whole scale; else the blends are said."""
        expected = expected or os.path.join(work, "noise.ppm")
        shot = os.path.join(work, "shot.png")
        if whole:
            faults = sway.exact_faults(area, expected, shot)
            if faults:
                fail("%s at scale %s, %s: %s" % (what, scale, area, "; ".join(faults)))
            return

        def drawn():
            image = sway.shot(shot)
            return image is not None and wayland_picture.picture_box(image, area) is not None
        process_watch.wait_for("the picture", drawn, WAIT)
        share = wayland_picture.blend_share(Image.open(shot), area, expected)
        print("%s at scale %s (drawn at %d, scaled by sway): %.1f %% of %d x %d device pixels are blends" % (
            what, scale, -(-float(scale) // 1), 100 * share, area[2], area[3]))

    subprocess.run([fixtures, work], check=True)
    sway = started_sway(scale, work)
    try:
        # Each picture as shown at the size the view asks for: exact at a whole scale.
        for picture in ("checker", "noise"):
            run = Run(sway, pcxview, os.path.join(work, picture + ".pcx"), work)
            try:
                node = process_watch.wait_for("the window and the key wait",
                                              lambda: run.in_key_wait() and sway.view(), WAIT)
            except process_watch.Failure as failure:
                fail("%s: %s; said %r" % (picture, failure, run.said()))
                run.process.kill()
                run.end()
                continue
            if node["name"] != "pcxview - %s.pcx" % os.path.join(work, picture):
                fail("%s: title %r" % (picture, node["name"]))
            area = sway.area(node)
            expected = os.path.join(work, picture + ".ppm")
            check_shown(picture, area, expected)
            sway.type("x")
            status = run.end()
            if status != 0 or not run.reported():
                fail("%s, a key: exit code %s, said %r" % (picture, status, run.said()))
            elif run.said():
                fail("%s: said %r" % (picture, run.said()))
            process_watch.wait_for("the window gone", lambda: sway.view() is None, WAIT)
        # The window's own keys, each from a wtype of its own and so under a keymap of its own:
        # Ctrl+F5 a screenshot, Alt+Enter full screen and back, Shift alone nothing; then z,
        # which its keymap puts where the last one had Shift: the wait ends only when the view
        # reads it under the new keymap.
        run = Run(sway, pcxview, os.path.join(work, "noise.pcx"), work)
        expected = os.path.join(work, "noise.ppm")
        try:
            node = process_watch.wait_for("the window and the key wait", lambda: run.in_key_wait() and sway.view(),
                                          WAIT)
            monitor = run.monitor()
            sway.type("-M", "ctrl", "-k", "F5", "-m", "ctrl")
            saved = os.path.join(work, "pcxview-0001.png")
            process_watch.wait_for("the screenshot", lambda: os.path.exists(saved) and run.in_key_wait(), WAIT)
            frame = [p[:3] for p in Image.open(saved).convert("RGB").getdata()]
            if frame != wayland_picture.dac_colours(expected):
                fail("pcxview-0001.png does not hold the frame")
            sway.type("-M", "alt", "-k", "Return", "-m", "alt")
            full = process_watch.wait_for("full screen", lambda: (sway.view() or {}).get("fullscreen_mode") == 1 and
                                          sway.view(), WAIT)
            check_shown("full screen", sway.area(full))
            sway.type("-M", "alt", "-k", "Return", "-m", "alt")
            back = process_watch.wait_for("back from full screen",
                                          lambda: (sway.view() or {}).get("fullscreen_mode") == 0 and sway.view(), WAIT)
            if sway.area(back) != sway.area(node):
                fail("back from full screen at %s, not %s" % (sway.area(back), sway.area(node)))
            check_shown("back from full screen", sway.area(back))
            # Tiled, the window takes the size sway gives it (here the whole output, wider
            # than 4:3): the picture keeps 4:3 between black bars, exact.
            sway.run("swaymsg", '[app_id="pcxview"] floating disable')
            tiled = process_watch.wait_for("tiled", lambda: (sway.view() or {}).get("type") == "con" and
                                           sway.area(sway.view())[2] > sway.area(back)[2] and sway.view(), WAIT)
            check_shown("tiled", sway.area(tiled))
            sway.type("-k", "Shift_L")
            sway.type("z")
            status = run.end()
            if status != 0 or not run.reported():
                fail("z after a new keymap: exit code %s, said %r" % (status, run.said()))
            if process_watch.alive(monitor):
                fail("the monitor is left after the key")
        except process_watch.Failure as failure:
            fail("the window's own keys: %s; said %r" % (failure, run.said()))
            run.process.kill()
            run.end()
        process_watch.wait_for("the window gone", lambda: sway.view() is None, WAIT)

        # The compositor's close ends the wait as a key does.
        run = Run(sway, pcxview, os.path.join(work, "ramp.pcx"), work)
        try:
            process_watch.wait_for("the window and the key wait", lambda: run.in_key_wait() and sway.view(), WAIT)
            sway.run("swaymsg", '[app_id="pcxview"] kill')
            status = run.end()
            if status != 0 or not run.reported() or run.said():
                fail("the close: exit code %s, said %r" % (status, run.said()))
        except process_watch.Failure as failure:
            fail("the close: %s" % failure)
            run.process.kill()
            run.end()
        # A compositor that takes the connection and never answers (stopped) is given up as a
        # frozen X server is: the run goes on headless, and one line says so.
        if scale == "1":
            os.kill(sway.process.pid, signal.SIGSTOP)
            try:
                run = Run(sway, pcxview, os.path.join(work, "ramp.pcx"), work)
                status = run.end()
                said = run.said()
                if status != 0 or not run.reported() or \
                        "did not make the window within 5 seconds" not in said:
                    fail("a compositor that does not answer: exit code %s, said %r" % (status, said))
            finally:
                os.kill(sway.process.pid, signal.SIGCONT)
        if scale == "1":
            second_output(pcxview, work, fail)
        print("%d failures at scale %s" % (len(failures), scale))
    finally:
        sway.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
