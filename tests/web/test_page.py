"""The page in headless Chromium, beside the Linux build on the same files: the same pixels
(read back from the canvas), the same report, error line and exit code; the key, a click and
the page's ways of being given a picture; and no request beyond the page and its picture.

    test_page.py BUILD_DIR SAMPLES_DIR

Exits 77 (skipped) when Chromium, ChromeDriver or Python's selenium is not installed.
"""
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_browser  # noqa: E402

BUILD, SAMPLES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
PAGE = os.path.join(BUILD, "web", "pcxview.html")
LINUX = os.path.join(BUILD, "tests", "dos", "pcxview_frame_dump")
STAMP = re.compile(rb"^\d\d:\d\d:\d\d:\d{1,2}\r\n$")
SKIPPED = 77


def linux_run(folder, args):
    """The Linux build's report, text screen, exit code and, when it reached its key, frame."""
    dump = os.path.join(folder, "frame.ppm")
    if os.path.exists(dump):
        os.remove(dump)
    run = subprocess.run([LINUX, *args], cwd=folder, input=b"k", capture_output=True, timeout=30,
                         env=dict(os.environ, PCXVIEW_FRAME_DUMP=dump))
    frame = None
    if os.path.exists(dump):
        with open(dump, "rb") as f:
            ppm = f.read()
        header = b"P6\n320 200\n255\n"
        assert ppm.startswith(header)
        frame = ppm[len(header):]
        os.remove(dump)
    return {"stdout": run.stdout, "screen": run.stderr.decode("utf-8"), "code": run.returncode,
            "frame": frame}


def report_lines(output):
    """The report's lines, each time stamp checked for its form and set aside."""
    lines = output.splitlines(keepends=True)
    return [b"<stamp>" if STAMP.match(line) else line for line in lines]


def screen_rows(text):
    """The text screen's rows without their trailing blanks, up to the last non-blank one."""
    rows = [row.rstrip(" ") for row in text.split("\n")]
    while rows and rows[-1] == "":
        rows.pop()
    return rows


