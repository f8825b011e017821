"""The page as the build makes it: a description for search results and shared links, on
the self-contained page and on the site's; and its script minified, which makes the page
more than a tenth smaller, from sources that stay as they are written.

    test_page_build.py BUILD_DIR SOURCE_DIR

Exits 77 (skipped) when the page was not built.
"""
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
WEB = os.path.join(SOURCE, "platform", "web")
PAGE = os.path.join(BUILD, "web", "pcxview.html")
SITE_PAGE = os.path.join(BUILD, "web", "site", "index.html")
SCRIPTS = [os.path.join(WEB, name) for name in ("emulated_pc.js", "site_pictures.js", "page_controls.js")]
SKIPPED = 77


class Metadata(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.meta = {}

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "meta" and "name" in attributes:
            self.meta[attributes["name"]] = attributes.get("content")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class Page(unittest.TestCase):
    def test_each_page_has_a_description(self):
        for page in (PAGE, SITE_PAGE):
            with self.subTest(page=os.path.basename(page)):
                metadata = Metadata()
                metadata.feed(read(page))
                description = metadata.meta.get("description") or ""
                self.assertIn("PCX picture", description)
                # What search results show of it whole.
                self.assertLessEqual(len(description), 160)

    def make(self, folder, *options):
        output = os.path.join(folder, "page.html")
        subprocess.run([sys.executable, os.path.join(WEB, "make_page.py"), "--template", os.path.join(WEB, "pcxview.html"),
                        "--module", os.path.join(BUILD, "web", "pcxview.wasm"),
                        "--picture", os.path.join(SOURCE, "samples", "Pic002.Pcx"), "--output", output,
                        "--budget", "65536", *options, *SCRIPTS], check=True, stdout=subprocess.DEVNULL)
        return read(output)

    def test_the_script_is_minified_when_that_saves_a_tenth_of_the_page(self):
        esbuild = shutil.which("esbuild")
        if esbuild is None:
            why = "esbuild is not installed (scripts/setup.sh web installs it)"
            if os.environ.get("CI") == "true":
                self.fail(why)
            self.skipTest(why)
        built = read(PAGE)
        with tempfile.TemporaryDirectory(prefix="pcxview-page-build-") as folder:
            as_written = self.make(folder)
            self.assertEqual(built, self.make(folder, "--minifier", esbuild))
        self.assertLess(len(built.encode()), 0.9 * len(as_written.encode()))
        # The sources' comments and names are in the page made from them as written, not in the
        # built one; the sources themselves are as written.
        for words in ("// The PC that pcxview runs on in the page.", "function sameIgnoringAsciiCase("):
            self.assertIn(words, as_written)
            self.assertNotIn(words, built)
            self.assertTrue(any(words in read(script) for script in SCRIPTS))


if __name__ == "__main__":
    if not os.path.exists(PAGE):
        print("skipped: the page was not built (clang, lld, binaryen and esbuild: scripts/setup.sh web)")
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0], "-v"])
