#!/usr/bin/env python3
"""The whole console in a real kernel: pcxview on the first virtual console of a QEMU guest
that boots Debian's own kernel (make_guest.py, guest_init.sh), looked at through QEMU's
screendump. The picture must be exact (at 4:3, centred, black around, every pixel the frame
pixel's DAC colour, whole blocks where whole pixels fit), and the console must come back
exactly as it was (the same screen, the same text) on every way out: a key, Ctrl-C, SIGTERM,
SIGHUP, the monitor killed, pcxview killed (also while its monitor is held up); across a switch to another console and back, the
picture again. A refused picture's error line shows on the text console. Where the console
cannot be had (no permission for the display's device, another program its master, no
device), one line says why and the picture is drawn in cells.

    console_test.py BUILD

The kernel is the one scripts/setup.sh console unpacked into BUILD/console/kernel.

Screenshots of each case are kept in BUILD/console/shots (PNG). Ends with "N passed, N failed".
"""
import base64
import glob
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qemu_guest  # noqa: E402

# A case's waits: the picture, the console back, pcxview's end. Generous for TCG on two busy
# cores; a case that works is done in seconds.
SHOW_SECONDS = 60
BACK_SECONDS = 30


def read_expected(path):
    """The fixture's 320 x 200 pixels in the DAC's 6-bit colour, as 8-bit RGB bytes."""
    width, height, pixels = qemu_guest.read_ppm(path)
    assert (width, height) == (320, 200), path
    return bytes((value << 2) | (value >> 4) for value in pixels)


