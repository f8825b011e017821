#!/usr/bin/env python3
"""The seccomp filters the build made, run here for the machine they were made for:

    filter_test.py FILTERS.h COMPILER [PROGRAM=FILTER,FILTER...]... [--calls FILTER=LOG]...

FILTERS.h is the build's generated header, COMPILER the C++ compiler of the machine built for
(the build machine's own in a native build, Debian's cross compiler in a cross build). The
machine, its calls' numbers and every constant the cases name are read from that machine's
own headers through the compiler's preprocessor, so that a filter made with another machine's
numbers, or for another machine, shows here though it cannot be loaded on this one.

Each filter is run by a small interpreter of classic BPF, as the kernel runs it on the
machine's struct seccomp_data (its call's number, its AUDIT_ARCH, its arguments, in the
machine's byte order), on a table of calls: what each process needs is let through, what it
must not do is refused (EPERM), and a call made as another machine's is killed. A call named
in a case that the machine does not have is left out of it; a case of which the machine has
none of the calls fails. Each PROGRAM named must hold the bytes of its filters.

Each LOG is what QEMU's user mode (-strace) wrote of a real run of the program whose filter is
FILTER. QEMU refuses the confinement and so runs the program on unconfined: every call the
program made after its seccomp call is run through the filter, with the arguments QEMU shows
(its names of flags read from the machine's headers), and must be let through. Where QEMU's
name may stand for two calls (ppoll for ppoll_time64 too), both must be; where an argument
cannot be read, the call must be let through whatever it holds.
"""
import ast
import os
import re
import struct
import subprocess
import sys
import tempfile

FILTERS = ["ViewerFilter", "TerminalMonitorFilter", "WindowMonitorFilter", "ConsoleMonitorFilter", "ThumbnailerFilter"]
EVERY = FILTERS
VIEWER, TERMINAL, WINDOW, CONSOLE, THUMBNAILER = ([name] for name in FILTERS)
MONITORS = TERMINAL + WINDOW + CONSOLE
WRITERS = WINDOW + THUMBNAILER  # the processes that may still create files

# The machines, by the compiler's own macro, and the name of their AUDIT_ARCH.
MACHINES = [("__x86_64__", "x86_64", "AUDIT_ARCH_X86_64"), ("__i386__", "i386", "AUDIT_ARCH_I386"),
            ("__aarch64__", "aarch64", "AUDIT_ARCH_AARCH64"), ("__arm__", "arm", "AUDIT_ARCH_ARM"),
            ("__riscv", "riscv64", "AUDIT_ARCH_RISCV64"), ("__s390x__", "s390x", "AUDIT_ARCH_S390X")]

# Every call any case names, and every constant: read from the machine's headers.
CALLS = ["read", "write", "close", "ppoll", "ppoll_time64", "poll", "futex", "futex_time64", "exit_group",
         "rt_sigreturn", "clock_nanosleep", "clock_nanosleep_time64", "rt_sigprocmask", "brk", "munmap", "mmap",
         "mmap2", "mprotect", "ioctl", "lseek", "_llseek", "shutdown", "wait4", "socketcall", "ipc", "execve",
         "execveat", "ptrace", "socket", "connect", "open", "openat", "landlock_create_ruleset",
         "landlock_restrict_self", "seccomp", "bpf", "process_vm_writev", "clone", "clone3", "prctl", "sendmsg",
         "recvmsg", "shmget", "shmat", "rename", "renameat", "renameat2", "fsync", "unlinkat", "chmod", "fchmodat", "fallocate", "rseq",
         "set_robust_list"]
