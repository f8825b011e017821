#!/usr/bin/env python3
"""The window's round trips to the server before its picture, counted by round_trip_proxy.py
on each kind of server the window meets: one with RENDER and MIT-SHM, one with neither (as
some remote ones are), and a 30-bit screen.

    round_trip_test.py PCXVIEW SCREEN_FIXTURES ROUND_TRIP_CLIENT

On each server (a virtual display of its own, tests/virtual_display.py) the counter is first
checked against round_trip_client, whose round trips are known: each XSync is one more, as
many atoms asked at once are one, an XCB connection asks nothing after its setup, and an
image put into a pixmap and read back is not the picture. Then pcxview shows a picture through the proxy, and the run ends with a byte on its
stdin. It fails when pcxview waits on the server more than MOST_TO_PICTURE times between the
connection's setup and the picture, or when the picture never comes. Each server's line says
what XOpenDisplay alone costs beside it.
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from process_watch import Failure, wait_for  # noqa: E402

PROXY = os.path.join(HERE, "round_trip_proxy.py")
VIRTUAL_DISPLAY = os.path.join(os.path.dirname(HERE), "virtual_display.py")
MOST_TO_PICTURE = 4
WAIT_SECONDS = 20

# Each server: its name, virtual_display.py's options and screen, and the ways of putting an
# image that round_trip_client can use there (each picture named as the proxy names it).
WAYS = {"put": "PutImage", "shm": "MIT-SHM PutImage", "render": "RENDER Composite"}
SERVERS = [
    ("RENDER and MIT-SHM", [], "1280x1024x24", ["put", "shm", "render"]),
    ("neither RENDER nor MIT-SHM", ["--without=RENDER", "--without=MIT-SHM"], "1280x1024x24", ["put"]),
    ("30-bit", [], "1280x1024x30", ["put", "shm", "render"]),
]
SYNCS = 3


def read_report(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def first_line(path):
    """The file's first line once it is whole, else None."""
    with open(path) as f:
        line = f.readline()
    return line if line.endswith("\n") else None


def counted(client, *args):
    """The proxy's count of a run of round_trip_client with ARGS."""
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "report.json")
        run = subprocess.run([PROXY, "--timeout", str(WAIT_SECONDS), "--report", report, client, *args],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             timeout=2 * WAIT_SECONDS)
        summary = read_report(report)
        if run.returncode != 0 or summary is None or not summary.get("ended"):
            raise Failure("round_trip_client %s through the proxy: exit code %d, %s" %
                          (" ".join(args), run.returncode, run.stdout.strip()))
        if summary["setup"] != 1:
            raise Failure("round_trip_client %s: %d round trips for the setup" % (" ".join(args), summary["setup"]))
        return summary


def check_counter(client, ways):
    """The counter against the client's known round trips; gives XOpenDisplay's own count."""
    failures = []
    opened = counted(client, "open", "0")
    alone = opened["total"]
    if opened["picture"] is not None:
        failures.append("XOpenDisplay alone: a picture (%s)" % opened["picture"])
    # Each row: the client's arguments, the round trips it makes after XOpenDisplay's, and
    # the request they wait for.
    rows = [("5 XSync after XOpenDisplay", ("open", "5"), 5, "GetInputFocus"),
            ("8 atoms in one XInternAtoms", ("atoms", "8"), 1, "InternAtom")]
    for what, args, more, waited in rows:
        summary = counted(client, *args)
        waits = summary["waited"].get(waited, 0) - opened["waited"].get(waited, 0)
        if summary["total"] != alone + more or waits != more:
            failures.append("%s: %d round trips after the setup, %d of them for %s; expected %d, %d "
                            "(XOpenDisplay alone: %d)" % (what, summary["total"], waits, waited, alone + more,
                                                         more, alone))
    # Through XCB nothing is asked after the setup: each turn of atoms asked together is one.
    summary = counted(client, "xcb", str(SYNCS))
    if (summary["to_picture"], summary["waited"]) != (SYNCS, {"InternAtom": SYNCS}):
        failures.append("XCB's connection and %d turns of three atoms: %s round trips to the picture, "
                        "waits %s; expected %d, all for InternAtom" %
                        (SYNCS, summary["to_picture"], summary["waited"], SYNCS))
    for way in ways:
        before = counted(client, way, "0")
        after = counted(client, way, str(SYNCS))
        for summary in (before, after):
            if summary["picture"] != WAYS[way]:
                failures.append("%s: the picture seen is %s, not %s" % (way, summary["picture"], WAYS[way]))
        if None not in (before["to_picture"], after["to_picture"]) and \
                after["to_picture"] - before["to_picture"] != SYNCS:
            failures.append("%s: %d syncs before the picture made %d round trips to it more, not %d "
                            "(an image into a pixmap taken for the picture?)" %
                            (way, SYNCS, after["to_picture"] - before["to_picture"], SYNCS))
    return alone, failures


