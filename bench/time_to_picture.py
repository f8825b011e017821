#!/usr/bin/env python3
"""Time to picture: pcxview's window against ImageMagick's display on the same files, in
pairs run one after the other (their order alternating), on the X display this runs under
(tests/virtual_display.py). Each run is timed by build/bench/time_to_picture, from the exec to
the first moment the window shows the picture's pixels.

    bench/time_to_picture.py [BUILD [PICTURE...]]     (BUILD defaults to build)

Prints per picture the median time of each, the median of the pairs' ratios and their
spread (least to greatest), and pcxview's process tree once it waits: resident memory, CPU
time since the exec, the monitor's CPU time, and (from one more run) the CPU milliseconds
the tree spends in the second after that, while it waits.
"""
import os
import statistics
import subprocess
import sys
import tempfile

from budgets import Budgets
from picture_set import CONVERT, write_picture_set

PAIRS = 11


def measure(build, expected, command, idle=False):
    tool = [os.path.join(build, "bench", "time_to_picture")] + (["--idle"] if idle else [])
    out = subprocess.run(tool + [expected, *command], capture_output=True, text=True,
                         check=True).stdout.split()
    return [float(value) for value in out]  # ms, KB, CPU ms, monitor CPU ms, idle CPU ms


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    extra = sys.argv[2:]
    pcxview = os.path.abspath(os.path.join(build, "pcxview"))
    with tempfile.TemporaryDirectory() as work:
        names = write_picture_set(build, work, extra)
        print(f"Time to picture, {PAIRS} pairs a picture (ms; ratio = pcxview / display)")
        print(f"{'picture':<14}{'pcxview':>9}{'display':>9}{'ratio':>7}  {'spread':<13}"
              f"{'tree KB':>8}{'tree CPU':>9}{'monitor CPU':>12}{'waiting CPU':>12}{'display KB':>11}")
        budgets = Budgets("time to picture in a window")
        for name in names:
            picture = os.path.join(work, name + ".pcx")
            expected = os.path.join(work, name + ".ppm")
            subprocess.run([CONVERT, picture, "-depth", "8", expected], check=True)
            ours, theirs = [], []
            for pair in range(PAIRS):
                runs = [("ours", [pcxview, picture]), ("theirs", ["/usr/bin/display", picture])]
                if pair % 2:
                    runs.reverse()
                for who, command in runs:
                    (ours if who == "ours" else theirs).append(measure(build, expected, command))
            idle = max(0.0, measure(build, expected, [pcxview, picture], idle=True)[4])
            ratios = [a[0] / b[0] for a, b in zip(ours, theirs)]
            ratio = statistics.median(ratios)
            med = lambda runs, i: statistics.median(run[i] for run in runs)
            print(f"{name:<14}{med(ours, 0):>9.1f}{med(theirs, 0):>9.1f}{ratio:>7.2f}  "
                  f"{min(ratios):.2f}-{max(ratios):.2f}    {med(ours, 1):>8.0f}{med(ours, 2):>9.1f}"
                  f"{med(ours, 3):>12.1f}{idle:>12.1f}{med(theirs, 1):>11.0f}")
            budgets.at_most(f"{name}, median ratio to display", round(ratio, 2), 0.5)
            budgets.at_most(f"{name}, the tree's KB resident", round(med(ours, 1)), 30 * 1024)
            budgets.at_most(f"{name}, the monitor's start, ms of CPU", round(med(ours, 3), 1), 30)
            budgets.at_most(f"{name}, CPU while waiting, ms a second", round(idle, 1), 10)
        return budgets.verdict()


if __name__ == "__main__":
    sys.exit(main())
