#!/usr/bin/env python3
"""The Debian package: built from the tree without its unit tests, checked by lintian,
unpacked into a scratch folder (never installed: tests that run at once must not share
dpkg's lock), and its files used as a user and a file manager use them.

    test_package.py SOURCE WORK FRAME_DUMP FIXTURES
"""
import configparser
import os
import re
import subprocess
import sys
import tempfile
import glob
from xml.etree import ElementTree

failures = []

REPORT = [
    "PCX BytesPerLine:   320",
    "PCX X Size      :   320",
    "PCX Y Size      :   200",
    "PCX XMin        :   0",
    "PCX YMin        :   0",
    "PCX XMax        :   319",
    "PCX YMax        :   199",
]
STAMP = re.compile(r"^\d\d:\d\d:\d\d:\d{1,2}$")


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)
    return condition


def main():
    source, work, frame_dump, fixtures = (os.path.abspath(a) for a in sys.argv[1:5])
    env = dict(os.environ, DEB_BUILD_OPTIONS="nocheck", JOBS=os.environ.get("JOBS", "2"))
    built = subprocess.run([os.path.join(source, "scripts", "build_deb.sh"), work], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(built.stdout)
    # The script fails on the build and on any error or warning of lintian's.
    if not check(built.returncode == 0, "the package builds, lintian-clean"):
        return finish()
    debs = glob.glob(os.path.join(work, "pcxview_*_*.deb"))
    if not check(len(debs) == 1, "one package: %s" % debs):
        return finish()
    deb = debs[0]

    root = os.path.join(work, "root")
    subprocess.run(["rm", "-rf", root], check=True)
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    arch = subprocess.run(["dpkg-deb", "-f", deb, "Architecture"], check=True,
                          stdout=subprocess.PIPE, text=True).stdout.strip()
    files = [
        "usr/bin/pcxview",
        "usr/bin/pcxview-open",
        "usr/libexec/pcxview/pcxview-monitor",
        "usr/libexec/pcxview/pcxview-thumbnailer",
        "usr/share/man/man1/pcxview.1.gz",
        "usr/share/applications/pcxview.desktop",
        "usr/share/thumbnailers/pcxview.thumbnailer",
        "usr/share/doc/pcxview/copyright",
    ]
    if arch in ("amd64", "i386"):
        files.append("usr/share/pcxview/PCXVIEW.COM")
    for name in files:
        check(os.path.isfile(os.path.join(root, name)), "the package holds " + name)

    # What the monitor (the window: XCB, its keysyms and its extensions; the terminal view:
    # libchafa and terminfo's libtinfo) opens at run time is no linked library: Depends names
    # it by hand.
    # pcxview-open draws its message box itself with libX11: SDL2 is neither depended on nor
    # recommended. Every library a program names, linked or opened, must come with the
    # package or its recommendations.
    def field(name):
        value = subprocess.run(["dpkg-deb", "-f", deb, name], check=True,
                               stdout=subprocess.PIPE, text=True).stdout.strip()
        return value, {re.split(r"[\s(]", d.strip())[0] for d in value.split(",") if d.strip()}
    depends, depended = field("Depends")
    recommends, recommended = field("Recommends")
    for package in ("libx11-6", "libxcb1", "libxcb-keysyms1", "libxcb-render0", "libxcb-shm0", "libxcb-xkb1",
                    "libchafa0", "libtinfo6",
                    "libpng16-16", "zlib1g"):
        check(package in depended, "Depends names %s: %s" % (package, depends))
    check("libsdl2-2.0-0" not in depended | recommended,
          "SDL2 is no dependency nor recommendation: %s; %s" % (depends, recommends))
    for program, soname in named_libraries(root):
        owners = subprocess.run(["dpkg-query", "-S", "*/" + soname], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True).stdout
        packages = {line.split(":")[0] for line in owners.splitlines()}
        check(packages & (depended | recommended),
              "%s opens %s, of %s, which neither Depends nor Recommends names: %s; %s"
              % (program, soname, sorted(packages) or "no installed package", depends, recommends))

    # pcxview holds glibc's static code: Built-Using names the glibc it was built with.
    # (The machine's own architecture's, where other architectures' are installed beside it.)
    arch = subprocess.run(["dpkg", "--print-architecture"], check=True, stdout=subprocess.PIPE,
                          text=True).stdout.strip()
    glibc = subprocess.run(["dpkg-query", "-f", "${source:Package} (= ${source:Version})", "-W",
                            "libc6-dev:" + arch], check=True, stdout=subprocess.PIPE, text=True).stdout
    built_using, _ = field("Built-Using")
    check(glibc in [u.strip() for u in built_using.split(",")],
          "Built-Using names %s: %r" % (glibc, built_using))

    # Every tag lintian has, at its most pedantic, is overridden with a reason (the comment it
    # shows above the override); build_deb.sh has failed on any other.
    shown = subprocess.run(["lintian", "--pedantic", "--display-info", "--show-overrides", deb],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    lines = shown.splitlines()
    for n, line in enumerate(lines):
        if line.startswith("O: "):
            check(n > 0 and lines[n - 1].startswith("N: "), "lintian's override has no reason: " + line)
        else:
            check(line.startswith("N: "), "lintian: " + line)

    run_program(root, os.path.join(source, "samples", "Pic002.Pcx"))

    for entry in glob.glob(os.path.join(root, "usr/share/applications/*.desktop")):
        done = subprocess.run(["desktop-file-validate", entry], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        check(done.returncode == 0 and done.stdout == "",
              "desktop-file-validate %s: %s" % (os.path.basename(entry), done.stdout))
    check_metainfo(source, root)
    for page in glob.glob(os.path.join(root, "usr/share/man/man*/*")):
        done = subprocess.run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="80"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        check(done.returncode == 0 and done.stderr == "",
              "man --warnings %s: %s" % (os.path.basename(page), done.stderr))
    # What whatis and apropos show of each page (a .so link is its page's): the NAME line as
    # man-db reads it, with no escape it cannot render (dropped, it leaves two blanks) or keep.
    pages = [p for p in glob.glob(os.path.join(root, "usr/share/man/man*/*")) if not os.path.islink(p)]
    for page in pages:
        done = subprocess.run(["lexgrog", page], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True)
        if done.returncode == 2 and "can't resolve" in done.stderr:
            continue  # a .so link
        names = re.findall(r'"(.*)"', done.stdout)
        check(done.returncode == 0 and names and not any("  " in n or "\\" in n for n in names),
              "whatis %s: %s%s" % (os.path.basename(page), done.stdout, done.stderr))

    check_loader_package(work, frame_dump, fixtures, os.path.join(source, "samples", "Pic002.Pcx"))

    thumbnails = subprocess.run(
        [sys.executable, os.path.join(os.path.dirname(__file__), "test_thumbnailer.py"),
         os.path.join(root, "usr/share/thumbnailers/pcxview.thumbnailer"), frame_dump, fixtures,
         os.path.join(source, "samples", "Pic002.Pcx"), "--root", root])
    check(thumbnails.returncode == 0, "the packaged thumbnailer through its entry")
    return finish()


def check_loader_package(work, frame_dump, fixtures, sample):
    """GdkPixbuf's loader, a package of its own: the module in the folder where Debian's
    GdkPixbuf finds its loaders, whose cache GdkPixbuf's own trigger on that folder updates,
    so no maintainer script; the main package holds none of it and needs no GdkPixbuf. The
    unpacked module passes the loader's test."""
    debs = glob.glob(os.path.join(work, "pcxview-pixbuf-loader_*_*.deb"))
    if not check(len(debs) == 1, "the loader's package: %s" % debs):
        return
    root = os.path.join(work, "loader-root")
    subprocess.run(["rm", "-rf", root], check=True)
    subprocess.run(["dpkg-deb", "-x", debs[0], root], check=True)
    folder = subprocess.run(["pkg-config", "--variable=gdk_pixbuf_moduledir", "gdk-pixbuf-2.0"], check=True,
                            stdout=subprocess.PIPE, text=True).stdout.strip()
    module = os.path.join(root, folder.lstrip("/"), "libpixbufloader-pcxview.so")
    check(os.path.isfile(module), "the loader's package holds " + module)
    control = subprocess.run(["dpkg-deb", "--ctrl-tarfile", debs[0]], check=True, stdout=subprocess.PIPE).stdout
    scripts = [n for n in subprocess.run(["tar", "-t"], input=control, stdout=subprocess.PIPE, check=True)
               .stdout.decode().split() if os.path.basename(n) in ("preinst", "postinst", "prerm", "postrm")]
    check(not scripts, "the loader's package has no maintainer script: %s" % scripts)
    triggers = glob.glob("/var/lib/dpkg/info/libgdk-pixbuf-2.0-0:*.triggers")
    watched = " ".join(open(t).read() for t in triggers)
    check("interest-noawait " + folder in watched, "GdkPixbuf's trigger watches %s: %s" % (folder, triggers))
    depends = subprocess.run(["dpkg-deb", "-f", debs[0], "Depends"], check=True, stdout=subprocess.PIPE,
                             text=True).stdout
    check("libgdk-pixbuf-2.0-0" in depends, "the loader's package depends on GdkPixbuf: " + depends)
    main = glob.glob(os.path.join(work, "pcxview_*_*.deb"))[0]
    main_depends = subprocess.run(["dpkg-deb", "-f", main, "Depends"], check=True, stdout=subprocess.PIPE,
                                  text=True).stdout
    check("gdk-pixbuf" not in main_depends, "the main package needs no GdkPixbuf: " + main_depends)
    query = subprocess.run(["pkg-config", "--variable=gdk_pixbuf_query_loaders", "gdk-pixbuf-2.0"], check=True,
                           stdout=subprocess.PIPE, text=True).stdout.strip()
    loaded = subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "test_pixbuf_loader.py"),
                             module, query, frame_dump, fixtures, sample])
    check(loaded.returncode == 0, "the packaged loader through GdkPixbuf")


