#!/usr/bin/env python3
"""The real pcxview on a terminal that answers none of the view's queries (a pseudo-terminal
of this test's own): the picture comes as character cells, and a key ends the run.

    silent_terminal.py PCXVIEW SCREEN_FIXTURES
"""
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import tempfile
import termios

WAIT_SECONDS = 20


def main():
    pcxview, fixtures = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([fixtures, folder], check=True, stdout=subprocess.DEVNULL)
        picture = os.path.join(folder, "checker.pcx")
        report = os.path.join(folder, "report.txt")
        pid, terminal = pty.fork()
        if pid == 0:
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            env["TERM"] = "xterm-256color"
            out = os.open(report, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.dup2(out, 1)
            os.execve(pcxview, [pcxview, picture], env)
        fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 100, 1000, 800))
        shown = b""
        keyed = False
        while True:
            ready, _, _ = select.select([terminal], [], [], WAIT_SECONDS)
            if not ready:
                print("FAIL: the terminal was sent nothing more for %d s" % WAIT_SECONDS)
                os.kill(pid, 9)
                return 1
            try:
                got = os.read(terminal, 65536)
            except OSError:
                got = b""
            if not got:
                break
            shown += got
            # The picture is there once the cells of its last row are, the colours reset and
            # the cursor put back: then the key.
            if not keyed and shown.count(b"\x1b[38;") > 1000 and shown.endswith(b"\x1b[0m\x1b8"):
                os.write(terminal, b"x")
                keyed = True
        _, status = os.waitpid(pid, 0)
        failed = []
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
            failed.append("the run ended with status %d" % status)
        if not keyed:
            failed.append("no picture in cells was drawn")
        queries = shown.find(b"\x1b[c")
        if queries < 0:
            failed.append("the terminal was not asked what it can draw")
        if b"\x1bP" in shown[queries:] or b"\x1b_G" in shown[queries:]:
            failed.append("an image was sent to a terminal that said nothing of images")
        with open(report, "rb") as f:
            if not f.read().startswith(b"PCX BytesPerLine"):
                failed.append("no report")
        for line in failed:
            print("FAIL: " + line)
        if not failed:
            print("a terminal that answers nothing gets the picture in cells")
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
