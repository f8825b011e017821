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


if __name__ == "__main__":
    if page_browser.chromium() is None:
        skips.missing("Chromium")
    if not os.path.exists(os.path.join(BUILD, "web", "pcxview.html")):
        skips.lacking("the page was not built: clang, lld or binaryen is not installed (scripts/setup.sh test installs them)")
    unittest.main(argv=[sys.argv[0], "-v"])
