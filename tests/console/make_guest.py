#!/usr/bin/env python3
"""Makes the console test's guest: an initramfs (a cpio archive of the kernel's "newc" form)
holding busybox's static build as its shell and tools, the built pcxview and its monitor with
every library they load (libdrm and libchafa are loaded at run time: named here), the kernel's
DRM modules for QEMU's two displays with what they depend on, the test's pictures, and the
guest's init (guest_init.sh).

    make_guest.py BUILD KERNEL_ROOT PICTURES OUT [--fbi]

With --fbi, Debian's fbi too (the bench's peer), with its libraries, fontconfig's settings and
the one font it draws its text with; PICTURES' PNG files come along then.

KERNEL_ROOT is Debian's kernel package unpacked (boot/vmlinuz-*, lib/modules/VERSION/...).
Prints the kernel's path.
"""
import glob
import os
import re
import subprocess
import sys

# The display drivers, by QEMU's device: -vga std (bochs) and -device virtio-vga.
MODULES = ["drm", "drm_kms_helper", "bochs", "virtio_pci", "virtio_dma_buf", "virtio-gpu"]
# What the monitor opens at run time, beside what it links.
LOADED_LIBRARIES = ["libdrm.so.2", "libchafa.so.0"]
PROGRAMS = ["pcxview", "pcxview-monitor"]
# The font fontconfig gives fbi for its text ("monospace").
FBI_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"


class Archive:
    """A newc cpio archive, written as it is added to."""

    def __init__(self, path):
        self.out = open(path, "wb")
        self.inode = 1
        self.names = set()

    def entry(self, name, mode, data=b""):
        name = name.lstrip("/")
        if name in self.names:
            return
        self.names.add(name)
        encoded = name.encode() + b"\0"
        fields = [self.inode, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(encoded), 0]
        self.inode += 1
        self.out.write(b"070701" + b"".join(b"%08X" % f for f in fields) + encoded)
        self.out.write(b"\0" * (-(110 + len(encoded)) % 4) + data + b"\0" * (-len(data) % 4))

    def folder(self, name):
        parts = name.strip("/").split("/")
        for i in range(1, len(parts) + 1):
            self.entry("/".join(parts[:i]), 0o40755)

    def file(self, name, data, executable=False):
        self.folder(os.path.dirname(name))
        self.entry(name, (0o100755 if executable else 0o100644), data)

    def link(self, name, target):
        self.folder(os.path.dirname(name))
        self.entry(name, 0o120777, target.encode())

    def close(self):
        self.entry("TRAILER!!!", 0)
        self.out.close()


def depends(module_path):
    """The modules a .ko needs, from its .modinfo strings."""
    data = open(module_path, "rb").read()
    found = re.search(rb"(?:^|\0)depends=([^\0]*)\0", data)
    return [name for name in found.group(1).decode().split(",") if name] if found else []


def modules_in_order(kernel_root):
    """The modules' paths, each after those it depends on."""
    (tree,) = glob.glob(os.path.join(kernel_root, "lib/modules/*/kernel"))
    by_name = {}
    for path in glob.glob(os.path.join(tree, "**/*.ko"), recursive=True):
        by_name[os.path.basename(path)[:-3].replace("-", "_")] = path
    order = []

    def add(name):
        path = by_name[name.replace("-", "_")]
        if path in order:
            return
        for needed in depends(path):
            add(needed)
        order.append(path)

    for name in MODULES:
        add(name)
    return order


def libraries(paths):
    """Every shared library the files load through the dynamic linker, with the linker."""
    found = set()
    for path in paths:
        listing = subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout
        for line in listing.splitlines():
            match = re.search(r"(/\S+) \(0x", line)
            if match:
                found.add(os.path.realpath(match.group(1)) + "|" + match.group(1))
    return found


def find_library(name):
    for folder in ["/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu"]:
        if os.path.exists(os.path.join(folder, name)):
            return os.path.join(folder, name)
    sys.exit("make_guest: %s is not installed" % name)


def main():
    build, kernel_root, pictures, out = sys.argv[1:5]
    with_fbi = "--fbi" in sys.argv[5:]
    (kernel,) = glob.glob(os.path.join(kernel_root, "boot/vmlinuz-*"))
    archive = Archive(out)
    archive.file("init", open(os.path.join(os.path.dirname(__file__), "guest_init.sh"), "rb").read(), True)
    archive.file("bin/busybox", open("/bin/busybox", "rb").read(), True)
    for folder in ["proc", "sys", "dev", "tmp", "run"]:
        archive.folder(folder)
    # root, and a user in no group (not in video: the display's device is not theirs).
    archive.file("etc/passwd", b"root:x:0:0:root:/:/bin/sh\nviewer:x:1000:1000:viewer:/tmp:/bin/sh\n")
    archive.file("etc/group", b"root:x:0:\nviewer:x:1000:\nvideo:x:44:\n")
    order = []
    for path in modules_in_order(kernel_root):
        name = os.path.basename(path)
        archive.file("modules/" + name, open(path, "rb").read())
        order.append(name)
    archive.file("modules/order", ("\n".join(order) + "\n").encode())
    programs = [os.path.join(build, program) for program in PROGRAMS]
    for path in programs:
        archive.file("opt/pcxview/" + os.path.basename(path), open(path, "rb").read(), True)
    if with_fbi:
        programs.append("/usr/bin/fbi")
        archive.file("bin/fbi", open("/usr/bin/fbi", "rb").read(), True)
        for folder, _, names in os.walk("/etc/fonts"):
            for name in names:
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    archive.link(path, os.readlink(path))
                elif os.path.isfile(path):
                    archive.file(path, open(path, "rb").read())
        archive.file(FBI_FONT, open(FBI_FONT, "rb").read())
        archive.folder("var/cache/fontconfig")  # its cache, made at its first run
    loaded = [find_library(name) for name in LOADED_LIBRARIES]
    for entry in sorted(libraries(programs + loaded) | {os.path.realpath(p) + "|" + p for p in loaded}):
        real, named = entry.split("|")
        archive.file(real, open(real, "rb").read(), True)
        if named != real:
            archive.link(named, real)
    for picture in sorted(os.listdir(pictures)):
        if picture.endswith(".pcx") or (with_fbi and picture.endswith(".png")):
            archive.file("pictures/" + picture, open(os.path.join(pictures, picture), "rb").read())
    archive.close()
    print(kernel)


if __name__ == "__main__":
    main()
