#!/usr/bin/env python3
"""The package in a clean room: a fresh Debian 12 (bookworm), made by debootstrap from Debian's
archive, in which apt installs the package and must pull every dependency; the program then
shows a picture headless; GNOME's thumbnail factory, which runs thumbnailers inside bubblewrap
with only /usr and a few system folders bound, makes previews through the installed entry;
then the package is removed and purged, and nothing of it is left.

    deb_check.py SOURCE WORK FRAME_DUMP FIXTURES

Runs as root (debootstrap, and apt in the clean room); the clean room is entered with
bubblewrap, so that bubblewrap can make its namespaces inside it (a chroot's cannot). WORK
holds the package build, the clean room and the log. MIRROR names another Debian mirror;
DEB_BUILD_OPTIONS is passed to the package build (default nocheck).
"""
import glob
import hashlib
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_thumbnailer as common  # noqa: E402

from PIL import Image  # noqa: E402

SUITE = "bookworm"
MIRROR = os.environ.get("MIRROR", "http://deb.debian.org/debian")
SECURITY = os.environ.get("SECURITY_MIRROR", "http://deb.debian.org/debian-security")
FACTORY_PACKAGES = ["python3-gi", "gir1.2-gnomedesktop-3.0"]
# Thunar's test: the file manager and its thumbnail service, a virtual display with its
# authority and screenshots (ImageMagick's import), a session bus and its monitor, Pillow.
THUNAR_PACKAGES = ["thunar", "tumbler", "xvfb", "xauth", "imagemagick", "dbus-daemon", "dbus-bin",
                   "python3-pil"]
FLAVOURS = {"normal": 128, "large": 256}
# What apt, dpkg and the programs' caches change in any system: not the package's leftovers.
VOLATILE = ("tmp/", "var/lib/apt/", "var/cache/", "var/log/", "var/lib/dpkg/", "root/",
            "etc/ld.so.cache", "var/lib/systemd/", "var/lib/ucf/", "etc/machine-id",
            "var/lib/dbus/machine-id", "usr/share/mime/", "usr/share/glib-2.0/schemas/gschemas.compiled",
            "usr/share/icons/hicolor/icon-theme.cache", "usr/lib/python3/dist-packages/")

log = None


def say(*words):
    print(*words, flush=True)


def host(argv, **kwargs):
    say("$", " ".join(argv))
    return subprocess.run(argv, stdout=log, stderr=subprocess.STDOUT, **kwargs)


def inside(root, argv, env=None, cwd="/", capture=False):
    """argv run in the clean room as its root user, with a clean environment."""
    wrap = ["bwrap", "--bind", root, "/", "--dev-bind", "/dev", "/dev", "--bind", "/proc", "/proc",
            "--chdir", cwd, "--clearenv", "--setenv", "PATH", "/usr/sbin:/usr/bin:/sbin:/bin",
            "--setenv", "LANG", "C.UTF-8", "--setenv", "DEBIAN_FRONTEND", "noninteractive",
            "--setenv", "HOME", "/root"]
    for name, value in (env or {}).items():
        wrap += ["--setenv", name, value]
    if not capture:
        say("# " + " ".join(argv))
    return subprocess.run(wrap + ["--"] + argv, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE if capture else log,
                          stderr=subprocess.PIPE if capture else subprocess.STDOUT)


def installed(root):
    """{package: installed size in KiB} of the clean room."""
    done = inside(root, ["dpkg-query", "-W", "-f", "${Package} ${Installed-Size} ${Status}\n"], capture=True)
    sizes = {}
    for line in done.stdout.decode().splitlines():
        name, size, *status = line.split()
        if status[-1] == "installed":
            sizes[name] = int(size or 0)
    return sizes


def tree(root):
    """Every path of the clean room, but the volatile ones."""
    paths = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.relpath(os.path.join(folder, name), root)
            if not any(path == v.rstrip("/") or path.startswith(v) for v in VOLATILE):
                paths.add(path)
    return paths


