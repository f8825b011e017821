#!/usr/bin/env python3
"""Time to picture on the whole Linux console: pcxview's console view against Debian's fbi
showing the same picture as PNG, on the same console of the same QEMU guest (Debian's own
kernel under -vga std, as make console-test boots it), in pairs run one after the other, their
order alternating, after one run of each that is not counted (fontconfig makes its cache then).

    bench/console_time_to_picture.py [BUILD]        (BUILD defaults to build)

Each run is timed the same way, on this machine's clock: from the guest's word that the program
is being started (its "start" on the serial line, said just before the exec) to the
request of the first screendump that shows the whole picture, exactly: pcxview's at 4:3 (as make
console-test checks it), fbi's at 1:1 wherever it put it. The guest runs under KVM where it
boots there, else under QEMU's emulation, which makes both slower alike. Budget: pcxview's
median at most 0.5 x fbi's.
"""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "console"))
from budgets import Budgets  # noqa: E402
import console_test  # noqa: E402
import qemu_guest  # noqa: E402

PAIRS = int(os.environ.get("PAIRS", "5"))
DEADLINE = 60
PICTURES = ["noise", "checker"]


def whole_picture_at(pixels, width, frame):
    """True when the 320 x 200 frame (RGB bytes) is somewhere on the screen at 1:1."""
    first = frame[:960]
    at = pixels.find(first)
    while at >= 0:
        x, y = (at // 3) % width, (at // 3) // width
        if at % 3 == 0 and x + 320 <= width and all(
                pixels[((y + r) * width + x) * 3:((y + r) * width + x + 320) * 3] == frame[r * 960:(r + 1) * 960]
                for r in range(200)):
            return True
        at = pixels.find(first, at + 1)
    return False


def timed(guest, command, shown, end_keys):
    """Seconds from the guest's "start" to the request of the first screendump shown() accepts."""
    guest.run("printf '\\033[H\\033[2J' > /dev/tty1")
    guest.run("timed " + command)
    guest.wait_for("start", DEADLINE)
    started = time.monotonic()
    while True:
        # Timed to the dump's request: the picture was there by the time the dump took the
        # screen, and the dump's own tens of milliseconds (under TCG) are no one's time.
        now = time.monotonic()
        width, height, pixels = guest.screen()
        if shown(width, height, pixels):
            break
        if now - started > DEADLINE:
            qemu_guest.write_png(os.path.join(os.path.dirname(guest.log.name), "bench-missed.png"), width, height,
                                 pixels)
            raise qemu_guest.GuestFailed("%s: no picture within %d s" % (command, DEADLINE))
    guest.keys(*end_keys)
    guest.wait_for("exit", DEADLINE)
    # fbi goes on in a process of its own, and its first one ends at once.
    program = command.split()[0]
    if guest.run("(for _ in $(seq 2400); do pidof %s > /dev/null || exit 0; sleep 0.025; done; exit 1)" % program,
                 DEADLINE + 10) != 0:
        raise qemu_guest.GuestFailed("%s did not end on its key" % program)
    return now - started


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    work = os.path.join(build, "console")
    pictures = os.path.join(work, "pictures")
    os.makedirs(pictures, exist_ok=True)
    subprocess.run([os.path.join(build, "tests/screen/screen_fixtures"), pictures], check=True)
    frames = {}
    for name in PICTURES:
        frames[name] = console_test.read_expected(os.path.join(pictures, name + ".ppm"))
        qemu_guest.write_png(os.path.join(pictures, name + ".png"), 320, 200, frames[name])
    initramfs = os.path.join(work, "bench-initramfs.cpio")
    kernel = subprocess.run([sys.executable, os.path.join(HERE, "..", "tests", "console", "make_guest.py"), build,
                             console_test.kernel_root(build), pictures, initramfs, "--fbi"],
                            check=True, capture_output=True, text=True).stdout.strip()
    guest = qemu_guest.Guest(kernel, initramfs, "std", os.path.join(work, "bench-serial.log"))
    guest.start()
    print("guest booted under %s" % guest.accelerator)
    budgets = Budgets("time to picture on the console")
    try:
        for name in PICTURES:
            frame = frames[name]
            runs = {
                "pcxview": ("pcxview /pictures/%s.pcx" % name,
                            lambda w, h, p, f=frame: p == console_test.expected_screen(f, w, h), ["spc"]),
                "fbi": ("fbi --noverbose /pictures/%s.png" % name,
                        lambda w, h, p, f=frame: whole_picture_at(p, w, f), ["q"]),
            }
            times = {program: [] for program in runs}
            for program in runs:  # the runs not counted
                timed(guest, *runs[program])
            for pair in range(PAIRS):
                order = list(runs) if pair % 2 == 0 else list(reversed(list(runs)))
                for program in order:
                    times[program].append(timed(guest, *runs[program]))
            medians = {program: statistics.median(times[program]) for program in runs}
            for program in runs:
                print("  %s, %s: median %.0f ms (%s)" % (name, program, medians[program] * 1000,
                                                        ", ".join("%.0f" % (t * 1000) for t in times[program])))
            budgets.at_most("%s: pcxview's time over fbi's" % name, round(medians["pcxview"] / medians["fbi"], 3), 0.5)
    finally:
        guest.stop()
    return budgets.verdict()


if __name__ == "__main__":
    sys.exit(main())
