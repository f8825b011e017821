#!/usr/bin/env python3
"""Time to picture in a terminal: pcxview's terminal view against the chafa program drawing
the same file at the same size, in the same terminal (a 100 x 40 tmux pane), in pairs run one
after the other (their order alternating).

    bench/terminal_time_to_picture.py [BUILD [PICTURE...]]     (BUILD defaults to build)

A run is timed from its exec (a stamp taken just before it) to the moment tmux reads the
last byte of the picture from the pane: tmux pipes the pane's output (pipe-pane) to a
listener that stamps each piece as it comes. The picture is complete when chafa has ended, and when pcxview
and its monitor both sleep in their waits (the key is pressed after that, outside the time).
Both get the same terminal, once for each colour depth the view draws: 24-bit colour
(COLORTERM=truecolor), 256 colours (TERM=xterm-256color alone, the common case), 16, 8, ASCII
(a C locale) and the Linux console (TERM=linux); chafa is told the same depth and symbols, and
asked for the 100 x 37 cells pcxview draws.

    DEPTHS=256,console bench/terminal_time_to_picture.py     (only those depths)

Prints per depth and picture the median time of each, the median of the pairs' ratios and
their spread (least to greatest).
"""
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

from budgets import Budgets
from picture_set import write_picture_set

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import process_watch  # noqa: E402
from process_watch import read_text  # noqa: E402

PAIRS = int(os.environ.get("PAIRS", "11"))
COLUMNS, ROWS = 100, 40
CHAFA = ["/usr/bin/chafa", "-f", "symbols", "--size", "100x37", "--stretch", "--animate", "off"]
# The depths: a name, the terminal's environment (TERMINFO holds the 16-colour entry the bench
# makes), and what chafa is told of it.
DEPTHS = [
    ("24-bit", "TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8", ["-c", "full"]),
    ("256", "TERM=xterm-256color LANG=C.UTF-8", ["-c", "256"]),
    ("16", "TERM=sixteen LANG=C.UTF-8", ["-c", "16"]),
    ("8", "TERM=xterm LANG=C.UTF-8", ["-c", "8"]),
    ("ASCII", "TERM=xterm-256color LANG=C LC_ALL=C", ["-c", "256", "--symbols", "ascii"]),
    ("console", "TERM=linux LANG=C.UTF-8", ["-c", "16", "--symbols", "space"]),
]
QUIET_SECONDS = 0.2
DEADLINE = 30
# The wrapper that stamps the exec: the monotonic clock, written just before exec.
STAMP = "import os, sys, time\nopen(sys.argv[1], 'w').write(str(time.monotonic_ns()))\nos.execv(sys.argv[2], sys.argv[2:])\n"


def asleep_in_ppoll(pid):
    return process_watch.asleep_in(pid, ("271", "73"))


def wait_for(what, condition):
    return process_watch.wait_for(what, condition, DEADLINE)


# What tmux pipes from the pane (pipe-pane): each piece stamped with the monotonic clock
# as it comes, the latest stamp kept in a file.
LISTEN = """import os, sys, time
open(sys.argv[1] + ".ready", "w").close()
while True:
    piece = os.read(0, 65536)
    if not piece:
        break
    now = time.monotonic_ns()
    with open(sys.argv[1] + ".new", "w") as f:
        f.write(str(now))
    os.replace(sys.argv[1] + ".new", sys.argv[1])
"""


