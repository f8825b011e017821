#!/usr/bin/env python3
"""The real pcxview on pseudo-terminals of this test's own at the end of a slow link:

- answers to the terminal view's questions that come late: whenever they come (after a key
  typed before them, too), none is echoed and none is left for the shell, and the
  terminal's settings are as they were;
- answers no terminal means (an XOFF among them, strings within strings): the run never
  hangs, the terminal's output is never left stopped, and what parses of them is taken;
- a monitor killed while the picture waits: the report, and a line that says so;
- a terminal that reads slowly (SLOW_BYTES every 10 ms, about 1.6 KB/s): a key, Ctrl-C, a
  stop act while the picture is still on its way, and the terminal gets its screen back
  without the rest of it.

    slow_terminal.py PCXVIEW SCREEN_FIXTURES

The test holds the terminal's slave side open, as the shell that started pcxview would, so
that what the run leaves unread stays there to be seen. Every wait is for a state (bytes on
the terminal, a process asleep in its wait, the input read), bounded by DEADLINE.
"""
import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
import process_watch  # noqa: E402
from process_watch import Failure, alive, children, read_text, state  # noqa: E402,F401

DEADLINE = 20
SLOW_BYTES = 16
GIVEN_BACK = b"\x1b[?1049l"
QUERIES_END = b"\x1b[c"
# What a VT340-like terminal answers: colour registers, the largest image, the attributes.
ANSWERS = b"\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;16;22;28c"


def wait_for(what, condition):
    return process_watch.wait_for(what, condition, DEADLINE)


def asleep_in_wait(pid):
    return process_watch.asleep_in(pid, ("7", "271", "73"))


def pending(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


class Terminal:
    def __init__(self, pcxview, picture, folder, stdin_terminal, env=None):
        self.slow = False
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 100, 0, 0))
        self.before = termios.tcgetattr(self.slave)
        self.shown = b""
        report = os.path.join(folder, "report.txt")
        self.report = report
        errors = os.path.join(folder, "stderr.txt")
        self.errors = errors
        extra = env
        self.pid = os.fork()
        if self.pid == 0:
            os.setsid()
            fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
            os.dup2(os.open(os.devnull, os.O_RDONLY) if not stdin_terminal else self.slave, 0)
            os.dup2(os.open(report, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 1)
            os.dup2(os.open(errors, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 2)
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "STY")}
            env.update(TERM="xterm-256color", LANG="C.UTF-8", **(extra or {}))
            os.execve(pcxview, [pcxview, picture], env)

    def drain(self, seconds=0):
        """What the run has written to the terminal since the last look."""
        got = b""
        while select.select([self.master], [], [], seconds)[0]:
            try:
                chunk = os.read(self.master, SLOW_BYTES if self.slow else 65536)
            except OSError:
                break
            if not chunk:
                break
            got += chunk
            seconds = 0
            if self.slow:
                break
        self.shown += got
        return got

    def until_written(self, what, text):
        wait_for(what, lambda: self.drain(0.05) is not None and text in self.shown)

    def in_key_wait(self):
        # Both asleep without a bound: while the view asks the terminal what it can draw, both
        # sleep too, counting down the view's wait for the answers.
        def waiting():
            self.drain()
            monitors = children(self.pid)
            return len(monitors) == 1 and process_watch.asleep_without_bound(self.pid) and \
                process_watch.asleep_without_bound(monitors[0])
        wait_for("the key wait", waiting)

    def key(self, byte=b"x"):
        os.write(self.master, byte)
        wait_for("the key to be read", lambda: pending(self.slave) == 0)

    def end(self, code=0):
        def ended():
            self.drain()
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            return (pid, status) if pid else None
        _, status = wait_for("the run's end", ended)
        self.drain()
        failures = []
        if os.waitstatus_to_exitcode(status) != code:
            failures.append("exit status %d, wanted %d" % (os.waitstatus_to_exitcode(status), code))
        if code == 0 and not read_text(self.report).startswith("PCX BytesPerLine"):
            failures.append("no report")
        if termios.tcgetattr(self.slave) != self.before:
            failures.append("the terminal's settings changed")
        if pending(self.slave):
            failures.append("%d bytes left for the shell: %r" % (pending(self.slave), os.read(self.slave, 4096)))
        return failures

    def ended_slowly(self, code):
        """The run's end while the picture was still on its way: the screen given back
        without the rest of the picture."""
        def ended():
            self.drain()
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            return (pid, status) if pid else None
        _, status = wait_for("the run's end", ended)
        self.slow = False
        self.drain()
        failures = []
        if os.waitstatus_to_exitcode(status) != code:
            failures.append("exit status %d, not %d" % (os.waitstatus_to_exitcode(status), code))
        drawn = self.shown[self.shown.rfind(b"\x1b[?1049h"):]
        if not drawn.endswith(GIVEN_BACK):
            failures.append("the screen was not given back last")
        if drawn.count(b"\xe2\x96\x80") >= 100 * 37:
            failures.append("the whole picture was written before the run ended")
        return failures

    def echoed(self, answers):
        """Whether any of the answers came back as the terminal's echo, waiting a moment for it
        (an echo comes at once; its absence can only be waited out)."""
        got = self.drain(0.5)
        return b"[?63;" in got or b"[?1;0;256S" in got

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass
        os.close(self.master)
        os.close(self.slave)


