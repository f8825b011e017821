#!/usr/bin/env python3
"""The real pcxview's terminal view in real terminals, through every way out of a run:

    terminal_test.py PCXVIEW SCREEN_FIXTURES [--rounds N] [--at-once K] [--only NAME,...]

Each run has a tmux session of its own (100 x 40, a plain bash with job control), all on one
server, K of them at once. A run records `stty -g` before and after, starts pcxview with its
report redirected as over SSH, waits until the picture is on the screen and both processes
sleep in their waits, ends the run its way, and checks: the exit code, the report, the
terminal as it was (the same `stty -g`, the main screen, the cursor shown, an empty prompt:
nothing typed at the picture reaches the shell), and no process of the run left. A few more
runs, in a pseudo-terminal of the test's own, check what is written for terminals that
cannot draw (TERM=dumb), have no 256 colours, or a locale without UTF-8.

Every wait is for a state (a pane's content or flags, a process's state or its system call),
never for a fixed time; a state that does not come within DEADLINE seconds fails the run.
"""
import argparse
import concurrent.futures
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
import process_watch  # noqa: E402
from process_watch import Failure, alive, children, read_text, state  # noqa: E402,F401

DEADLINE = 60
PANE_COLUMNS, PANE_ROWS = 100, 40
# The frame at 4:3 in a 100 x 40 pane of cells twice as tall as wide: 100 x 37, centred.
PICTURE_ROWS = 37
REPORT_LINES = 9
# The system call both processes sleep in while the picture waits, ppoll (x86-64 and arm64):
# pcxview's key wait, which begins once the monitor has the whole picture, and the monitor's
# wait for its link, which it sleeps in without a timeout only once that picture is drawn.
SLEEPING_CALLS = {"271", "73"}

# After the run, on the same command line: its exit code and the terminal's settings.
FINISH = "; echo $? > code; stty -g > after"

# A pipe on stdin that stays open, with nothing in it, until the run's way out is taken.
OPEN_PIPE = "(until [ -e ended ]; do sleep 0.05; done) | "

COLOUR_CELL = re.compile(r"\x1b\[[0-9;]*[34]8;[25];")
# Any colour: GNU screen's windows are TERM=screen, of 8 colours.
ANY_COLOUR = re.compile(r"\x1b\[[0-9;]*[1-9][0-9]*m")