def as_80_columns(linux_screen):
    """The Linux build keeps a long line whole; on an 80-column screen it runs on into the
    next row, as the BIOS writes it."""
    rows = []
    for line in screen_rows(linux_screen):
        rows += [line[i:i + 80] for i in range(0, max(len(line), 1), 80)]
    return [row.rstrip(" ") for row in rows]


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="pcxview-page-")
        cls.served = os.path.join(cls.folder, "served")
        cls.linux = os.path.join(cls.folder, "linux")
        for folder in (cls.served, cls.linux):
            os.mkdir(folder)
        subprocess.run([os.path.join(BUILD, "tests", "dos", "make_dos_fixtures"), cls.served], check=True)
        shutil.copy(os.path.join(SAMPLES, "Pic002.Pcx"), os.path.join(cls.served, "PIC002.PCX"))
        with open(os.path.join(cls.served, "SHOWN.PCX"), "rb") as f:
            shown = f.read()
        # A picture whose codes run out long before its last line, with its palette in place.
        with open(os.path.join(cls.served, "TRUNC.PCX"), "wb") as f:
            f.write(shown[:3000] + shown[-769:])
        shutil.copy(PAGE, cls.served)
        for name in os.listdir(cls.served):
            shutil.copy(os.path.join(cls.served, name), cls.linux)
        cls.server = page_browser.Server(cls.served)
        cls.browser = page_browser.start_browser(os.path.join(cls.folder, "profile"))

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def open(self, query=""):
        self.browser.get(self.server.base + "/pcxview.html" + query)

    def end_with_key(self, keys="k"):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self.browser).send_keys(keys).perform()
        return page_browser.wait_for_end(self.browser)

    def assert_same_run(self, linux, code, with_frame=None):
        page_stdout = page_browser.text_of(self.browser, "stdout").encode("latin-1")
        page_screen = page_browser.text_of(self.browser, "screen")
        self.assertEqual(code, linux["code"])
        self.assertEqual(report_lines(page_stdout), report_lines(linux["stdout"]))
        self.assertEqual(screen_rows(page_screen), as_80_columns(linux["screen"]))
        if with_frame is not None:
            self.assertEqual(with_frame, linux["frame"], "the canvas differs from the Linux build's VGA")

    def test_every_picture_as_the_linux_build_shows_it(self):
        # (the name in the link, the name the Linux build is given)
        cases = [
            ("SHOWN.PCX", "SHOWN.PCX"),          # every report field different, two at the ends
            ("STRIPES.PCX", "STRIPES.PCX"),      # long runs and literals: refills everywhere
            ("PIC002.PCX", "PIC002.PCX"),        # the bundled picture
            ("TRUNC.PCX", "TRUNC.PCX"),          # codes run out: the rest stays black
            ("NOTPCX.PCX", "NOTPCX.PCX"),        # first byte not 10
            ("NOPAL.PCX", "NOPAL.PCX"),          # no palette marker
            ("EMPTY.PCX", "EMPTY.PCX"),
            ("ONEBYTE.PCX", "ONEBYTE.PCX"),
            ("missing.pcx", "missing.pcx"),      # not there: "file not found"
            ("no%20such%20file.pcx", "no_such_file.pcx"),  # a blank becomes "_"
            ("caf%C3%A9.pcx", "café.pcx"),       # shown as typed
            ("a" * 90 + ".pcx", "a" * 90 + ".pcx"),  # the error line runs on into row 1
        ]
        for link, linux_name in cases:
            with self.subTest(link=link):
                linux = linux_run(self.linux, [linux_name])
                self.open("?picture=" + urllib.parse.quote(link, safe="%"))
                reached = page_browser.wait_for_state(self.browser, "key", "ended")
                self.assertEqual(reached == "key", linux["frame"] is not None)
                frame = None
                if reached == "key":
                    frame = page_browser.canvas_rgb(self.browser)
                    code = self.end_with_key()
                else:
                    code = page_browser.wait_for_end(self.browser)
                self.assert_same_run(linux, code, frame)

    def test_a_key_a_click_a_tap_end_the_wait_and_shift_alone_does_not(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        for ending in ("key", "cursor key", "click", "tap"):
            with self.subTest(ending=ending):
                self.open("?picture=SHOWN.PCX")
                page_browser.wait_for_state(self.browser, "key")
                ActionChains(self.browser).key_down(Keys.SHIFT).key_up(Keys.SHIFT).perform()
                # Shift went through the page's handlers before this reads the state.
                self.assertEqual(page_browser.state(self.browser), "key")
                if ending == "click":
                    self.browser.find_element("id", "picture").click()
                elif ending == "tap":
                    touch = [{"x": 300, "y": 300}]
                    self.browser.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": touch})
                    self.browser.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
                else:
                    ActionChains(self.browser).send_keys("x" if ending == "key" else Keys.ARROW_DOWN).perform()
                self.assertEqual(page_browser.wait_for_end(self.browser), 0)

    def test_page_opened_from_disk_shows_the_bundled_picture_at_4_3_unsmoothed(self):
        linux = linux_run(self.linux, [])  # no argument: PIC002.PCX, found without regard to case
        self.browser.get("file://" + os.path.abspath(PAGE))
        page_browser.wait_for_state(self.browser, "key")
        frame = page_browser.canvas_rgb(self.browser)
        self.assert_same_run(linux, self.end_with_key(), frame)

        # What the screen shows: each picture pixel sampled a third of the way into its square
        # on the screenshot, where smoothing would blend it with its neighbours.
        self.open("?picture=STRIPES.PCX")
        page_browser.wait_for_state(self.browser, "key")
        left, top, width, height, ratio = self.browser.execute_script("""
            const box = document.getElementById('picture').getBoundingClientRect();
            return [box.left, box.top, box.width, box.height, window.devicePixelRatio];""")
        self.assertAlmostEqual(width / height, 4 / 3, delta=0.01)
        from PIL import Image
        shot = Image.open(io.BytesIO(self.browser.get_screenshot_as_png())).convert("RGB")
        shown = bytearray()
        for y in range(200):
            for x in range(320):
                shown += bytes(shot.getpixel((int((left + (x + 0.3) * width / 320) * ratio),
                                              int((top + (y + 0.3) * height / 200) * ratio))))
        expected = linux_run(self.linux, ["STRIPES.PCX"])["frame"]
        differing = sum(1 for i in range(0, len(shown), 3) if shown[i:i + 3] != expected[i:i + 3])
        self.assertEqual(differing, 0, "pixels on the screen differ from the Linux build's VGA")
        self.end_with_key()

    def test_page_from_disk_fetches_nothing_and_says_why(self):
        self.browser.get("file://" + os.path.abspath(PAGE) + "?picture=SHOWN.PCX")
        self.assertEqual(page_browser.wait_for_end(self.browser), 103)
        self.assertIn("opened from a file", page_browser.text_of(self.browser, "note"))
        self.assertEqual(screen_rows(page_browser.text_of(self.browser, "screen")),
                         ["Error: File not open SHOWN.PCX"])

    def test_a_picture_of_another_site_is_not_fetched(self):
        self.open("?picture=" + urllib.parse.quote("http://localhost:9/SHOWN.PCX"))
        self.assertEqual(page_browser.wait_for_end(self.browser), 103)
        self.assertIn("own site", page_browser.text_of(self.browser, "note"))
        self.assertNotIn("http://localhost:9/SHOWN.PCX", page_browser.requested_urls(self.browser))

    def test_chosen_and_dropped_files_run_and_the_page_offers_another(self):
        linux = linux_run(self.linux, ["STRIPES.PCX"])
        self.open()
        page_browser.wait_for_state(self.browser, "key")
        self.end_with_key()
        self.assertTrue(self.browser.find_element("id", "again").is_displayed())
        self.browser.find_element("id", "chooser").send_keys(os.path.join(self.served, "STRIPES.PCX"))
        page_browser.wait_for_state(self.browser, "key")
        self.assert_same_run(linux, self.end_with_key(), None)

        # A dropped file, made in the page itself, whose name holds a blank.
        with open(os.path.join(self.served, "NOTPCX.PCX"), "rb") as f:
            bytes_of_file = list(f.read())
        linux = linux_run(self.linux, ["NOTPCX.PCX"])
        self.browser.execute_script("""
            const transfer = new DataTransfer();
            transfer.items.add(new File([new Uint8Array(arguments[0])], 'not a picture.pcx'));
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
        """, bytes_of_file)
        self.assert_same_run(linux, page_browser.wait_for_end(self.browser))

    def test_nothing_in_a_name_reaches_the_markup(self):
        name = "<svg/onload=document.body.dataset.injected=1>.pcx"
        # Quoted twice: the link's path then holds the name's "/" as %2F.
        self.open("?picture=" + urllib.parse.quote(urllib.parse.quote(name, safe="")))
        self.assertEqual(page_browser.wait_for_end(self.browser), 103)
        self.assertEqual(screen_rows(page_browser.text_of(self.browser, "screen")),
                         ["Error: File not open " + name])
        self.assertFalse(self.browser.execute_script(
            "return document.body.dataset.injected !== undefined || document.querySelector('svg') !== null"))

    def test_no_request_beyond_the_page_and_its_picture_and_nothing_refused(self):
        page_browser.requested_urls(self.browser)  # what earlier tests asked for and logged
        self.browser.get_log("browser")
        del self.server.paths[:]
        self.open("?picture=SHOWN.PCX")
        page_browser.wait_for_state(self.browser, "key")
        self.end_with_key()
        self.browser.get("file://" + os.path.abspath(PAGE))
        page_browser.wait_for_state(self.browser, "key")
        self.end_with_key()
        page_url = self.server.base + "/pcxview.html"
        allowed = {page_url + "?picture=SHOWN.PCX", self.server.base + "/SHOWN.PCX",
                   "file://" + os.path.abspath(PAGE)}
        asked = [url for url in page_browser.requested_urls(self.browser) if not url.startswith("data:")]
        self.assertEqual(set(asked) - allowed, set())
        self.assertEqual(self.server.paths, ["/pcxview.html?picture=SHOWN.PCX", "/SHOWN.PCX"])
        # A script, style or icon that the page's own policy refused would be logged here.
        self.assertEqual([entry["message"] for entry in self.browser.get_log("browser")
                          if entry["level"] == "SEVERE"], [])


if __name__ == "__main__":
    page_browser.run_with_selenium()
    why = page_browser.missing()
    if why is not None:
        print("skipped: the page's tests need a browser here: " + why)
        sys.exit(SKIPPED)
    if not os.path.exists(PAGE):
        print("skipped: the page was not built (clang, lld and binaryen: scripts/setup.sh web)")
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0], "-v"])