def answers_after_the_key(t):
    # The key comes before the answers do: they come once the key has been read.
    t.until_written("the questions", QUERIES_END)
    t.in_key_wait()
    t.key()
    os.write(t.master, ANSWERS)
    failures = t.end()
    if b"[?63;" in t.shown:
        failures.append("the answers were echoed")
    return failures


def answers_before_the_key_wait(t):
    # The answers come after the view stopped waiting for them and before the key wait:
    # pcxview is held stopped in between.
    t.until_written("the questions", QUERIES_END)
    os.kill(t.pid, signal.SIGSTOP)
    t.until_written("the view's screen", b"\x1b[?1049h")
    os.write(t.master, ANSWERS)
    failures = ["the answers were echoed before the key wait"] if t.echoed(ANSWERS) else []
    os.kill(t.pid, signal.SIGCONT)
    t.in_key_wait()
    t.key()
    return failures + t.end()


def key_before_the_answers(t):
    # A key typed at once, read among the answers awaited; the answers come once the view
    # has stopped waiting for them and the key has ended the wait (the run has ended, or
    # waits for them on its raw terminal): they are read off all the same.
    t.until_written("the questions", QUERIES_END)
    t.key()
    wait_for("the key's end of the wait", lambda: t.drain() is not None and (
        state(t.pid) == "Z" or not termios.tcgetattr(t.slave)[0] & termios.ICRNL))
    os.write(t.master, ANSWERS)
    failures = t.end()
    if b"[?63;" in t.shown:
        failures.append("the answers were echoed")
    return failures


def no_answer_ever(t):
    t.until_written("the questions", QUERIES_END)
    t.in_key_wait()
    t.key()
    return t.end()


def no_answer_then(way_out, code):
    """No answer while the view waited for them (the terminal left without echo for the late
    ones), then the run ended another way than by a key: the settings come back all the same."""
    def run(t):
        t.until_written("the questions", QUERIES_END)
        t.in_key_wait()
        way_out(t)
        return t.end(code)
    return run


def monitor_killed_reading_late(t):
    # Once the view has said that the key is the terminal's to read (its answers late): pcxview
    # then watches the terminal and the monitor's link, both.
    def reading_the_terminal():
        call = read_text("/proc/%d/syscall" % t.pid).split()
        return len(call) > 3 and call[0] == "271" and int(call[2], 16) == 2 and int(call[3], 16) == 0
    wait_for("the key read from the terminal", reading_the_terminal)
    os.kill(children(t.pid)[0], signal.SIGKILL)


def stopped_then_terminated(t):
    monitor = children(t.pid)[0]
    os.kill(t.pid, signal.SIGTSTP)
    wait_for("the stop", lambda: t.drain() is not None and all(state(p) == "T" for p in (t.pid, monitor)))
    os.kill(monitor, signal.SIGCONT)
    os.kill(t.pid, signal.SIGCONT)
    t.in_key_wait()
    os.kill(t.pid, signal.SIGTERM)


def slow(way_out, code=0):
    def run(t):
        # The answers come at once; the picture's cells (about 100 KB) would take a minute.
        t.until_written("the questions", QUERIES_END)
        os.write(t.master, ANSWERS)
        t.slow = True
        t.in_key_wait()
        way_out(t)
        end = t.ended_slowly(code)
        return end
    return run


def key(t):
    t.key()


def ctrl_c(t):
    os.kill(t.pid, signal.SIGINT)


def stop_and_continue(t):
    monitor = children(t.pid)[0]
    os.kill(t.pid, signal.SIGTSTP)
    # Stopped, the screen given back: the picture's rest is not waited for.
    wait_for("the stop with the screen given back", lambda: t.drain() is not None and t.shown.endswith(GIVEN_BACK)
             and all(state(p) == "T" for p in (t.pid, monitor)))
    os.kill(monitor, signal.SIGCONT)
    os.kill(t.pid, signal.SIGCONT)
    t.in_key_wait()
    t.key()


