#!/usr/bin/env python3
"""pcxview-thumbnailer as Xfce's thumbnail service runs it: tumblerd on a session bus of this
test's own, with HOME and the XDG folders in a scratch folder, finds the thumbnailer through an
entry in XDG_DATA_DIRS and is asked over org.freedesktop.thumbnails.Thumbnailer1 for previews
of good pictures under names with blanks and letters of any script, and of pictures the
program refuses. Each good one gets a preview in the cache with the host frame's pixels and
the thumbnail spec's Thumb::URI and Thumb::MTime; a refused one gets an error and none.

    test_tumbler.py ENTRY FRAME_DUMP FIXTURES SAMPLE PROGRAM

ENTRY is the built .thumbnailer file; PROGRAM, the built thumbnailer, takes the place of the
program it names. Without tumbler, dbus-daemon or Python's GObject bindings the test says it
is skipped and why.
"""
import configparser
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_thumbnailer as common  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
import skips  # noqa: E402

from PIL import Image  # noqa: E402

SERVICE = "org.freedesktop.thumbnails.Thumbnailer1"
SERVICE_PATH = "/org/freedesktop/thumbnails/Thumbnailer1"
# The thumbnail cache's flavours: the folder each is kept in and its longer side in pixels.
FLAVOURS = {"normal": 128, "large": 256}
WAIT = 60  # seconds, at most, for the bus, the service and each batch of previews


def service_program(data_dirs):
    """The program that D-Bus would start for the thumbnail service, from its service file."""
    for folder in data_dirs:
        path = os.path.join(folder, "dbus-1", "services", "org.xfce.Tumbler.Thumbnailer1.service")
        if os.path.isfile(path):
            parser = configparser.ConfigParser(interpolation=None)
            parser.read(path)
            program = parser["D-BUS Service"].get("Exec", "").split()
            if program and os.access(program[0], os.X_OK):
                return program[0]
    return None


def install_entry(entry, program, share):
    """The entry as installed in the data folder share, naming the built program."""
    installed = common.read_entry(entry)["TryExec"]
    os.makedirs(os.path.join(share, "thumbnailers"))
    with open(entry, encoding="utf-8") as f:
        text = f.read()
    with open(os.path.join(share, "thumbnailers", "pcxview.thumbnailer"), "w", encoding="utf-8") as f:
        f.write(text.replace(installed, program))


def session_environment(tmp, share):
    """A session of the test's own: HOME and the XDG folders in tmp, share first among the
    data folders, no display and no bus of the user's."""
    home = os.path.join(tmp, "home")
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_RUNTIME_DIR=os.path.join(tmp, "runtime"),
               XDG_DATA_DIRS=share + ":/usr/local/share:/usr/share")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    for folder in (home, env["XDG_RUNTIME_DIR"]):
        os.makedirs(folder, mode=0o700)
    return env


def start_bus(env, processes):
    """A session bus in env's runtime folder, its address put in env; the connection to it."""
    from gi.repository import Gio
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                            "--address=unix:dir=" + env["XDG_RUNTIME_DIR"]],
                           env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, start_new_session=True, text=True)
    processes.append(bus)
    address = bus.stdout.readline().strip()
    if not address:
        skips.cannot_run_here("dbus-daemon started no session bus here")
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def start_service(tumblerd, env, processes, connection):
    """tumblerd, started by hand rather than by the bus, so that the test ends it; true once
    it owns the service's name (before the first call, or the bus would start one of its own)."""
    from gi.repository import GLib
    processes.append(subprocess.Popen([tumblerd], env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True))
    deadline = time.monotonic() + WAIT
    while not connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner",
                                   GLib.Variant("(s)", (SERVICE,)), None, 0, -1,
                                   None).unpack()[0]:
        if processes[-1].poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def ask_previews(connection, signals, uris, flavour):
    """One batch of previews of this flavour asked of the service, until it says it finished:
    the URIs it made ready, those it failed, and its error messages."""
    from gi.repository import GLib
    handle = connection.call_sync(
        SERVICE, SERVICE_PATH, SERVICE, "Queue",
        GLib.Variant("(asasssu)", (uris, ["image/vnd.zbrush.pcx"] * len(uris), flavour, "default", 0)),
        None, 0, -1, None).unpack()[0]
    context = GLib.MainContext.default()
    deadline = time.monotonic() + WAIT
    while not any(s == ("Finished", (handle,)) for s in signals):
        if time.monotonic() > deadline:
            common.check(False, "%s: the service finished the batch in %d s" % (flavour, WAIT))
            break
        context.iteration(False) or time.sleep(0.02)
    ready = {u for name, p in signals if name == "Ready" and p[0] == handle for u in p[1]}
    failed = {u for name, p in signals if name == "Error" and p[0] == handle for u in p[1]}
    errors = [p[3] for name, p in signals if name == "Error" and p[0] == handle]
    return ready, failed, errors


