"""Makes the one self-contained page: the module and the bundled picture inside the script
(gzipped, the browser unpacks them),
the script and the style inside the page, an icon of its own, and a content security policy
that lets the page load nothing and fetch only from its own site.

    make_page.py --template T --module M --picture P --output OUT --budget BYTES
                 [--minifier ESBUILD] [--site-script S --service-worker W --site SITE] SCRIPT...

The page's script is the SCRIPTs in their order, in one wrapper of their own, so that what
one declares the next can use and nothing of theirs reaches the page's globals. With
--minifier, esbuild minifies it, and the page takes the minified script when that makes the
page more than a tenth smaller (the SCRIPTs stay as they are written).

With --site it also makes SITE, a folder a web server can serve as it is, for a browser to
install the page as an application that opens with no network: the same page as index.html,
with a web app manifest and the script that registers the service worker, the service worker,
and the icon as SVG and in the sizes installers ask for.
"""
import argparse
import base64
import subprocess
import gzip
import hashlib
import json
import os
import re
import struct
import sys
import zlib

# The page's icon: four of the VGA's colours on black, each a rectangle (x, y, width, height)
# of a 4 x 3 picture.
ICON_COLOURS = [((.5, .5, 1.5, 1), "#a0a"), ((2, .5, 1.5, 1), "#0aa"), ((.5, 1.5, 1.5, 1), "#fa0"),
                ((2, 1.5, 1.5, 1), "#5f5")]


def icon_svg(width, height, left=0.0, top=0.0):
    """The icon on a black WIDTH x HEIGHT ground, its 4 x 3 picture at (LEFT, TOP)."""
    rects = "".join("<rect x='%g' y='%g' width='%g' height='%g' fill='%s'/>" % (left + x, top + y, w, h, colour)
                    for (x, y, w, h), colour in ICON_COLOURS)
    return ("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 %g %g'><rect width='%g' height='%g'/>%s</svg>"
            % (width, height, width, height, rects)).encode()


ICON = (b"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 4 3'><rect width='4' height='3'/>"
        b"<rect x='.5' y='.5' width='1.5' height='1' fill='#a0a'/><rect x='2' y='.5' width='1.5' height='1' fill='#0aa'/>"
        b"<rect x='.5' y='1.5' width='1.5' height='1' fill='#fa0'/><rect x='2' y='1.5' width='1.5' height='1' fill='#5f5'/></svg>")
# Installers ask for a square icon: the picture centred on a square of black.
SQUARE_ICON = icon_svg(4, 4, 0, .5)
ICON_SIZES = (192, 512)


def square_icon_png(size):
    """SQUARE_ICON drawn at SIZE x SIZE pixels, as a PNG."""
    rows = []
    for row in range(size):
        y = (row + .5) * 4 / size
        line = bytearray(b"\0")  # no filter
        for col in range(size):
            x = (col + .5) * 4 / size
            rgb = (0, 0, 0)
            for (left, top, w, h), colour in ICON_COLOURS:
                if left <= x < left + w and top + .5 <= y < top + .5 + h:
                    rgb = tuple(int(c * 2, 16) for c in colour[1:])
            line += bytes(rgb)
        rows.append(bytes(line))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def make_page(template, code, extra_head="", extra_script=None, extra_policy="", images="data:"):
    with open(template, encoding="utf-8") as f:
        page = f.read()
    page = page.replace("@SCRIPT@", code)
    scripts = digest(code)
    if extra_script is not None:
        page = page.replace("</body>", "<script>" + extra_script + "</script>\n</body>")
        scripts += " " + digest(extra_script)
    style = re.search(r"<style>(.*?)</style>", page, re.S).group(1)
    policy = ("default-src 'none'; script-src " + scripts + " 'wasm-unsafe-eval'; style-src " +
              digest(style) + "; img-src " + images + "; connect-src 'self'; base-uri 'none'; form-action 'none'" +
              extra_policy)
    page = page.replace("@POLICY@", policy)
    icon = "data:image/svg+xml;base64," + base64.b64encode(ICON).decode()
    page = page.replace('<link rel="icon" href="@ICON@">', '<link rel="icon" href="' + icon + '">' + extra_head)
    return page.encode("utf-8")


