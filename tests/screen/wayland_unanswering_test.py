#!/usr/bin/env python3
"""A compositor that stops answering once the Wayland window is shown never holds the run, as
a frozen X server does not (unanswering_test.sh):

    wayland_unanswering_test.py PCXVIEW SCREEN_FIXTURES

sway, headless, is stopped (SIGSTOP) once the window shows the picture and pcxview waits for
its key; then each way out of the run must end it within BOUND seconds, with its exit code,
its report where it gives one, the terminal's settings as they were, and neither pcxview nor
its monitor left running: a key on stdin, SIGTERM, SIGHUP, pcxview killed, a key typed in its
terminal, its terminal closed, and a resize or Ctrl+F5 asked of sway as it stops (whatever of
it came before the stop) followed by a key. sway is let go again after each, and the window goes."""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import process_watch  # noqa: E402
import skips  # noqa: E402
from wayland_sway_test import WAIT, started_sway  # noqa: E402

# The time a way out may take with the compositor stopped: pcxview gives a window's monitor
# 50 ms before it kills it, and nothing else it does waits on the compositor.
BOUND = 10
REPORT = "PCX X Size      :   320"


class Run:
    """pcxview on the noise in its Wayland window: with stdin a pipe, or on a terminal of the
    test's own (a pseudo-terminal), its report and stderr in files."""

    def __init__(self, sway, pcxview, work, on_terminal):
        self.work, self.master, self.stdin, self.process = work, None, None, None
        self.report, self.errors = os.path.join(work, "report.txt"), os.path.join(work, "stderr.txt")
        env = dict(sway.env, TERM="xterm-256color")
        env.pop("SWAYSOCK", None)
        if on_terminal:
            pid, self.master = pty.fork()
            if pid == 0:
                os.chdir(work)
                for fd, path in ((1, self.report), (2, self.errors)):
                    os.dup2(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), fd)
                os.execve(pcxview, [pcxview, "noise.pcx"], env)
            self.pid = pid
        else:
            reader, self.stdin = os.pipe()
            with open(self.report, "wb") as out, open(self.errors, "wb") as err:
                self.process = subprocess.Popen([pcxview, "noise.pcx"], cwd=work, env=env, stdin=reader, stdout=out,
                                                stderr=err, start_new_session=True)
            os.close(reader)
            self.pid = self.process.pid
        self.status = None

    def drain(self):
        """What pcxview writes on its terminal, read so that it never waits on it."""
        while self.master is not None and select.select([self.master], [], [], 0)[0]:
            try:
                if not os.read(self.master, 65536):
                    return
            except OSError:
                return

    def monitor(self):
        monitors = process_watch.children(self.pid)
        return monitors[0] if monitors else None

    def in_key_wait(self):
        self.drain()
        monitor = self.monitor()
        return monitor is not None and process_watch.asleep_in(self.pid, ("271",)) and \
            process_watch.asleep_in(monitor, ("7", "271"))

    def ended(self):
        """pcxview's exit code once it has ended (waited for), else None."""
        self.drain()
        if self.process is not None:
            return self.process.poll()
        if self.status is None:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                self.status = os.waitstatus_to_exitcode(status)
        return self.status

    def close(self):
        for fd in (self.master, self.stdin):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.master = self.stdin = None


def key_on_stdin(run):
    os.write(run.stdin, b"x")


def signal_to(sig):
    return lambda run: os.kill(run.pid, sig)


def key_typed(run):
    os.write(run.master, b"x")


def terminal_closed(run):
    os.close(run.master)
    run.master = None