def check_metainfo(source, root):
    """The AppStream metainfo: its id is the maintainer's domain reversed and the program's name,
    it validates at its most pedantic (offline), it launches a desktop entry of the package,
    opens what that entry opens, shows its icon, and says the licence and the version the
    package says."""
    maintainer = subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(source, "debian/changelog"),
                                 "-S", "Maintainer"], check=True, stdout=subprocess.PIPE,
                                text=True).stdout
    version = subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(source, "debian/changelog"),
                              "-S", "Version"], check=True, stdout=subprocess.PIPE,
                             text=True).stdout.strip()
    domain = re.search(r"@([\w.-]+)>", maintainer).group(1)
    component_id = ".".join(reversed(domain.split("."))) + ".pcxview"
    found = glob.glob(os.path.join(root, "usr/share/metainfo/*"))
    path = os.path.join(root, "usr/share/metainfo", component_id + ".metainfo.xml")
    if not check(found == [path], "the metainfo is %s: %s" % (component_id, found)):
        return
    done = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", path],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    # Information only, and that only for the id: the validator knows no reserved top-level
    # domain such as the one of today's address.
    said = [line for line in done.stdout.splitlines() if re.match(r"[EWIP]: ", line)
            and not line.endswith("cid-maybe-not-rdns " + component_id)]
    check(done.returncode == 0 and not said, "appstreamcli validate --pedantic: %s" % done.stdout)

    component = ElementTree.parse(path).getroot()
    check(component.findtext("id") == component_id, "the metainfo's id: %r" % component.findtext("id"))
    launched = [e.text for e in component.findall("launchable[@type='desktop-id']")]
    entries = [os.path.join(root, "usr/share/applications", name) for name in launched]
    if check(len(entries) == 1 and os.path.isfile(entries[0]),
             "the metainfo launches a desktop entry of the package: %s" % launched):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entries[0], encoding="utf-8")
        opened = set(parser["Desktop Entry"]["MimeType"].rstrip(";").split(";"))
        provided = {e.text for e in component.findall("provides/mediatype")}
        check(provided == opened, "the metainfo's media types %s, the entry's %s" % (provided, opened))
        icons = [e.text for e in component.findall("icon[@type='stock']")]
        named = parser["Desktop Entry"].get("Icon")
        check(icons == [named] and glob.glob(os.path.join(root, "usr/share/icons/hicolor/*/apps", "%s.*" % named)),
              "the metainfo's icon %s is the entry's, %s, and in the package" % (icons, named))
    with open(os.path.join(root, "usr/share/doc/pcxview/copyright"), encoding="utf-8") as f:
        licences = set(re.findall(r"^License: (\S+)", f.read(), re.M))
    spdx = {"Expat": "MIT"}
    check({spdx.get(l, l) for l in licences} == {component.findtext("project_license")},
          "the metainfo's licence %r, the copyright's %s" % (component.findtext("project_license"), licences))
    releases = [e.get("version") for e in component.findall("releases/release")]
    check(releases[:1] == [version], "the metainfo's latest release %s, the package's %s" % (releases, version))


