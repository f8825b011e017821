"""The page in headless Chromium and in headless Firefox, the same cases in each, beside the
Linux build on the same files: the same pixels (read back from the canvas), the same report,
error line and exit code; the key, a click and a tap, and the browser's own keys and menu;
the page's ways of being given a picture, and what it says when the network fails it; and
no request beyond the page and its picture.

    test_page.py BUILD_DIR SAMPLES_DIR [ENGINE...]     ENGINE: chromium firefox (default both)

Exits 77 (skipped) when neither browser can be driven here; a browser that cannot is skipped
and says why.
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
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
import skips  # noqa: E402

BUILD, SAMPLES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
PAGE = os.path.join(BUILD, "web", "pcxview.html")
LINUX = os.path.join(BUILD, "tests", "dos", "pcxview_frame_dump")
STAMP = re.compile(rb"^\d\d:\d\d:\d\d:\d{1,2}\r\n$")
# W3C WebDriver's codes for the keys that have no character.
SHIFT, CONTROL, ALT, ARROW_DOWN = "\ue008", "\ue009", "\ue00a", "\ue015"
TAB, ENTER = "\ue004", "\ue007"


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


def frame_difference(seen, wanted):
    """Where two frames of 320 x 200 RGB pixels differ, in words; None where they do not."""
    if seen == wanted:
        return None
    if seen is None or wanted is None or len(seen) != len(wanted):
        return "a frame of %s bytes, wanted %s" % (len(seen) if seen else "no", len(wanted) if wanted else "no")
    differing = [i for i in range(0, len(seen), 3) if seen[i:i + 3] != wanted[i:i + 3]]
    first = differing[0]
    return "%d of 64000 pixels differ, the first at %d,%d: %s, wanted %s" % (
        len(differing), first // 3 % 320, first // 3 // 320, tuple(seen[first:first + 3]),
        tuple(wanted[first:first + 3]))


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


class PageCases:
    """Every case, for the browser engine a subclass names."""
    engine = None

    @classmethod
    def setUpClass(cls):
        engine, why_not = page_browser.ENGINES[cls.engine]
        why = why_not()
        if why is not None:  # something the setup installs is missing
            if skips.under_ci():
                raise AssertionError("%s: %s, and under CI=true the setup must have installed it" % (cls.engine, why))
            print("skipped: %s: %s" % (cls.engine, why), flush=True)
            raise unittest.SkipTest(why)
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
        try:
            cls.browser = engine(os.path.join(cls.folder, "profile"))
        except BaseException:
            cls.server.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def open(self, query=""):
        self.browser.get(self.server.base + "/pcxview.html" + query)

    def keys(self, *presses, held=()):
        """Each press a key down and up, with the keys of held down around them all."""
        actions = [{"type": "keyDown", "value": key} for key in held]
        for key in presses:
            actions += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        actions += [{"type": "keyUp", "value": key} for key in reversed(held)]
        self.browser.actions({"type": "key", "id": "keyboard", "actions": actions})

    def press(self, x, y, pointer="mouse", button=0):
        """A press and release at (x, y) of the viewport: a click, a tap or a right-click."""
        self.browser.actions({
            "type": "pointer", "id": pointer, "parameters": {"pointerType": pointer},
            "actions": [{"type": "pointerMove", "x": int(x), "y": int(y), "duration": 0},
                        {"type": "pointerDown", "button": button}, {"type": "pointerUp", "button": button}]})

    def end_with_key(self, keys="k"):
        self.keys(*keys)
        return page_browser.wait_for_end(self.browser)

    def note(self):
        return page_browser.text_of(self.browser, "note")

    # Each check names its case, and says what was seen against what was wanted, with what
    # the page's note said.
    def same(self, seen, wanted, what):
        if seen != wanted:
            self.fail('%s: %r, wanted %r; note: "%s"' % (what, seen, wanted, self.note()))

    def ends_with(self, wanted, what, seconds=page_browser.WAIT):
        """The run ends (within seconds) with the exit code wanted."""
        code = page_browser.wait_for_end(self.browser, seconds=seconds)
        if code != wanted:
            self.fail('%s: exit code %d, wanted %d; note: "%s"' % (what, code, wanted, self.note()))

    def note_says(self, part, what):
        if part not in self.note():
            self.fail('%s: the note says "%s", wanted it to say "%s"' % (what, self.note(), part))

    def screen_is(self, rows, what):
        self.same(screen_rows(page_browser.text_of(self.browser, "screen")), rows, what + ", the text screen")

    def assert_same_run(self, linux, code, with_frame=None, what="the run"):
        page_stdout = page_browser.text_of(self.browser, "stdout").encode("latin-1")
        page_screen = page_browser.text_of(self.browser, "screen")
        if code != linux["code"]:
            self.fail('%s: exit code %d, wanted %d as the Linux build\'s; note: "%s"'
                      % (what, code, linux["code"], self.note()))
        self.same(report_lines(page_stdout), report_lines(linux["stdout"]), what + ", the report against the Linux build's")
        self.same(screen_rows(page_screen), as_80_columns(linux["screen"]), what + ", the text screen against the Linux build's")
        if with_frame is not None:
            difference = frame_difference(with_frame, linux["frame"])
            if difference is not None:
                self.fail("%s: the canvas differs from the Linux build's VGA: %s" % (what, difference))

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
                self.same(reached, "key" if linux["frame"] is not None else "ended",
                          "picture %s, the state it reached" % link)
                frame = None
                if reached == "key":
                    frame = page_browser.canvas_rgb(self.browser)
                    code = self.end_with_key()
                else:
                    code = page_browser.wait_for_end(self.browser)
                self.assert_same_run(linux, code, frame, "picture " + link)

    def centre_of(self, element_id):
        return self.browser.execute_script("""
            const box = document.getElementById(arguments[0]).getBoundingClientRect();
            return [box.left + box.width / 2, box.top + box.height / 2];""", element_id)

    def test_a_key_a_click_a_tap_end_the_wait_and_the_browsers_own_keys_do_not(self):
        # The browser's keys, each pressed while the picture waits: none of them ends it.
        browsers_keys = [((), SHIFT), ((), CONTROL), ((CONTROL,), "="), ((CONTROL,), "-"),
                         ((CONTROL,), "0"), ((ALT,), "x"), ((ALT,), ARROW_DOWN)]
        for ending in ("key", "cursor key", "Ctrl+C", "click", "tap", "right-click"):
            with self.subTest(ending=ending):
                self.open("?picture=SHOWN.PCX")
                page_browser.wait_for_state(self.browser, "key")
                self.browser.execute_script("""
                    window.seen = [];
                    addEventListener('contextmenu', (e) => seen.push('menu' + (e.defaultPrevented ? ' refused' : '')), true);""")
                for held, key in browsers_keys:
                    self.keys(key, held=held)
                    # The keys went through the page's handlers before this reads the state.
                    self.same(page_browser.state(self.browser), "key",
                              "%s, the state after the browser's key %s" % (ending, "+".join(held + (key,))))
                x, y = self.centre_of("picture")
                if ending == "click":
                    self.browser.click("picture")
                elif ending == "tap":
                    self.press(x, y, pointer="touch")
                elif ending == "right-click":
                    self.press(x, y, button=2)
                elif ending == "Ctrl+C":
                    self.keys("c", held=(CONTROL,))
                else:
                    self.keys("x" if ending == "key" else ARROW_DOWN)
                self.ends_with(0, "the wait ended by a " + ending)
                self.same(self.browser.execute_script("return seen"), ["menu refused"] if ending == "right-click" else [],
                          ending + ", the context menus asked for")

    def focused(self):
        return self.browser.execute_script("return document.activeElement.id")

    def test_the_keyboard_works_the_controls_during_the_wait_and_any_other_key_ends_it(self):
        # (the keys, held keys, what has the focus after them, what the chooser was asked for)
        steps = [((TAB,), (), "chooser", []),
                 ((ENTER,), (), "chooser", ["chooser"]),
                 ((" ",), (), "chooser", ["chooser", "chooser"])]
        for ending in ("key", "Shift+Tab"):
            with self.subTest(ending=ending):
                self.open("?picture=SHOWN.PCX")
                page_browser.wait_for_state(self.browser, "key")
                self.browser.execute_script("""
                    window.seen = [];
                    // The file chooser's dialog stays shut: the test only sees that it was asked for.
                    document.getElementById('chooser').addEventListener('click', (e) => { seen.push('chooser'); e.preventDefault(); });""")
                for presses, held, focus, seen in steps if ending == "key" else steps[:1]:
                    self.keys(*presses, held=held)
                    what = "+".join(held + presses).replace(TAB, "Tab").replace(ENTER, "Enter")
                    self.assertEqual(page_browser.state(self.browser), "key", what)
                    self.assertEqual(self.focused(), focus, what)
                    self.assertEqual(self.browser.execute_script("return seen"), seen, what)
                if ending == "key":
                    # With the chooser focused, any other key ends the wait.
                    self.assertEqual(self.end_with_key("x"), 0)
                else:
                    # Back out of the page (Firefox's own bar then has the focus): the wait goes on.
                    self.keys(TAB, held=(SHIFT,))
                    self.assertEqual(page_browser.state(self.browser), "key")
                    self.assertNotEqual(self.focused(), "chooser")
                    self.browser.click("picture")
                    self.assertEqual(page_browser.wait_for_end(self.browser), 0)
        # With nothing focused, Enter ends the wait as any key does.
        self.open("?picture=SHOWN.PCX")
        page_browser.wait_for_state(self.browser, "key")
        self.assertEqual(self.end_with_key((ENTER,)), 0)

    def shot(self):
        from PIL import Image
        return Image.open(io.BytesIO(self.browser.screenshot())).convert("RGB")

    def test_the_focus_is_seen_in_every_colour_scheme(self):
        for scheme in ({}, {"forced-colors": "active"}):
            with self.subTest(scheme=scheme):
                if not self.browser.emulate_media(scheme):
                    self.skipTest("this browser cannot be set to forced colours")
                try:
                    self.open("?picture=SHOWN.PCX")
                    page_browser.wait_for_state(self.browser, "key")
                    left, top, right, bottom, ratio = self.browser.execute_script("""
                        const box = document.querySelector('label.button').getBoundingClientRect();
                        return [box.left, box.top, box.right, box.bottom, devicePixelRatio];""")
                    unfocused = self.shot()
                    self.keys(TAB)
                    self.assertEqual(self.focused(), "chooser")
                    focused = self.shot()
                    # The ring: pixels that change around the button, outside its own box.
                    ring = [(x, y) for x in range(int((left - 8) * ratio), int((right + 8) * ratio))
                            for y in range(int((top - 8) * ratio), int((bottom + 8) * ratio))
                            if not (left * ratio <= x < right * ratio and top * ratio <= y < bottom * ratio)]
                    changed = sum(1 for point in ring if unfocused.getpixel(point) != focused.getpixel(point))
                    self.assertGreater(changed, 2 * (right - left + bottom - top) * ratio, "no focus ring")
                    self.end_with_key()
                finally:
                    self.browser.emulate_media({})

    def test_the_press_that_ends_the_picture_opens_nothing_that_appears_under_it(self):
        # Where the button for another picture comes once the run has ended: over the picture.
        self.open("?picture=SHOWN.PCX")
        page_browser.wait_for_state(self.browser, "key")
        self.end_with_key()
        x, y = self.centre_of("again")
        for pointer in ("touch", "mouse"):
            with self.subTest(pointer=pointer):
                self.open("?picture=SHOWN.PCX")
                page_browser.wait_for_state(self.browser, "key")
                self.browser.execute_script("""
                    window.seen = [];
                    document.getElementById('again').addEventListener('click', () => seen.push('again'));
                    // The file chooser's dialog stays shut: the test only sees that it was asked for.
                    document.getElementById('chooser').addEventListener('click', (e) => { seen.push('chooser'); e.preventDefault(); });""")
                self.press(x, y, pointer=pointer)
                self.ends_with(0, "the wait ended by a %s press" % pointer)
                self.same(self.centre_of("again"), [x, y], "%s press, where the button for another picture is" % pointer)
                self.same(self.browser.execute_script("return seen"), [], "%s press, what it opened" % pointer)
                # The next press on it is the user's own.
                self.press(x, y, pointer=pointer)
                self.same(sorted(self.browser.execute_script("return seen")), ["again", "chooser"],
                          "the next %s press, what it opened" % pointer)

    def test_page_opened_from_disk_shows_the_bundled_picture_at_4_3_unsmoothed(self):
        linux = linux_run(self.linux, [])  # no argument: PIC002.PCX, found without regard to case
        self.browser.get("file://" + os.path.abspath(PAGE))
        page_browser.wait_for_state(self.browser, "key")
        frame = page_browser.canvas_rgb(self.browser)
        self.assert_same_run(linux, self.end_with_key(), frame, "the page from disk")

        # What the screen shows: each picture pixel sampled a third of the way into its square
        # on the screenshot, where smoothing would blend it with its neighbours.
        self.open("?picture=STRIPES.PCX")
        page_browser.wait_for_state(self.browser, "key")
        left, top, width, height, ratio = self.browser.execute_script("""
            const box = document.getElementById('picture').getBoundingClientRect();
            return [box.left, box.top, box.width, box.height, window.devicePixelRatio];""")
        self.assertAlmostEqual(width / height, 4 / 3, delta=0.01,
                               msg="STRIPES.PCX, the picture's shape: %s x %s, wanted 4:3" % (width, height))
        from PIL import Image
        shot = Image.open(io.BytesIO(self.browser.screenshot())).convert("RGB")
        shown = bytearray()
        for y in range(200):
            for x in range(320):
                shown += bytes(shot.getpixel((int((left + (x + 0.3) * width / 320) * ratio),
                                              int((top + (y + 0.3) * height / 200) * ratio))))
        expected = linux_run(self.linux, ["STRIPES.PCX"])["frame"]
        difference = frame_difference(bytes(shown), expected)
        if difference is not None:
            self.fail("STRIPES.PCX on the screen differs from the Linux build's VGA: " + difference)
        self.end_with_key()

    LAYOUT = """
        const root = document.documentElement, box = (id) => document.getElementById(id).getBoundingClientRect();
        const size = (id) => parseFloat(getComputedStyle(document.getElementById(id)).fontSize);
        return {width: root.clientWidth, height: root.clientHeight, scrollWidth: root.scrollWidth,
                scrollHeight: root.scrollHeight, picture: box('picture').toJSON(), prompt: box('waiting').toJSON(),
                screenFont: size('screen'), reportFont: size('stdout')};"""

    def test_the_page_fits_its_window_at_any_zoom(self):
        # (CSS pixels wide, high, device pixels to a CSS pixel): desktop windows, then
        # 1280 x 768, 1366 x 768 and 1280 x 1024 at a zoom of 400 %
        windows = [(800, 600, 1), (1024, 768, 1), (1280, 720, 1), (1366, 768, 1), (1920, 1080, 1),
                   (320, 192, 4), (341, 192, 4), (320, 256, 4)]
        try:
            for width, height, scale in windows:
                with self.subTest(window=(width, height, scale)):
                    if not self.browser.set_viewport(width, height, scale):
                        continue  # a zoom this browser is not set to here
                    self.open("?picture=SHOWN.PCX")
                    page_browser.wait_for_state(self.browser, "key")
                    shown = self.browser.execute_script(self.LAYOUT)
                    picture = shown["picture"]
                    self.assertLessEqual(shown["scrollWidth"], shown["width"], "the page scrolls sideways")
                    self.assertAlmostEqual(picture["width"] / picture["height"], 4 / 3, delta=0.01)
                    if scale == 1:
                        # Nothing scrolls, the prompt shows, and the picture takes the room.
                        self.assertLessEqual(shown["scrollHeight"], shown["height"], "the page scrolls")
                        self.assertLessEqual(shown["prompt"]["bottom"], shown["height"], "the prompt is cut")
                        self.assertTrue(picture["height"] >= shown["height"] - 120 or
                                        picture["width"] >= shown["width"] - 40, picture)
                    else:
                        # The picture in view, as large as the window allows it at 4:3.
                        self.assertGreaterEqual(picture["top"], -1)
                        self.assertLessEqual(picture["bottom"], shown["height"] + 1)
                        self.assertGreaterEqual(picture["width"],
                                                0.9 * min(shown["width"], shown["height"] * 4 / 3), picture)
                    self.end_with_key()
                    # The report, and an error line too long for one row, read without a sideways
                    # scroll, at a size that reads.
                    for link in ("SHOWN.PCX", "a" * 90 + ".pcx"):
                        if link != "SHOWN.PCX":
                            self.open("?picture=" + link)
                            page_browser.wait_for_end(self.browser)
                        shown = self.browser.execute_script(self.LAYOUT)
                        self.assertLessEqual(shown["scrollWidth"], shown["width"], link)
                        self.assertGreaterEqual(min(shown["screenFont"], shown["reportFont"]), 12, link)
        finally:
            self.browser.set_viewport(None, None, None)

    def test_the_programs_output_reads_left_to_right_on_a_right_to_left_page(self):
        # Where the first line of each starts, on a page whose root is right to left (as a
        # translated page's or a browser's language sets it): at its box's left, as written.
        first_line = """
            document.documentElement.dir = 'rtl';
            const element = document.getElementById(arguments[0]), range = document.createRange();
            const text = element.firstChild.nodeType === Node.TEXT_NODE ? element.firstChild : element.firstChild.firstChild;
            range.setStart(text, 0);
            range.setEnd(text, text.data.indexOf('\\n') > 0 ? text.data.indexOf('\\n') : text.data.trimEnd().length);
            const style = getComputedStyle(element);
            return [range.getClientRects()[0].left - element.getBoundingClientRect().left -
                    parseFloat(style.paddingLeft), style.direction];"""
        for link, element in (("SHOWN.PCX", "stdout"), ("a" * 90 + ".pcx", "screen")):
            with self.subTest(element=element):
                self.open("?picture=" + link)
                if page_browser.wait_for_state(self.browser, "key", "ended") == "key":
                    self.end_with_key()
                page_browser.wait_for_end(self.browser)
                offset, direction = self.browser.execute_script(first_line, element)
                self.assertEqual(direction, "ltr")
                self.assertAlmostEqual(offset, 0, delta=1)

    def test_the_drop_highlight_shows_only_while_a_file_is_dragged(self):
        for scheme in ({}, {"forced-colors": "active"}):
            with self.subTest(scheme=scheme):
                if not self.browser.emulate_media(scheme):
                    self.skipTest("this browser cannot be set to forced colours")
                try:
                    self.open("?picture=SHOWN.PCX")
                    page_browser.wait_for_state(self.browser, "key")
                    left, top, right, bottom, ratio = self.browser.execute_script("""
                        const box = document.getElementById('monitor').getBoundingClientRect();
                        return [box.left, box.top, box.right, box.bottom, devicePixelRatio];""")
                    # The band round the picture, where the highlight is drawn, against the
                    # page's ground further out.
                    at = lambda x, y: (int(x * ratio), int(y * ratio))
                    band = [at(x, y) for x in (left - 1.5, left - 0.7, right + 0.7, right + 1.5)
                            for y in range(int(top) + 10, int(bottom) - 10, 7)] + \
                           [at(x, y) for x in range(int(left) + 10, int(right) - 10, 7) for y in (top - 1.5, top - 0.7)]
                    idle = self.shot()
                    ground = idle.getpixel(at(left - 8, top + 20))
                    self.assertEqual([point for point in band if idle.getpixel(point) != ground], [],
                                     "a highlight with nothing dragged")
                    self.browser.execute_script(
                        "document.dispatchEvent(new DragEvent('dragover', {bubbles: true, cancelable: true}))")
                    dragging = self.shot()
                    self.assertGreater(sum(1 for point in band if dragging.getpixel(point) != ground), len(band) / 4,
                                       "no highlight while dragging")
                    self.browser.execute_script("document.dispatchEvent(new DragEvent('dragleave', {bubbles: true}))")
                    self.end_with_key()
                finally:
                    self.browser.emulate_media({})

    def test_page_from_disk_fetches_nothing_and_says_why(self):
        self.browser.get("file://" + os.path.abspath(PAGE) + "?picture=SHOWN.PCX")
        self.ends_with(103, "a link from the page opened from disk")
        self.note_says("opened from a file", "a link from the page opened from disk")
        self.screen_is(["Error: File not open SHOWN.PCX"], "a link from the page opened from disk")

    def test_a_picture_of_another_site_is_not_fetched(self):
        self.browser.requested_urls()
        del self.server.paths[:]
        self.open("?picture=" + urllib.parse.quote("http://localhost:9/SHOWN.PCX"))
        self.ends_with(103, "a picture of another site")
        self.note_says("own site", "a picture of another site")
        self.same(self.server.paths, ["/pcxview.html?picture=http%3A//localhost%3A9/SHOWN.PCX"],
                  "a picture of another site, what the page's own site was asked for")
        urls = self.browser.requested_urls()
        if urls is not None:
            self.assertNotIn("http://localhost:9/SHOWN.PCX", urls, "a picture of another site was asked for")

    def test_a_fetch_that_fails_says_why_and_runs_as_a_missing_file(self):
        # (the link, what the note says)
        cases = [
            ("network/status/404/SHOWN.PCX", "answered 404"),
            ("network/status/500/SHOWN.PCX", "answered 500"),
            ("network/redirect/SHOWN.PCX", "leads to another site"),
            ("network/huge/SHOWN.PCX", "2150 MB, more than this page reads (64 MB)"),
            ("network/partial/SHOWN.PCX", "the connection broke part-way, before all 18,379 bytes of the picture had come"),
            ("network/drop/SHOWN.PCX", "no answer from the site"),
        ]
        for link, why in cases:
            with self.subTest(link=link):
                self.open("?picture=" + link)
                self.ends_with(103, "fetch of " + link)
                self.note_says(why, "fetch of " + link)
                self.screen_is(["Error: File not open SHOWN.PCX"], "fetch of " + link)

    def test_a_slow_site_is_said_and_its_wait_can_be_given_up_or_runs_out(self):
        for giving_up in ("key", "chosen file", "time"):
            with self.subTest(giving_up=giving_up):
                self.open("?picture=network/hang/SLOW.PCX")
                page_browser.wait_for_state(self.browser, "fetching")
                what = "a slow site's wait given up by " + giving_up
                self.note_says("Fetching SLOW.PCX", what)
                if giving_up == "key":
                    self.keys("x")
                    self.ends_with(103, what)
                    self.note_says("given up", what)
                elif giving_up == "chosen file":
                    self.browser.send_file("chooser", os.path.join(self.served, "SHOWN.PCX"))
                    page_browser.wait_for_state(self.browser, "key")
                    self.same(self.end_with_key(), 0, what + ", the chosen file's exit code")
                    self.same(self.note(), "", what + ", the note")
                else:
                    self.ends_with(103, what, seconds=45)
                    self.note_says("within 30 seconds", what)
                self.assertTrue(self.browser.execute_script(
                    "return document.getElementById('again').checkVisibility()"),
                    what + ": the button for another picture is not shown")

    def test_chosen_and_dropped_files_run_and_the_page_offers_another(self):
        linux = linux_run(self.linux, ["STRIPES.PCX"])
        self.open()
        page_browser.wait_for_state(self.browser, "key")
        self.end_with_key()
        self.assertTrue(self.browser.execute_script("return document.getElementById('again').checkVisibility()"),
                        "after a run: the button for another picture is not shown")
        self.browser.send_file("chooser", os.path.join(self.served, "STRIPES.PCX"))
        page_browser.wait_for_state(self.browser, "key")
        self.assert_same_run(linux, self.end_with_key(), None, "chosen picture STRIPES.PCX")

        # Dropped files, made in the page itself, the first one's name holding a blank: one
        # runs, and of several the page says that only the first did. Each is read slowly, as
        # from a slow disk: until its bytes come, the run before is over and this one has not
        # begun.
        with open(os.path.join(self.served, "NOTPCX.PCX"), "rb") as f:
            bytes_of_file = list(f.read())
        linux = linux_run(self.linux, ["NOTPCX.PCX"])
        for count, note in ((1, ""), (3, "3 files were dropped; only the first, not a picture.pcx, runs.")):
            with self.subTest(dropped=count):
                self.browser.execute_script("""
                    const transfer = new DataTransfer();
                    for (let i = 0; i < arguments[1]; ++i) {
                      const file = new File([new Uint8Array(arguments[0])], i === 0 ? 'not a picture.pcx' : `other ${i}.pcx`);
                      const read = file.arrayBuffer.bind(file);
                      file.arrayBuffer = () => new Promise((done) => setTimeout(() => done(read()), 300));
                      transfer.items.add(file);
                    }
                    document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
                """, bytes_of_file, count)
                what = "%d dropped, the first not a picture.pcx" % count
                self.assert_same_run(linux, page_browser.wait_for_end(self.browser), None, what)
                self.same(self.note(), note, what + ", the note")

    def test_a_file_too_large_for_the_page_is_refused_unread(self):
        huge = os.path.join(self.folder, "HUGE.PCX")
        with open(huge, "wb") as f:
            f.truncate(2_254_857_830)  # sparse: nothing is written
        self.open("?picture=missing.pcx")
        page_browser.wait_for_end(self.browser)
        self.browser.send_file("chooser", huge)
        self.ends_with(103, "chosen file HUGE.PCX")
        self.note_says("HUGE.PCX is 2150 MB, more than this page reads (64 MB)", "chosen file HUGE.PCX")
        os.remove(huge)

    def test_nothing_in_a_name_reaches_the_markup_or_turns_the_title_around(self):
        name = "<svg/onload=document.body.dataset.injected=1>.pcx"
        # Quoted twice: the link's path then holds the name's "/" as %2F.
        self.open("?picture=" + urllib.parse.quote(urllib.parse.quote(name, safe="")))
        self.ends_with(103, "a name with markup")
        self.screen_is(["Error: File not open " + name], "a name with markup")
        self.assertFalse(self.browser.execute_script(
            "return document.body.dataset.injected !== undefined || document.querySelector('svg') !== null"),
            "a name with markup: its markup reached the page")
        # A right-to-left override in the name stays inside the name's isolate.
        self.open("?picture=" + urllib.parse.quote("\u202ecod.pcx"))
        self.ends_with(103, "a name with a right-to-left override")
        self.same(self.browser.execute_script("return document.title"), "\u2068\u202ecod.pcx\u2069 – pcxview",
                  "a name with a right-to-left override, the title")

    def assert_axe_clean(self, when):
        why = page_browser.axe_missing()
        if why is not None:
            if os.environ.get("CI") == "true":
                self.fail(why)
            self.skipTest(why)
        self.assertEqual(page_browser.axe_violations(self.browser), [], when)

    def assert_heard(self, element_id, live, text=None, role=None, name=None):
        """The element is in a live region (its role and politeness) holding text, and is
        itself given to a screen reader as role and name (where the browser shows its tree)."""
        if text is not None:
            self.assertIn(text, page_browser.text_of(self.browser, element_id))
        shown = self.browser.accessible(element_id)
        if shown is None:
            return
        self.assertEqual(shown["live"], live, element_id)
        if role is not None:
            self.assertEqual((shown["role"], shown["name"]), (role, name), element_id)

    def test_a_screen_reader_hears_what_the_page_shows(self):
        self.open("?picture=SHOWN.PCX")
        page_browser.wait_for_state(self.browser, "key")
        self.assert_heard("picture", None, role="image", name="SHOWN.PCX, 320 × 200; a key ends the picture")
        self.assert_heard("waiting", ("status", "polite"), "Press a key")
        self.assert_axe_clean("during the wait")
        self.end_with_key()
        self.assert_heard("stdout", ("region", "polite"), "PCX BytesPerLine")
        self.assert_heard("exit", ("region", "polite"), "Exit code 0")
        self.assertEqual(page_browser.text_of(self.browser, "waiting"), "")
        self.assert_axe_clean("after the picture")

        # The text screen's error line and the note's error, at once.
        self.open("?picture=network/status/404/SHOWN.PCX")
        page_browser.wait_for_end(self.browser)
        self.assert_heard("note", ("alert", "assertive"), "answered 404")
        self.assert_heard("screen", ("generic", "polite"), "Error: File not open SHOWN.PCX")
        self.assert_axe_clean("after an error")

        # A slow site: the notice is a status.
        self.open("?picture=network/hang/SLOW.PCX")
        page_browser.wait_for_state(self.browser, "fetching")
        self.assert_heard("note", ("status", "polite"), "Fetching SLOW.PCX")
        self.assert_axe_clean("while fetching")
        self.keys("x")
        page_browser.wait_for_end(self.browser)

    def test_no_request_beyond_the_page_and_its_picture_and_nothing_refused(self):
        self.browser.requested_urls()  # what earlier tests asked for and logged
        self.browser.severe_console_messages()
        del self.server.paths[:]
        self.open("?picture=SHOWN.PCX")
        page_browser.wait_for_state(self.browser, "key")
        self.end_with_key()
        self.browser.get("file://" + os.path.abspath(PAGE))
        page_browser.wait_for_state(self.browser, "key")
        self.end_with_key()
        self.same(self.server.paths, ["/pcxview.html?picture=SHOWN.PCX", "/SHOWN.PCX"], "what the site was asked for")
        page_url = self.server.base + "/pcxview.html"
        allowed = {page_url + "?picture=SHOWN.PCX", self.server.base + "/SHOWN.PCX",
                   "file://" + os.path.abspath(PAGE)}
        asked = self.browser.requested_urls()
        if asked is not None:  # Firefox's remote protocol does not log the network
            self.same({url for url in asked if not url.startswith("data:")} - allowed, set(), "what the browser asked for beyond")
        # A script, style or icon that the page's own policy refused would be logged here.
        severe = self.browser.severe_console_messages()
        if severe is not None:
            self.same(severe, [], "the console's errors")


class Chromium(PageCases, unittest.TestCase):
    engine = "chromium"


class Firefox(PageCases, unittest.TestCase):
    engine = "firefox"


if __name__ == "__main__":
    page_browser.run_with_selenium()
    engines = sys.argv[3:] or list(page_browser.ENGINES)
    whys = [page_browser.ENGINES[engine][1]() for engine in engines]
    if all(why is not None for why in whys):
        skips.lacking("no browser for the page's tests: " + "; ".join(whys))
    if not os.path.exists(PAGE):
        skips.lacking("the page was not built: clang, lld or binaryen is not installed (scripts/setup.sh test installs them)")
    names = {"chromium": "Chromium", "firefox": "Firefox"}
    unittest.main(argv=[sys.argv[0], "-v", *(names[engine] for engine in engines)])
