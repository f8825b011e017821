"""PCXVIEW.COM in DOSBox's window under Xvfb (scaler none, no aspect correction: exactly
320 x 200), beside the Linux build on the same pictures: the window must show the pixels
that the Linux build's VGA holds (and, for our fixtures, the pixels they were drawn with),
a key sent to the window must end the run, and the two reports must be the same bytes but
for the stamps.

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
        shutil.copy(os.path.join(build, "dos", "PCXVIEW.COM"), drive)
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
            process.wait(timeout=WAIT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    return report(faults)


def report(faults):
    for fault in faults:
        print("FAIL", fault)
    print(f"{len(PICTURES)} pictures, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