CONSTANTS = ["SECCOMP_RET_ALLOW", "SECCOMP_RET_ERRNO", "SECCOMP_RET_KILL_THREAD", "SECCOMP_RET_KILL_PROCESS",
             "SECCOMP_RET_ACTION_FULL", "SECCOMP_RET_DATA", "EPERM", "PROT_READ", "PROT_WRITE", "PROT_EXEC",
             "MAP_PRIVATE", "MAP_ANONYMOUS", "TCGETS", "TCSETSW", "TIOCGWINSZ", "TIOCSTI", "TIOCSCTTY",
             "O_RDONLY", "O_WRONLY", "O_RDWR", "O_CREAT", "O_EXCL", "O_TRUNC", "SYS_SHUTDOWN", "SYS_CONNECT",
             "SYS_SOCKET", "SYS_SENDMSG", "SYS_RECVMSG", "SHMGET", "SHMAT", "PR_SET_NAME", "PR_SET_DUMPABLE",
             "PR_SET_SECCOMP", "__AUDIT_ARCH_64BIT", "__AUDIT_ARCH_LE", "AUDIT_ARCH_X86_64", "AUDIT_ARCH_I386",
             "__X32_SYSCALL_BIT", "SIGCHLD", "KDGETMODE", "KDSETMODE", "KD_TEXT", "KD_GRAPHICS", "VT_SETMODE",
             "VT_RELDISP", "TCXONC", "TCOOFF", "TCOON", "TCIOFF", "FALLOC_FL_KEEP_SIZE", "FALLOC_FL_PUNCH_HOLE",
             "ENOSYS", "CLONE_VM", "CLONE_SIGHAND", "CLONE_THREAD"]
PROBE = """#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/falloc.h>
#include <linux/ipc.h>
#include <linux/kd.h>
#include <linux/net.h>
#include <linux/seccomp.h>
#include <linux/vt.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
"""

# Calls that only some machines have, alone in their rows: the multiplexers of the sockets'
# calls and of System V's IPC (i386, s390x), and open beside openat.
ONLY_SOME = {"socketcall", "ipc", "open"}

ALLOWED, REFUSED, KILLED, MISSING = "allowed", "refused", "killed", "said missing (ENOSYS)"


def c(name):
    return lambda k: k[name]


def THREAD(k):
    """clone's flags for a thread, as the C library gives them."""
    return k["CLONE_VM"] | k["CLONE_SIGHAND"] | k["CLONE_THREAD"]