class Tmux:
    def __init__(self, socket):
        self.socket = socket
        self.lock = threading.Lock()

    def __call__(self, *args, check=True):
        result = subprocess.run(["tmux", "-S", self.socket, *args], capture_output=True, text=True)
        if check and result.returncode != 0:
            raise Failure("tmux %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout


def sleeping_in_wait(pid):
    return process_watch.asleep_in(pid, SLEEPING_CALLS)


def wait_for(what, condition, deadline=DEADLINE):
    return process_watch.wait_for(what, condition, deadline)


def centred(line, columns, pane_columns):
    """A row of picture `columns` wide in the middle of the pane."""
    visible = strip_escapes(line).rstrip(" ")
    blanks = len(visible) - len(visible.lstrip(" "))
    return blanks == (pane_columns - columns) // 2 and len(visible) <= blanks + columns


def strip_escapes(line):
    return re.sub(r"\x1b\[[0-9;]*[A-Za-z]", "", line)


class Run:
    """One run in its own tmux session."""

    def __init__(self, tmux, folder, name):
        self.tmux, self.folder, self.name = tmux, folder, name
        self.pid = self.monitor = None
        os.makedirs(folder)
        for picture in ("ramp.pcx", "noise.pcx", "checker.pcx", "nopalette.pcx", "wide.pcx"):
            os.symlink(os.path.join(os.path.dirname(folder), picture), os.path.join(folder, picture))
        os.symlink(os.path.join(os.path.dirname(folder), "pcxview"), os.path.join(folder, "pcxview"))
        tmux("new-session", "-d", "-s", name, "-x", str(PANE_COLUMNS), "-y", str(PANE_ROWS),
             "-c", folder, "env -u DISPLAY -u WAYLAND_DISPLAY PS1='$ ' TERM=xterm-256color "
             "LANG=C.UTF-8 bash --norc --noprofile")
        wait_for("the prompt", lambda: self.lines() == ["$"])
        self.title = self.pane_title()

    def pane_title(self):
        return self.tmux("display", "-p", "-t", self.name, "#{pane_title}")

    def file(self, name):
        return os.path.join(self.folder, name)

    def pane(self):
        return self.tmux("display", "-p", "-t", self.name, "#{alternate_on} #{cursor_flag}").split()

    def lines(self):
        text = self.tmux("capture-pane", "-p", "-t", self.name)
        return [line.rstrip() for line in text.splitlines() if line.strip()]

    def type(self, *keys):
        self.tmux("send-keys", "-t", self.name, *keys)

    def command(self, line):
        self.type("-l", line)
        self.type("Enter")

    def start(self, how, then=FINISH):
        """Starts pcxview, its redirections in `how`, and what the shell does after it on the
        same line (a line typed while it runs would be typed at the picture)."""
        self.line = ("stty -g > before; %ssh -c 'echo $$ > pid; exec ./pcxview %s' > report %s%s"
                     % (how.get("pipe", ""), how.get("picture", "ramp.pcx"), how.get("redirect", ""), then))
        self.command(self.line)
        self.pid = int(wait_for("the pid", lambda: read_text(self.file("pid")).strip()))

    def picture(self, rows=PICTURE_ROWS, columns=PANE_COLUMNS, pane_rows=PANE_ROWS, cell=COLOUR_CELL):
        """Waits for the whole picture, centred, and both processes asleep in their waits."""
        def shown():
            if not alive(self.pid):
                raise Failure("pcxview ended before its picture was seen (code %s)"
                              % read_text(self.file("code")).strip())
            if self.pane() != ["1", "0"]:
                return False
            monitors = children(self.pid)
            if len(monitors) != 1 or not sleeping_in_wait(self.pid) or not sleeping_in_wait(monitors[0]):
                return False
            self.monitor = monitors[0]
            screen = self.tmux("capture-pane", "-e", "-p", "-t", self.name).split("\n")[:pane_rows]
            drawn = [i for i, line in enumerate(screen) if cell.search(line)]
            pane_columns = int(self.tmux("display", "-p", "-t", self.name, "#{pane_width}"))
            return len(drawn) == rows and drawn[0] == (pane_rows - rows) // 2 and all(
                centred(screen[i], columns, pane_columns) for i in drawn)
        wait_for("the picture (%d rows)" % rows, shown)

    def stopped(self, pids, given_back):
        """Waits for the processes to be stopped and, if asked, the terminal given back."""
        def done():
            if any(state(pid) != "T" for pid in pids if alive(pid)):
                return False
            return not given_back or (self.pane() == ["0", "1"] and
                                      any("Stopped" in line for line in self.lines()))
        wait_for("the stop", done)

    def ended(self, code, report, after=True):
        got = wait_for("the exit code", lambda: read_text(self.file("code")).strip())
        if got != str(code):
            raise Failure("exit code %s, not %s" % (got, code))
        if after:
            wait_for("the shell's stty", lambda: read_text(self.file("after")).strip())
        lines = read_text(self.file("report")).splitlines()
        if report and (len(lines) != REPORT_LINES or not lines[0].startswith("PCX")):
            raise Failure("no report: %r" % lines)
        if not report and lines:
            raise Failure("a report after a break: %r" % lines)
        for pid in (self.pid, self.monitor):
            if pid is not None:
                wait_for("process %d to end" % pid, lambda: not alive(pid))

    def given_back(self, last_line="$"):
        if read_text(self.file("before")) != read_text(self.file("after")):
            raise Failure("terminal settings changed: %s -> %s"
                          % (read_text(self.file("before")).strip(), read_text(self.file("after")).strip()))
        if last_line is not None:
            wait_for("the shell's prompt", lambda: self.lines() and self.lines()[-1] == last_line)
        if self.pane() != ["0", "1"]:
            raise Failure("terminal left as alternate_on, cursor_flag = %s" % self.pane())
        self.same_title()

    def same_title(self):
        # A query the terminal did not understand leaves no trace, the title least of all.
        if self.pane_title() != self.title:
            raise Failure("the pane's title is now %r, not %r" % (self.pane_title(), self.title))

    def kill_session(self):
        self.tmux("kill-session", "-t", self.name, check=False)


# ---- the ways out of a run: each a function of the run -----------------------------------

