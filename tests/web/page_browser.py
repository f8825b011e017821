"""What the page's tests and its benchmark share: headless Chromium driven by ChromeDriver,
a local web server of their own, and reading the page's state.

Chromium and ChromeDriver are looked for on PATH (chromium, chromedriver), or named by
PCXVIEW_CHROMIUM and PCXVIEW_CHROMEDRIVER.
"""
import base64
import http.server
import json
import os
import shutil
import sys
import threading

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None

WAIT = 20  # seconds for a state of the page
DEBIAN_PYTHON = "/usr/bin/python3"  # where Debian's python3-selenium is found


def run_with_selenium():
    """Goes on in Debian's Python when this one has no selenium (say, a Python of its own
    earlier on PATH)."""
    if webdriver is None and os.path.exists(DEBIAN_PYTHON) and \
            os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON):
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON, *sys.argv])


def missing():
    """Why the page cannot be driven here, or None."""
    if webdriver is None:
        return "Python's selenium is not installed (scripts/setup.sh test installs it)"
    if chromium() is None:
        return "Chromium is not installed (scripts/setup.sh test installs it)"
    if chromedriver() is None:
        return "ChromeDriver is not installed (scripts/setup.sh test installs it)"
    return None


def found(setting, *names):
    if setting in os.environ:
        return os.environ[setting] if os.access(os.environ[setting], os.X_OK) else None
    return next((shutil.which(name) for name in names if shutil.which(name)), None)


def chromium():
    return found("PCXVIEW_CHROMIUM", "chromium", "chromium-browser")


def chromedriver():
    return found("PCXVIEW_CHROMEDRIVER", "chromedriver")


def start_browser(profile):
    """Headless Chromium with a profile of its own, logging the page's network requests."""
    options = webdriver.ChromeOptions()
    options.binary_location = chromium()
    for flag in ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-default-apps",
                 "--window-size=1024,900", "--user-data-dir=" + profile]:
        options.add_argument(flag)
    # Chromium will not start as root with its sandbox; nobody else needs it off.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    return webdriver.Chrome(service=Service(chromedriver()), options=options)


def requested_urls(driver):
    """Every URL the browser asked for since the last call."""
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


class Server:
    """Serves FOLDER on 127.0.0.1, and keeps the path of every request."""

    def __init__(self, folder):
        self.paths = []
        paths = self.paths

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def do_GET(self):
                paths.append(self.path)
                super().do_GET()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = "http://127.0.0.1:%d" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def state(driver):
    return driver.execute_script("return document.body.dataset.state || ''")


def wait_for_state(driver, *states):
    """Waits until the page's run is in one of states; returns that state."""
    WebDriverWait(driver, WAIT, poll_frequency=0.01).until(lambda d: state(d) in states)
    return state(driver)


def wait_for_end(driver):
    """Waits for the run's exit code; returns it as a number."""
    WebDriverWait(driver, WAIT, poll_frequency=0.01).until(
        lambda d: d.execute_script("return document.body.dataset.exitCode") is not None)
    return int(driver.execute_script("return document.body.dataset.exitCode"))


def canvas_rgb(driver):
    """The canvas's 320 x 200 pixels, three bytes each, top row first."""
    text = driver.execute_script("""
        const data = document.getElementById('picture').getContext('2d').getImageData(0, 0, 320, 200).data;
        const rgb = new Array(320 * 200 * 3);
        for (let i = 0, j = 0; i < data.length; i += 4) {
          rgb[j++] = String.fromCharCode(data[i]);
          rgb[j++] = String.fromCharCode(data[i + 1]);
          rgb[j++] = String.fromCharCode(data[i + 2]);
        }
        return btoa(rgb.join(''));""")
    return base64.b64decode(text)


def text_of(driver, element_id):
    return driver.execute_script("return document.getElementById(arguments[0]).textContent", element_id)