# (processes, what, calls, arguments, outcome, machines): each call of calls that the machine
# has, with the arguments (numbers, or functions of the machine's constants), must have the
# outcome in each process's filter; machines, when given, are the only ones the row is for.
CASES = [
    (EVERY, "reads, writes, waits and ends", ["read", "write", "close", "ppoll", "ppoll_time64", "poll",
                                              "futex", "futex_time64", "exit_group", "rt_sigreturn",
                                              "rt_sigprocmask", "clock_nanosleep", "clock_nanosleep_time64"],
     [], ALLOWED, None),
    (EVERY, "memory given back", ["brk", "munmap"], [], ALLOWED, None),
    (EVERY, "memory to read and write", ["mmap2", "mmap", "mprotect"],
     [0, 4096, lambda k: k["PROT_READ"] | k["PROT_WRITE"], lambda k: k["MAP_PRIVATE"] | k["MAP_ANONYMOUS"]],
     ALLOWED, {"x86_64", "aarch64", "arm", "riscv64"}),
    (EVERY, "memory to read and write", ["mmap2", "mprotect"],
     [0, 4096, lambda k: k["PROT_READ"] | k["PROT_WRITE"], lambda k: k["MAP_PRIVATE"] | k["MAP_ANONYMOUS"]],
     ALLOWED, {"i386", "s390x"}),
    (EVERY, "executable memory", ["mmap2", "mmap", "mprotect"],
     [0, 4096, lambda k: k["PROT_READ"] | k["PROT_EXEC"], lambda k: k["MAP_PRIVATE"] | k["MAP_ANONYMOUS"]],
     REFUSED, {"x86_64", "aarch64", "arm", "riscv64"}),
    (EVERY, "executable memory", ["mmap2", "mprotect"],
     [0, 4096, lambda k: k["PROT_READ"] | k["PROT_EXEC"], lambda k: k["MAP_PRIVATE"] | k["MAP_ANONYMOUS"]],
     REFUSED, {"i386", "s390x"}),
    # i386's old mmap and s390x's take a pointer to their arguments: the first is never called
    # (mmap2 is), the second is the C library's only mmap.
    (EVERY, "the old mmap, its arguments in memory", ["mmap"], [0x1000, 0, 0, 0], REFUSED, {"i386"}),
    (EVERY, "mmap, its arguments in memory", ["mmap"], [0x1000, 0, 0, 0], ALLOWED, {"s390x"}),
    (EVERY, "mmap, its arguments in memory", ["mmap"], [0x1000, 0, 0xFFFFFFFF, 0], ALLOWED, {"s390x"}),
    (EVERY, "the terminal's settings and size", ["ioctl"], [0, c("TCGETS")], ALLOWED, None),
    (EVERY, "the terminal's settings and size", ["ioctl"], [1, c("TCSETSW")], ALLOWED, None),
    (EVERY, "the terminal's settings and size", ["ioctl"], [1, c("TIOCGWINSZ")], ALLOWED, None),
    (EVERY, "typing into the terminal", ["ioctl"], [0, c("TIOCSTI")], REFUSED, None),
    (EVERY, "taking the terminal over", ["ioctl"], [0, c("TIOCSCTTY")], REFUSED, None),
    (EVERY, "another program, a debugger, a socket, a new confinement",
     ["execve", "execveat", "ptrace", "socket", "connect", "landlock_create_ruleset", "landlock_restrict_self",
      "seccomp", "bpf", "process_vm_writev", "chmod", "fchmodat"], [], REFUSED, None),
    (EVERY, "a socket through the multiplexer", ["socketcall"], [c("SYS_SOCKET")], REFUSED, None),
    (EVERY, "a connection through the multiplexer", ["socketcall"], [c("SYS_CONNECT")], REFUSED, None),
    (EVERY, "a file opened to read", ["open"], [0, c("O_RDONLY")], REFUSED, None),
    (EVERY, "a file opened to read", ["openat"], [0, 0, c("O_RDONLY")], REFUSED, None),
    (EVERY, "a file opened to read and write", ["openat"], [0, 0, c("O_RDWR")], REFUSED, None),
    (EVERY, "a name for a thread, no other setting", ["prctl"], [c("PR_SET_DUMPABLE")], REFUSED, None),
    (EVERY, "a name for a thread, no other setting", ["prctl"], [c("PR_SET_SECCOMP")], REFUSED, None),

    (VIEWER + THUMBNAILER, "the picture's seeks", ["lseek", "_llseek"], [], ALLOWED, None),
    (MONITORS, "no seeks", ["lseek", "_llseek"], [], REFUSED, None),
    (VIEWER, "the monitor's end", ["shutdown", "wait4"], [], ALLOWED, None),
    (VIEWER, "the monitor's end through the multiplexer", ["socketcall"], [c("SYS_SHUTDOWN")], ALLOWED, None),
    (VIEWER, "a console a dead monitor left in graphics put back in text", ["ioctl"],
     [0, c("KDSETMODE"), c("KD_TEXT")], ALLOWED, None),
    (VIEWER, "a console's mode read, its own switching given back", ["ioctl"], [0, c("KDGETMODE")], ALLOWED, None),
    (VIEWER, "a console's mode read, its own switching given back", ["ioctl"], [0, c("VT_SETMODE")], ALLOWED, None),
    (VIEWER, "no console put in graphics", ["ioctl"], [0, c("KDSETMODE"), c("KD_GRAPHICS")], REFUSED, None),
    (TERMINAL + WINDOW + THUMBNAILER, "no console's mode set", ["ioctl"], [0, c("KDSETMODE"), c("KD_TEXT")],
     REFUSED, None),
    (VIEWER + THUMBNAILER, "no threads", ["clone", "clone3"], [c("SIGCHLD")], REFUSED, None),
    (WINDOW, "no other process", ["clone"], [c("SIGCHLD")], REFUSED, None),
    (WINDOW, "no other process", ["clone"], [0, c("SIGCHLD")], REFUSED, {"s390x"}),
    (WINDOW, "the threads of pango, which lays the decorations' title out", ["clone"], [THREAD], ALLOWED,
     {"x86_64", "i386", "aarch64", "arm", "riscv64"}),
    (WINDOW, "the threads of pango, which lays the decorations' title out", ["clone"], [0, THREAD], ALLOWED,
     {"s390x"}),
    (WINDOW, "clone3 said missing, so that threads are made by clone", ["clone3"], [], MISSING, None),
    (WINDOW, "a thread's own registrations", ["rseq", "set_robust_list"], [], ALLOWED, None),
    (WINDOW, "a name for a thread", ["prctl"], [c("PR_SET_NAME")], ALLOWED, None),
    (VIEWER + CONSOLE + THUMBNAILER, "no thread's registrations", ["rseq", "set_robust_list"], [], REFUSED, None),
    (VIEWER + THUMBNAILER, "no messages", ["sendmsg", "recvmsg"], [], REFUSED, None),
    (VIEWER + THUMBNAILER, "no messages through the multiplexer", ["socketcall"], [c("SYS_SENDMSG")], REFUSED,
     None),
    (VIEWER, "no file made", ["openat"], [0, 0, lambda k: k["O_WRONLY"] | k["O_CREAT"] | k["O_TRUNC"]], REFUSED,
     None),
    (VIEWER, "no file made", ["open"], [0, lambda k: k["O_WRONLY"] | k["O_CREAT"] | k["O_TRUNC"]], REFUSED,
     None),

    # DRM's requests by the numbers Linux gives them on these machines (the filter's maker
    # names them so too): master set and dropped, the CRTC set, a buffer's rows said written.
    (CONSOLE, "the screen given up and taken again at a switch", ["ioctl"], [3, 0x641E], ALLOWED, None),
    (CONSOLE, "the screen given up and taken again at a switch", ["ioctl"], [3, 0x641F], ALLOWED, None),
    (CONSOLE, "the screen given up and taken again at a switch", ["ioctl"], [3, 0xC06864A2, 0x1000], ALLOWED,
     None),
    (CONSOLE, "the buffer's rows said written", ["ioctl"], [3, 0xC01864B1, 0x1000], ALLOWED, None),
    (CONSOLE, "the switch allowed", ["ioctl"], [0, c("VT_RELDISP"), 1], ALLOWED, None),
    (CONSOLE, "the console given back", ["ioctl"], [0, c("VT_SETMODE")], ALLOWED, None),
    (CONSOLE, "the console given back", ["ioctl"], [0, c("KDSETMODE"), c("KD_TEXT")], ALLOWED, None),
    (CONSOLE, "no console put in graphics", ["ioctl"], [0, c("KDSETMODE"), c("KD_GRAPHICS")], REFUSED, None),
    (CONSOLE, "no other DRM request (a new buffer)", ["ioctl"], [3, 0xC02064B2], REFUSED, None),
    (CONSOLE, "no threads", ["clone", "clone3"], [c("SIGCHLD")], REFUSED, None),
    (CONSOLE + VIEWER, "no messages", ["sendmsg", "recvmsg"], [], REFUSED, None),
    (TERMINAL + WINDOW + VIEWER + THUMBNAILER, "no DRM master", ["ioctl"], [3, 0x641E], REFUSED, None),

    (VIEWER + TERMINAL, "a terminal's stopped output started again", ["ioctl"], [0, c("TCXONC"), c("TCOOFF")],
     ALLOWED, None),
    (VIEWER + TERMINAL, "a terminal's stopped output started again", ["ioctl"], [0, c("TCXONC"), c("TCOON")],
     ALLOWED, None),
    (VIEWER + TERMINAL, "no flow character sent to the terminal", ["ioctl"], [0, c("TCXONC"), c("TCIOFF")],
     REFUSED, None),
    (TERMINAL, "libchafa's threads", ["clone", "clone3"], [], ALLOWED, None),
    (TERMINAL, "a name for a thread", ["prctl"], [c("PR_SET_NAME")], ALLOWED, None),
    (TERMINAL, "no file made", ["openat"], [0, 0, lambda k: k["O_WRONLY"] | k["O_CREAT"]], REFUSED, None),

    (WINDOW, "the X connection's messages", ["sendmsg", "recvmsg"], [], ALLOWED, None),
    (WINDOW, "the X connection's messages through the multiplexer", ["socketcall"], [c("SYS_SENDMSG")],
     ALLOWED, None),
    (WINDOW, "the X connection's messages through the multiplexer", ["socketcall"], [c("SYS_RECVMSG")],
     ALLOWED, None),
    (WINDOW, "shared memory", ["shmget", "shmat"], [], ALLOWED, None),
    (WINDOW, "shared memory through the multiplexer", ["ipc"], [c("SHMGET")], ALLOWED, None),
    (WINDOW, "shared memory through the multiplexer", ["ipc"], [c("SHMAT")], ALLOWED, None),
    (THUMBNAILER, "no shared memory", ["shmget", "shmat"], [], REFUSED, None),
    (WINDOW, "a new buffer's memfd sized", ["fallocate"], [4, 0, 0, 4096], ALLOWED, None),
    (WINDOW, "no hole punched in a file", ["fallocate"],
     [4, lambda k: k["FALLOC_FL_PUNCH_HOLE"] | k["FALLOC_FL_KEEP_SIZE"], 0, 4096], REFUSED, None),
    (VIEWER + TERMINAL + CONSOLE + THUMBNAILER, "no file sized", ["fallocate"], [4, 0, 0, 4096], REFUSED, None),
    (WRITERS, "a file made to write", ["openat"], [0, 0, lambda k: k["O_WRONLY"] | k["O_CREAT"] | k["O_TRUNC"]],
     ALLOWED, None),
    (WRITERS, "a file made to write", ["open"], [0, lambda k: k["O_WRONLY"] | k["O_CREAT"] | k["O_TRUNC"]],
     ALLOWED, None),
    (WRITERS, "a file made anew", ["openat"], [0, 0, lambda k: k["O_RDWR"] | k["O_CREAT"] | k["O_EXCL"]],
     ALLOWED, None),
    (WRITERS, "a file made anew", ["open"], [0, lambda k: k["O_RDWR"] | k["O_CREAT"] | k["O_EXCL"]], ALLOWED,
     None),
    (WRITERS, "a file that was there opened to read and write", ["openat"],
     [0, 0, lambda k: k["O_RDWR"] | k["O_CREAT"]], REFUSED, None),
    (THUMBNAILER, "the preview put in place", ["rename", "renameat", "renameat2", "fsync", "unlinkat"], [],
     ALLOWED, None),
]


