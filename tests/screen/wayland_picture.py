"""What a screenshot of the Wayland view shows, checked as the picture's own pixels (tests/screen/
wayland_*_test.py). A shot is a Pillow image of the output's device pixels; an area is the
surface's rectangle on it, in device pixels: (left, top, width, height). The checks work on
whole rows of bytes and Pillow's own operations, so that a 4K shot takes a fraction of a second
also on a busy machine."""
from PIL import Image, ImageChops


def dac_colours(expected_ppm):
    """The 320 x 200 expected frame (6-bit levels, as screen_fixtures writes it) in 8-bit
    colours, as the view turns the DAC's levels into a screen's: (v << 2) | (v >> 4)."""
    data = open(expected_ppm, "rb").read()
    header = data.split(b"\n", 3)
    assert header[0] == b"P6" and header[1] == b"320 200" and header[2] == b"63"
    levels = header[3]
    eight = [(v << 2) | (v >> 4) for v in levels]
    return [tuple(eight[3 * i:3 * i + 3]) for i in range(320 * 200)]


def frame_of(expected):
    """The expected frame: the colours themselves, or screen_fixtures' .ppm of it."""
    return expected if isinstance(expected, list) else dac_colours(expected)


def blocks(lines):
    """Runs of equal neighbours: (start, length) each."""
    runs, start = [], 0
    for i in range(1, len(lines) + 1):
        if i == len(lines) or lines[i] != lines[start]:
            runs.append((start, i - start))
            start = i
    return runs


def rows_of(image):
    """Each row of an RGB image as bytes."""
    data, stride = image.tobytes(), 3 * image.size[0]
    return [data[y * stride:(y + 1) * stride] for y in range(image.size[1])]


def crop(shot, area):
    left, top, width, height = area
    return shot.convert("RGB").crop((left, top, left + width, top + height))


def strange_pixels(image, colours):
    """How many of the image's pixels are none of the colours."""
    counts = image.getcolors(image.size[0] * image.size[1])
    return sum(count for count, colour in counts if colour not in colours)


def colour_box(image, colour):
    """The bounding box (left, top, right, bottom) of the image's pixels of exactly this
    colour, None where it has none."""
    mask = None
    for channel, level in zip(image.convert("RGB").split(), colour):
        match = channel.point(lambda v, level=level: 255 if v == level else 0)
        mask = match if mask is None else ImageChops.multiply(mask, match)
    return mask.getbbox()


def picture_box(shot, area):
    """The bounding box of the area's pixels that are not black: the picture, for a fixture
    whose outermost rows and columns are not black (the checker)."""
    box = crop(shot, area).getbbox()
    if box is None:
        return None
    return (area[0] + box[0], area[1] + box[1], box[2] - box[0], box[3] - box[1])


def check_exact(shot, area, expected):
    """The faults of a shot whose area should show the frame (EXPECTED: frame_of's) exactly:
    a 4:3 picture centred between black bars, each of its pixels a block of whole device
    pixels (the blocks of a row all within one of each other), every device pixel one of the
    picture's colours and the blocks together the frame. [] when there are none."""
    frame = frame_of(expected)
    left, top, width, height = area
    faults = []
    strange = strange_pixels(crop(shot, area), set(frame) | {(0, 0, 0)})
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
    whole = crop(shot, area)
    inner = (bx - left, by - top, bx - left + bw, by - top + bh)
    bars = Image.new("RGB", whole.size)
    bars.paste(whole.crop(inner), inner[:2])
    if ImageChops.difference(whole, bars).getbbox() is not None:
        faults.append("the bars around the picture are not black")
    picture = crop(shot, box)
    rows = blocks(rows_of(picture))
    columns = blocks(rows_of(picture.transpose(Image.Transpose.TRANSPOSE)))
    for name, runs, count, size in (("columns", columns, 320, bw), ("rows", rows, 200, bh)):
        lengths = sorted(set(length for _, length in runs))
        if len(runs) != count or lengths[-1] - lengths[0] > 1:
            faults.append("%d blocks of %s %s in %d device pixels, not %d of %d or %d" % (
                len(runs), name, lengths, size, count, size // count, -(-size // count)))
    if not faults:
        pixels = picture.load()
        wrong = sum(1 for y, (row, _) in enumerate(rows) for x, (column, _) in enumerate(columns)
                    if pixels[column, row] != frame[y * 320 + x])
        if wrong:
            faults.append("%d of the picture's pixels show another colour" % wrong)
    return faults


def blend_share(shot, area, expected):
    """The share of the area's pixels that are none of the picture's colours nor black: what a
    compositor that scales the buffer made of it."""
    strange = strange_pixels(crop(shot, area), set(frame_of(expected)) | {(0, 0, 0)})
    return strange / float(area[2] * area[3])