# (what, on a terminal, what sway is asked as it stops, the way out, the exit code, a report):
# SIGTERM and SIGHUP end pcxview as a break does; killed, or with its terminal gone, it has no
# code of its own to give.
WAYS_OUT = [
    ("a key on stdin", False, None, key_on_stdin, 0, True),
    ("SIGTERM", False, None, signal_to(signal.SIGTERM), 255, False),
    ("SIGHUP", False, None, signal_to(signal.SIGHUP), 255, False),
    ("pcxview killed", False, None, signal_to(signal.SIGKILL), -signal.SIGKILL, False),
    ("a key typed in its terminal", True, None, key_typed, 0, True),
    ("its terminal closed", True, None, terminal_closed, None, False),
    ("a resize asked as sway stops, then a key on stdin", False, ["swaymsg", '[app_id="pcxview"] resize set 700 500'],
     key_on_stdin, 0, True),
    ("Ctrl+F5 typed as sway stops, then a key on stdin", False, ["wtype", "-M", "ctrl", "-k", "F5", "-m", "ctrl"],
     key_on_stdin, 0, True),
]


def way_out(sway, pcxview, work, row, fail):
    what, on_terminal, asked, act, code, reported = row
    fresh = None
    if on_terminal:  # what a terminal's settings are before anyone changes them
        ends = os.openpty()
        fresh = termios.tcgetattr(ends[0])
        os.close(ends[0])
        os.close(ends[1])
    run = Run(sway, pcxview, work, on_terminal)
    asking = None
    try:
        process_watch.wait_for("the window and the key wait", lambda: run.in_key_wait() and sway.view(), WAIT)
        monitor = run.monitor()
        if asked:
            asking = subprocess.Popen(asked, env=sway.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.kill(sway.process.pid, signal.SIGSTOP)
        process_watch.wait_for("sway stopped", lambda: process_watch.state(sway.process.pid) == "T", WAIT)
        settings = termios.tcgetattr(run.master) if on_terminal else None
        act(run)
        try:
            status = process_watch.wait_for("pcxview's end", lambda: run.ended() is not None and [run.ended()], BOUND)[0]
        except process_watch.Failure:
            fail("%s: pcxview still runs %d s later, in %s" % (
                what, BOUND, process_watch.read_text("/proc/%d/syscall" % run.pid).split()[:1]))
            os.kill(run.pid, signal.SIGKILL)
            return
        try:
            process_watch.wait_for("the monitor's end", lambda: not process_watch.alive(monitor), BOUND)
        except process_watch.Failure:
            fail("%s: the monitor is left running, in %s" % (
                what, process_watch.read_text("/proc/%d/syscall" % monitor).split()[:1]))
            os.kill(monitor, signal.SIGKILL)
        said = process_watch.read_text(run.errors)
        if code is not None and status != code:
            fail("%s: exit code %s, not %s; said %r" % (what, status, code, said))
        if reported and REPORT not in process_watch.read_text(run.report):
            fail("%s: no report; said %r" % (what, said))
        if on_terminal and run.master is not None and termios.tcgetattr(run.master) != fresh:
            fail("%s: the terminal's settings are not given back (%s while it waited)" % (
                what, "raw" if settings != fresh else "as before"))
    except process_watch.Failure as failure:
        fail("%s: %s; said %r" % (what, failure, process_watch.read_text(run.errors)))
        os.kill(run.pid, signal.SIGKILL)
    finally:
        os.kill(sway.process.pid, signal.SIGCONT)
        if asking is not None:
            try:
                asking.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                asking.kill()
                asking.wait()
        if run.ended() is None:
            os.kill(run.pid, signal.SIGKILL)
            process_watch.wait_for("pcxview killed", lambda: run.ended() is not None, WAIT)
        run.close()
    process_watch.wait_for("the window gone", lambda: sway.view() is None, WAIT)


def main():
    pcxview, fixtures = (os.path.abspath(p) for p in sys.argv[1:3])
    skips.require_programs("sway", "swaymsg", "grim", "wtype", "setpriv")
    work = tempfile.mkdtemp()
    failures = []

    def fail(text):
        print("FAIL: " + text)
        failures.append(text)
    subprocess.run([fixtures, work], check=True, stdout=subprocess.DEVNULL)
    sway = started_sway("1", work)
    try:
        for row in WAYS_OUT:
            way_out(sway, pcxview, work, row, fail)
    finally:
        os.kill(sway.process.pid, signal.SIGCONT)
        sway.stop()
        shutil.rmtree(work, ignore_errors=True)
    if not failures:
        print("a stopped compositor: every way out ended the run within %d s, nothing left" % BOUND)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
