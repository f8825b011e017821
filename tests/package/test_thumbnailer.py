#!/usr/bin/env python3
"""pcxview-thumbnailer as a file manager runs it: the entry's Exec line with its fields
filled in, each quoted, then split as a shell splits it, run with a display named and no
terminal. A good picture, under a name of any kind, gives a PNG at 4:3 whose every pixel is
the host's frame under its centre; a bad one gives no file and a non-zero exit.

    test_thumbnailer.py ENTRY FRAME_DUMP FIXTURES SAMPLE (--root DIR | --program FILE)

ENTRY is the .thumbnailer file. FRAME_DUMP is the host build that writes its frame at the key
wait; FIXTURES writes the screen tests' pictures. With --root, the entry's program is looked
for under DIR (an unpacked package); with --program, FILE runs in its place (a build).
"""
import argparse
import configparser
import io
import os
import shlex
import shutil
import struct
import signal
import subprocess
import sys
import tempfile
import urllib.parse

from PIL import Image

FRAME_W, FRAME_H = 320, 200
MIME_TYPES = {"image/vnd.zbrush.pcx", "image/x-pcx"}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)
    return condition


def read_entry(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser["Thumbnailer Entry"]


def file_uri(path):
    """PATH's URI as a file manager names it: file:// and the path's bytes, escaped."""
    return "file://" + urllib.parse.quote(os.fsencode(os.path.abspath(path)))


def expand(exec_line, size, source, output):
    """The fields as the desktop's thumbnail factory fills them: each value quoted."""
    fields = {"s": str(size), "i": shlex.quote(source), "o": shlex.quote(output),
              "u": shlex.quote(file_uri(source)), "%": "%"}
    out, i = [], 0
    while i < len(exec_line):
        if exec_line[i] == "%" and i + 1 < len(exec_line):
            out.append(fields.get(exec_line[i + 1], ""))
            i += 2
        else:
            out.append(exec_line[i])
            i += 1
    return shlex.split("".join(out))


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # The header is four words, each ended by one whitespace byte; the pixels may begin
    # with bytes that read as whitespace.
    header = b"P6\n%d %d\n255\n" % (FRAME_W, FRAME_H)
    assert data.startswith(header), path
    pixels = data[len(header):]
    return [tuple(pixels[3 * k:3 * k + 3]) for k in range(FRAME_W * FRAME_H)]


PICTURES = ("sample", "checker", "ramp", "noise")


def pictures_in(folder, frame_dump, fixtures, sample):
    """The test pictures in FOLDER, as make_pictures makes them, or copied from FRAME_DUMP where
    that is a folder they were made in beforehand (a clean room that has no build of ours);
    returns {NAME: the frame's pixels}."""
    if not os.path.isdir(frame_dump):
        return make_pictures(folder, frame_dump, fixtures, sample)
    for name in os.listdir(frame_dump):
        shutil.copy(os.path.join(frame_dump, name), folder)
    return {name: read_ppm(os.path.join(folder, name + ".frame.ppm")) for name in PICTURES}


def end_processes(processes):
    """The processes a test started, each in a group of its own, last first: asked to end,
    killed if they do not."""
    for process in reversed(processes):
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()


def make_pictures(folder, frame_dump, fixtures, sample):
    """NAME.pcx in FOLDER for each of PICTURES, the host's frame of each beside it as
    NAME.frame.ppm; returns {NAME: the frame's pixels}."""
    subprocess.run([fixtures, folder], check=True)
    shutil.copy(sample, os.path.join(folder, "sample.pcx"))
    frames = {}
    for name in PICTURES:
        frame = os.path.join(folder, name + ".frame.ppm")
        env = dict(os.environ, PCXVIEW_FRAME_DUMP=frame)
        env.pop("DISPLAY", None)
        subprocess.run([frame_dump, name + ".pcx"], cwd=folder, env=env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       start_new_session=True, check=True, timeout=60)
        frames[name] = read_ppm(frame)
    return frames


def with_header(picture, **fields):
    """PICTURE's bytes with header fields replaced: the window's XMin, YMin, XMax, YMax
    (signed words), BitsPerPixel and Planes (bytes)."""
    data = bytearray(picture)
    words = {"XMin": 4, "YMin": 6, "XMax": 8, "YMax": 10}
    for name, value in fields.items():
        if name in words:
            struct.pack_into("<h", data, words[name], value)
        else:
            data[{"BitsPerPixel": 3, "Planes": 65}[name]] = value
    return bytes(data)


def bad_pictures(folder):
    """Pictures that get no preview, made from FOLDER's sample.pcx: {name: bytes}. The program
    refuses the first ones; the others it shows in its 320 x 200 mode, as the original machine
    would, but their headers describe another picture, which a preview would show damaged."""
    with open(os.path.join(folder, "sample.pcx"), "rb") as f:
        sample = f.read()
    return {
        "not-pcx.pcx": b"\x00" + sample[1:],
        "no-palette.pcx": sample[:-769] + b"\x0b" + sample[-768:],
        "empty.pcx": b"",
        "cut.pcx": sample[:2000],
        "header only.pcx": sample[:128],
        "7000 x 8000.pcx": with_header(sample, XMax=6999, YMax=7999),
        "321 wide.pcx": with_header(sample, XMax=320),
        "199 high.pcx": with_header(sample, YMin=1),
        "wrapping window.pcx": with_header(sample, XMin=32767, XMax=-32449),
        "4 bits.pcx": with_header(sample, BitsPerPixel=4),
        "two planes.pcx": with_header(sample, Planes=2),
    }


def folder_of_pictures(folder, pictures):
    """FOLDER filled as a user's folder would be: the good pictures of PICTURES (made by
    make_pictures) under names with blanks, letters of other scripts and the characters a URI
    escapes, and bad_pictures beside them. Gives ({name: picture}, {name: bytes})."""
    good = {"Pic002.Pcx": "sample", "a b  c.pcx": "checker", "ünï 雪.PCX": "noise", "#100% ramp?.pcx": "ramp"}
    for name, picture in good.items():
        shutil.copy(os.path.join(pictures, picture + ".pcx"), os.path.join(folder, name))
    refused = bad_pictures(pictures)
    for name, data in refused.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return good, refused


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("entry")
    ap.add_argument("frame_dump")
    ap.add_argument("fixtures")
    ap.add_argument("sample")
    where = ap.add_mutually_exclusive_group(required=True)
    where.add_argument("--root")
    where.add_argument("--program")
    args = ap.parse_args()
    for name in ("entry", "frame_dump", "fixtures", "sample", "root", "program"):
        if getattr(args, name) is not None:
            setattr(args, name, os.path.abspath(getattr(args, name)))

    entry = read_entry(args.entry)
    exec_line = entry["Exec"]
    installed = shlex.split(exec_line)[0]
    check(set(entry["MimeType"].rstrip(";").split(";")) == MIME_TYPES, "the entry's MIME types")
    check(entry.get("TryExec") == installed, "TryExec names the Exec line's program")
    program = args.program or os.path.join(args.root, installed.lstrip("/"))
    if not check(os.access(program, os.X_OK), "the entry's program is there: " + program):
        return finish()

    tmp = tempfile.mkdtemp(prefix="thumbnailer-")
    try:
        frames = make_pictures(tmp, args.frame_dump, args.fixtures, args.sample)
        # A window of 320 x 200 anywhere is the picture the program shows as itself.
        with open(os.path.join(tmp, "sample.pcx"), "rb") as f:
            shifted = with_header(f.read(), XMin=-40, XMax=279, YMin=1000, YMax=1199)
        with open(os.path.join(tmp, "shifted.pcx"), "wb") as f:
            f.write(shifted)
        frames["shifted"] = frames["sample"]

        # The desktop runs thumbnailers with its display named and without a terminal.
        env = dict(os.environ, DISPLAY=":" + str(900 + os.getpid() % 99))

        def run(source, output, size):
            argv = expand(exec_line, size, source, output)
            check(argv[0] == installed, "the Exec line starts with its program")
            argv[0] = program
            return subprocess.run(argv, env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  start_new_session=True, timeout=60)

        outs = os.path.join(tmp, "out dir")
        os.mkdir(outs)
        good = [
            # picture, its name for the file manager, size, whether the file manager makes the
            # output first and reads the preview through its own descriptor (as Xfce's does)
            ("sample", "Pic002.Pcx", 256, False),
            ("sample", "Pic002.Pcx", 128, True),
            ("shifted", "shifted.pcx", 128, False),
            ("checker", "checker.pcx", 640, False),
            ("checker", "a b  c.pcx", 128, True),
            ("checker", "'quoted' \"$(x)\" `y`.pcx", 320, False),
            ("ramp", "-ramp.pcx", 333, False),
            ("noise", "ünï 雪.PCX", 1024, True),
            ("noise", "x" * 240 + ".pcx", 100, False),
        ]
        for n, (picture, name, size, made) in enumerate(good):
            folder = os.path.join(tmp, "pictures %d" % n)
            os.mkdir(folder)
            source = os.path.join(folder, name)
            shutil.copy(os.path.join(tmp, picture + ".pcx"), source)
            # A time of its own, half a second past one, which is not the time of the run.
            os.utime(source, ns=(0, (1_500_000_000 + 86_400 * n) * 10**9 + 5 * 10**8))
            output = os.path.join(outs, "thumb %d.png" % n)
            what = "%s as %r at %d%s" % (picture, name, size, ", into the open output" if made else "")
            held = open(output, "w+b") if made else None
            try:
                done = run(source, output, size)
                if not check(done.returncode == 0 and os.path.exists(output),
                             "%s: exit %d, %s" % (what, done.returncode, done.stderr.decode(errors="replace"))):
                    continue
                if held is not None:
                    held.seek(0)
                    check_thumbnail(what + " (read through the descriptor)", io.BytesIO(held.read()),
                                    size, frames[picture])
                check_thumbnail(what, output, size, frames[picture])
                check_cache_keys(what, output, source)
            finally:
                if held is not None:
                    held.close()

        bad = bad_pictures(tmp)
        for name, data in bad.items():
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(data)
        os.mkdir(os.path.join(tmp, "folder.pcx"))
        refused = [
            # picture, output, size
            (name, "%s.png" % name, 128) for name in list(bad) + ["folder.pcx", "missing.pcx"]
        ] + [
            ("sample.pcx", "no such folder/thumb.png", 128),
            ("sample.pcx", "size zero.png", 0),
        ]
        for name, out_name, size in refused:
            output = os.path.join(outs, out_name)
            done = run(os.path.join(tmp, name), output, size)
            check(done.returncode != 0, "%s to %r: exit %d" % (name, out_name, done.returncode))
            check(not os.path.exists(output), "%s to %r: no file written" % (name, out_name))
        # An output the file manager made is left as it was, empty, and no other file made.
        output = os.path.join(outs, "made for a refused picture.png")
        open(output, "wb").close()
        done = run(os.path.join(tmp, "not-pcx.pcx"), output, 128)
        check(done.returncode != 0 and os.path.getsize(output) == 0,
              "a refused picture into an output made for it: exit %d, %d bytes"
              % (done.returncode, os.path.getsize(output)))
        os.unlink(output)
        # Nothing else either: no scratch file of a write is left behind.
        left = set(os.listdir(outs)) - {"thumb %d.png" % n for n in range(len(good))}
        check(not left, "files left in the output folder: %s" % sorted(left))
    finally:
        shutil.rmtree(tmp)
    return finish()


def check_thumbnail(what, path, size, frame):
    """PATH (a name or a file) is a PNG SIZE wide at 4:3, each pixel FRAME's under its centre."""
    try:
        image = Image.open(path)
        image.load()
    except (OSError, SyntaxError) as error:
        check(False, "%s: no picture: %s" % (what, error))
        return
    check(image.format == "PNG", what + ": a PNG")
    w, h = image.size
    # 4:3, as a VGA monitor shows 320 x 200, the longer side SIZE.
    if not check(w == size and abs(4 * h - 3 * w) <= 2, "%s: %d x %d" % (what, w, h)):
        return
    pixels = list(image.convert("RGB").getdata())
    wrong = []
    for y in range(h):
        fy = int((y + 0.5) * FRAME_H / h)
        for x in range(w):
            expected = frame[fy * FRAME_W + int((x + 0.5) * FRAME_W / w)]
            if pixels[y * w + x] != expected:
                wrong.append((x, y, pixels[y * w + x], expected))
    check(not wrong, "%s: %d pixels differ from the frame, first %s" % (what, len(wrong), wrong[:3]))


def check_cache_keys(what, path, source):
    """The PNG at PATH names SOURCE as the thumbnail cache needs: Thumb::URI its URI, and
    Thumb::MTime its modification time in whole seconds."""
    info = Image.open(path).info
    check(info.get("Thumb::URI") == file_uri(source), "%s: Thumb::URI %r" % (what, info.get("Thumb::URI")))
    mtime = int(os.stat(source).st_mtime)
    check(info.get("Thumb::MTime") == str(mtime), "%s: Thumb::MTime %r for %d" % (what, info.get("Thumb::MTime"), mtime))


def finish(name="thumbnailer"):
    print("%s: %s" % (name, "%d failed" % len(failures) if failures else "all passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
