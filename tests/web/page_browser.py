"""What the page's tests and its benchmark share: headless Chromium driven by ChromeDriver,
headless Firefox driven through Marionette, a local web server of their own, and reading the
page's state.

Chromium, ChromeDriver and Firefox are looked for on PATH (chromium, chromedriver,
firefox-esr or firefox), or named by PCXVIEW_CHROMIUM, PCXVIEW_CHROMEDRIVER and
PCXVIEW_FIREFOX.
"""
import base64
import http.server
import json
import os
import select
import shutil
import socket
import subprocess
import sys
import threading
import time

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
    """Why the page cannot be driven in Chromium here, or None."""
    if webdriver is None:
        return "Python's selenium is not installed (scripts/setup.sh test installs it)"
    if chromium() is None:
        return "Chromium is not installed (scripts/setup.sh test installs it)"
    if chromedriver() is None:
        return "ChromeDriver is not installed (scripts/setup.sh test installs it)"
    return None


def firefox_missing():
    """Why the page cannot be driven in Firefox here, or None."""
    if firefox() is None:
        return "Firefox is not installed (scripts/setup.sh test installs it)"
    return None


def found(setting, *names):
    if setting in os.environ:
        return os.environ[setting] if os.access(os.environ[setting], os.X_OK) else None
    return next((shutil.which(name) for name in names if shutil.which(name)), None)


def chromium():
    return found("PCXVIEW_CHROMIUM", "chromium", "chromium-browser")


def chromedriver():
    return found("PCXVIEW_CHROMEDRIVER", "chromedriver")


def firefox():
    return found("PCXVIEW_FIREFOX", "firefox-esr", "firefox")


def chromium_flags(profile):
    """Headless, with a profile of its own and nothing of its own on the network."""
    flags = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--disable-default-apps", "--disable-quic",
             "--window-size=1024,900", "--user-data-dir=" + profile]
    # Chromium will not start as root with its sandbox; nobody else needs it off.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")
    return flags


def start_browser(profile):
    """Headless Chromium with a profile of its own, logging the page's network requests."""
    options = webdriver.ChromeOptions()
    options.binary_location = chromium()
    for flag in chromium_flags(profile):
        options.add_argument(flag)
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