def main():
    global log
    source, work, frame_dump, fixtures = (os.path.abspath(a) for a in sys.argv[1:5])
    if os.geteuid() != 0:
        say("deb-check: needs root, for debootstrap and for apt in the clean room")
        return 1
    os.makedirs(work, exist_ok=True)
    log = open(os.path.join(work, "deb-check.log"), "w")

    # The package, built on this machine from the tree as it is.
    env = dict(os.environ, DEB_BUILD_OPTIONS=os.environ.get("DEB_BUILD_OPTIONS", "nocheck"))
    built = host([os.path.join(source, "scripts", "build_deb.sh"), os.path.join(work, "deb")], env=env)
    debs = glob.glob(os.path.join(work, "deb", "pcxview_*.deb"))
    if not common.check(built.returncode == 0 and len(debs) == 1, "the package builds, lintian-clean"):
        return common.finish("deb-check")
    deb = debs[0]

    root = os.path.join(work, "root")
    shutil.rmtree(root, ignore_errors=True)
    made = host(["debootstrap", "--variant=minbase", SUITE, root, MIRROR])
    if made.returncode != 0:
        log.flush()
        with open(os.path.join(work, "deb-check.log")) as f:
            said = f.read().splitlines()[-5:]
        say("\n".join(said))
        say("deb-check: blocked: debootstrap could not make %s from %s (exit %d); MIRROR=URL names "
            "a Debian mirror this machine reaches" % (SUITE, MIRROR, made.returncode))
        return 1
    with open(os.path.join(root, "etc/apt/sources.list"), "w") as f:
        f.write("deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n"
                % (MIRROR, SUITE, MIRROR, SUITE, SECURITY, SUITE))
    if not common.check(inside(root, ["apt-get", "update"]).returncode == 0, "apt-get update in the clean room"):
        return common.finish("deb-check")
    inside(root, ["apt-get", "-y", "upgrade"])
    before, before_tree = installed(root), tree(root)

    # apt installs it, with what it depends on and nothing else.
    shutil.copy(deb, os.path.join(root, "tmp"))
    inner_deb = "/tmp/" + os.path.basename(deb)
    done = inside(root, ["apt-get", "install", "-y", "--no-install-recommends", inner_deb])
    if not common.check(done.returncode == 0, "apt installs the package and its dependencies"):
        return common.finish("deb-check")
    after = installed(root)
    pulled = {p: s for p, s in after.items() if p not in before}
    common.check(inside(root, ["apt-get", "check"]).returncode == 0, "apt-get check after the install")
    # What the package's Recommends add (apt installs them by default), as apt would now.
    recommends = subprocess.run(["dpkg-deb", "-f", deb, "Recommends"], stdout=subprocess.PIPE,
                                text=True).stdout
    recommends = [r.split()[0] for r in recommends.replace("|", ",").split(",") if r.strip()]
    recommended, recommended_kb = [], 0
    if recommends:
        shown = inside(root, ["apt-get", "install", "-s", "-y"] + recommends, capture=True).stdout.decode()
        recommended = sorted({line.split()[1] for line in shown.splitlines() if line.startswith("Inst ")})
    for package in recommended:
        text = inside(root, ["apt-cache", "show", "--no-all-versions", package], capture=True).stdout.decode()
        recommended_kb += sum(int(l.split()[1]) for l in text.splitlines() if l.startswith("Installed-Size:"))
    owned = inside(root, ["dpkg", "-L", "pcxview"], capture=True).stdout.decode().split("\n")
    owned = [p.lstrip("/") for p in owned if p.strip() and p != "/."]

    # A picture, headless: no display, no terminal, stdin at its end.
    folder = os.path.join(root, "tmp", "run")
    os.makedirs(folder)
    shutil.copy(os.path.join(source, "samples", "Pic002.Pcx"), folder)
    shown = inside(root, ["pcxview", "Pic002.Pcx"], cwd="/tmp/run", capture=True)
    common.check(shown.returncode == 0 and shown.stdout.startswith(b"PCX BytesPerLine:   320\r\n")
                 and shown.stderr == b"",
                 "pcxview shows a picture headless: exit %d, %r, %r" % (shown.returncode, shown.stdout[:60], shown.stderr))

    # Removed, then purged: nothing of it left, and what came for it goes with it.
    common.check(inside(root, ["apt-get", "remove", "-y", "pcxview"]).returncode == 0, "apt removes the package")
    left = [p for p in owned if os.path.lexists(os.path.join(root, p)) and not os.path.isdir(os.path.join(root, p))]
    common.check(not left, "files left after the removal: %s" % left)
    common.check(inside(root, ["dpkg", "--purge", "pcxview"]).returncode == 0, "dpkg purges the package")
    common.check(inside(root, ["apt-get", "autoremove", "--purge", "-y"]).returncode == 0,
                 "apt removes what came for it")
    gone = installed(root)
    common.check("pcxview" not in gone, "the package is gone")
    common.check(set(gone) == set(before), "the packages as before: added %s, taken %s"
                 % (sorted(set(gone) - set(before)), sorted(set(before) - set(gone))))
    left = sorted(tree(root) - before_tree)
    common.check(not left, "paths left after the purge: %s" % left[:20])
    common.check(not [p for p in tree(root) if "pcxview" in p], "no path named for pcxview is left")

    # Installed again, for GNOME's thumbnail factory.
    if common.check(inside(root, ["apt-get", "install", "-y", "--no-install-recommends", inner_deb]).returncode == 0,
                    "apt installs the package again"):
        gnome_factory(root, source, frame_dump, fixtures)
        thunar(root, source, frame_dump, fixtures)
        pcmanfm(root, os.path.join(os.path.dirname(deb), "pcxview-pixbuf-loader_" + os.path.basename(deb).split("_", 1)[1]))

    say()
    say("Installed by apt with the package (Depends alone), %d packages, %d KiB:"
        % (len(pulled), sum(pulled.values())))
    say("  " + " ".join("%s (%d)" % (p, s) for p, s in sorted(pulled.items())))
    if recommends:
        say("Its Recommends (%s) add %d packages, %d KiB: %s"
            % (", ".join(recommends), len(recommended), recommended_kb, " ".join(recommended)))
    else:
        say("It recommends nothing.")
    return common.finish("deb-check")