def fail(message):
    print("filter_test.py: " + message, file=sys.stderr)
    sys.exit(1)


def number(text):
    """A constant expression as the preprocessor leaves it, or None where a name is left in it
    (what the machine does not have)."""
    text = re.sub(r"\b(0[xX][0-9a-fA-F]+|\d+)[uUlL]+\b", r"\1", text.strip())
    text = re.sub(r"\b0+([0-7]+)\b", r"0o\1", text)  # C's octal
    try:
        tree = ast.parse(text, mode="eval")
    except SyntaxError:
        return None
    allowed = (ast.Expression, ast.BinOp, ast.UnaryOp, ast.Constant, ast.BitOr, ast.BitAnd, ast.Add, ast.Sub,
               ast.LShift, ast.RShift, ast.USub, ast.Invert, ast.Mult)
    if not all(isinstance(node, allowed) for node in ast.walk(tree)):
        return None
    if not all(isinstance(node.value, int) for node in ast.walk(tree) if isinstance(node, ast.Constant)):
        return None
    return eval(compile(tree, "constant", "eval"))  # only integers and operators, checked above


def machine_of(compiler, more_calls=(), more_constants=()):
    """The machine's name, its calls' numbers and its constants, from its own headers."""
    lines = [PROBE]
    for macro, name, _ in MACHINES:
        lines.append('#if defined(%s)\n@machine "%s"\n#endif' % (macro, name))
    lines.append("@big __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__")
    # Each label in quotes, which the preprocessor leaves alone.
    lines += ['@call "%s" __NR_%s' % (call, call) for call in CALLS + sorted(more_calls)]
    lines += ['@constant "%s" %s' % (name, name)
              for name in CONSTANTS + [arch for _, _, arch in MACHINES] + sorted(more_constants)]
    with tempfile.NamedTemporaryFile("w", suffix=".c") as probe:
        probe.write("\n".join(lines) + "\n")
        probe.flush()
        done = subprocess.run([compiler, "-x", "c", "-E", "-P", probe.name], capture_output=True, text=True)
    if done.returncode != 0:
        fail("%s could not read the machine's headers:\n%s" % (compiler, done.stderr))
    machine, big, calls, constants = None, None, {}, {}
    for line in done.stdout.splitlines():
        if not line.startswith("@"):
            continue
        kind, _, rest = line[1:].partition(" ")
        if kind == "machine":
            machine = rest.strip().strip('"')
        elif kind == "big":
            big = number(rest.replace("==", "-")) == 0
        else:
            name, _, value = rest.partition(" ")
            name = name.strip('"')
            (calls if kind == "call" else constants)[name] = number(value)
    if machine is None:
        fail("%s builds for a machine this test does not know" % compiler)
    missing = [name for name in CONSTANTS + ["read", "write"] if name not in ("__X32_SYSCALL_BIT", "SIGCHLD")
               and (constants.get(name) if name in CONSTANTS else calls.get(name)) is None]
    if missing:
        fail("the machine's headers do not have %s" % ", ".join(missing))
    arch = constants[dict((n, a) for _, n, a in MACHINES)[machine]]
    if arch is None:
        fail("the machine's headers have no AUDIT_ARCH for %s" % machine)
    return machine, big, arch, calls, constants


