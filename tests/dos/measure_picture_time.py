"""Measures MEASURE.COM in DOSBox at cycles=fixed 3000 (about a 386SX): the BIOS ticks from
the program's start to the complete picture, for each picture named (default: the sample).
A measurement, not a test: docs/dos.md gives the figure.

    measure_picture_time.py BUILD_DIR PICTURE...
"""
import os
import shutil
import sys
import tempfile

import dosbox

TICK_SECONDS = 65536 / 1193182


def main():
    build, pictures = sys.argv[1], sys.argv[2:]
    with tempfile.TemporaryDirectory() as drive:
        shutil.copy(os.path.join(build, "dos", "MEASURE.COM"), drive)
        with open(os.path.join(drive, "KEY.TXT"), "wb") as out:
            out.write(b"k")
        commands = []
        for number, picture in enumerate(pictures):
            shutil.copy(picture, os.path.join(drive, f"PIC{number}.PCX"))
            commands.append(f"MEASURE.COM PIC{number}.PCX <KEY.TXT >TIME{number}.TXT")
        dosbox.run(drive, commands, cycles="fixed 3000", env_extra={"SDL_VIDEODRIVER": "dummy"})
        for number, picture in enumerate(pictures):
            with open(os.path.join(drive, f"TIME{number}.TXT"), "rb") as f:
                first = f.readline().decode().split()
            ticks = int(first[1])
            print(f"{os.path.basename(picture)}: {ticks} ticks, "
                  f"{ticks * TICK_SECONDS:.2f} s to {(ticks + 1) * TICK_SECONDS:.2f} s")


if __name__ == "__main__":
    main()
