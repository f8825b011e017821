#!/usr/bin/env python3
"""Previews of a whole folder: a file manager opening a folder of DOS pictures runs the
thumbnailer once a file. Each picture of the bench's set is made into a 256-pixel preview by
pcxview-thumbnailer, as the entry runs it, and by ImageMagick's `convert FILE -thumbnail
256x256 OUT.png`, in turns, every run on one core. A run's cost is the CPU time the process
took (user and system, from the kernel's account of the child: start-up included, the
machine's other work not); its wall time is shown beside it.

What a preview costs the user is more than the thumbnailer: the desktop's thumbnail factory
runs each one in a bubblewrap sandbox (a new namespace of every kind, the file bound in read
only, the output folder bound in) and then writes the preview into the cache (the PNG read,
written again with its Thumb::URI and Thumb::MTime into a file of its own, renamed into
place). The bench runs the thumbnailer so sandboxed too, and writes each preview into a cache
of its own as the factory does, and measures both. The budget is on what the user waits for:
the thumbnailer's own time is at most the factory's sandbox and cache write per file, the half
of a preview's cost at most; a thumbnailer twice as slow is over it. convert's figures are
shown beside, for scale.

Prints the median per file over all the folder's files and ROUNDS rounds (ROUNDS=N changes
it, default 21).

    bench/thumbnail_bench.py [BUILD [PICTURE...]]     (BUILD defaults to build)
"""
import hashlib
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from budgets import Budgets
from picture_set import CONVERT, write_picture_set

ROUNDS = int(os.environ.get("ROUNDS", "21"))
SIZE = 256
SHARE = 0.6  # the thumbnailer's time per file over the factory's sandbox and cache write, at most
BWRAP = shutil.which("bwrap")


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


def sandboxed(argv, picture, out_folder):
    """argv, its picture and output folder as the thumbnail factory binds them."""
    inside_picture, inside_out = "/tmp/picture-to-preview.pcx", "/tmp/out/preview.png"
    binds = ["--ro-bind", "/usr", "/usr", "--ro-bind-try", "/etc/ld.so.cache", "/etc/ld.so.cache"]
    for link in ("lib", "lib64", "bin", "sbin"):
        if os.path.islink("/" + link):
            binds += ["--symlink", os.readlink("/" + link), "/" + link]
    program = os.path.dirname(argv[0])
    # The program's folder bound after /tmp's, which may hold it (an installed one is in /usr).
    return [BWRAP, *binds, "--proc", "/proc", "--dev", "/dev", "--chdir", "/", "--setenv", "GIO_USE_VFS", "local",
            "--unshare-all", "--die-with-parent", "--tmpfs", "/tmp", "--ro-bind", program, program,
            "--ro-bind", picture, inside_picture, "--bind", out_folder, "/tmp/out",
            argv[0], "-s", str(SIZE), inside_picture, inside_out]


def png_chunks(data):
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def write_to_cache(preview, picture, cache):
    """The factory's part after the thumbnailer: the preview's pixels read, written again with
    the picture's URI and time into a file of their own, renamed to the URI's MD5. Seconds."""
    started = time.perf_counter()
    with open(preview, "rb") as f:
        data = f.read()
    header, pixels = None, b""
    for kind, body in png_chunks(data):
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            pixels += body
    rows = zlib.decompress(pixels)
    uri = "file://" + picture
    text = [b"Thumb::URI\0" + uri.encode(), b"Thumb::MTime\0" + b"%d" % int(os.stat(picture).st_mtime),
            b"Software\0pcxview bench"]
    again = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + b"".join(png_chunk(b"tEXt", t) for t in text) +
             png_chunk(b"IDAT", zlib.compress(rows)) + png_chunk(b"IEND", b""))
    name = os.path.join(cache, hashlib.md5(uri.encode()).hexdigest() + ".png")
    fd, temporary = tempfile.mkstemp(dir=cache, prefix="preview-")
    with os.fdopen(fd, "wb") as f:
        f.write(again)
    os.chmod(temporary, 0o600)
    os.rename(temporary, name)
    return time.perf_counter() - started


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
        out_folder = os.path.join(folder, "out")
        cache = os.path.join(folder, "cache")
        os.mkdir(out_folder)
        os.mkdir(cache)
        sandboxed_out = os.path.join(out_folder, "preview.png")
        programs = {
            "pcxview-thumbnailer": lambda f: [thumbnailer, "-s", str(SIZE), f, out],
            "convert": lambda f: [CONVERT, f, "-thumbnail", "%dx%d" % (SIZE, SIZE), out],
        }
        if BWRAP:
            programs["pcxview-thumbnailer in the sandbox"] = lambda f: sandboxed(programs["pcxview-thumbnailer"](f), f,
                                                                                out_folder)
        elif os.environ.get("CI") == "true":
            raise SystemExit("thumbnail_bench: bwrap (bubblewrap) is not installed")
        costs = {name: [] for name in programs}
        walls = {name: [] for name in programs}
        cache_costs = []
        for _ in range(ROUNDS):
            for path in files:
                for name, argv in programs.items():
                    for made in (out, sandboxed_out):
                        if os.path.exists(made):
                            os.unlink(made)
                    cpu, wall = run(argv(path))
                    costs[name].append(cpu)
                    walls[name].append(wall)
                    if name == "pcxview-thumbnailer":
                        cache_costs.append(write_to_cache(out, path, cache))

    print("Previews of a folder of %d pictures, %d pixels, %d rounds on core %d: median per file"
          % (len(files), SIZE, ROUNDS, core))
    print()
    print("| program | CPU ms | wall ms |")
    print("|---|---:|---:|")
    medians = {}
    for name in programs:
        medians[name] = statistics.median(costs[name])
        print("| %s | %.2f | %.2f |" % (name, 1000 * medians[name], 1000 * statistics.median(walls[name])))
    own = medians["pcxview-thumbnailer"]
    cache_write = statistics.median(cache_costs)
    print("| the cache's write (the factory's) | | %.2f |" % (1000 * cache_write))
    print()
    print("pcxview-thumbnailer's cost per file: %.3f of convert's" % (own / medians["convert"]))
    budgets = Budgets("thumbnail")
    if not BWRAP:
        print("thumbnail: no budget without bwrap (bubblewrap), which measures the factory's sandbox")
        return budgets.verdict()
    # What the sandbox adds is in its wall time: its namespaces' making and unmaking is the
    # kernel's work, and the thumbnailer inside is no child the kernel accounts to it.
    own = statistics.median(walls["pcxview-thumbnailer"])
    sandbox = max(0.0, statistics.median(walls["pcxview-thumbnailer in the sandbox"]) - own)
    factory = sandbox + cache_write
    print("the factory's own cost per file: %.2f ms (the sandbox %.2f, the cache's write %.2f); "
          "the thumbnailer's: %.2f ms, %.2f of the factory's" % (1000 * factory, 1000 * sandbox, 1000 * cache_write,
                                                                  1000 * own, own / factory))
    budgets.at_most("thumbnailer's time per file over the factory's sandbox and cache write", own / factory,
                    SHARE)
    return budgets.verdict()


if __name__ == "__main__":
    sys.exit(main())