def filters_of(header):
    try:
        text = open(header).read()
    except OSError as error:
        fail("no filters were made for this machine (%s): the programs would run unconfined" % error)
    found = {}
    for name, body in re.findall(r"const unsigned char (\w+)\[\] = \{([^}]*)\};", text):
        found[name] = bytes(int(value) for value in body.replace(",", " ").split())
    missing = [name for name in FILTERS if name not in found]
    if missing:
        fail("%s has no %s" % (header, ", ".join(missing)))
    return found


class Bpf:
    """Classic BPF as seccomp runs it: the accumulator, the index register and the scratch
    memory; loads from struct seccomp_data only."""
    LD, LDX, ST, STX, ALU, JMP, RET, MISC = range(8)

    def __init__(self, program, big):
        if len(program) % 8:
            fail("a filter of %d bytes is no whole number of instructions" % len(program))
        order = ">" if big else "<"
        self.instructions = [struct.unpack(order + "HBBI", program[at:at + 8]) for at in range(0, len(program), 8)]
        self.order = order

    def run(self, data):
        a = x = 0
        memory = [0] * 16
        pc = 0
        for _ in range(len(self.instructions) + 1):
            if pc >= len(self.instructions):
                raise ValueError("ran past the end at %d" % pc)
            code, jt, jf, k = self.instructions[pc]
            pc += 1
            kind, size, mode = code & 7, code & 0x18, code & 0xE0
            source = code & 0x08
            if kind == self.LD and mode == 0x20 and size == 0:  # ld [k]
                if k % 4 or k + 4 > len(data):
                    raise ValueError("load from %d" % k)
                a = struct.unpack_from(self.order + "I", data, k)[0]
            elif kind == self.LD and mode == 0x00 and size == 0:  # ld #k
                a = k
            elif kind == self.LD and mode == 0x60:  # ld M[k]
                a = memory[k]
            elif kind == self.LDX and mode == 0x00:
                x = k
            elif kind == self.LDX and mode == 0x60:
                x = memory[k]
            elif kind == self.ST:
                memory[k] = a
            elif kind == self.STX:
                memory[k] = x
            elif kind == self.ALU:
                operand = x if source else k
                operation = code & 0xF0
                if operation == 0x50:
                    a &= operand
                elif operation == 0x40:
                    a |= operand
                elif operation == 0x00:
                    a = (a + operand) & 0xFFFFFFFF
                elif operation == 0x10:
                    a = (a - operand) & 0xFFFFFFFF
                elif operation == 0x60:
                    a = (a << operand) & 0xFFFFFFFF
                elif operation == 0x70:
                    a >>= operand
                else:
                    raise ValueError("ALU operation %#x" % code)
            elif kind == self.JMP:
                operation = code & 0xF0
                operand = x if source else k
                if operation == 0x00:
                    pc += k
                    continue
                taken = {0x10: a == operand, 0x20: a > operand, 0x30: a >= operand,
                         0x40: (a & operand) != 0}.get(operation)
                if taken is None:
                    raise ValueError("jump %#x" % code)
                pc += jt if taken else jf
            elif kind == self.RET:
                return k if (code & 0x18) == 0 else a
            elif kind == self.MISC:
                if code & 0xF8 == 0x00:
                    x = a
                else:
                    a = x
            else:
                raise ValueError("instruction %#x" % code)
        raise ValueError("no return")