def gnome_factory(root, source, frame_dump, fixtures):
    """GNOME's thumbnail factory (gnome-desktop, through python3-gi) makes previews with the
    installed thumbnailer; a refused picture gets an error and no preview."""
    if inside(root, ["apt-get", "install", "-y", "--no-install-recommends"] + FACTORY_PACKAGES).returncode != 0:
        common.check(False, "apt installs GNOME's thumbnail factory")
        return
    probe = inside(root, ["bwrap", "--ro-bind", "/usr", "/usr", "--symlink", "usr/lib", "/lib",
                          "--symlink", "usr/lib64", "/lib64", "--proc", "/proc", "--dev", "/dev",
                          "--unshare-all", "/usr/bin/true"], capture=True)
    if probe.returncode != 0:
        say("skipped: GNOME's thumbnail factory: bubblewrap cannot make its namespaces here: "
            + probe.stderr.decode(errors="replace").strip())
        return
    work = os.path.join(root, "tmp", "factory")
    pictures = os.path.join(work, "pictures")
    os.makedirs(pictures)
    frames = common.make_pictures(pictures, frame_dump, fixtures, os.path.join(source, "samples", "Pic002.Pcx"))
    folder = os.path.join(work, "Bilder und Fotos ü")
    os.mkdir(folder)
    good, refused = common.folder_of_pictures(folder, pictures)
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "gnome_factory.py"), work)
    home = "/tmp/factory/home"
    os.makedirs(root + home)
    inner = "/tmp/factory/Bilder und Fotos ü/"
    done = inside(root, ["python3", "/tmp/factory/gnome_factory.py", "image/vnd.zbrush.pcx"]
                  + [inner + n for n in list(good) + list(refused)],
                  env={"HOME": home, "XDG_CACHE_HOME": home + "/.cache"}, capture=True)
    if not common.check(done.returncode == 0, "the factory's client: %s" % done.stderr.decode(errors="replace")[-500:]):
        return
    said = [json.loads(line) for line in done.stdout.decode().splitlines()]
    for record in said:
        name = os.path.basename(record["path"])
        flavour, uri = record["flavour"], record["uri"]
        what = "GNOME's %s preview of %r" % (flavour, name)
        thumbnail = os.path.join(root + home, ".cache", "thumbnails", flavour,
                                 hashlib.md5(uri.encode()).hexdigest() + ".png")
        if name in refused:
            common.check("error" in record and not os.path.exists(thumbnail), "%s: none" % what)
            continue
        if not common.check("error" not in record and os.path.isfile(thumbnail),
                            "%s: made (%s)" % (what, record.get("error"))):
            continue
        common.check_thumbnail(what, thumbnail, FLAVOURS[flavour], frames[good[name]])
        info = Image.open(thumbnail).info
        mtime = int(os.stat(os.path.join(folder, name)).st_mtime)
        common.check(info.get("Thumb::URI") == uri, "%s: Thumb::URI %r" % (what, info.get("Thumb::URI")))
        common.check(info.get("Thumb::MTime") == str(mtime),
                     "%s: Thumb::MTime %r for %d" % (what, info.get("Thumb::MTime"), mtime))
    common.check(len(said) == len(FLAVOURS) * (len(good) + len(refused)), "a line for every picture and size")
    say("GNOME's thumbnail factory: %d previews and %d refusals checked"
        % (len(FLAVOURS) * len(good), len(FLAVOURS) * len(refused)))