def pcxview_count(pcxview, fixtures):
    """pcxview's count to the picture, through the proxy; the run ended by a byte on stdin."""
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([fixtures, folder], check=True, stdout=subprocess.DEVNULL)
        report = os.path.join(folder, "report.json")
        said = os.path.join(folder, "proxy.txt")
        with open(said, "w") as out:
            proxy = subprocess.Popen([PROXY, "--timeout", str(2 * WAIT_SECONDS), "--report", report],
                                     stdout=out, stderr=subprocess.STDOUT, text=True)
        viewer = None
        try:
            first = wait_for("the proxy's display", lambda: first_line(said), WAIT_SECONDS)
            env = dict(os.environ)
            for setting in shlex.split(first):
                name, value = setting.split("=", 1)
                env[name] = value
            with open(os.path.join(folder, "out.txt"), "w") as out:
                viewer = subprocess.Popen([pcxview, "ramp.pcx"], cwd=folder, env=env, stdin=subprocess.PIPE,
                                          stdout=out, stderr=subprocess.PIPE)
            # The picture seen, or the connection's end without it.
            try:
                wait_for("the picture through the proxy",
                         lambda: (read_report(report) or {}).get("picture") or proxy.poll() is not None,
                         WAIT_SECONDS)
            except Failure:
                pass
            summary = read_report(report)
            viewer.stdin.write(b"x")
            viewer.stdin.close()
            status = viewer.wait(timeout=WAIT_SECONDS)
            stderr = viewer.stderr.read().decode(errors="replace").strip()
            shown = open(os.path.join(folder, "out.txt")).read()
            proxy.wait(timeout=WAIT_SECONDS)
            line = open(said).read().splitlines()[1:]
        finally:
            for process in (viewer, proxy):
                if process is not None and process.poll() is None:
                    process.kill()
                    process.wait()
        failures = []
        if status != 0 or "PCX X Size" not in shown:
            failures.append("pcxview through the proxy: exit code %d, said %r" % (status, stderr))
        if summary is None or summary.get("picture") is None:
            failures.append("pcxview: the proxy never saw the picture (%s)" % " / ".join(line))
            return None, failures
        if summary["to_picture"] > MOST_TO_PICTURE:
            failures.append("pcxview: %d round trips from the setup to the picture, more than %d (%s)" %
                            (summary["to_picture"], MOST_TO_PICTURE, line[0] if line else ""))
        return summary, failures


def on_display(pcxview, fixtures, client, name, ways):
    try:
        alone, failures = check_counter(client, ways)
        summary, more = pcxview_count(pcxview, fixtures)
    except (Failure, subprocess.TimeoutExpired) as failure:
        print("FAIL: %s: %s" % (name, failure))
        return 1
    failures += more
    figure = "no picture" if summary is None else "%d from the setup to the picture (%s)" % (
        summary["to_picture"], summary["picture"])
    print("%s: XOpenDisplay alone: %d round trips after the setup; pcxview: %s" % (name, alone, figure))
    if summary is not None:
        waited = sorted(summary["waited"].items(), key=lambda item: (-item[1], item[0]))
        print("  pcxview waited for: " + ", ".join("%s %d" % item for item in waited))
        if summary["unknown"]:
            print("  requests of extensions the proxy does not know: %s" % summary["unknown"])
    for failure in failures:
        print("FAIL: %s: %s" % (name, failure))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 7 and sys.argv[1] == "--on-display":
        _, _, pcxview, fixtures, client, name, ways = sys.argv
        return on_display(pcxview, fixtures, client, name, ways.split(",") if ways else [])
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    pcxview, fixtures, client = sys.argv[1:]
    failed = 0
    for name, options, screen, ways in SERVERS:
        run = subprocess.run([VIRTUAL_DISPLAY, *options, screen, os.path.abspath(__file__), "--on-display", pcxview,
                              fixtures, client, name, ",".join(ways)], timeout=10 * WAIT_SECONDS)
        failed |= run.returncode != 0
    if not failed:
        print("round trips to the picture within %d on every server" % MOST_TO_PICTURE)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