def split_arguments(text):
    """QEMU's arguments, split at the commas outside strings, braces and brackets."""
    parts, depth, quoted, current = [], 0, False, ""
    for at, char in enumerate(text):
        if quoted:
            current += char
            if char == '"' and text[at - 1] != "\\":
                quoted = False
        elif char == '"':
            quoted, current = True, current + char
        elif char in "{[(":
            depth, current = depth + 1, current + char
        elif char in "}])":
            depth, current = depth - 1, current + char
        elif char == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += char
    if current.strip():
        parts.append(current.strip())
    return parts


def logged_calls(log):
    """[(name or number, [argument text])] of the calls each process made after its seccomp
    call, as QEMU's -strace wrote them, leaving out the prctl that follows a refused seccomp
    call (the confinement's own second try)."""
    try:
        lines = open(log, errors="replace").read().splitlines()
    except OSError as error:
        fail("%s cannot be read: %s" % (log, error))
    confined, calls, seen = set(), [], False
    for line in lines:
        unknown = re.match(r"^(\d+) Unknown syscall (\d+)", line)
        match = re.match(r"^(\d+) (\w+)\((.*)\) = ", line)
        if not (unknown or match):
            continue
        pid = (unknown or match).group(1)
        if match and match.group(2) == "seccomp":
            confined.add(pid)
            seen = True
            continue
        if pid not in confined:
            continue
        if match and match.group(2) == "prctl" and split_arguments(match.group(3))[:1] in (["22"], ["PR_SET_SECCOMP"]):
            continue
        calls.append((int(unknown.group(2)), []) if unknown else (match.group(2), split_arguments(match.group(3))))
    if not seen:
        fail("%s shows no seccomp call: the program did not confine itself" % log)
    return calls