def monitor_killed(sig):
    """The monitor killed while the picture waits (by its filter's SIGSYS, the OOM killer's
    SIGKILL): the wait ends with the report and exit code 0, and one line says why the
    picture went."""
    def run(t):
        t.until_written("the questions", QUERIES_END)
        os.write(t.master, ANSWERS)
        t.in_key_wait()
        os.kill(children(t.pid)[0], sig)
        failures = t.end()
        said = read_text(t.errors)
        expected = "pcxview: the picture's view ended: pcxview-monitor was killed by %s\n" % sig.name
        if said != expected:
            failures.append("stderr is %r, not %r" % (said, expected))
        return failures
    return run


def ended_or_waiting(t):
    """The run at its key wait, or ended by itself: True when it ended (not reaped yet)."""
    def either():
        t.drain()
        if state(t.pid) == "Z":
            return "ended"
        monitors = children(t.pid)
        if len(monitors) == 1 and asleep_in_wait(t.pid) and asleep_in_wait(monitors[0]):
            return "waiting"
        return None
    return wait_for("the key wait or the run's end", either) == "ended"


def picture_bytes(t):
    """What the run has drawn since it last took the alternate screen (0 before that)."""
    drawn_at = t.shown.rfind(b"\x1b[?1049h")
    return 0 if drawn_at < 0 else len(t.shown) - drawn_at


def hostile(answers, drawn):
    """Answers no terminal means (an XOFF among them, strings nested in strings): the run
    neither hangs nor leaves the terminal's output stopped, and the answers that parse are
    taken (DRAWN: the picture is drawn and waits for a key)."""
    def run(t):
        t.until_written("the questions", QUERIES_END)
        os.write(t.master, answers)
        failures = []
        if drawn:
            # Asleep is not enough here: the monitor may not have been woken by the answers
            # yet, and a key read with them would end the wait before the picture.
            try:
                wait_for("the picture drawn", lambda: t.drain() is not None and picture_bytes(t) >= 16384)
            except Failure:
                pass
        if not ended_or_waiting(t):
            t.key()
        elif drawn:
            failures.append("the run ended without a key")
        failures += t.end()
        drawn_at = t.shown.rfind(b"\x1b[?1049h")
        if drawn_at < 0 or not t.shown.endswith(GIVEN_BACK):
            failures.append("the screen was not given back last")
        # The picture, in whatever the answers chose (cells here): many kilobytes.
        elif drawn and picture_bytes(t) < 16384:
            failures.append("no picture was drawn")
        # The terminal's output flows: what the shell writes next is shown.
        os.write(t.slave, b"prompt$ ")
        try:
            t.until_written("the shell's next output", b"prompt$ ")
        except Failure:
            failures.append("the terminal's output is left stopped")
        return failures
    return run


# An XOFF (0x13) among the answers, obeyed, would stop the terminal's output for good.
XOFF_FIRST = b"\x13\x1b[?62;4c"
EVERY_BYTE = bytes(range(256)) + b"\x1b[?62;4c"
# Strings within strings, each closed; then the attributes, twice.
NESTED = b"\x1b_G\x1b_G\x1b_Gi=31;OK\x1b\\\x1b\\\x1bP\x1b[?62;4c\x1b\\\x1b[?62;4c"

CASES = [
    ("answers after the key", answers_after_the_key),
    ("answers before the key wait", answers_before_the_key_wait),
    ("a key before the answers", key_before_the_answers),
    ("no answer ever", no_answer_ever),
    ("no answer, the monitor killed", no_answer_then(monitor_killed_reading_late, 0)),
    ("no answer, a stop, SIGTERM", no_answer_then(stopped_then_terminated, 255)),
    ("a slow terminal, a key", slow(key)),
    ("a slow terminal, Ctrl-C", slow(ctrl_c, 255)),
    ("a slow terminal, a stop", slow(stop_and_continue)),
    ("the monitor killed by SIGKILL", monitor_killed(signal.SIGKILL)),
    ("the monitor killed by SIGSYS", monitor_killed(signal.SIGSYS)),
    ("an XOFF before the attributes", hostile(XOFF_FIRST, False)),
    ("every byte, then the attributes", hostile(EVERY_BYTE, False)),
    ("strings nested in strings", hostile(NESTED, True)),
]

def main():
    pcxview, fixtures = sys.argv[1], sys.argv[2]
    failed = []
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([fixtures, folder], check=True, stdout=subprocess.DEVNULL)
        picture = os.path.join(folder, "ramp.pcx")
        for name, case in CASES:
            for stdin_terminal in (True, False):
                label = "%s, stdin %s" % (name, "the terminal" if stdin_terminal else "/dev/null")
                t = Terminal(pcxview, picture, folder, stdin_terminal)
                try:
                    failed += ["%s: %s" % (label, f) for f in case(t)]
                except Failure as failure:
                    failed.append("%s: %s" % (label, failure))
                finally:
                    t.close()
    for line in failed:
        print("FAIL: " + line)
    if not failed:
        print("a slow link: no answer echoed or left for the shell, and no picture holding up the end, in %d runs"
              % (2 * len(CASES)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
