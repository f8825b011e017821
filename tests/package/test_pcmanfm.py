#!/usr/bin/env python3
"""PCManFM's previews with GdkPixbuf's loader: LXDE's file manager hands a small picture to
GdkPixbuf itself, which knows PCX only through our loader. Each good picture is shown alone in a
folder, as "picture.pcx", in PCManFM's icon view on the virtual display this test is run on
(tests/virtual_display.py), with a session bus, HOME and XDG folders of its own and GdkPixbuf's
loaders' cache naming the built loader; the window's first icon must become other than the
generic icon that PCManFM shows for a refused picture under the same name, and its colours on
average nearer the picture's frame's than the generic icon's are. Screenshots are polled until they settle, within a bound.

    test_pcmanfm.py MODULE QUERY_LOADERS FRAME_DUMP FIXTURES SAMPLE

FRAME_DUMP may instead be a folder of the pictures and their frames made beforehand by
test_thumbnailer.make_pictures (FIXTURES and SAMPLE are then not used).

Without PCManFM, dbus-daemon or ImageMagick's import the test says it is skipped and why;
under CI=true that is a failure, since the test set installs them.
"""
import glob
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_thumbnailer as common  # noqa: E402

SKIPPED = 77
WAIT = 60  # seconds, at most, for a window's icon to settle
ICON = (150, 70, 260, 130)  # the first icon of the icon view, left of its label's text


def skip(why):
    print("skipped: " + why)
    sys.exit(1 if os.environ.get("CI") == "true" else SKIPPED)


def main():
    module, query, frame_dump, fixtures, sample = (os.path.abspath(a) for a in sys.argv[1:6])
    if os.environ.get("DISPLAY") is None:
        skip("no display: run through tests/virtual_display.py")
    for what, present in (("PCManFM (pcmanfm)", shutil.which("pcmanfm")), ("dbus-daemon", shutil.which("dbus-daemon")),
                          ("ImageMagick's import", shutil.which("import"))):
        if not present:
            skip("%s is not installed (scripts/setup.sh test)" % what)
    tmp = tempfile.mkdtemp(prefix="pcmanfm-")
    try:
        # GdkPixbuf's own loaders beside ours (where pkg-config is not there, as in a clean
        # room, the installed module's folder is theirs).
        found = (subprocess.run(["pkg-config", "--variable=gdk_pixbuf_moduledir", "gdk-pixbuf-2.0"],
                                stdout=subprocess.PIPE, text=True).stdout.strip()
                 if shutil.which("pkg-config") else os.path.dirname(module))
        system = sorted(set(glob.glob(os.path.join(found, "*.so"))) - {module}) if found else []
        cache = os.path.join(tmp, "loaders.cache")
        with open(cache, "w") as f:
            subprocess.run([query] + system + [module], stdout=f, check=True)
        pictures = os.path.join(tmp, "pictures")
        os.mkdir(pictures)
        frames = common.pictures_in(pictures, frame_dump, fixtures, sample)
        refused = common.bad_pictures(pictures)["7000 x 8000.pcx"]

        generic = settled_icon(tmp, "generic", refused, cache, lambda icon: True)
        if not common.check(generic is not None, "PCManFM showed the refused picture's icon"):
            return common.finish("pcmanfm")
        for name in common.PICTURES:
            with open(os.path.join(pictures, name + ".pcx"), "rb") as f:
                data = f.read()
            icon = settled_icon(tmp, name, data, cache, lambda icon: icon != generic)
            what = "PCManFM's preview of %s" % name
            if not common.check(icon is not None and icon != generic, "%s: not the generic icon" % what):
                continue
            frame = frames[name]
            expected = [sum(p[c] for p in frame) / len(frame) for c in range(3)]
            mean, generic_mean = average(icon), average(generic)
            common.check(distance(mean, expected) < distance(generic_mean, expected),
                         "%s: colours on average %s, nearer the frame's %s than the generic icon's %s"
                         % (what, mean, [round(e) for e in expected], generic_mean))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return common.finish("pcmanfm")


def average(icon):
    """The icon's colour on average, the view's white and the screen's black left out."""
    shown = [p for p in icon.getdata() if p not in ((255, 255, 255), (0, 0, 0))]
    return [round(sum(p[c] for p in shown) / max(len(shown), 1)) for c in range(3)]


def distance(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5


def settled_icon(tmp, name, data, cache, wanted):
    """PCManFM on a folder holding DATA as picture.pcx: the first icon's pixels once two
    screenshots in a row agree and WANTED holds of them, or None after WAIT seconds."""
    from PIL import Image
    run = os.path.join(tmp, name)
    home = os.path.join(run, "home")
    folder = os.path.join(home, "Pictures")
    os.makedirs(folder)
    with open(os.path.join(folder, "picture.pcx"), "wb") as f:
        f.write(data)
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_RUNTIME_DIR=os.path.join(run, "runtime"), NO_AT_BRIDGE="1", GDK_PIXBUF_MODULE_FILE=cache)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    processes = []
    try:
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                "--address=unix:dir=" + env["XDG_RUNTIME_DIR"]], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               start_new_session=True, text=True)
        processes.append(bus)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        processes.append(subprocess.Popen(["pcmanfm", folder], env=env, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                          start_new_session=True))
        deadline = time.monotonic() + WAIT
        same = []
        while time.monotonic() < deadline:
            shot = subprocess.run(["import", "-window", "root", "png:-"], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, timeout=60).stdout
            icon = Image.open(io.BytesIO(shot)).convert("RGB").crop(ICON) if shot else None
            # An icon is there once the crop holds an icon's worth of pixels of neither the
            # view's white nor the empty screen's black.
            drawn = icon is not None and sum(1 for p in icon.getdata()
                                             if p not in ((255, 255, 255), (0, 0, 0))) > 1000
            same = same + [icon] if drawn and (not same or icon == same[-1]) else ([icon] if drawn else [])
            # Settled: the same for five screenshots over a second or more.
            if len(same) >= 5 and wanted(icon):
                return icon
            time.sleep(0.25)
        return None
    finally:
        common.end_processes(processes)


if __name__ == "__main__":
    sys.exit(main())