def key(*keys):
    """The way out: these keys typed at the picture."""
    return lambda r: r.type(*keys)


def signal_to(which, sig):
    """The way out: a signal to pcxview or to its monitor."""
    return lambda r: os.kill(r.pid if which == "pcxview" else r.monitor, sig)


def plain(action, code=0, report=True, seen=True, **how):
    """A run started at the prompt (how: its stdin), seen on the screen unless seen is false,
    ended by action, then checked: its exit code, its report, the terminal given back."""
    def run(r):
        r.start(how)
        if seen:
            r.picture()
        action(r)
        # A pipe on stdin (OPEN_PIPE) ends once the run's way out has been taken.
        open(r.file("ended"), "w").close()
        r.ended(code, report)
        r.given_back()
    return run


def background(r):
    # Started in the background: it stops as a job that needs its terminal, leaving the
    # terminal alone, and shows its picture once brought to the foreground.
    r.command("stty -g > before; sh -c 'echo $$ > pid; exec ./pcxview ramp.pcx' > report &")
    r.pid = int(wait_for("the pid", lambda: read_text(r.file("pid")).strip()))
    r.stopped([r.pid] + children(r.pid), given_back=False)
    if r.pane() != ["0", "1"]:
        raise Failure("a job in the background touched the terminal: %s" % r.pane())
    r.command("fg" + FINISH)
    r.picture()
    r.type("x")
    r.ended(0, True)
    r.given_back()


def stop_and_fg(sig):
    def run(r):
        r.start({}, then="")
        r.picture()
        os.kill(r.pid, sig)
        # A stop that can be caught gives the terminal back first; SIGSTOP stops pcxview
        # alone, and the picture is drawn again when the job goes on.
        caught = sig == signal.SIGTSTP
        r.stopped([r.pid, r.monitor] if caught else [r.pid], given_back=caught)
        wait_for("the job's stop", lambda: any("Stopped" in line for line in r.lines()))
        r.command("fg" + FINISH)
        r.picture()
        r.type("x")
        r.ended(0, True)
        r.given_back()
    return run


def resized(r):
    # Shrunk to a few cells and grown back, the picture follows at once, 4:3 and centred.
    r.start({})
    r.picture()
    for columns, rows in ((40, 12), (3, 2), (PANE_COLUMNS, PANE_ROWS)):
        r.tmux("resize-window", "-t", r.name, "-x", str(columns), "-y", str(rows))
        height, width = columns * 3 // 8, columns
        if height > rows:
            height, width = rows, rows * 8 // 3
        height, width = max(1, height), max(1, width)
        r.picture(rows=height, columns=width, pane_rows=rows)
    r.type("x")
    r.ended(0, True)
    r.given_back()


def pcxview_killed(r):
    # The monitor gives the screen back while the shell takes the terminal again: the
    # prompt may be drawn on either screen.
    r.start({})
    r.picture()
    os.kill(r.pid, signal.SIGKILL)
    r.ended(137, False)
    r.given_back(last_line=None)


def terminal_closed(r):
    r.command("(trap '' HUP; sh -c 'echo $$ > pid; exec ./pcxview ramp.pcx' > report; echo $? > code)")
    r.pid = int(wait_for("the pid", lambda: read_text(r.file("pid")).strip()))
    r.picture()
    r.kill_session()
    r.ended(255, False, after=False)


