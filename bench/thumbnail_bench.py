#!/usr/bin/env python3
"""Previews of a whole folder: a file manager opening a folder of DOS pictures runs the
thumbnailer once a file. Each picture of the bench's set is made into a 256-pixel preview by
pcxview-thumbnailer, as the entry runs it, and by ImageMagick's `convert FILE -thumbnail
256x256 OUT.png`, in turns, every run on one core. A run's cost is the CPU time the process
took (user and system, from the kernel's account of the child: start-up included, the
machine's other work not); its wall time is shown beside it. Prints the median per file of
each program over all the folder's files and ROUNDS rounds (ROUNDS=N changes it, default 21),
and holds the thumbnailer to a tenth of convert's.

    bench/thumbnail_bench.py [BUILD [PICTURE...]]     (BUILD defaults to build)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

from budgets import Budgets
from picture_set import CONVERT, write_picture_set

ROUNDS = int(os.environ.get("ROUNDS", "21"))
SIZE = 256
SHARE = 0.1  # of convert's cost per file, at most


def run(argv):
    """(CPU seconds, wall seconds) of one run of argv. Spawned, not forked: a fork's child
    would pay for copying this process's memory map before its exec."""
    started = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDWR, 0),
        (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - started
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise SystemExit("thumbnail_bench: %s failed (status %d)" % (" ".join(argv), status))
    return usage.ru_utime + usage.ru_stime, wall


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    thumbnailer = os.path.abspath(os.path.join(build, "pcxview-thumbnailer"))
    # Every run on one core: the bench's own, which its children inherit.
    core = max(os.sched_getaffinity(0))
    os.sched_setaffinity(0, {core})
    with tempfile.TemporaryDirectory() as folder:
        pictures = os.path.join(folder, "pictures")
        os.mkdir(pictures)
        names = write_picture_set(build, pictures, sys.argv[2:])
        files = [os.path.join(pictures, name + ".pcx") for name in names]
        out = os.path.join(folder, "preview.png")
        programs = {
            "pcxview-thumbnailer": lambda f: [thumbnailer, "-s", str(SIZE), f, out],
            "convert": lambda f: [CONVERT, f, "-thumbnail", "%dx%d" % (SIZE, SIZE), out],
        }
        costs = {name: [] for name in programs}
        walls = {name: [] for name in programs}
        for _ in range(ROUNDS):
            for path in files:
                for name, argv in programs.items():
                    if os.path.exists(out):
                        os.unlink(out)
                    cpu, wall = run(argv(path))
                    costs[name].append(cpu)
                    walls[name].append(wall)

    print("Previews of a folder of %d pictures, %d pixels, %d rounds on core %d: median per file"
          % (len(files), SIZE, ROUNDS, core))
    print()
    print("| program | CPU ms | wall ms |")
    print("|---|---:|---:|")
    medians = {}
    for name in programs:
        medians[name] = statistics.median(costs[name])
        print("| %s | %.2f | %.2f |" % (name, 1000 * medians[name], 1000 * statistics.median(walls[name])))
    share = medians["pcxview-thumbnailer"] / medians["convert"]
    print()
    print("pcxview-thumbnailer's cost per file: %.3f of convert's" % share)
    budgets = Budgets("thumbnail")
    budgets.at_most("thumbnailer's CPU time per file over convert's", share, SHARE)
    return budgets.verdict()


if __name__ == "__main__":
    sys.exit(main())
