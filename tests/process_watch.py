"""What the tests that run the real programs watch of them: the files they write, their
processes' states in /proc, and waits for a state, each within a bound, never a sleep of a
fixed time. (tests/screen/terminal_test.py, slow_terminal.py, tests/confinement/.)"""
import ctypes
import time

_libc = ctypes.CDLL(None, use_errno=True)


class Failure(Exception):
    pass


def wait_for(what, condition, deadline):
    """The condition's first true value, looked at every 10 ms for up to DEADLINE seconds."""
    end = time.monotonic() + deadline
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.01)


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def state(pid):
    """The process's state letter in /proc (S asleep, T stopped, Z a zombie); "" when gone."""
    stat = read_text("/proc/%d/stat" % pid)
    return stat.rsplit(")", 1)[1].split()[0] if stat else ""


def alive(pid):
    """A process that exists and is not a zombie."""
    return state(pid) not in ("", "Z")


def asleep_in(pid, calls):
    """The process sleeps in one of the system calls numbered CALLS (strings, as /proc has them)."""
    call = read_text("/proc/%d/syscall" % pid).split()
    return state(pid) == "S" and bool(call) and call[0] in calls


def asleep_without_bound(pid):
    """The process sleeps in poll or ppoll with no time-out: a wait for what comes, not a wait
    that is counting down (a view asking its terminal, a program waiting for its monitor)."""
    call = read_text("/proc/%d/syscall" % pid).split()
    if state(pid) != "S" or len(call) < 4:
        return False
    if call[0] == "7":  # poll(fds, count, milliseconds): a negative count of them
        return int(call[3], 16) >= 1 << 63
    return call[0] == "271" and int(call[3], 16) == 0  # ppoll(fds, count, no timespec, ...)


def children(pid):
    return [int(p) for p in read_text("/proc/%d/task/%d/children" % (pid, pid)).split()]


def cpu_ms(pid):
    """The CPU time (user and system) the process has had since its start, in ms, its threads
    that have ended counted with those still running: the kernel's whole-process CPU clock,
    read in nanoseconds (/proc's schedstat is a live thread's alone, and stat's utime and
    stime count ended threads but in the clock's 10 ms ticks). None when the process is gone."""
    clock = ctypes.c_int()
    if _libc.clock_getcpuclockid(pid, ctypes.byref(clock)) != 0:
        return None
    try:
        return time.clock_gettime(clock.value) * 1000
    except OSError:
        return None