def in_gnu_screen(r):
    # GNU screen ignores the alternate screen: the view clears what it drew and puts the
    # cursor back before it leaves, so no picture and no colour stay behind; screen's
    # hardstatus (the pane's title here) is as it was.
    session = "pcxview-test-%d-%s" % (os.getpid(), r.name)
    r.command("exec env PS1='$ ' screen -q -S %s -c /dev/null bash --norc --noprofile" % session)
    try:
        wait_for("screen's prompt", lambda: r.lines() == ["$"])
        r.title = r.pane_title()
        r.command("echo before")
        wait_for("the echo", lambda: r.lines() == ["$ echo before", "before", "$"])
        r.start({})
        r.picture(cell=ANY_COLOUR)
        r.type("x")
        r.ended(0, True)
        if read_text(r.file("before")) != read_text(r.file("after")):
            raise Failure("terminal settings changed")
        wait_for("the prompt", lambda: r.lines() and r.lines()[-1] == "$")
        screen = r.tmux("capture-pane", "-e", "-p", "-t", r.name)
        if ANY_COLOUR.search(screen) or "\u2580" in screen:
            raise Failure("the picture stayed behind")
        # The command line, after its prompt on row 2, takes as many rows as it needs.
        expected = 2 + (len("$ " + r.line) + PANE_COLUMNS - 1) // PANE_COLUMNS
        row = int(r.tmux("display", "-p", "-t", r.name, "#{cursor_y}"))
        if row != expected:
            raise Failure("the prompt is on row %d, not on the row after the command (%d)" % (row, expected))
        r.same_title()
        # Nor in screen's scrollback, whose rows come back as the window grows: screen
        # fills the rows it gains from there (the view's screen, cleared whole, put at
        # least a screen of rows there), and the prompt moves down as many.
        grown = PANE_ROWS + 20
        r.tmux("resize-window", "-t", r.name, "-y", str(grown))
        wait_for("screen's window grown", lambda: r.tmux(
            "display", "-p", "-t", r.name, "#{cursor_y}").strip() == str(expected + 20))
        if "\u2580" in r.tmux("capture-pane", "-p", "-t", r.name):
            raise Failure("the picture came back from screen's scrollback")
    finally:
        subprocess.run(["screen", "-S", session, "-X", "quit"], capture_output=True)


def refused(r):
    r.start({"picture": "nopalette.pcx"})
    r.ended(11, False)
    r.given_back()
    shown = r.lines()
    if "Error: PCX: No palete In End Area File" not in shown:
        raise Failure("the error line is not shown: %r" % shown)


def another_shape(r):
    # A header that claims another shape than the frame's: the terminal's title says so
    # while the picture is shown, and the shell's title comes back after.
    r.start({"picture": "wide.pcx"})
    r.picture()
    wanted = "pcxview - wide.pcx (not 320 x 200 x 8: 640 x 480, 4 bits x 1 plane)"
    title = r.pane_title().rstrip("\n")
    if title != wanted:
        raise Failure("a 640 x 480 x 4 header: the pane's title is %r, not %r" % (title, wanted))
    r.type("x")
    r.ended(0, True)
    r.given_back()


def ways_out():
    """The table: a name, then what the run does (a function of the run, above)."""
    return {
        "key": plain(key("xyz")),
        "cursor key": plain(key("Up")),
        "ctrl-c": plain(key("C-c")),
        "SIGINT": plain(signal_to("pcxview", signal.SIGINT), 255, False),
        "SIGTERM": plain(signal_to("pcxview", signal.SIGTERM), 255, False),
        "SIGHUP": plain(signal_to("pcxview", signal.SIGHUP), 255, False),
        "SIGTERM with stdin /dev/null": plain(signal_to("pcxview", signal.SIGTERM), 255, False, redirect="< /dev/null"),
        "SIGTERM with stdin closed": plain(signal_to("pcxview", signal.SIGTERM), 255, False, redirect="<&-"),
        "SIGTERM with stdin a pipe": plain(signal_to("pcxview", signal.SIGTERM), 255, False, pipe=OPEN_PIPE),
        "SIGINT with stdin /dev/null": plain(signal_to("pcxview", signal.SIGINT), 255, False, redirect="< /dev/null"),
        "monitor SIGKILL": plain(signal_to("monitor", signal.SIGKILL)),
        "monitor SIGTERM": plain(signal_to("monitor", signal.SIGTERM)),
        "pcxview SIGKILL": pcxview_killed,
        "terminal closed": terminal_closed,
        "stdin a byte": plain(lambda r: None, seen=False, pipe="echo | "),
        "stdin ended, key": plain(key("q"), redirect="< /dev/null"),
        "stdin closed, key": plain(key("q"), redirect="<&-"),
        "background job": background,
        "SIGTSTP, fg": stop_and_fg(signal.SIGTSTP),
        "SIGSTOP, fg": stop_and_fg(signal.SIGSTOP),
        "resize": resized,
        "refused picture": refused,
        "another shape": another_shape,
        "GNU screen": in_gnu_screen,
    }


# ---- terminals that cannot show everything: a pty of the test's own -----------------------

