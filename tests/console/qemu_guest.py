"""The console test's guest in QEMU (make_guest.py made it): started, waited for, told what to
run on its serial line, looked at through QEMU's machine protocol (QMP: screendump, keys).

KVM is tried first where /dev/kvm opens, and kept only when a guest really boots under it
within a bound (on some machines the device answers and the guest hangs at once); else the
guest runs under QEMU's own emulation (TCG). Every wait has a bound.
"""
import json
import os
import queue
import socket
import subprocess
import tempfile
import threading
import time

MARK = "pcxview-guest: "
# A booted guest under KVM says it is ready in seconds; under TCG on a busy machine, in well
# under a minute.
KVM_BOOT_SECONDS = 15
TCG_BOOT_SECONDS = 240


# Whether a guest booted under KVM in this run: found out once, by the first guest.
kvm_boots = None


class GuestFailed(Exception):
    pass


class Guest:
    def __init__(self, kernel, initramfs, display="std", log_path=None):
        self.kernel, self.initramfs, self.display = kernel, initramfs, display
        self.folder = tempfile.mkdtemp(prefix="pcxview-console-")
        self.log = open(log_path or os.path.join(self.folder, "serial.log"), "a")
        self.process = None
        self.accelerator = None
        self.seen = []

    # ---- start and end ----------------------------------------------------------------------
    def start(self):
        global kvm_boots
        tried = []
        if kvm_boots is not False and os.access("/dev/kvm", os.R_OK | os.W_OK):
            tried.append("kvm")
            kvm_boots = self._boot("kvm", KVM_BOOT_SECONDS)
            if kvm_boots:
                return
            self.log.write("\n== no boot under KVM within %d s: TCG\n" % KVM_BOOT_SECONDS)
        tried.append("tcg")
        if self._boot("tcg", TCG_BOOT_SECONDS):
            return
        raise GuestFailed("the guest did not boot under %s (serial log: %s)" % (" or ".join(tried), self.log.name))

    def _boot(self, accelerator, bound):
        self.stop()
        self.qmp_path = os.path.join(self.folder, "qmp-%s.sock" % accelerator)
        device = ["-vga", "std"] if self.display == "std" else ["-device", "virtio-vga"]
        command = ["qemu-system-x86_64", "-nodefaults", "-no-user-config", "-accel", accelerator,
                   "-m", "512", "-smp", "1", "-no-reboot", "-display", "none", *device,
                   "-serial", "stdio", "-qmp", "unix:%s,server=on,wait=off" % self.qmp_path,
                   "-kernel", self.kernel, "-initrd", self.initramfs,
                   "-append", "console=ttyS0 loglevel=4 panic=-1 rdinit=/init"]
        if accelerator == "kvm":
            command[1:1] = ["-cpu", "host"]
        self.log.write("\n== %s\n" % " ".join(command))
        self.log.flush()
        self.lines = queue.Queue()
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.log, bufsize=0)
        threading.Thread(target=self._read_serial, args=(self.process, self.lines), daemon=True).start()
        try:
            self.wait_for("ready", bound)
        except GuestFailed:
            return False
        self.accelerator = accelerator
        self._connect_qmp()
        return True

    def _read_serial(self, process, lines):
        pending = b""
        while True:
            chunk = process.stdout.read1(65536) if hasattr(process.stdout, "read1") else os.read(process.stdout.fileno(), 65536)
            if not chunk:
                lines.put(None)
                return
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                text = line.decode("utf-8", "replace").rstrip("\r")
                self.log.write(text[:400] + ("..." if len(text) > 400 else "") + "\n")
                self.log.flush()
                at = text.find(MARK)
                if at >= 0:
                    lines.put(text[at + len(MARK):])

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process = None

    # ---- the serial line ----------------------------------------------------------------------
    def wait_for(self, start, bound):
        """The guest's first line that begins with START not taken yet, within BOUND seconds;
        lines that say something else are kept in self.seen until they are waited for."""
        for at, line in enumerate(self.seen):
            if line.startswith(start):
                del self.seen[at]
                return line[len(start):].strip()
        until = time.monotonic() + bound
        while True:
            left = until - time.monotonic()
            if left <= 0:
                raise GuestFailed("the guest did not say %r within %g s" % (start, bound))
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise GuestFailed("QEMU ended (serial log: %s)" % self.log.name)
            if line.startswith(start):
                return line[len(start):].strip()
            self.seen.append(line)

    def send(self, command):
        self.process.stdin.write(command.encode() + b"\n")
        self.process.stdin.flush()

    def run_for(self, command, start, bound=60):
        """Runs a shell command in the guest that says a line beginning with START; that line."""
        self.send(command)
        said = self.wait_for(start, bound)
        self.wait_for("done", bound)
        return said

    def run(self, command, bound=60):
        """Runs a shell command in the guest, returns its status."""
        self.send(command)
        return int(self.wait_for("done", bound))

    # ---- QMP --------------------------------------------------------------------------------
    def _connect_qmp(self):
        self.qmp = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.qmp.settimeout(60)
        self.qmp.connect(self.qmp_path)
        self.qmp_file = self.qmp.makefile("rwb")
        json.loads(self.qmp_file.readline())  # the greeting
        self.execute("qmp_capabilities")

    def execute(self, command, **arguments):
        self.qmp_file.write(json.dumps({"execute": command, "arguments": arguments}).encode() + b"\n")
        self.qmp_file.flush()
        while True:
            answer = json.loads(self.qmp_file.readline())
            if "return" in answer:
                return answer["return"]
            if "error" in answer:
                raise GuestFailed("QMP %s: %s" % (command, answer["error"]))
            # an event: not what was asked

    def screen(self):
        """The screen as QEMU shows it: (width, height, RGB bytes)."""
        path = os.path.join(self.folder, "screen.ppm")
        self.execute("screendump", filename=path)
        return read_ppm(path)

    def keys(self, *names):
        """Presses the keys named (QEMU's key codes) together, then lets them go."""
        self.execute("send-key", keys=[{"type": "qcode", "data": name} for name in names])


def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + width * height * 3]
    return width, height, pixels


def write_png(path, width, height, pixels):
    """The screen as a PNG, to look at."""
    import struct
    import zlib
    rows = b"".join(b"\0" + pixels[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