def argument(text, k):
    """An argument's value as QEMU shows it: a number, NULL, or flags by name joined by |;
    None where it cannot be read (a string, a structure, a name the headers lack)."""
    if text == "NULL":
        return 0
    if re.fullmatch(r"-?0x[0-9a-fA-F]+", text):
        return int(text, 16)
    if re.fullmatch(r"-?0[0-7]+", text):
        return int(text, 8)  # C's octal (a file's mode)
    if re.fullmatch(r"-?\d+", text):
        return int(text)
    if re.fullmatch(r"[A-Z_][A-Z0-9_]*(\|[A-Z_][A-Z0-9_]*)*", text):
        value = 0
        for name in text.split("|"):
            if k.get(name) is None:
                return None
            value |= k[name]
        return value
    return None


def seccomp_data(order, nr, arch, args):
    values = [value & 0xFFFFFFFFFFFFFFFF for value in args] + [0] * (6 - len(args))
    return struct.pack(order + "iIQ6Q", nr, arch, 0x1000, *values)


def outcome(returned, k):
    action = returned & k["SECCOMP_RET_ACTION_FULL"]
    if action == k["SECCOMP_RET_ALLOW"]:
        return ALLOWED
    if action == k["SECCOMP_RET_ERRNO"] and returned & k["SECCOMP_RET_DATA"] == k["EPERM"]:
        return REFUSED
    if action == k["SECCOMP_RET_ERRNO"] and returned & k["SECCOMP_RET_DATA"] == k["ENOSYS"]:
        return MISSING
    if action in (k["SECCOMP_RET_KILL_THREAD"], k["SECCOMP_RET_KILL_PROCESS"]):
        return KILLED
    return "returned %#x" % returned


class Checker:
    """Runs the filters on calls of the machine: each outcome that is not the one expected is
    a failure, said with the machine, the call and its arguments."""

    def __init__(self, filters, machine, big, k):
        self.filters, self.machine, self.big, self.k = filters, machine, big, k
        self.failures = []

    def check(self, name, what, nr, machine_arch, args, expected):
        bpf = Bpf(self.filters[name], self.big)
        try:
            got = outcome(bpf.run(seccomp_data(bpf.order, nr, machine_arch, args)), self.k)
        except ValueError as error:
            got = "the filter cannot run: %s" % error
        if got != expected:
            self.failures.append("%s on %s: %s (call %d, arguments %s): %s, not %s"
                                 % (name, self.machine, what, nr, [hex(a) for a in args], got, expected))