class Terminal:
    """A tmux server; each run has a window of its own whose output tmux pipes to a listener."""

    def __init__(self, work):
        self.work = work
        self.socket = os.path.join(work, "tmux")
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "bench", "-x", str(COLUMNS),
                  "-y", str(ROWS), "sleep 100000")
        self.tmux("set-option", "-g", "remain-on-exit", "on")
        self.tmux("set-option", "-g", "default-size", "%dx%d" % (COLUMNS, ROWS))

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True, capture_output=True,
                              text=True).stdout

    def run(self, command, waits, terminal):
        """Runs a command in a pane; gives the ms from its exec to the last byte drawn."""
        stamp, drawn, go = (os.path.join(self.work, name) for name in ("stamp", "drawn", "go"))
        for path in (stamp, drawn, drawn + ".ready", go):
            if os.path.exists(path):
                os.unlink(path)
        os.mkfifo(go)
        env = "env -u DISPLAY -u WAYLAND_DISPLAY -u COLORTERM -u TMUX TERMINFO=%s %s" % (
            os.path.join(self.work, "terminfo"), terminal)
        line = " ".join(shlex.quote(part) for part in ["/usr/bin/python3", "-c", STAMP, stamp, *command])
        # The run waits for the go until its output is piped.
        pane, pid = self.tmux("new-window", "-d", "-t", "bench", "-P", "-F", "#{pane_id} #{pane_pid}",
                              "read go < %s; exec %s %s" % (go, env, line)).split()
        self.tmux("pipe-pane", "-O", "-t", pane, "exec /usr/bin/python3 -c %s %s" % (shlex.quote(LISTEN), drawn))
        wait_for("the listener", lambda: os.path.exists(drawn + ".ready"))
        with open(go, "w") as f:
            f.write("go\n")
        pid = int(pid)
        dead = lambda: self.tmux("display", "-p", "-t", pane, "#{pane_dead}").strip() == "1"
        last = lambda: int(read_text(drawn) or 0)
        if waits:
            def waiting():
                helpers = process_watch.children(pid)
                return len(helpers) == 1 and asleep_in_ppoll(pid) and asleep_in_ppoll(helpers[0])
            wait_for("pcxview's key wait", waiting)
        else:
            wait_for("chafa's end", dead)
        # Whatever tmux reads now has been written before the state above was reached.
        wait_for("quiet", lambda: last() and time.monotonic_ns() - last() > QUIET_SECONDS * 1e9)
        started = int(read_text(stamp))
        drawn_at = last()
        if waits:
            self.tmux("send-keys", "-t", pane, "x")
            wait_for("pcxview's end", dead)
        self.tmux("kill-pane", "-t", pane)
        return (drawn_at - started) / 1e6

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)


def sixteen_colours(work):
    """A terminfo entry of 16 colours, which terminfo's basic set does not have."""
    with open(os.path.join(work, "sixteen.src"), "w") as f:
        f.write("sixteen|xterm with 16 colours,\n\tcolors#16, use=xterm,\n")
    subprocess.run(["tic", "-o", os.path.join(work, "terminfo"), os.path.join(work, "sixteen.src")],
                   check=True, capture_output=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    extra = sys.argv[2:]
    wanted = [d for d in os.environ.get("DEPTHS", "").split(",") if d]
    depths = [d for d in DEPTHS if not wanted or d[0] in wanted]
    pcxview = os.path.abspath(os.path.join(build, "pcxview"))
    with tempfile.TemporaryDirectory() as work:
        names = write_picture_set(build, work, extra)
        sixteen_colours(work)
        terminal = Terminal(work)
        budgets = Budgets("time to picture on a terminal")
        try:
            print(f"Terminal time to picture in tmux, {PAIRS} pairs a picture (ms; ratio = pcxview / chafa)")
            print(f"{'depth':<9}{'picture':<10}{'pcxview':>9}{'chafa':>9}{'ratio':>7}  spread")
            for depth, environment, told in depths:
                for name in names:
                    picture = os.path.join(work, name + ".pcx")
                    ours, theirs = [], []
                    for pair in range(PAIRS):
                        runs = [(ours, [pcxview, picture], True), (theirs, CHAFA + told + [picture], False)]
                        if pair % 2:
                            runs.reverse()
                        for times, command, waits in runs:
                            times.append(terminal.run(command, waits, environment))
                    ratios = [a / b for a, b in zip(ours, theirs)]
                    ratio = statistics.median(ratios)
                    budgets.at_most(f"{depth}, {name}, median ratio to chafa", round(ratio, 2), 0.5)
                    print(f"{depth:<9}{name:<10}{statistics.median(ours):>9.1f}{statistics.median(theirs):>9.1f}"
                          f"{ratio:>7.2f}  {min(ratios):.2f}-{max(ratios):.2f}", flush=True)
        finally:
            terminal.close()
        return budgets.verdict()


if __name__ == "__main__":
    sys.exit(main())
