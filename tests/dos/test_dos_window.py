"""PCXVIEW.COM in DOSBox's window under Xvfb (scaler none, no aspect correction: exactly
320 x 200), beside the Linux build on the same pictures: the window must show the pixels
that the Linux build's VGA holds (and, for our fixtures, the pixels they were drawn with),
a key sent to the window must end the run, and the two reports must be the same bytes but
for the stamps. A key without a character (a cursor key, a function key, Alt with a letter)
must be read whole: the program after it (KEYREAD.COM) must find nothing left of it on the
console, where DOS would hand a scan code left behind to the prompt or the next program.

    virtual_display.py 640x480x24 test_dos_window.py BUILD_DIR SAMPLES_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import dosbox

PICTURES = [("SHOWN.PCX", "SHOWN.PPM"), ("STRIPES.PCX", "STRIPES.PPM"), ("PIC002.PCX", None)]
WAIT = 30  # seconds for a picture, a window or the end of a run
# Keys without a character, as xdotool names them, that end the wait on SHOWN.PCX; DOS gives
# each as 0 and then its scan code (Up 48h, F1 3Bh, Alt+X 2Dh).
WHOLE_KEYS = ["Up", "F1", "alt+x"]


def poll(test, seconds=WAIT, step=0.2):
    end = time.monotonic() + seconds
    while True:
        if test():
            return True
        if time.monotonic() > end:
            return False
        time.sleep(step)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def main():
    build, samples = sys.argv[1], sys.argv[2]
    compare = os.path.join(build, "tests", "dos", "compare_pixels")
    linux = os.path.join(build, "tests", "dos", "pcxview_frame_dump")
    faults = []
    with tempfile.TemporaryDirectory() as drive:
        subprocess.run([os.path.join(build, "tests", "dos", "make_dos_fixtures"), drive], check=True)
        for name in ["PCXVIEW.COM", "KEYREAD.COM"]:
            shutil.copy(os.path.join(build, "dos", name), drive)
        shutil.copy(os.path.join(samples, "Pic002.Pcx"), os.path.join(drive, "PIC002.PCX"))
        dosbox.write_exit_code_bat(drive)

        # The Linux build first: its report and the pixels its VGA holds at the key wait.
        linux_reports = []
        for number, (picture, _) in enumerate(PICTURES):
            dump = os.path.join(drive, f"LINUX{number}.PPM")
            run = subprocess.run([linux, picture], cwd=drive, input=b"k", capture_output=True,
                                 env=dict(os.environ, PCXVIEW_FRAME_DUMP=dump), timeout=WAIT)
            linux_reports.append(run.stdout)
            if run.returncode != 0:
                faults.append(f"{picture}: the Linux build exits {run.returncode}")

        commands = []
        for number, (picture, _) in enumerate(PICTURES):
            commands += [f"C:\\PCXVIEW.COM {picture} >C:\\OUT{number}.TXT",
                         f"CALL C:\\EXITCODE.BAT C:\\CODE{number}.TXT"]
        for number, _ in enumerate(WHOLE_KEYS):
            commands += [f"C:\\PCXVIEW.COM SHOWN.PCX >C:\\KOUT{number}.TXT",
                         f"CALL C:\\EXITCODE.BAT C:\\KCODE{number}.TXT",
                         f"C:\\KEYREAD.COM C:\\KEY{number}.TXT"]
        process = dosbox.run(drive, commands, wait=False)
        try:
            windows = []
            if not poll(lambda: windows.extend(xdotool("search", "--name", "DOSBox")) or windows):
                ended = process.poll()
                with open(os.path.join(drive, "DOSBOX.LOG"), errors="replace") as log:
                    output = log.read().strip()
                faults.append("no DOSBox window; DOSBox " +
                              ("is still running" if ended is None else f"ended with {ended}") +
                              f", its output: {output!r}")
                return report(faults)
            window = windows[0]

            for number, (picture, expected) in enumerate(PICTURES):
                shot = os.path.join(drive, f"SHOT{number}.PPM")
                linux_dump = os.path.join(drive, f"LINUX{number}.PPM")

                def shows_linux_pixels():
                    subprocess.run(["import", "-window", window, "-depth", "8", shot],
                                   capture_output=True)
                    return subprocess.run([compare, linux_dump, shot],
                                          capture_output=True).returncode == 0

                if not poll(shows_linux_pixels):
                    last = subprocess.run([compare, linux_dump, shot], capture_output=True, text=True)
                    faults.append(f"{picture}: the window never showed the Linux build's pixels: "
                                  f"{last.stdout.strip()} {last.stderr.strip()}")
                geometry = xdotool("getwindowgeometry", window)
                if "320x200" not in geometry:
                    faults.append(f"{picture}: window geometry {' '.join(geometry)}")
                if expected:
                    drawn = subprocess.run([compare, os.path.join(drive, expected), linux_dump],
                                           capture_output=True, text=True)
                    if drawn.returncode != 0:
                        faults.append(f"{picture}: not the pixels it was drawn with: "
                                      f"{drawn.stdout.strip()}")
                # The picture stays until a key: the run must not have ended by itself.
                code_file = os.path.join(drive, f"CODE{number}.TXT")
                if os.path.exists(code_file):
                    faults.append(f"{picture}: the run ended before a key was sent")
                xdotool("windowfocus", "--sync", window)
                xdotool("key", "--clearmodifiers", "space")
                if not poll(lambda: os.path.exists(code_file) and os.path.getsize(code_file) > 0):
                    faults.append(f"{picture}: the key did not end the run")
                    break
                with open(code_file) as f:
                    code = f.read().strip()
                if code != "0":
                    faults.append(f"{picture}: exit code {code}")
                with open(os.path.join(drive, f"OUT{number}.TXT"), "rb") as f:
                    dos_report = f.read()
                dos_lines = dos_report.split(b"\r\n")
                linux_lines = linux_reports[number].split(b"\r\n")
                if dos_lines[:7] != linux_lines[:7] or len(dos_lines) != 10 or len(linux_lines) != 10:
                    faults.append(f"{picture}: reports differ: DOS {dos_report!r}, "
                                  f"Linux {linux_reports[number]!r}")
                elif [len(l) for l in dos_lines[7:9]] == [0, 0]:
                    faults.append(f"{picture}: no stamps")
            else:
                faults += whole_keys(drive, window, compare, linux_reports[0])
            if not faults:
                process.wait(timeout=WAIT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    return report(faults)


def has_content(path):
    return os.path.exists(path) and os.path.getsize(path) > 0


def whole_keys(drive, window, compare, linux_report):
    """Each key of WHOLE_KEYS ends a run on SHOWN.PCX; KEYREAD.COM, run after the program,
    must then find nothing left on the console ("N"), not the key's scan code ("Y" and it)."""
    faults = []
    linux_dump = os.path.join(drive, "LINUX0.PPM")
    for number, key in enumerate(WHOLE_KEYS):
        shot = os.path.join(drive, f"KSHOT{number}.PPM")
        code_file = os.path.join(drive, f"KCODE{number}.TXT")
        key_file = os.path.join(drive, f"KEY{number}.TXT")

        def shows_picture():
            subprocess.run(["import", "-window", window, "-depth", "8", shot], capture_output=True)
            return subprocess.run([compare, linux_dump, shot], capture_output=True).returncode == 0

        if not poll(shows_picture):
            faults.append(f"{key}: the window never showed SHOWN.PCX")
            break
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "--clearmodifiers", key)
        if not poll(lambda: has_content(code_file) and has_content(key_file)):
            faults.append(f"{key}: the key did not end the run")
            break
        with open(code_file) as f:
            code = f.read().strip()
        with open(os.path.join(drive, f"KOUT{number}.TXT"), "rb") as f:
            dos_lines = f.read().split(b"\r\n")
        if code != "0":
            faults.append(f"{key}: exit code {code}")
        if dos_lines[:7] != linux_report.split(b"\r\n")[:7] or len(dos_lines) != 10:
            faults.append(f"{key}: report {dos_lines!r}")
        with open(key_file, "rb") as f:
            left = f.read()
        if left != b"N":
            faults.append(f"{key}: the program after it found {left[1:]!r} on the console: "
                          "the key was not read whole")
    return faults


def report(faults):
    for fault in faults:
        print("FAIL", fault)
    print(f"{len(PICTURES)} pictures, {len(WHOLE_KEYS)} keys without a character, "
          f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