def run_in_pty(pcxview, picture, env, answers=b""):
    """Runs pcxview on a new pseudo-terminal until it sleeps in its key wait, presses a key,
    and gives everything it wrote to the terminal and its exit status. ANSWERS are the
    terminal's to the view's questions, given once they have been asked."""
    pid, master = pty.fork()
    if pid == 0:
        os.execve(pcxview, [pcxview, picture], env)
    written = bytearray()

    def drain(seconds):
        while select.select([master], [], [], seconds)[0]:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                return False
            if not chunk:
                return False
            written.extend(chunk)
        return True

    def waiting():
        drain(0)
        if answers and b"\x1b[c" in written and not waiting.answered:
            os.write(master, answers)
            waiting.answered = True
        helpers = children(pid)
        return sleeping_in_wait(pid) and all(sleeping_in_wait(p) for p in helpers)
    waiting.answered = False
    wait_for("pcxview's key wait on a pty", waiting)
    os.write(master, b"x")
    while drain(0.05):
        if not alive(pid):
            drain(0)
            break
    _, status = os.waitpid(pid, 0)
    os.close(master)
    return bytes(written), os.waitstatus_to_exitcode(status)


def linux_console_cells(out):
    """Only blanks between the escape sequences, in the eight colours (as backgrounds, or as
    foregrounds reversed) and the default."""
    drawn = out[out.find(b"\x1b[?1049h"):out.rfind(b"\x18")]  # the view's, not the report's
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b[78]", b"", drawn)
    colours = re.findall(rb"\x1b\[([0-9;]*)m", drawn)
    allowed = {b"", b"0", b"7", b"39", b"49"} | {b"%d" % i for i in range(30, 38)} | {b"%d" % i for i in range(40, 48)}
    return (set(text) <= set(b" \r\n") and b" " in text and
            all(part in allowed for c in colours for part in c.split(b";")))


# The view's question of whether the terminal keeps a 24-bit colour (DECRQSS of SGR).
COLOUR_QUESTION = b"\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m"