def make_site(template, code, site_script, service_worker, site):
    """The folder to serve: the page with its manifest, the service worker, the icons."""
    os.makedirs(site, exist_ok=True)
    with open(site_script, encoding="utf-8") as f:
        registering = f.read()
    page = make_page(template, code,
                     '\n<link rel="manifest" href="manifest.webmanifest">\n<meta name="theme-color" content="#181818">',
                     registering, "; manifest-src 'self'; worker-src 'self'", "data: 'self'")
    files = {"index.html": page, "icon.svg": SQUARE_ICON}
    for size in ICON_SIZES:
        files["icon-%d.png" % size] = square_icon_png(size)
    manifest = {
        "id": "./", "name": "pcxview", "short_name": "pcxview",
        "description": "Shows a 320 x 200 PCX picture in 256 colours as a VGA does, with its header's report.",
        "start_url": "./", "scope": "./", "display": "standalone",
        "background_color": "#181818", "theme_color": "#181818",
        "icons": [{"src": "icon-%d.png" % size, "sizes": "%dx%d" % (size, size), "type": "image/png"}
                  for size in ICON_SIZES] + [{"src": "icon.svg", "sizes": "any", "type": "image/svg+xml"}],
        # An installed page opens .pcx files from the desktop, where the browser can.
        "file_handlers": [{"action": "./", "accept": {"image/x-pcx": [".pcx"], "image/vnd.zbrush.pcx": [".pcx"]}}],
    }
    files["manifest.webmanifest"] = (json.dumps(manifest, indent=2) + "\n").encode()
    # The worker's cache is named by what it keeps, so a new build replaces the old one.
    version = hashlib.sha256(b"".join(files[name] for name in sorted(files))).hexdigest()[:16]
    with open(service_worker, encoding="utf-8") as f:
        worker = f.read()
    worker = worker.replace("@VERSION@", version).replace("@FILES@", json.dumps(sorted(files)))
    files["service_worker.js"] = worker.encode()
    for name, data in files.items():
        with open(os.path.join(site, name), "wb") as f:
            f.write(data)


def page_script(scripts):
    """The scripts in one strict wrapper."""
    parts = []
    for script in scripts:
        with open(script, encoding="utf-8") as f:
            parts.append(f.read())
    return '"use strict";\n(() => {\n' + "\n".join(parts) + "})();\n"


def minified(code, minifier):
    """The script as esbuild minifies it: its blanks and comments gone, its own names short."""
    return subprocess.run([minifier, "--minify", "--log-level=warning"], input=code, stdout=subprocess.PIPE,
                          check=True, text=True, encoding="utf-8").stdout


def with_contents(code, module, picture):
    """The script with the module and the picture in it, gzipped, as base64."""
    for token, path in (("@MODULE_BASE64@", module), ("@SAMPLE_BASE64@", picture)):
        with open(path, "rb") as f:
            packed = gzip.compress(f.read(), compresslevel=9, mtime=0)
            code = code.replace(token, base64.b64encode(packed).decode())
    return code


def main():
    arguments = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    for option in ("--template", "--module", "--picture", "--output", "--budget"):
        arguments.add_argument(option, required=True)
    for option in ("--minifier", "--site-script", "--service-worker", "--site"):
        arguments.add_argument(option)
    arguments.add_argument("scripts", nargs="+", metavar="SCRIPT")
    given = arguments.parse_args()
    code = with_contents(page_script(given.scripts), given.module, given.picture)
    data = make_page(given.template, code)
    how = "its script as written"
    if given.minifier is not None:
        small_code = with_contents(minified(page_script(given.scripts), given.minifier), given.module, given.picture)
        small = make_page(given.template, small_code)
        if len(small) < 0.9 * len(data):
            how = f"its script minified, {len(data) - len(small):,} bytes less"
            code, data = small_code, small
        else:
            how = f"its script as written: minified, it is only {len(data) - len(small):,} bytes less"
    budget = int(given.budget)
    print(f"{os.path.basename(given.output)}: {len(data):,} bytes (budget {budget:,}), {how}")
    if len(data) > budget:
        sys.exit(f"{given.output}: {len(data)} bytes, over the page's budget of {budget}")
    with open(given.output, "wb") as f:
        f.write(data)
    if given.site is not None:
        make_site(given.template, code, given.site_script, given.service_worker, given.site)


if __name__ == "__main__":
    main()