def await_end(process):
    """A browser asked to quit: its end, within WAIT seconds, else killed."""
    try:
        process.wait(timeout=WAIT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class ChromiumPipe:
    """Headless Chromium driven over its DevTools protocol on a pipe of its own (JSON
    messages ended by a NUL, on descriptors 3 and 4): the one way in which it takes the
    protocol's commands that install a page as an application and launch files into it,
    which ChromeDriver does not relay. env is the browser's environment."""

    def __init__(self, profile, env):
        commands_read, self.commands = os.pipe()
        self.replies, replies_write = os.pipe()

        def onto_3_and_4():
            os.dup2(commands_read, 3)
            os.dup2(replies_write, 4)
        self.process = subprocess.Popen(
            [chromium(), *chromium_flags(profile), "--remote-debugging-pipe", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=env, close_fds=False, preexec_fn=onto_3_and_4)
        os.close(commands_read)
        os.close(replies_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def command(self, method, parameters=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": parameters or {}}
        if session is not None:
            message["sessionId"] = session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + WAIT
        while True:
            reply = self.message(deadline, "Chromium did not answer " + method)
            if reply.get("id") == self.next_id:
                break
            self.events.append(reply)
        if "error" in reply:
            raise RuntimeError("%s: %s" % (method, reply["error"].get("message")))
        return reply["result"]

    def message(self, deadline, why_late):
        """The next message on the pipe, by the deadline (time.monotonic's)."""
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise TimeoutError(why_late)
            ready, _, _ = select.select([self.replies], [], [], 1)
            if ready:
                data = os.read(self.replies, 65536)
                if not data:
                    raise RuntimeError("Chromium closed its pipe")
                self.buffer += data
        text, _, self.buffer = self.buffer.partition(b"\0")
        return json.loads(text)

    def wait_for_event(self, method, session, what, seconds=WAIT):
        """Waits up to seconds for an event of method on session (kept or to come), taken."""
        deadline = time.monotonic() + seconds
        while True:
            for event in self.events:
                if event.get("method") == method and event.get("sessionId") == session:
                    self.events.remove(event)
                    return event
            self.events.append(self.message(deadline, "waited %d s for %s" % (seconds, what)))

    def attach(self, target_id):
        """A session on one page: the commands of its domains go there."""
        return self.command("Target.attachToTarget", {"targetId": target_id, "flatten": True})["sessionId"]

    def page_targets(self):
        return [target["targetId"] for target in self.command("Target.getTargets")["targetInfos"]
                if target["type"] == "page"]

    def quit(self):
        try:
            self.command("Browser.close")
        except (RuntimeError, TimeoutError, OSError):
            pass
        await_end(self.process)
        os.close(self.commands)
        os.close(self.replies)


class PipePage:
    """One page of a ChromiumPipe, with what the page's helpers here ask of a driver."""

    def __init__(self, browser, target_id):
        self.browser = browser
        self.target_id = target_id
        self.session = browser.attach(target_id)
        self.command("Page.enable")  # its load events, which get waits for

    def command(self, method, parameters=None):
        return self.browser.command(method, parameters, self.session)

    def get(self, url):
        """Loads url and returns once its load event has fired, as WebDriver's get does: until
        then the page asked for may not have its body yet, or the one before may still answer."""
        self.browser.events[:] = [event for event in self.browser.events
                                  if (event.get("method"), event.get("sessionId")) != ("Page.loadEventFired", self.session)]
        answer = self.command("Page.navigate", {"url": url})
        if answer.get("errorText"):
            raise RuntimeError("%s did not load: %s" % (url, answer["errorText"]))
        self.browser.wait_for_event("Page.loadEventFired", self.session, "the load of " + url)

    def execute_script(self, script, *args):
        """The body of a function, given args, as WebDriver runs it; a promise is awaited. A
        script that throws raises the page's own message and stack."""
        expression = "(function () { %s }).apply(null, %s)" % (script, json.dumps(list(args)))
        answer = self.command("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                   "awaitPromise": True})
        if "exceptionDetails" in answer:
            details = answer["exceptionDetails"]
            said = details.get("exception", {}).get("description") or details.get("text", "the script failed")
            raise RuntimeError("the page's script failed: %s\n(the script: %s)" % (said, script.strip()))
        return answer["result"].get("value")

    def key(self, character):
        for kind in ("keyDown", "keyUp"):
            self.command("Input.dispatchKeyEvent", {"type": kind, "key": character, "text": character})


class Chromium:
    """Chromium through ChromeDriver: what the page's tests ask of a browser."""
    name = "chromium"

    def __init__(self, profile):
        self.driver = start_browser(profile)

    def get(self, url):
        self.driver.get(url)

    def execute_script(self, script, *args):
        return self.driver.execute_script(script, *args)

    def actions(self, *sources):
        """W3C input sources (keys, pointers), performed together, then released."""
        from selenium.webdriver.remote.command import Command
        self.driver.execute(Command.W3C_ACTIONS, {"actions": list(sources)})
        self.driver.execute(Command.W3C_CLEAR_ACTIONS, {})

    def click(self, element_id):
        self.driver.find_element("id", element_id).click()

    def send_file(self, element_id, path):
        self.driver.find_element("id", element_id).send_keys(path)

    def screenshot(self):
        return self.driver.get_screenshot_as_png()

    def requested_urls(self):
        return requested_urls(self.driver)

    def severe_console_messages(self):
        return [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]

    def accessible(self, element_id):
        """What a screen reader is given for the element: its role, its name, and the live
        region it is in (the nearest, itself included: its role and politeness), from
        Chromium's accessibility tree."""
        cdp = self.driver.execute_cdp_cmd
        root = cdp("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
        node_id = cdp("DOM.querySelector", {"nodeId": root, "selector": "#" + element_id})["nodeId"]
        backend = cdp("DOM.describeNode", {"nodeId": node_id})["node"]["backendNodeId"]
        nodes = cdp("Accessibility.getFullAXTree", {})["nodes"]
        by_id = {node["nodeId"]: node for node in nodes}
        node = next((node for node in nodes if node.get("backendDOMNodeId") == backend), None)
        if node is None:
            raise AssertionError("#%s is not in the accessibility tree" % element_id)
        shown = {"role": node["role"]["value"], "name": node.get("name", {}).get("value", ""), "live": None}
        region = node
        while region is not None:
            live = {p["name"]: p["value"].get("value") for p in region.get("properties", [])}.get("live")
            if live not in (None, "off"):
                shown["live"] = (region["role"]["value"], live)
                break
            region = by_id.get(region.get("parentId"))
        return shown

    def set_viewport(self, width, height, scale):
        """A viewport of width x height CSS pixels, scale device pixels each (4 is a zoom of
        400 %); None for the window's own. True where the browser can."""
        if width is None:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        else:
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": height, "deviceScaleFactor": scale, "mobile": False})
        return True

    def emulate_media(self, features):
        """The page as in a browser whose media features are these ({"forced-colors":
        "active"}, say; {} for none); True where the browser can."""
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": name, "value": value} for name, value in features.items()]})
        return True

    def quit(self):
        self.driver.quit()


class MarionetteError(Exception):
    pass


class Firefox:
    """Headless Firefox through its own remote protocol, Marionette: length-prefixed JSON
    over a local socket, the WebDriver commands under their own names. Only what the page's
    tests use."""
    name = "firefox"

    def __init__(self, profile):
        os.makedirs(profile, exist_ok=True)
        # Port 0: Firefox picks one and writes it into the profile. Nothing of its own on the
        # network: no updates, reports, studies, safe-browsing lists or connectivity checks.
        prefs = {"marionette.port": 0, "browser.shell.checkDefaultBrowser": False,
                 "app.update.disabledForTesting": True, "app.normandy.enabled": False,
                 "datareporting.policy.dataSubmissionEnabled": False,
                 "toolkit.telemetry.reportingpolicy.firstRun": False,
                 "browser.safebrowsing.malware.enabled": False, "browser.safebrowsing.phishing.enabled": False,
                 "browser.safebrowsing.downloads.enabled": False, "network.captive-portal-service.enabled": False,
                 "network.connectivity-service.enabled": False, "extensions.update.enabled": False,
                 "browser.region.network.url": "", "browser.startup.homepage_override.mstone": "ignore",
                 "browser.aboutwelcome.enabled": False, "network.dns.disablePrefetch": True}
        with open(os.path.join(profile, "user.js"), "w") as f:
            for key, value in prefs.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(key), json.dumps(value)))
        port_file = os.path.join(profile, "MarionetteActivePort")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.process = subprocess.Popen(
            [firefox(), "--headless", "--marionette", "--no-remote", "--profile", profile, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dict(os.environ, MOZ_HEADLESS="1"))
        try:
            port = until(lambda: read_port(port_file), what="Firefox's Marionette port")
            self.socket = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
            self.buffer = b""
            self.next_id = 0
            self.receive()  # the greeting
            self.command("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {}}})
            self.command("WebDriver:SetWindowRect", {"width": 1024, "height": 900})
        except BaseException:
            self.process.kill()
            self.process.wait()
            raise

    def receive(self):
        while b":" not in self.buffer:
            self.buffer += self.recv()
        length, _, rest = self.buffer.partition(b":")
        while len(rest) < int(length):
            rest += self.recv()
        self.buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def recv(self):
        data = self.socket.recv(65536)
        if not data:
            raise MarionetteError("Firefox closed the connection")
        return data

    def command(self, name, parameters=None):
        self.next_id += 1
        body = json.dumps([0, self.next_id, name, parameters or {}]).encode()
        self.socket.sendall(b"%d:%s" % (len(body), body))
        while True:
            kind, message_id, error, result = self.receive()
            if kind == 1 and message_id == self.next_id:
                break
        if error is not None:
            raise MarionetteError("%s: %s" % (error.get("error"), error.get("message")))
        return result.get("value") if isinstance(result, dict) and "value" in result else result

    def get(self, url):
        self.command("WebDriver:Navigate", {"url": url})

    def execute_script(self, script, *args):
        return self.command("WebDriver:ExecuteScript", {"script": script, "args": list(args)})

    def actions(self, *sources):
        self.command("WebDriver:PerformActions", {"actions": list(sources)})
        self.command("WebDriver:ReleaseActions")

    def element(self, element_id):
        found_element = self.command("WebDriver:FindElement", {"using": "css selector", "value": "#" + element_id})
        return next(iter(found_element.values()))

    def click(self, element_id):
        self.command("WebDriver:ElementClick", {"id": self.element(element_id)})

    def send_file(self, element_id, path):
        self.command("WebDriver:ElementSendKeys", {"id": self.element(element_id), "text": path})

    def screenshot(self):
        return base64.b64decode(self.command("WebDriver:TakeScreenshot", {"full": False}))

    def requested_urls(self):
        return None  # Marionette does not log the network

    def accessible(self, element_id):
        return None  # Marionette does not show the accessibility tree

    def emulate_media(self, features):
        return not features  # Marionette emulates no media features

    def set_viewport(self, width, height, scale):
        """The window made so that its page is width x height; no zoom, which Marionette
        does not set (False), and no width under the window's least (500)."""
        if width is None:
            self.command("WebDriver:SetWindowRect", {"width": 1024, "height": 900})
            return True
        if scale != 1:
            return False
        self.command("WebDriver:SetWindowRect", {"width": width, "height": height})
        inner = self.execute_script("return [innerWidth, innerHeight]")
        self.command("WebDriver:SetWindowRect", {"width": 2 * width - inner[0], "height": 2 * height - inner[1]})
        inner = self.execute_script("return [innerWidth, innerHeight]")
        if inner != [width, height]:
            raise MarionetteError("the window's page is %d x %d, not %d x %d" % (*inner, width, height))
        return True

    def severe_console_messages(self):
        return None

    def quit(self):
        try:
            self.command("Marionette:Quit")
        except (MarionetteError, OSError):
            pass
        await_end(self.process)
        self.socket.close()


def read_port(path):
    try:
        with open(path) as f:
            return int(f.read().strip() or 0) or None
    except (OSError, ValueError):
        return None


def until(condition, what="the page", seconds=WAIT, ignoring=(), seen=None):
    """Polls condition until it gives something true, for at most seconds; returns that.
    An exception of ignoring is taken as a no, yet; seen() says, when the wait runs out, what
    there was instead."""
    deadline = time.monotonic() + seconds
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except ignoring as error:
            last_error = error
        if time.monotonic() > deadline:
            try:
                instead = "; " + seen() if seen is not None else ""
            except Exception as error:  # noqa: BLE001 (the wait's own end is the failure to show)
                instead = "; what there was could not be read: %s" % error
            if last_error is not None:
                instead += "; the last try said: %s" % last_error
            raise TimeoutError("waited %d s for %s%s" % (seconds, what, instead))
        time.sleep(0.01)


ENGINES = {"chromium": (Chromium, missing), "firefox": (Firefox, firefox_missing)}


class Server:
    """Serves FOLDER on 127.0.0.1, and keeps the path of every request. Paths under
    /network/ answer as a demanding network would: /network/status/CODE/NAME with that
    status, /network/redirect/NAME with a redirect to the same file on another site
    (localhost instead of 127.0.0.1), /network/huge/NAME with a claim of 2.1 GB and a few
    bytes, /network/partial/NAME with a claim of 18,379 bytes and the connection closed after
    13,379, /network/drop/NAME with no answer at all (the connection closed), and
    /network/hang/NAME with no answer until the server closes."""

    def __init__(self, folder):
        self.paths = []
        paths = self.paths
        closing = self.closing = threading.Event()
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def do_GET(self):
                paths.append(self.path)
                parts = self.path.split("?")[0].split("/")
                if len(parts) > 3 and parts[1] == "network":
                    return self.network(parts[2], parts[3:])
                super().do_GET()

            def network(self, how, rest):
                if how == "status":
                    self.send_error(int(rest[0]))
                elif how == "redirect":
                    self.send_response(302)
                    self.send_header("Location", "http://localhost:%d/%s" % (server.port, "/".join(rest)))
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                elif how == "huge":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Length", str(2_254_857_830))
                    self.end_headers()
                    self.wfile.write(b"\x0a" * 4096)
                    self.close_connection = True
                elif how == "partial":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Length", "18379")
                    self.end_headers()
                    self.wfile.write(b"\x0a" * 13379)
                    self.close_connection = True
                elif how == "drop":
                    self.close_connection = True
                elif how == "hang":
                    closing.wait(120)
                    self.close_connection = True

            def end_headers(self):
                # Every load asks the server again, so that the paths show every request.
                self.send_header("Cache-Control", "no-store")
                super().end_headers()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.base = "http://127.0.0.1:%d" % self.port
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.closing.set()
        self.httpd.shutdown()
        self.httpd.server_close()


def state(driver):
    return driver.execute_script("return document.body.dataset.state || ''")


def seen_state(driver):
    """What the page shows of its run: its state, exit code and note, for a failure's line."""
    state_now, code, note = driver.execute_script("""
        const note = document.getElementById('note');
        return [document.body.dataset.state || '', document.body.dataset.exitCode, note ? note.textContent : ''];""")
    return "the page's state is %r, its exit code %s, its note %r" % (state_now, code, note)


def wait_for_state(driver, *states, seconds=WAIT):
    """Waits until the page's run is in one of states; returns that state."""
    return until(lambda: (lambda now: now if now in states else None)(state(driver)),
                 "the page's state to be one of " + ", ".join(states), seconds,
                 seen=lambda: seen_state(driver))


def wait_for_end(driver, seconds=WAIT):
    """Waits for the run to end; returns its exit code as a number. The exit code of a run
    before stays until the next run begins, after its picture is read: only the state "ended"
    says that the code is this run's. A run the page stopped (its script failed) fails here
    with what the page said."""
    def ended():
        now, code = driver.execute_script("return [document.body.dataset.state || '', document.body.dataset.exitCode]")
        if now == "stopped":
            raise AssertionError("the run stopped: " + seen_state(driver))
        return code if now == "ended" else None
    return int(until(ended, "the run's end", seconds, seen=lambda: seen_state(driver)))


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


AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "axe-core", "axe.min.js")


def axe_missing():
    """Why axe-core cannot check the page here, or None."""
    if os.path.exists(AXE):
        return None
    return "axe-core is not installed (scripts/setup.sh test installs it from npm)"


def axe_violations(driver):
    """axe-core's findings on the page as it is now: each rule broken, with the elements
    that break it."""
    with open(AXE, encoding="utf-8") as f:
        axe = f.read()
    return driver.execute_script(axe + """
        return axe.run(document).then((found) =>
          found.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", ")));""")


def text_of(driver, element_id):
    return driver.execute_script("return document.getElementById(arguments[0]).textContent", element_id)