def check_limited_terminals(pcxview, picture, work):
    # A terminal of 16 colours, which terminfo's basic set does not have.
    terminfo = os.path.join(work, "terminfo")
    with open(terminfo + ".src", "w") as f:
        f.write("sixteen|xterm with 16 colours,\n\tcolors#16, use=xterm,\n")
    subprocess.run(["tic", "-o", terminfo, terminfo + ".src"], check=True, capture_output=True)
    base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
    cases = [
        ("TERM=dumb", {"TERM": "dumb"}, lambda out: b"\x1b" not in out, "an escape sequence"),
        ("TERM=vt100", {"TERM": "vt100"},
         lambda out: b"\x1b[?1049h" in out and not re.search(rb"\x1b\[[0-9;]*[34]8;|\x1b\[[0-9;]*(9|10)[0-7]m", out)
         and not re.search(rb"\x1b\[[0-9;]*[34][0-7][;m]", out), "colours a vt100 does not have"),
        ("TERM=xterm (8 colours)", {"TERM": "xterm"},
         lambda out: re.search(rb"\x1b\[[0-9;]*[34][0-7][;m]", out) and not re.search(rb"[34]8;[25];", out),
         "more than 8 colours, or none"),
        # GNU screen passes the outer terminal's environment on, and carries no 24-bit colour.
        ("GNU screen in a 24-bit terminal", {"TERM": "screen", "STY": "1.pts-0.host", "COLORTERM": "truecolor",
                                             "VTE_VERSION": "6800", "KONSOLE_VERSION": "230800"},
         lambda out: re.search(rb"\x1b\[[0-9;]*[34][0-7][;m]", out) and not re.search(rb"[34]8;[25];", out),
         "more than screen's 8 colours, or none"),
        ("GNU screen of 256 colours in a 24-bit terminal", {"TERM": "screen-256color", "STY": "1.pts-0.host",
                                                            "COLORTERM": "truecolor", "VTE_VERSION": "6800"},
         lambda out: re.search(rb"[34]8;5;", out) and not re.search(rb"[34]8;2;", out),
         "24-bit colour, or not 256"),
        ("16 colours", {"TERM": "sixteen", "TERMINFO": terminfo},
         lambda out: re.search(rb"\x1b\[[0-9;]*(9|10)[0-7][;m]", out) and not re.search(rb"[34]8;[25];", out),
         "more than 16 colours, or not 16"),
        ("a C locale", {"TERM": "xterm-256color", "LANG": "C", "LC_ALL": "C"},
         lambda out: b"\x1b[?1049h" in out and all(byte < 0x80 for byte in out), "bytes outside ASCII"),
        # The console's fonts lack block symbols and it has no bright backgrounds: blanks in
        # its eight background colours, which every console font and console draws.
        ("the Linux console", {"TERM": "linux", "COLORTERM": "truecolor"},
         lambda out: b"\x1b_G" not in out and linux_console_cells(out), "a glyph or colour the console lacks"),
        ("a UTF-8 locale", {"TERM": "xterm-256color"},
         lambda out: re.search(rb"[34]8;[25];", out) and any(byte >= 0x80 for byte in out),
         "no block symbols in 256 colours"),
    ]
    # Terminals that render 24-bit colour whatever their terminfo entry says: xterm (its own
    # answers, as Debian's xterm 379 gives them) as TERM=xterm, and st, which answers nothing
    # about its colours but is named by its TERM.
    direct = lambda out: re.search(rb"[34]8;2;", out)
    xterm = b"\x1bP1$r0;38:2::1:2:3m\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"
    cases += [
        ("xterm as TERM=xterm, which keeps 24-bit colour", {"TERM": "xterm", "answers": xterm}, direct,
         "no 24-bit colour"),
        ("st", {"TERM": "st-256color"}, direct, "no 24-bit colour"),
    ]
    failures = []
    for name, env, good, fault in cases:
        try:
            env = dict(env)
            answers = env.pop("answers", b"")
            out, code = run_in_pty(pcxview, picture, {**base, **env}, answers)
            # The colour the view asks the terminal about is no colour it draws with.
            out = out.replace(COLOUR_QUESTION, b"")
            if code != 0:
                raise Failure("exit code %d" % code)
            if not good(out):
                raise Failure("it wrote %s" % fault)
        except Failure as failure:
            failures.append("%s: %s" % (name, failure))
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pcxview")
    parser.add_argument("fixtures")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--at-once", type=int, default=10)
    parser.add_argument("--only", default="")
    options = parser.parse_args()

    work = tempfile.mkdtemp(prefix="pcxview-terminal-")
    tmux = Tmux(os.path.join(work, "tmux"))
    try:
        subprocess.run([options.fixtures, work], check=True, stdout=subprocess.DEVNULL)
        os.symlink(os.path.abspath(options.pcxview), os.path.join(work, "pcxview"))
        with open(os.path.join(work, "ramp.pcx"), "rb") as f, open(os.path.join(work, "nopalette.pcx"), "wb") as g:
            g.write(f.read(2000))  # a header that passes, no palette marker
        with open(os.path.join(work, "ramp.pcx"), "rb") as f, open(os.path.join(work, "wide.pcx"), "wb") as g:
            wide = bytearray(f.read())
            wide[3] = 4  # 4 bits a pixel
            wide[8:12] = (639).to_bytes(2, "little") + (479).to_bytes(2, "little")
            g.write(wide)
        # The server, with a session that keeps it up while the runs come and go.
        tmux("-f", "/dev/null", "new-session", "-d", "-s", "keep", "sleep 100000")
        table = ways_out()
        names = [n for n in table if not options.only or n in options.only.split(",")]
        jobs = [(round_, name) for round_ in range(options.rounds) for name in names]

        def one(job):
            round_, name = job
            session = "r%d-%d" % (round_, names.index(name))
            folder = os.path.join(work, session)
            try:
                run = Run(tmux, folder, session)
                table[name](run)
                run.kill_session()
                return None
            except Failure as failure:
                pane = tmux("capture-pane", "-p", "-t", session, check=False)
                tmux("kill-session", "-t", session, check=False)
                return "%s (round %d): %s\n%s" % (name, round_ + 1, failure, pane.rstrip())

        with concurrent.futures.ThreadPoolExecutor(options.at_once) as pool:
            failures = [f for f in pool.map(one, jobs) if f]
        if not options.only:
            failures += check_limited_terminals(os.path.join(work, "pcxview"), os.path.join(work, "ramp.pcx"), work)
    finally:
        tmux("kill-server", check=False)
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure)
    runs = len(jobs)
    print("%d of %d terminal runs ended as they should" % (runs - sum(1 for f in failures if "(round" in f), runs))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