def parse_arguments(argv):
    """The header, the compiler, the programs named with their filters, and the logs named
    with theirs."""
    header, compiler, programs, logs = argv[0], argv[1], [], []
    rest = argv[2:]
    while rest:
        if rest[0] == "--calls" and len(rest) > 1 and "=" in rest[1]:
            logs.append(tuple(rest[1].split("=", 1)))
            rest = rest[2:]
        else:
            programs.append(rest.pop(0))
    return header, compiler, programs, logs


def check_cases(checker, calls, arch):
    """The table of calls each process needs, and must not make."""
    for processes, what, names, arguments, expected, machines in CASES:
        if machines is not None and checker.machine not in machines:
            continue
        args = [value(checker.k) if callable(value) else value for value in arguments]
        present = [name for name in names if calls.get(name) is not None]
        if not present:
            if len(names) == 1 and names[0] in ONLY_SOME:
                continue
            checker.failures.append("%s: the machine has none of %s" % (what, ", ".join(names)))
            continue
        for name in present:
            for process in processes:
                checker.check(process, "%s: %s" % (what, name), calls[name], arch, args, expected)


def check_other_machines(checker, calls, arch):
    """A call made as another machine's (the same number, the other AUDIT_ARCH; on x86_64,
    x32's numbering too) ends the process in every filter."""
    k = checker.k
    other = k["AUDIT_ARCH_I386"] if arch == k["AUDIT_ARCH_X86_64"] else k["AUDIT_ARCH_X86_64"]
    for process in FILTERS:
        for name in ("read", "write"):
            checker.check(process, "%s as another machine's" % name, calls[name], other, [], KILLED)
            if checker.machine == "x86_64":
                checker.check(process, "%s in x32's numbering" % name, calls[name] | k["__X32_SYSCALL_BIT"],
                              arch, [], KILLED)


def check_real_runs(checker, logged, calls, arch):
    """The real runs' calls, as QEMU saw them: each let through by its program's filter."""
    for name, log, made in logged:
        if name not in checker.filters:
            fail("no filter named %s" % name)
        for call, texts in made:
            if isinstance(call, int):
                numbers = [call]
            else:
                numbers = [calls[variant] for variant in (call, call + "_time64") if calls.get(variant) is not None]
                if not numbers:
                    checker.failures.append("%s: %s, which %s made, is no call of the machine's" % (log, call, name))
                    continue
            values = [argument(text, checker.k) for text in texts]
            tries = [[0 if value is None else value for value in values]]
            if None in values:
                tries.append([0xFFFFFFFF if value is None else value for value in values])
            for nr in numbers:
                for args in tries:
                    checker.check(name, "%s in a real run (%s(%s))" % (call, call, ",".join(texts)[:120]), nr, arch,
                                  args, ALLOWED)


def check_programs(checker, programs):
    """Each program named holds the bytes of its filters."""
    for named in programs:
        path, _, names = named.partition("=")
        try:
            image = open(path, "rb").read()
        except OSError as error:
            checker.failures.append("%s cannot be read: %s" % (path, error))
            continue
        for name in names.split(","):
            if checker.filters[name] not in image:
                checker.failures.append("%s does not hold %s as made for %s" % (path, name, checker.machine))


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    header, compiler, programs, logs = parse_arguments(sys.argv[1:])
    logged = [(name, log, logged_calls(log)) for name, log in logs]
    # The calls and the flags the logs name are read from the machine's headers too.
    names = {call for _, _, made in logged for call, _ in made if isinstance(call, str)}
    names |= {name + "_time64" for name in names}
    flags = {word for _, _, made in logged for _, args in made for text in args
             for word in re.findall(r"\b[A-Z_][A-Z0-9_]*\b", text)}
    machine, big, arch, calls, k = machine_of(compiler, names, flags)
    checker = Checker(filters_of(header), machine, big, k)
    check_cases(checker, calls, arch)
    check_other_machines(checker, calls, arch)
    check_real_runs(checker, logged, calls, arch)
    check_programs(checker, programs)

    for failure in checker.failures:
        print("FAILED: " + failure)
    print("%s filters (%s, %s-endian, AUDIT_ARCH %#x): %s"
          % (machine, os.path.basename(header), "big" if big else "little", arch,
             "%d failed" % len(checker.failures) if checker.failures else "as they should be"))
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