def fit(width, height):
    """Where the picture goes on a screen: the largest whole multiple of 320 x 240 (at most
    12), else the largest 4:3 size; centred."""
    steps = min(width // 320, height // 240, 12)
    if steps >= 1:
        w, h = 320 * steps, 240 * steps
    else:
        w = min(width, height * 4 // 3)
        h = w * 3 // 4
    return (width - w) // 2, (height - h) // 2, w, h


def nearest(source, target):
    return [(2 * i + 1) * source // (2 * target) for i in range(target)]


def expected_screen(frame, width, height):
    left, top, w, h = fit(width, height)
    columns, rows = nearest(320, w), nearest(200, h)
    black = b"\0\0\0"
    lines = []
    for y in range(height):
        if y < top or y >= top + h:
            lines.append(black * width)
            continue
        source = frame[rows[y - top] * 960:(rows[y - top] + 1) * 960]
        middle = b"".join(source[3 * c:3 * c + 3] for c in columns)
        lines.append(black * left + middle + black * (width - left - w))
    return b"".join(lines)


class ConsoleTest:
    def __init__(self, build, kernel_root):
        self.build = os.path.abspath(build)
        self.work = os.path.join(self.build, "console")
        self.shots = os.path.join(self.work, "shots")
        os.makedirs(self.shots, exist_ok=True)
        self.pictures = os.path.join(self.work, "pictures")
        os.makedirs(self.pictures, exist_ok=True)
        subprocess.run([os.path.join(self.build, "tests/screen/screen_fixtures"), self.pictures], check=True)
        with open(os.path.join(self.pictures, "refused.pcx"), "wb") as out:
            out.write(b"not a picture")
        self.initramfs = os.path.join(self.work, "initramfs.cpio")
        self.kernel = subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "make_guest.py"),
                                      self.build, kernel_root, self.pictures, self.initramfs],
                                     check=True, capture_output=True, text=True).stdout.strip()
        self.frames = {name: read_expected(os.path.join(self.pictures, name + ".ppm")) for name in ["checker", "noise"]}
        self.passed = self.failed = 0

    # ---- what a case looks at ---------------------------------------------------------------
    def shot(self, name):
        width, height, pixels = self.guest.screen()
        qemu_guest.write_png(os.path.join(self.shots, name + ".png"), width, height, pixels)
        return width, height, pixels

    def await_screen(self, name, wanted, bound):
        """Screenshots until one is WANTED (RGB bytes) or BOUND seconds have passed; the last
        one is kept as NAME. Returns how many pixels differ."""
        until = time.monotonic() + bound
        while True:
            width, height, pixels = self.guest.screen()
            if pixels == wanted or time.monotonic() > until:
                qemu_guest.write_png(os.path.join(self.shots, name + ".png"), width, height, pixels)
                if pixels == wanted:
                    return 0
                return sum(1 for i in range(0, min(len(pixels), len(wanted)), 3) if pixels[i:i + 3] != wanted[i:i + 3]) + \
                    abs(len(pixels) - len(wanted)) // 3

    def console_text(self):
        line = self.guest.run_for("text", "text")
        rows, columns, encoded = line.split(" ", 2)
        text = base64.b64decode(encoded).decode("latin-1")
        width = int(columns)
        return [text[i:i + width].rstrip() for i in range(0, len(text), width)]

    def prepare_console(self, case):
        """A console with text of its own on it, as a user's shell leaves it."""
        self.guest.run("printf '\\033[H\\033[2J%s\\n$ pcxview\\n' > /dev/tty1" % ("pcxview console test: " + case))
        # A console on virtio's display reaches the screen a moment after the write (its
        # framebuffer is copied in the kernel's own time): the screen once it holds still.
        shots, until = [], time.monotonic() + BACK_SECONDS
        while time.monotonic() < until and (len(shots) < 3 or len(set(shots[-3:])) > 1 or not any(shots[-1])):
            shots.append(self.guest.screen()[2])
        width, height, pixels = self.shot(case + "-before")
        return (width, height, pixels), self.console_text()

    # ---- cases --------------------------------------------------------------------------------
    def check(self, name, condition, detail=""):
        if condition:
            self.passed += 1
            print("ok: %s" % name)
        else:
            self.failed += 1
            print("FAILED: %s%s" % (name, (": " + detail) if detail else ""))
        sys.stdout.flush()
        return condition

    def show(self, case, picture="checker"):
        """pcxview started on the console; true once the screen shows the picture exactly."""
        before = self.prepare_console(case)
        self.guest.run("show /pictures/%s.pcx" % picture)
        width, height, _ = before[0]
        wanted = expected_screen(self.frames[picture], width, height)
        wrong = self.await_screen(case + "-picture", wanted, SHOW_SECONDS)
        self.check("%s: the picture on the whole console, exact at 4:3 (%d x %d screen)" % (case, width, height),
                   wrong == 0, "%d pixels differ (see %s-picture.png)" % (wrong, case))
        return before, wanted

    def given_back(self, case, before, status):
        """pcxview ended with STATUS, and the console is as it was."""
        try:
            ended = self.guest.wait_for("exit", BACK_SECONDS)
        except qemu_guest.GuestFailed as failure:
            self.check("%s: pcxview ends" % case, False, str(failure))
            self.guest.run("kill -9 $(pidof pcxview pcxview-monitor) 2>/dev/null; true")
            return
        self.check("%s: pcxview ends with status %s" % (case, status), ended == str(status), "status " + ended)
        wrong = self.await_screen(case + "-after", before[0][2], BACK_SECONDS)
        self.check("%s: the console's screen as it was, text and cursor" % case, wrong == 0,
                   "%d pixels differ (see %s-after.png)" % (wrong, case))
        self.check("%s: the console's text as it was" % case, self.console_text() == before[1])

    def key_case(self, case, picture, keys, status):
        before, _ = self.show(case, picture)
        # Seccomp's mode 2: a filter, as the monitor loads once the console's screen is held.
        confined = self.guest.run("grep -q '^Seccomp:[[:space:]]*2' /proc/$(pidof pcxview-monitor)/status")
        self.check("%s: the monitor confined while it shows the picture" % case, confined == 0)
        self.guest.keys(*keys)
        self.given_back(case, before, status)

    def signal_case(self, case, signal, process, status):
        before, _ = self.show(case)
        self.guest.run("kill -%s $(pidof %s)" % (signal, process))
        self.given_back(case, before, status)

    def late_monitor_case(self):
        """pcxview killed while its monitor is held up: the monitor, let go after pcxview's end,
        still gives the console back, and the next run shows its picture."""
        case = "monitor-late"
        before, _ = self.show(case)
        self.guest.run("M=$(pidof pcxview-monitor); kill -STOP $M; kill -KILL $(pidof pcxview); "
                       "(while pidof pcxview > /dev/null; do sleep 0.025; done; kill -CONT $M) &")
        self.given_back(case, before, 137)
        # The screen's pixels alone cannot tell: the kernel's console shows its last text when
        # the device is let go, in graphics mode as in text mode. What is written now shows.
        (_, _, then), _ = self.prepare_console(case + "-then")
        self.check("%s: the console in text mode again, what is written there shown" % case, then != before[0][2])

    def switch_case(self):
        case = "switch"
        before, wanted = self.show(case)
        self.guest.keys("ctrl", "alt", "f2")
        switched = self.guest.run("(for _ in $(seq 400); do [ $(cat /sys/class/tty/tty0/active) = tty2 ] && exit 0; "
                                  "sleep 0.025; done; exit 1)") == 0
        away = self.guest.screen()[2]
        until = time.monotonic() + BACK_SECONDS
        while (away == wanted or not any(away)) and time.monotonic() < until:
            away = self.guest.screen()[2]
        width, height, pixels = self.shot(case + "-away")
        self.check("switch: Ctrl+Alt+F2 shows the second console's text, not the picture",
                   switched and pixels != wanted and any(pixels))
        self.guest.keys("ctrl", "alt", "f1")
        wrong = self.await_screen(case + "-back", wanted, SHOW_SECONDS)
        self.check("switch: back on the first console, the picture again", wrong == 0, "%d pixels differ" % wrong)
        self.guest.keys("spc")
        self.given_back(case, before, 0)

    def refused_case(self):
        case = "refused"
        self.prepare_console(case)
        self.guest.run("OUT=console show /pictures/refused.pcx")
        ended = self.guest.wait_for("exit", BACK_SECONDS)
        self.check("refused: pcxview ends with status 11", ended == "11", "status " + ended)
        text = self.console_text()
        self.check("refused: the error line on the text console",
                   any(line.startswith("Error: ") for line in text), repr([line for line in text if line][:6]))
        self.shot(case + "-after")

    def typed_ahead_case(self):
        """pcxview typed at a shell on the console, its Enter pressed twice (as a key held a
        moment too long repeats): the second is no key for the picture, which waits."""
        case = "typed-ahead"
        self.prepare_console(case)
        self.guest.run("console_shell")
        keys = {" ": "spc", "/": "slash", ".": "dot"}
        for character in "pcxview /pictures/checker.pcx":
            self.guest.keys(keys.get(character, character))
        self.guest.keys("ret")
        self.guest.keys("ret")
        width, height, _ = self.guest.screen()
        wrong = self.await_screen(case + "-picture", expected_screen(self.frames["checker"], width, height),
                                  SHOW_SECONDS)
        waiting = self.guest.run("pidof pcxview > /dev/null") == 0
        self.check("typed-ahead: the picture shown, and its wait not ended by the Enter typed before it",
                   wrong == 0 and waiting, "%d pixels differ, %s" % (wrong, "waiting" if waiting else "ended"))
        self.guest.keys("spc")
        ended = self.guest.wait_for("exit", BACK_SECONDS)
        self.check("typed-ahead: pcxview ends on the key with status 0", ended == "0", "status " + ended)
        self.guest.run("kill $(cat /tmp/console_shell)")

    def cells_case(self, case, prepare, restore, line, variables=""):
        """Where the console cannot be had: one line on stderr says why, and the picture is
        drawn in character cells as before (the screen is not the picture, nor the text)."""
        before = self.prepare_console(case)
        self.guest.run(prepare)
        self.guest.run("%s show /pictures/checker.pcx" % variables)
        self.guest.run("running pcxview-monitor")
        width, height, text_screen = before[0]
        wanted = expected_screen(self.frames["checker"], width, height)
        until = time.monotonic() + SHOW_SECONDS
        pixels = text_screen
        while pixels == text_screen and time.monotonic() < until:
            pixels = self.guest.screen()[2]
        self.shot(case + "-cells")
        self.guest.keys("spc")
        ended = self.guest.wait_for("exit", BACK_SECONDS)
        self.guest.run(restore)
        stderr = base64.b64decode(self.guest.run_for("file /tmp/stderr", "file")).decode()
        self.check("%s: %s" % (case, line), stderr == line + "\n", repr(stderr))
        self.check("%s: the picture drawn in cells instead, then the end" % case,
                   pixels not in (text_screen, wanted) and ended == "0", "status " + ended)

    def run(self, display, cases):
        self.guest = qemu_guest.Guest(self.kernel, self.initramfs, display,
                                      os.path.join(self.work, "serial-%s.log" % display))
        started = time.monotonic()
        try:
            self.guest.start()
        except qemu_guest.GuestFailed as failure:
            self.check("%s: the guest boots" % display, False, str(failure))
            return
        print("== -vga %s: booted under %s in %.1f s" % (display, self.guest.accelerator, time.monotonic() - started))
        try:
            for case in cases:
                case()
        except qemu_guest.GuestFailed as failure:
            self.check("%s: the guest answers" % display, False, str(failure))
        finally:
            self.guest.stop()


