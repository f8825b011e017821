#!/usr/bin/env python3
"""Time to picture on a terminal that draws pixels: pcxview on a pseudo-terminal that answers
the view's questions at once, as xterm as a VT340 does (sixel, 256 colour registers) and as
kitty does. (The cells are timed by terminal_time_to_picture.py; a terminal that answers
nothing adds the view's 1 s wait for it.)

    bench/terminal_image_time.py [BUILD [PICTURE...]]     (BUILD defaults to build)

The terminal is 120 x 50 cells of 6 x 13 pixels: the image is 640 x 480. A run is timed from
just before its exec to the moment the picture's last byte is read from the terminal (the
image's end); the key is pressed after that. Prints the
median of eleven runs of each (RUNS=N changes it) and the bytes the picture took.
"""
import fcntl
import os
import pty
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

from budgets import Budgets

RUNS = int(os.environ.get("RUNS", "11"))
SIZE = (50, 120, 724, 654)  # rows, columns, pixels across, pixels down
XTERM = b"\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;16;22;28c"
KITTY = b"\x1b_Gi=31;OK\x1b\\\x1b[?62;c"


# Each is asked of the output so far and its newest piece: the whole is searched only when
# the piece ends as the picture does (the image's terminator, then the cursor put back).
DRAWING_END = b"\x1b\\\x1b8"


def sixel_drawn(out, piece):
    return piece.endswith(DRAWING_END) and b"\x1bP0;1;0q" in out


def kitty_drawn(out, piece):
    return piece.endswith(DRAWING_END) and b"m=0,q=2;" in out[-len(piece) - 4096:]


def run(pcxview, picture, answer, drawn):
    started = time.perf_counter()
    pid, terminal = pty.fork()
    if pid == 0:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["TERM"] = "xterm-256color"
        os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
        os.execve(pcxview, [pcxview, picture], env)
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", *SIZE))
    out, asked, took = bytearray(), False, None
    while True:
        ready, _, _ = select.select([terminal], [], [], 10)
        if not ready:
            break
        try:
            got = os.read(terminal, 1 << 20)
        except OSError:
            break
        if not got:
            break
        out += got
        if not asked and b"\x1b[c" in out:
            os.write(terminal, answer)
            asked = True
        if took is None and drawn(out, got):
            took = time.perf_counter() - started
            size = len(out)
            os.write(terminal, b"x")
    os.waitpid(pid, 0)
    return took, size if took is not None else len(out)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    pcxview = os.path.abspath(os.path.join(build, "pcxview"))
    with tempfile.TemporaryDirectory() as folder:
        pictures = sys.argv[2:]
        if not pictures:
            subprocess.run([os.path.join(build, "bench", "write_bench_pictures"), folder], check=True,
                           stdout=subprocess.DEVNULL)
            pictures = sorted(os.path.join(folder, name) for name in os.listdir(folder))
            pictures.append(os.path.abspath("samples/Pic002.Pcx"))
        print("%-14s %-22s %10s %10s" % ("picture", "terminal", "median ms", "bytes"))
        # No budget of time here (the cells' bench has one); each run must draw the picture.
        budgets = Budgets("terminal images")
        for picture in pictures:
            for name, answer, drawn in [("sixel (as xterm)", XTERM, sixel_drawn),
                                        ("kitty", KITTY, kitty_drawn)]:
                times, size = [], 0
                for _ in range(RUNS):
                    took, size = run(pcxview, picture, answer, drawn)
                    if took is not None:
                        times.append(took * 1000)
                shown = "%10.1f" % statistics.median(times) if times else "%10s" % "none"
                print("%-14s %-22s %s %10d" % (os.path.basename(picture)[:14], name, shown, size))
                budgets.at_least("%s on %s, runs that drew it" % (os.path.basename(picture), name),
                                 len(times), RUNS)
        return budgets.verdict()


if __name__ == "__main__":
    sys.exit(main())
