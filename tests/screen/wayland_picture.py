"""What a screenshot of the Wayland view shows, checked as the picture's own pixels (tests/screen/
wayland_*_test.py). A shot is a Pillow image of the output's device pixels; an area is the
surface's rectangle on it, in device pixels: (left, top, width, height)."""


def dac_colours(expected_ppm):
    """The 320 x 200 expected frame (6-bit levels, as screen_fixtures writes it) in 8-bit
    colours, as the view turns the DAC's levels into a screen's: (v << 2) | (v >> 4)."""
    data = open(expected_ppm, "rb").read()
    header = data.split(b"\n", 3)
    assert header[0] == b"P6" and header[1] == b"320 200" and header[2] == b"63"
    levels = header[3]
    eight = [(v << 2) | (v >> 4) for v in levels]
    return [tuple(eight[3 * i:3 * i + 3]) for i in range(320 * 200)]


def blocks(lines):
    """Runs of equal neighbours: (start, length) each."""
    runs, start = [], 0
    for i in range(1, len(lines) + 1):
        if i == len(lines) or lines[i] != lines[start]:
            runs.append((start, i - start))
            start = i
    return runs


def picture_box(shot, area):
    """The bounding box of the area's pixels that are not black: the picture, for a fixture
    whose outermost rows and columns are not black (the checker)."""
    left, top, width, height = area
    box = shot.crop((left, top, left + width, top + height)).convert("RGB").getbbox()
    if box is None:
        return None
    return (left + box[0], top + box[1], box[2] - box[0], box[3] - box[1])


def check_exact(shot, area, expected_ppm):
    """The faults of a shot whose area should show the frame exactly: a 4:3 picture centred
    between black bars, each of its pixels a block of whole device pixels (the blocks of a
    row all within one of each other), every device pixel one of the picture's colours and
    the blocks together the frame. [] when there are none."""
    frame = dac_colours(expected_ppm)
    left, top, width, height = area
    pixels = shot.convert("RGB").load()
    faults = []
    colours = set(frame) | {(0, 0, 0)}
    strange = sum(1 for y in range(top, top + height) for x in range(left, left + width)
                  if pixels[x, y] not in colours)
    if strange:
        faults.append("%d pixels of %d are no colour of the picture (blends)" % (strange, width * height))
    box = picture_box(shot, area)
    if box is None:
        return faults + ["nothing but black"]
    bx, by, bw, bh = box
    if abs(bw * 3 - bh * 4) > 4:
        faults.append("the picture is %d x %d, not 4:3" % (bw, bh))
    if abs((bx - left) - (left + width - bx - bw)) > 1 or abs((by - top) - (top + height - by - bh)) > 1:
        faults.append("the picture at %d,%d %d x %d is not centred in %s" % (bx, by, bw, bh, area))
    for name, x0, y0, x1, y1 in (("left", left, top, bx, top + height), ("right", bx + bw, top, left + width, top + height),
                                 ("top", bx, top, bx + bw, by), ("bottom", bx, by + bh, bx + bw, top + height)):
        if any(pixels[x, y] != (0, 0, 0) for y in range(y0, y1) for x in range(x0, x1)):
            faults.append("the %s bar is not black" % name)
    columns = blocks([tuple(pixels[x, y] for y in range(by, by + bh)) for x in range(bx, bx + bw)])
    rows = blocks([tuple(pixels[x, y] for x in range(bx, bx + bw)) for y in range(by, by + bh)])
    for name, runs, count, size in (("columns", columns, 320, bw), ("rows", rows, 200, bh)):
        lengths = sorted(set(length for _, length in runs))
        if len(runs) != count or lengths[-1] - lengths[0] > 1:
            faults.append("%d blocks of %s %s in %d device pixels, not %d of %d or %d" % (
                len(runs), name, lengths, size, count, size // count, -(-size // count)))
    if not faults:
        wrong = sum(1 for y, (row, _) in enumerate(rows) for x, (column, _) in enumerate(columns)
                    if pixels[bx + column, by + row] != frame[y * 320 + x])
        if wrong:
            faults.append("%d of the picture's pixels show another colour" % wrong)
    return faults


def blend_share(shot, area, expected_ppm):
    """The share of the area's pixels that are none of the picture's colours nor black: what a
    compositor that scales the buffer made of it."""
    colours = set(dac_colours(expected_ppm)) | {(0, 0, 0)}
    left, top, width, height = area
    pixels = shot.convert("RGB").load()
    strange = sum(1 for y in range(top, top + height) for x in range(left, left + width)
                  if pixels[x, y] not in colours)
    return strange / float(width * height)
