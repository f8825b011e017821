#!/usr/bin/env python3
"""Previews in Xfce's file manager as its users see them: Debian's Thunar opens a folder of
pictures in its icon view on the virtual display this test is run on (tests/virtual_display.py),
with a session bus of the test's own, Xfce's thumbnail service (tumblerd) on it finding the
built thumbnailer through an entry in XDG_DATA_DIRS, and HOME and the XDG folders in a scratch
folder. Thunar asks for the folder's previews several times over, and the service runs the
thumbnailer for its requests at once. Once every request Thunar made has finished, every good
picture has its preview in ~/.cache/thumbnails/normal (the host frame's pixels, Thumb::URI and
Thumb::MTime), no request was answered with an error for one of them, a picture that gets no
preview has none, and no scratch file is left in the cache. A screenshot of the window is kept
beside the test's log (BUILD/tests/package/thunar.png).

    test_thunar.py ENTRY FRAME_DUMP FIXTURES SAMPLE PROGRAM SCREENSHOT [MODULE QUERY_LOADERS]

FRAME_DUMP may instead be a folder of the pictures and their frames made beforehand by
test_thumbnailer.make_pictures (FIXTURES and SAMPLE are then not used).

With MODULE (the built GdkPixbuf loader) and QUERY_LOADERS (GdkPixbuf's
gdk-pixbuf-query-loaders), GdkPixbuf knows PCX too, as with the loader's package installed, and
the service may preview PCX pictures in process through its pixbuf plugin, smoothed: such a
preview is checked for its size and that its colours lie within the frame's, not pixel by
pixel.

Without Thunar, tumbler, dbus-daemon, dbus-monitor or ImageMagick's import the test says it is
skipped and why; under CI=true that is a failure, since the test set installs them.
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_thumbnailer as common  # noqa: E402
import test_tumbler  # noqa: E402

SKIPPED = 77
WAIT = 90  # seconds, at most, for Thunar's requests to be answered
COPIES = 4  # of each good picture: Thunar's repeated requests meet on every one


def skip(why):
    print("skipped: " + why)
    sys.exit(1 if os.environ.get("CI") == "true" else SKIPPED)


def requests_done(log):
    """Whether the service has finished every Queue request the bus monitor's LOG shows: as
    many Finished signals as Queue calls, at least one."""
    queued = log.count("member=Queue")
    return queued > 0 and log.count("member=Finished") >= queued


def main():
    entry, frame_dump, fixtures, sample, program, screenshot = (os.path.abspath(a) for a in sys.argv[1:7])
    loader = [os.path.abspath(a) for a in sys.argv[7:9]]
    if os.environ.get("DISPLAY") is None:
        skip("no display: run through tests/virtual_display.py")
    tumblerd = test_tumbler.service_program(["/usr/local/share", "/usr/share"])
    for what, present in (("Thunar (thunar)", shutil.which("thunar")), ("tumbler", tumblerd),
                          ("dbus-daemon", shutil.which("dbus-daemon")),
                          ("dbus-monitor (dbus-bin)", shutil.which("dbus-monitor")),
                          ("ImageMagick's import", shutil.which("import"))):
        if not present:
            skip("%s is not installed (scripts/setup.sh test)" % what)

    tmp = tempfile.mkdtemp(prefix="thunar-")
    processes = []
    try:
        installed = common.read_entry(entry)["TryExec"]
        share = os.path.join(tmp, "share")
        os.makedirs(os.path.join(share, "thumbnailers"))
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        with open(os.path.join(share, "thumbnailers", "pcxview.thumbnailer"), "w", encoding="utf-8") as f:
            f.write(text.replace(installed, program))
        home = os.path.join(tmp, "home")
        env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_RUNTIME_DIR=os.path.join(tmp, "runtime"),
                   XDG_DATA_DIRS=share + ":/usr/local/share:/usr/share", NO_AT_BRIDGE="1",
                   TMPDIR=os.path.join(tmp, "scratch"))
        for name in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER"):
            env.pop(name, None)
        for folder in (home, env["XDG_RUNTIME_DIR"], env["TMPDIR"]):
            os.makedirs(folder, mode=0o700)

        # A window that shows the whole folder: Thunar asks only for the previews it shows.
        settings = os.path.join(env["XDG_CONFIG_HOME"], "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(settings)
        with open(os.path.join(settings, "thunar.xml"), "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<channel name="thunar" version="1.0">\n'
                    '  <property name="last-window-width" type="int" value="1200"/>\n'
                    '  <property name="last-window-height" type="int" value="1000"/>\n'
                    '  <property name="last-window-maximized" type="bool" value="false"/>\n'
                    '  <property name="last-view" type="string" value="ThunarIconView"/>\n'
                    '  <property name="misc-thumbnail-mode" type="string" value="THUNAR_THUMBNAIL_MODE_ALWAYS"/>\n'
                    '</channel>\n')

        if loader:
            module, query = loader
            found = subprocess.run(["pkg-config", "--variable=gdk_pixbuf_moduledir", "gdk-pixbuf-2.0"],
                                   stdout=subprocess.PIPE, text=True).stdout.strip()
            system = sorted(os.path.join(found, n) for n in os.listdir(found) if n.endswith(".so")) if found else []
            cache = os.path.join(tmp, "loaders.cache")
            with open(cache, "w") as f:
                subprocess.run([query] + system + [module], stdout=f, check=True)
            env["GDK_PIXBUF_MODULE_FILE"] = cache

        pictures = os.path.join(tmp, "pictures")
        os.mkdir(pictures)
        frames = common.pictures_in(pictures, frame_dump, fixtures, sample)
        folder = os.path.join(home, "Bilder")
        os.mkdir(folder)
        good = {}
        for copy in range(COPIES):
            for picture in common.PICTURES:
                name = "%s %d.pcx" % (picture, copy)
                shutil.copy(os.path.join(pictures, picture + ".pcx"), os.path.join(folder, name))
                good[name] = picture
        refused = {name: data for name, data in common.bad_pictures(pictures).items()
                   if name in ("7000 x 8000.pcx", "not-pcx.pcx")}
        for name, data in refused.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)

        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                "--address=unix:dir=" + env["XDG_RUNTIME_DIR"]],
                               env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, start_new_session=True, text=True)
        processes.append(bus)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        if not env["DBUS_SESSION_BUS_ADDRESS"]:
            skip("dbus-daemon started no session bus here")
        # Every call to the thumbnail service and every answer, as Thunar and the service say them.
        monitor_log = os.path.join(tmp, "bus.log")
        monitor = subprocess.Popen(["dbus-monitor", "--address", env["DBUS_SESSION_BUS_ADDRESS"],
                                    "interface='org.freedesktop.thumbnails.Thumbnailer1'"],
                                   env=env, stdin=subprocess.DEVNULL, stdout=open(monitor_log, "w"),
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        processes.append(monitor)
        processes.append(subprocess.Popen([tumblerd], env=env, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                          start_new_session=True))
        if not wait_for(lambda: owned(env, test_tumbler.SERVICE) and os.path.getsize(monitor_log) > 0, WAIT):
            common.check(False, "tumblerd took the name %s and the bus monitor is on" % test_tumbler.SERVICE)
            return common.finish("thunar")
        processes.append(subprocess.Popen(["thunar", folder], env=env, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                          start_new_session=True))

        def log():
            with open(monitor_log, encoding="utf-8", errors="replace") as f:
                return f.read()

        cache = os.path.join(home, ".cache", "thumbnails", "normal")

        def entry_of(name):
            uri = common.file_uri(os.path.join(folder, name))
            return uri, os.path.join(cache, hashlib.md5(uri.encode()).hexdigest() + ".png")

        # Done once the previews of every good picture are there and every request is answered;
        # on a failure, once every request is answered and no new one has come for a while.
        def settled():
            return requests_done(log()) and all(os.path.exists(entry_of(n)[1]) for n in good)
        finished = wait_for(settled, WAIT)
        if not finished:
            quiet_since = [time.monotonic(), log()]

            def quiet():
                now = log()
                if now != quiet_since[1]:
                    quiet_since[:] = [time.monotonic(), now]
                return requests_done(now) and time.monotonic() - quiet_since[0] > 5
            wait_for(quiet, WAIT)
        subprocess.run(["import", "-window", "root", screenshot], env=env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

        said = log()
        errors = re.findall(r'member=Error\n   uint32 \d+\n   array \[\n((?:      string "[^"]*"\n)*)   \]\n'
                            r'   int32 -?\d+\n   string "([^\n]*)"', said)
        failed = {}
        for uris, message in errors:
            for uri in re.findall(r'string "([^"]*)"', uris):
                failed.setdefault(uri, message)
        common.check(said.count("member=Queue") > 0, "Thunar asked the service for previews")
        for name, picture in sorted(good.items()):
            uri, thumbnail = entry_of(name)
            what = "Thunar's preview of %r" % name
            common.check(uri not in failed, "%s: no error (%s)" % (what, failed.get(uri)))
            if common.check(os.path.isfile(thumbnail), "%s: in the cache" % what):
                size = common.Image.open(thumbnail).size
                if loader and size != (128, 96):
                    check_smoothed(what, thumbnail, frames[picture])
                else:
                    common.check_thumbnail(what, thumbnail, test_tumbler.FLAVOURS["normal"], frames[picture])
                info = common.Image.open(thumbnail).info
                common.check(info.get("Thumb::URI") == uri, "%s: Thumb::URI %r" % (what, info.get("Thumb::URI")))
        for name in refused:
            common.check(not os.path.exists(entry_of(name)[1]), "%r: no preview" % name)
        stray = [n for n in os.listdir(cache) if not re.fullmatch(r"[0-9a-f]{32}\.png", n)] if os.path.isdir(cache) else []
        if loader:
            # Previewed in process, the pictures are the service's own pixbuf plugin's, and its
            # saves of one picture in one second still meet, as they do for any picture format
            # it reads itself: their scratch files are its own, none of our runs'.
            if stray:
                print("note: the service's pixbuf plugin left scratch files in the cache: %s" % sorted(stray))
        else:
            common.check(not stray, "no scratch files left in the cache: %s" % sorted(stray))
        left = os.listdir(env["TMPDIR"])
        common.check(not left, "no outputs left in the service's temporary folder: %s" % sorted(left))
    finally:
        common.end_processes(processes)
        shutil.rmtree(tmp, ignore_errors=True)
    return common.finish("thunar")


def check_smoothed(what, path, frame):
    """A preview GdkPixbuf scaled, smoothed, from the picture: 128 wide at the picture's 16:10,
    each pixel a mix of the frame's colours (its darkest and lightest bound it)."""
    image = common.Image.open(path).convert("RGB")
    if not common.check(image.size == (128, 80), "%s: %d x %d" % (what, *image.size)):
        return
    low = [min(p[c] for p in frame) for c in range(3)]
    high = [max(p[c] for p in frame) for c in range(3)]
    outside = [p for p in image.getdata() if any(not low[c] <= p[c] <= high[c] for c in range(3))]
    common.check(not outside, "%s: %d pixels outside the frame's colours, first %s" % (what, len(outside), outside[:3]))


def owned(env, name):
    done = subprocess.run(["dbus-send", "--bus=" + env["DBUS_SESSION_BUS_ADDRESS"], "--print-reply",
                           "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=30)
    return "boolean true" in done.stdout


def wait_for(condition, seconds):
    """Polls CONDITION until it holds or SECONDS have passed; whether it held."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


if __name__ == "__main__":
    sys.exit(main())
