"""Makes the one self-contained page: the module and the bundled picture inside the script
(gzipped, the browser unpacks them),
the script and the style inside the page, an icon of its own, and a content security policy
that lets the page load nothing and fetch only from its own site.

    make_page.py TEMPLATE SCRIPT MODULE PICTURE OUTPUT MAX_BYTES
"""
import base64
import gzip
import hashlib
import os
import re
import sys

# The page's icon: four of the VGA's colours on black.
ICON = (b"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 4 3'><rect width='4' height='3'/>"
        b"<rect x='.5' y='.5' width='1.5' height='1' fill='#a0a'/><rect x='2' y='.5' width='1.5' height='1' fill='#0aa'/>"
        b"<rect x='.5' y='1.5' width='1.5' height='1' fill='#fa0'/><rect x='2' y='1.5' width='1.5' height='1' fill='#5f5'/></svg>")


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def main():
    template, script, module, picture, output, max_bytes = sys.argv[1:]
    with open(script, encoding="utf-8") as f:
        code = f.read()
    for token, path in (("@MODULE_BASE64@", module), ("@SAMPLE_BASE64@", picture)):
        with open(path, "rb") as f:
            packed = gzip.compress(f.read(), compresslevel=9, mtime=0)
            code = code.replace(token, base64.b64encode(packed).decode())
    with open(template, encoding="utf-8") as f:
        page = f.read()
    page = page.replace("@SCRIPT@", code)
    style = re.search(r"<style>(.*?)</style>", page, re.S).group(1)
    policy = ("default-src 'none'; script-src " + digest(code) + " 'wasm-unsafe-eval'; style-src " +
              digest(style) + "; img-src data:; connect-src 'self'; base-uri 'none'; form-action 'none'")
    page = page.replace("@POLICY@", policy)
    page = page.replace("@ICON@", "data:image/svg+xml;base64," + base64.b64encode(ICON).decode())
    data = page.encode("utf-8")
    if len(data) > int(max_bytes):
        sys.exit(f"{output}: {len(data)} bytes, over the page's budget of {max_bytes}")
    with open(output, "wb") as f:
        f.write(data)
    print(f"{os.path.basename(output)}: {len(data):,} bytes (budget {int(max_bytes):,})")


if __name__ == "__main__":
    main()