def check_preview(what, path, uri, thumbnail, size, frame):
    """A good picture's preview: the frame's pixels at the flavour's size, and the URI and
    modification time of the picture at path."""
    common.check_thumbnail(what, thumbnail, size, frame)
    info = Image.open(thumbnail).info
    common.check(info.get("Thumb::URI") == uri, "%s: Thumb::URI %r" % (what, info.get("Thumb::URI")))
    mtime = os.stat(path).st_mtime
    try:
        stored = float(info.get("Thumb::MTime", ""))
    except ValueError:
        stored = None
    common.check(stored is not None and int(stored) == int(mtime),
                 "%s: Thumb::MTime %r for %d" % (what, info.get("Thumb::MTime"), mtime))


def check_batch(flavour, size, folder, cache, uri_of, good, refused, frames, answers):
    """What one batch gave: each good picture ready with its preview in the cache, each
    refused one an error and no preview."""
    ready, failed, errors = answers
    for name in list(good) + list(refused):
        uri = uri_of[name]
        what = "%s preview of %r" % (flavour, name)
        thumbnail = os.path.join(cache, hashlib.md5(uri.encode()).hexdigest() + ".png")
        if name in refused:
            common.check(uri in failed and uri not in ready, "%s: an error, not ready" % what)
            common.check(not os.path.exists(thumbnail), "%s: none made" % what)
        elif common.check(uri in ready and os.path.isfile(thumbnail),
                          "%s: ready and in the cache (errors: %s)" % (what, sorted(set(errors)))):
            check_preview(what, os.path.join(folder, name), uri, thumbnail, size, frames[good[name]])


def main():
    entry, frame_dump, fixtures, sample, program = (os.path.abspath(a) for a in sys.argv[1:6])
    try:
        from gi.repository import Gio
    except ImportError:
        skips.missing("Python's GObject bindings (python3-gi)")
    tumblerd = service_program(["/usr/local/share", "/usr/share"])
    if tumblerd is None:
        skips.missing("Xfce's thumbnail service (tumbler)")
    if shutil.which("dbus-daemon") is None:
        skips.missing("dbus-daemon")

    tmp = tempfile.mkdtemp(prefix="tumbler-")
    processes = []
    try:
        share = os.path.join(tmp, "share")
        install_entry(entry, program, share)
        env = session_environment(tmp, share)
        pictures = os.path.join(tmp, "pictures")
        os.mkdir(pictures)
        frames = common.make_pictures(pictures, frame_dump, fixtures, sample)
        folder = os.path.join(tmp, "Bilder und Fotos")
        os.mkdir(folder)
        good, refused = common.folder_of_pictures(folder, pictures)

        connection = start_bus(env, processes)
        if not start_service(tumblerd, env, processes, connection):
            common.check(False, "tumblerd took the name %s" % SERVICE)
            return common.finish("tumbler")
        signals = []
        connection.signal_subscribe(None, SERVICE, None, SERVICE_PATH, None, 0,
                                    lambda c, s, p, i, name, params, *_:
                                    signals.append((name, params.unpack())))
        names = list(good) + list(refused)
        uri_of = {name: Gio.File.new_for_path(os.path.join(folder, name)).get_uri() for name in names}
        for flavour, size in FLAVOURS.items():
            answers = ask_previews(connection, signals, [uri_of[n] for n in names], flavour)
            cache = os.path.join(env["XDG_CACHE_HOME"], "thumbnails", flavour)
            check_batch(flavour, size, folder, cache, uri_of, good, refused, frames, answers)
    finally:
        common.end_processes(processes)
        shutil.rmtree(tmp)
    return common.finish("tumbler")


if __name__ == "__main__":
    sys.exit(main())