def kernel_root(build):
    """The kernel package the setup unpacked last."""
    unpacked = glob.glob(os.path.join(build, "console/kernel/*/done"))
    if not unpacked:
        sys.exit("console test: no kernel in %s/console/kernel (scripts/setup.sh console fetches it)" % build)
    return os.path.join(os.path.dirname(max(unpacked, key=os.path.getmtime)), "root")


def main():
    build = sys.argv[1]
    test = ConsoleTest(build, kernel_root(build))
    test.run("std", [
        lambda: test.key_case("key", "checker", ["spc"], 0),
        lambda: test.key_case("ctrl-c", "noise", ["ctrl", "c"], 0),
        lambda: test.signal_case("sigterm", "TERM", "pcxview", 255),
        lambda: test.signal_case("sighup", "HUP", "pcxview", 255),
        lambda: test.signal_case("monitor-killed", "KILL", "pcxview-monitor", 0),
        lambda: test.signal_case("pcxview-killed", "KILL", "pcxview", 137),
        test.late_monitor_case,
        test.switch_case,
        test.refused_case,
        test.typed_ahead_case,
        lambda: test.cells_case("no-permission", "true", "true",
                                "pcxview: not on the whole console: /dev/dri/card0 cannot be opened: Permission denied"
                                " (is the user in the video group, on a seat?)", "AS_VIEWER=1"),
        # The first to open the device holds its master, as an X server on another console does.
        lambda: test.cells_case("another-master", "sleep 600 3<> /dev/dri/card0 & echo $! > /tmp/holder",
                                "kill $(cat /tmp/holder)",
                                "pcxview: not on the whole console: another program shows /dev/dri/card0 (a graphical"
                                " display on another console?)"),
        lambda: test.cells_case("no-device", "mv /dev/dri/card0 /dev/dri/moved", "mv /dev/dri/moved /dev/dri/card0",
                                "pcxview: not on the whole console: no DRM device (/dev/dri/card0) is there"),
    ])
    test.run("virtio", [lambda: test.key_case("virtio-key", "noise", ["ret"], 0)])
    print("console test: %d passed, %d failed" % (test.passed, test.failed))
    sys.exit(1 if test.failed else 0)


if __name__ == "__main__":
    main()
