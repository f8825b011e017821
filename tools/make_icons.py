#!/usr/bin/env python3
"""Writes pcxview's icon, a VGA screen of 4 x 3 palette cells on its stand, drawn on a grid of
16 x 16 units: data/icons/hicolor/scalable/apps/pcxview.svg and a PNG at each size desktops
and installers ask for (16 to 512), under data/icons/hicolor/SIZExSIZE/apps/pcxview.png.

    tools/make_icons.py [FOLDER]    (default: data/icons beside this script's folder)
    tools/make_icons.py --check [FOLDER]    the files there are what this writes

The window's own icon (_NET_WM_ICON, platform/monitor/window_icon.cpp) draws the same
rectangles; the window test compares the two.
"""
import os
import struct
import sys
import zlib

SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)

# (left, top, right, bottom) in units, and the colour as 0xRRGGBB; later ones on top.
FRAME = 0x2B2F3A
RECTANGLES = [
    ((1, 0, 15, 16), FRAME), ((0, 1, 16, 15), FRAME),      # the body, its corners cut
    ((5, 13, 11, 15), 0x8A8F9C),                           # the stand
    ((1, 2, 15, 13), 0x11131A),                            # the screen's dark border
]
PALETTE = [0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000,
           0xAA00AA, 0xAA5500, 0xAAAAAA, 0x5555FF,
           0x55FF55, 0x55FFFF, 0xFF5555, 0xFFFF55]
for cell, colour in enumerate(PALETTE):
    column, row = cell % 4, cell // 4
    RECTANGLES.append(((2 + 3 * column, 3 + 3 * row, 5 + 3 * column, 6 + 3 * row), colour))


def at(unit, size):
    """A unit's edge in pixels at SIZE, rounded half up (the window's icon rounds alike)."""
    return (unit * size + 8) // 16


def pixels(size):
    """Rows of 0xAARRGGBB, transparent where nothing is drawn."""
    rows = [[0] * size for _ in range(size)]
    for (left, top, right, bottom), colour in RECTANGLES:
        for y in range(at(top, size), at(bottom, size)):
            for x in range(at(left, size), at(right, size)):
                rows[y][x] = 0xFF000000 | colour
    return rows


def png(size):
    raw = b"".join(b"\0" + b"".join(struct.pack(">I", ((p & 0xFFFFFF) << 8) | (p >> 24)) for p in row)
                   for row in pixels(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg():
    lines = ['<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16"'
             ' shape-rendering="crispEdges">', "  <title>pcxview</title>"]
    for (left, top, right, bottom), colour in RECTANGLES:
        lines.append('  <rect x="%d" y="%d" width="%d" height="%d" fill="#%06x"/>'
                     % (left, top, right - left, bottom - top, colour))
    lines.append("</svg>")
    return ("\n".join(lines) + "\n").encode()


def files():
    yield os.path.join("hicolor", "scalable", "apps", "pcxview.svg"), svg()
    for size in SIZES:
        yield os.path.join("hicolor", "%dx%d" % (size, size), "apps", "pcxview.png"), png(size)


def main():
    args = sys.argv[1:]
    check = bool(args) and args[0] == "--check"
    if check:
        args.pop(0)
    folder = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "icons")
    differ = []
    for name, data in files():
        path = os.path.join(folder, name)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                differ.append(name)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    if differ:
        print("make_icons.py: not what it writes: " + ", ".join(differ), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