def named_libraries(root):
    """(program, soname) for each shared library named in the package's programs."""
    found = set()
    for folder in ("usr/bin", "usr/libexec/pcxview"):
        for name in sorted(os.listdir(os.path.join(root, folder))):
            with open(os.path.join(root, folder, name), "rb") as f:
                data = f.read()
            if data.startswith(b"\x7fELF"):
                for soname in set(re.findall(rb"lib[\w+.-]*\.so\.\d+", data)):
                    found.add((name, soname.decode()))
    return sorted(found)


def run_program(root, sample):
    """The unpacked program as a script runs it: no display, no terminal, stdin redirected."""
    program = os.path.join(root, "usr/bin/pcxview")
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    with tempfile.TemporaryDirectory() as folder:
        with open(sample, "rb") as f:
            picture = f.read()
        with open(os.path.join(folder, "good.pcx"), "wb") as f:
            f.write(picture)
        with open(os.path.join(folder, "bad.pcx"), "wb") as f:
            f.write(b"\x00" + picture[1:])
        cases = [
            # picture, exit code, report lines, stderr
            ("good.pcx", 0, REPORT, ""),
            ("bad.pcx", 11, [], "Error: This is not a valid PCX image file.\n"),
        ]
        for name, code, report, error in cases:
            with open(os.devnull, "rb") as stdin:
                done = subprocess.run([program, name], cwd=folder, env=env, stdin=stdin,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      start_new_session=True, timeout=60)
            what = "pcxview %s" % name
            check(done.returncode == code, "%s: exit %d" % (what, done.returncode))
            check(done.stderr.decode() == error, "%s: stderr %r" % (what, done.stderr))
            lines = done.stdout.decode().split("\r\n")
            if report:
                check(lines[:7] == report and len(lines) == 10 and lines[9] == ""
                      and all(STAMP.match(line) for line in lines[7:9]),
                      "%s: report %r" % (what, done.stdout))
            else:
                check(done.stdout == b"", "%s: no report %r" % (what, done.stdout))


def finish():
    print("package: %s" % ("%d failed" % len(failures) if failures else "all passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
