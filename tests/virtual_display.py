#!/usr/bin/env python3
"""Runs a command on a virtual X display of its own, and gives its exit status:

    virtual_display.py [--without=EXTENSION]... [--fonts=PATH] WIDTHxHEIGHTxDEPTH COMMAND [ARG...]

--without=EXTENSION starts the server without that extension (RENDER, MIT-SHM), as some
servers are; --fonts=PATH gives it that font path (built-ins: only the fonts compiled in).

Xvfb picks a free display number itself (-displayfd) and tells it once it takes connections,
so that tests running side by side never race for a number; the server is waited for at the
end, so that the next run never meets one still going away. The command finds the server's
process in XVFB_PID, in a session of its own so that it stays stopped once stopped. It does not reset when its last
client leaves: a reset refuses whoever connects meanwhile, such as a program starting while a
test's probe for its window disconnects. Clients need the cookie in a private authority file:
no other program on the machine can draw on the display or read it.
"""
import os
import secrets
import subprocess
import sys
import tempfile

STOP_SECONDS = 30
SKIPPED = 77  # a test's skip (tests/skips.py)
# What Xvfb says of each display number it finds taken while -displayfd picks one.
TAKEN_NUMBER = ("_XSERVTransSocketUNIXCreateListener", "_XSERVTransMakeAllCOTSServerListeners")


def xauth(authority, *args):
    subprocess.run(["xauth", "-q", "-f", authority, *args], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    args = sys.argv[1:]
    without = []
    while args and args[0].startswith(("--without=", "--fonts=")):
        option = args.pop(0)
        if option.startswith("--fonts="):
            without += ["-fp", option[len("--fonts="):]]
        else:
            without += ["-extension", option[len("--without="):]]
    if len(args) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    screen, command = args[0], args[1:]
    with tempfile.TemporaryDirectory(prefix="display.") as folder:
        authority = os.path.join(folder, "authority")
        cookie = secrets.token_hex(16)
        # The server takes every cookie in the file, whatever display it is filed under; the
        # client looks it up by number, added once the number is known.
        xauth(authority, "add", ":0", "MIT-MAGIC-COOKIE-1", cookie)
        number_in, number_out = os.pipe()
        with open(os.path.join(folder, "server.log"), "w+b") as log:
            server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(number_out), "-noreset", "-nolisten", "tcp",
                 "-auth", authority, "-screen", "0", screen, *without],
                pass_fds=[number_out], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                # A session of its own: a test that stops the server (SIGSTOP) keeps it
                # stopped, where in the test's process group the kernel would continue it
                # (SIGCONT, SIGHUP) as soon as the group lost its last parent outside it,
                # such as the shell that started the tests ending meanwhile.
                start_new_session=True)
            os.close(number_out)
            try:
                with os.fdopen(number_in) as told:
                    number = told.readline().strip()
                if not number.isdigit():
                    log.seek(0)
                    sys.stderr.write("Xvfb did not start: " +
                                     log.read().decode(errors="replace"))
                    return 1
                xauth(authority, "add", f":{number}", "MIT-MAGIC-COOKIE-1", cookie)
                # XVFB_PID: for a test that freezes the server to see what its clients do.
                env = dict(os.environ, DISPLAY=f":{number}", XAUTHORITY=authority,
                           XVFB_PID=str(server.pid))
                status = subprocess.run(command, env=env).returncode
                if status not in (0, SKIPPED):
                    # What the server said, or its end before the command's, may tell why: its
                    # lines about the display numbers it found taken as it chose one do not.
                    log.seek(0)
                    said = [line for line in log.read().decode(errors="replace").splitlines()
                            if line.strip() and not line.startswith(TAKEN_NUMBER)]
                    if server.poll() is not None:
                        sys.stderr.write(f"Xvfb on :{number} ended with {server.returncode} before the test did\n")
                    if said:
                        sys.stderr.write(f"Xvfb on :{number} said:\n" + "\n".join(said) + "\n")
                return status
            finally:
                server.terminate()
                try:
                    server.wait(timeout=STOP_SECONDS)
                except subprocess.TimeoutExpired:
                    server.kill()
                    server.wait()


if __name__ == "__main__":
    sys.exit(main())
