"""The page as an installed application, in headless Chromium: the site folder that make web
makes, served by a server of the test's own on 127.0.0.1. The browser finds nothing that
stops it installing the page; installed, the page runs a .pcx file that the desktop launches
into it; once its service worker has kept the site, the page opens and shows the picture
with the server stopped. HOME and the XDG folders are a scratch folder's, since an install
writes desktop entries and MIME defaults there.

Chromium is driven over its DevTools protocol on a pipe, the one way in which it installs
an application and launches files into it for a client.

    test_site.py BUILD_DIR SAMPLES_DIR

Exits 77 (skipped) when Chromium is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_browser  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
import skips  # noqa: E402

BUILD, SAMPLES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
SITE = os.path.join(BUILD, "web", "site")
LINUX = os.path.join(BUILD, "tests", "dos", "pcxview_frame_dump")


class Site(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="pcxview-site-")
        cls.served = os.path.join(cls.folder, "served")
        shutil.copytree(SITE, cls.served)
        home = cls.home = os.path.join(cls.folder, "home")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_STATE_HOME=os.path.join(home, ".local", "state"))
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            os.makedirs(env[name])
        cls.server = page_browser.Server(cls.served)
        cls.browser = page_browser.ChromiumPipe(os.path.join(cls.folder, "profile"), env)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def end_with_key(self, page):
        page_browser.wait_for_state(page, "key")
        page.key("k")
        return page_browser.wait_for_end(page)

    def test_installable_offline_and_opens_a_launched_file(self):
        page = page_browser.PipePage(self.browser, page_browser.until(self.browser.page_targets, "a page")[0])
        page.get(self.server.base + "/")
        page_browser.wait_for_state(page, "key")
        # The worker keeps the site's files before it is ready; it answers from the next load on.
        self.assertTrue(page.execute_script("return navigator.serviceWorker.ready.then(() => true)"))
        page.get(self.server.base + "/")
        page_browser.wait_for_state(page, "key")
        self.assertTrue(page.execute_script("return navigator.serviceWorker.controller !== null"))
        self.assertEqual(page.command("Page.getInstallabilityErrors")["installabilityErrors"], [])
        self.assertEqual(page.command("Page.getAppManifest").get("errors"), [])
        app_id = page.command("Page.getAppId")["appId"]

        # Installed, the page runs a file the desktop hands it, as a chosen file runs.
        page.command("PWA.install", {"manifestId": app_id})
        # The desktop's entry for it, in the scratch home, takes .pcx pictures.
        applications = os.path.join(self.home, ".local", "share", "applications")
        entries = [name for name in os.listdir(applications) if name.endswith(".desktop")]
        self.assertEqual(len(entries), 1, entries)
        with open(os.path.join(applications, entries[0])) as f:
            entry = f.read()
        self.assertIn("Name=pcxview", entry)
        self.assertRegex(entry, r"MimeType=.*image/x-pcx")
        subprocess.run([os.path.join(BUILD, "tests", "dos", "make_dos_fixtures"), self.folder], check=True,
                       stdout=subprocess.DEVNULL)
        before = set(self.browser.page_targets())
        self.browser.command("PWA.launchFilesInApp", {
            "manifestId": app_id, "files": [os.path.join(self.folder, "STRIPES.PCX")]})
        # The app's window: a page of its own (not the id the launch answers with, which is
        # the window's, with no page to run a script in).
        app = page_browser.PipePage(self.browser, page_browser.until(
            lambda: next(iter(set(self.browser.page_targets()) - before), None), "the installed page's window"))
        # The window's page may still be on its way in: until it is, a script finds no document.
        page_browser.until(lambda: app.execute_script("return document.title") == "\u2068STRIPES.PCX\u2069 – pcxview",
                           "the launched file's run", ignoring=RuntimeError,
                           seen=lambda: "the title is %r" % app.execute_script("return document.title"))
        linux = subprocess.run([LINUX, "STRIPES.PCX"], cwd=self.folder, input=b"k", capture_output=True, timeout=30)
        self.assertEqual(self.end_with_key(app), linux.returncode)
        self.assertEqual(page_browser.text_of(app, "stdout").encode("latin-1").splitlines()[:4],
                         linux.stdout.splitlines()[:4])

        # The app's window closed, the tab is in front again: a hidden page gets no frames,
        # and so no retrace.
        self.browser.command("Target.closeTarget", {"targetId": app.target_id})
        page.command("Page.bringToFront")

        # With the server gone, the site's files come from the worker's cache.
        self.server.close()
        page.get(self.server.base + "/?picture=STRIPES.PCX")
        page_browser.wait_for_state(page, "ended", "key")
        page.get(self.server.base + "/")
        linux = subprocess.run([LINUX], cwd=SAMPLES, input=b"k", capture_output=True, timeout=30)
        self.assertEqual(self.end_with_key(page), linux.returncode)
        self.assertEqual(page_browser.text_of(page, "stdout").encode("latin-1").splitlines()[:4],
                         linux.stdout.splitlines()[:4])


    def test_a_new_version_is_said_and_taken_and_offline_is_said(self):
        served = os.path.join(self.folder, "updated")
        shutil.copytree(SITE, served)
        shutil.copy(os.path.join(SAMPLES, "Pic002.Pcx"), os.path.join(served, "PIC002.PCX"))
        server = page_browser.Server(served)
        try:
            self.new_version_and_offline(served, server)
        finally:
            server.close()

    def new_version_and_offline(self, served, server):
        page = page_browser.PipePage(self.browser, self.browser.command("Target.createTarget", {"url": "about:blank"})["targetId"])
        page.command("Page.bringToFront")  # a page behind another gets no frames, and so no retrace
        page.get(server.base + "/")
        page_browser.wait_for_state(page, "key")
        self.assertTrue(page.execute_script("return navigator.serviceWorker.ready.then(() => true)"))
        page.get(server.base + "/")  # now from the worker
        page_browser.wait_for_state(page, "key")
        note = lambda: page_browser.text_of(page, "note")
        # The version is a comment at the page's end (after its root: a child of the document).
        version = lambda: page.execute_script("""
            return Array.from(document.childNodes).filter((n) => n.nodeType === Node.COMMENT_NODE)
              .map((n) => n.data.trim()).pop() || 'v1'""")

        def publish(name):
            """A new version of the site: another page, and a worker that keeps it."""
            with open(os.path.join(served, "index.html"), "a") as f:
                f.write("<!-- %s -->\n" % name)
            with open(os.path.join(served, "service_worker.js")) as f:
                worker = f.read()
            with open(os.path.join(served, "service_worker.js"), "w") as f:
                f.write(worker.replace('const Cache = "pcxview-', 'const Cache = "pcxview-%s-' % name))

        def between_loads(read):
            """What read gives, or None while the page is between two documents."""
            try:
                return read()
            except RuntimeError:
                return None

        # The browser looks for a new version at each load; here the page asks at once.
        look_for_update = "navigator.serviceWorker.getRegistration().then((r) => r.update())"

        # A file of the user's on the page: the page says that a new version is ready, and the
        # next load is the new version.
        page.execute_script("""
            const transfer = new DataTransfer();
            transfer.items.add(new File([new Uint8Array([10, 5, 1, 8])], 'mine.pcx'));
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));""")
        page_browser.wait_for_end(page)
        publish("v2")
        page.execute_script(look_for_update)
        page_browser.until(lambda: "new version of pcxview is ready" in note(), "the new version's note")
        self.assertEqual(version(), "v1")
        page.get(server.base + "/")
        page_browser.wait_for_state(page, "key")
        self.assertEqual(version(), "v2")

        # With nothing of the user's on it, the page takes the new version at once.
        publish("v3")
        page.execute_script(look_for_update)
        page_browser.until(lambda: between_loads(version) == "v3", "the page to load the new version by itself")
        page_browser.wait_for_state(page, "key")

        # Offline, the page says so, on its own and when a picture of the site is asked for.
        server.close()
        page.command("Network.emulateNetworkConditions", {"offline": True, "latency": 0,
                                                          "downloadThroughput": -1, "uploadThroughput": -1})
        page.get(server.base + "/")
        page_browser.wait_for_state(page, "key")
        self.assertIn("This page is offline", note())
        page.get(server.base + "/?picture=PIC002.PCX")
        self.assertEqual(page_browser.wait_for_end(page), 103)
        self.assertIn("the page is offline", note())
        self.browser.command("Target.closeTarget", {"targetId": page.target_id})

if __name__ == "__main__":
    if page_browser.chromium() is None:
        skips.missing("Chromium")
    if not os.path.exists(os.path.join(BUILD, "web", "pcxview.html")):
        skips.lacking("the page was not built: clang, lld or binaryen is not installed (scripts/setup.sh test installs them)")
    unittest.main(argv=[sys.argv[0], "-v"])