def thunar(root, source, frame_dump, fixtures):
    """Xfce's file manager in the clean room: Thunar, tumbler, a virtual display and a session
    bus installed there by apt, and the package's test of Thunar run inside on the installed
    thumbnailer (test_thunar.py), with the pictures and their frames made here beforehand."""
    if inside(root, ["apt-get", "install", "-y", "--no-install-recommends"] + THUNAR_PACKAGES).returncode != 0:
        common.check(False, "apt installs Thunar and what its test runs")
        return
    work = os.path.join(root, "tmp", "thunar")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "pictures"))
    common.make_pictures(os.path.join(work, "pictures"), frame_dump, fixtures,
                         os.path.join(source, "samples", "Pic002.Pcx"))
    for name in ("test_thunar.py", "test_thumbnailer.py", "test_tumbler.py"):
        shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), work)
    for name in ("virtual_display.py", "skips.py", "process_watch.py"):
        if os.path.exists(os.path.join(source, "tests", name)):
            shutil.copy(os.path.join(source, "tests", name), work)
    done = inside(root, ["python3", "/tmp/thunar/virtual_display.py", "1280x1024x24", "python3",
                         "/tmp/thunar/test_thunar.py", "/usr/share/thumbnailers/pcxview.thumbnailer",
                         "/tmp/thunar/pictures", "-", "-", "/usr/libexec/pcxview/pcxview-thumbnailer",
                         "/tmp/thunar/thunar.png"], capture=True)
    said = done.stdout.decode(errors="replace")
    say("\n".join(line for line in said.splitlines() if line.startswith(("FAIL", "thunar:", "skipped"))))
    common.check(done.returncode == 0, "Thunar's previews of the installed thumbnailer in the clean room")
    if os.path.exists(os.path.join(work, "thunar.png")):
        shutil.copy(os.path.join(work, "thunar.png"), os.path.join(os.path.dirname(root), "thunar.png"))


def pcmanfm(root, loader_deb):
    """GdkPixbuf's loader in the clean room: apt installs its package, GdkPixbuf's own trigger
    puts it in the loaders' cache, and PCManFM previews the pictures through it (test_pcmanfm.py,
    inside, with the pictures Thunar's case made)."""
    shutil.copy(loader_deb, os.path.join(root, "tmp"))
    inner = "/tmp/" + os.path.basename(loader_deb)
    if not common.check(inside(root, ["apt-get", "install", "-y", "--no-install-recommends", inner,
                                      "pcmanfm"]).returncode == 0, "apt installs the loader's package and PCManFM"):
        return
    caches = glob.glob(os.path.join(root, "usr/lib/*/gdk-pixbuf-2.0/2.10.0/loaders.cache"))
    cached = "".join(open(c).read() for c in caches)
    module = [m for m in glob.glob(os.path.join(root, "usr/lib/*/gdk-pixbuf-2.0/2.10.0/loaders/libpixbufloader-pcxview.so"))]
    if not common.check(module and '"/%s"' % os.path.relpath(module[0], root) in cached,
                        "GdkPixbuf's trigger put the loader in its cache: %s" % caches):
        return
    inner_module = "/" + os.path.relpath(module[0], root)
    query = "/" + os.path.relpath(glob.glob(os.path.join(root, "usr/lib/*/gdk-pixbuf-2.0/gdk-pixbuf-query-loaders"))[0], root)
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "test_pcmanfm.py"), os.path.join(root, "tmp", "thunar"))
    done = inside(root, ["python3", "/tmp/thunar/virtual_display.py", "1024x768x24", "python3",
                         "/tmp/thunar/test_pcmanfm.py", inner_module, query, "/tmp/thunar/pictures", "-", "-"],
                  capture=True)
    said = done.stdout.decode(errors="replace")
    say("\n".join(line for line in said.splitlines() if line.startswith(("FAIL", "pcmanfm:", "skipped"))))
    common.check(done.returncode == 0, "PCManFM's previews through the installed loader in the clean room")


if __name__ == "__main__":
    sys.exit(main())
