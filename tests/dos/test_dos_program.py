"""PCXVIEW.COM in DOSBox, headless: the report bytes, the exit code and the text screen of
each case (with the cursor, where the next output goes), with stdin and stdout redirected
inside DOS; and on machines without a VGA.

    test_dos_program.py BUILD_DIR SAMPLES_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import dosbox

LABELS = ["PCX BytesPerLine:   ", "PCX X Size      :   ", "PCX Y Size      :   ",
          "PCX XMin        :   ", "PCX YMin        :   ", "PCX XMax        :   ",
          "PCX YMax        :   "]
STAMP = re.compile(rb"\d\d:\d\d:\d\d:\d{1,2}\r\n")


def report(*values):
    return "".join(f"{label}{value}\r\n" for label, value in zip(LABELS, values)).encode()


SHOWN = report(320, 1234, -5, -1, -32768, 32767, 199)
SAMPLE = report(320, 320, 200, 0, 0, 319, 199)
NOT_PCX = "Error: This is not a valid PCX image file."
NO_PALETTE = "Error: PCX: No palete In End Area File"
NO_VGA = "Error: This program needs a VGA display."
# Names that take the error line to the end of the first row (59 characters, a line of 80)
# and past it (66, a line of 87: its last 7 in the second row).
ROW_LONG_NAME = "SUB\\..\\" * 7 + "NOSUCH.PCX"
TWO_ROWS_NAME = "SUB\\..\\" * 8 + "NOSUCH.PCX"

# name, folder (under C:\), command tail, exit code, the text screen (None: not looked at;
# else the error line, which fills as many rows of 80 columns as it needs from the top left,
# with the cursor at the start of the row after it, or "" for a blank screen with the cursor
# at the top left), standard output (bytes; a report is followed by the two stamps).
CASES = [
    ("shown", "", "SHOWN.PCX", 0, "", SHOWN),
    ("name between blanks and tabs", "", " \t SHOWN.PCX\t ", 0, "", SHOWN),
    ("no argument: the default picture", "DEFAULT", "", 0, "", SAMPLE),
    ("two words: the default picture", "DEFAULT", "SHOWN.PCX SHOWN.PCX", 0, "", SAMPLE),
    ("quoted name with a blank: two words", "DEFAULT", '"A B.PCX"', 0, "", SAMPLE),
    ("default picture missing", "NOPIC", "", 103, "Error: File not open Pic002.Pcx", b""),
    ("named picture missing", "", "MISSING.PCX", 103, "Error: File not open MISSING.PCX", b""),
    ("a name over 12 characters is opened whole", "", "PICTURES\\SHOWN.PCX", 0, "", SHOWN),
    ("a missing long name is shown whole", "", "PICTURES\\NOSUCH.PCX", 103,
     "Error: File not open PICTURES\\NOSUCH.PCX", b""),
    ("a folder is not opened", "", "PICTURES", 103, "Error: File not open PICTURES", b""),
    ("an error line of one whole row", "", ROW_LONG_NAME, 103,
     "Error: File not open " + ROW_LONG_NAME, b""),
    ("an error line of two rows", "", TWO_ROWS_NAME, 103,
     "Error: File not open " + TWO_ROWS_NAME, b""),
    ("first byte not 10", "", "NOTPCX.PCX", 11, NOT_PCX, b""),
    ("empty file", "", "EMPTY.PCX", 11, NOT_PCX, b""),
    ("no palette marker", "", "NOPAL.PCX", 11, NO_PALETTE, b""),
    ("one byte, 10", "", "ONEBYTE.PCX", 11, NO_PALETTE, b""),
]

# The run's break and critical-error handlers, raised by BRKTEST.COM (linked with the same
# DOS layer): a break ends the run with 255 and nothing written; a critical error is
# answered "fail" and becomes 150 plus its error number (2, drive not ready).
HANDLER_CASES = [
    ("keyboard break ends the run with 255", "BREAK", 255),
    ("critical error answered fail, 150 + 2", "CRITICAL", 152),
]

# A service that DOS refuses: standard output appended to a file on a read-only drive (a
# folder mounted as a CD-ROM, where DOSBox opens the file for reading only). The first report
# line's write is refused with 5, access denied, and the run ends with that code. The
# failure message goes the way of standard output and is refused too: the file keeps what it
# held, and the text screen shows nothing.
REFUSED_OUTPUT = b"kept\r\n"
REFUSED_CASE = ("standard output refused: access denied", 5)

# Machines of DOSBox's without mode 13h, each run on its own: an EGA, a CGA, a Tandy and a
# Hercules (whose text screen is mode 7's, at B000h). The picture is refused before any mode
# is set; a file that cannot be opened is said first.
NO_VGA_MACHINES = ["ega", "cga", "tandy", "hercules"]
NO_VGA_CASES = [
    ("no VGA", "", "SHOWN.PCX", 110, NO_VGA, b""),
    ("no VGA, picture missing", "", "MISSING.PCX", 103, "Error: File not open MISSING.PCX", b""),
]

# Last, since EATMEM.COM stays resident: only 44 KB left for the program.
HEAP_CASE = ("band buffer does not fit", "", "SHOWN.PCX", 203, None,
             b"Runtime error 203 at 0001:0001.\r\n")


def make_drive(build, samples, drive):
    subprocess.run([os.path.join(build, "tests", "dos", "make_dos_fixtures"), drive], check=True)
    for name in ["PCXVIEW.COM", "SCRDUMP.COM", "EATMEM.COM", "BRKTEST.COM"]:
        shutil.copy(os.path.join(build, "dos", name), drive)
    os.mkdir(os.path.join(drive, "PICTURES"))
    shutil.copy(os.path.join(drive, "SHOWN.PCX"), os.path.join(drive, "PICTURES"))
    os.mkdir(os.path.join(drive, "DEFAULT"))
    # DOS finds Pic002.Pcx whatever the case of the name on disk.
    shutil.copy(os.path.join(samples, "Pic002.Pcx"), os.path.join(drive, "DEFAULT", "PIC002.PCX"))
    os.mkdir(os.path.join(drive, "NOPIC"))
    os.mkdir(os.path.join(drive, "SUB"))
    with open(os.path.join(drive, "KEY.TXT"), "wb") as out:
        out.write(b"k")
    dosbox.write_exit_code_bat(drive)


def commands_for(number, case, before=()):
    _, folder, tail, *_ = case
    return [*before,
            f"CD \\{folder}",
            f"C:\\PCXVIEW.COM {tail} <C:\\KEY.TXT >C:\\OUT{number}.TXT",
            f"CALL C:\\EXITCODE.BAT C:\\CODE{number}.TXT",
            f"C:\\SCRDUMP.COM C:\\SCR{number}.BIN"]


def check(drive, number, case):
    name, _, _, code, line, output = case
    faults = []
    try:
        with open(os.path.join(drive, f"CODE{number}.TXT"), "rb") as f:
            seen_code = f.read().strip().decode()
        with open(os.path.join(drive, f"OUT{number}.TXT"), "rb") as f:
            seen_output = f.read()
        rows, cursor = dosbox.screen(os.path.join(drive, f"SCR{number}.BIN"))
    except (OSError, AssertionError) as error:
        return [f"{name}: no result ({error})"]
    if seen_code != str(code):
        faults.append(f"exit code {seen_code}, expected {code}")
    if output in (SHOWN, SAMPLE):
        head, stamps = seen_output[:len(output)], seen_output[len(output):]
        lines = stamps.splitlines(keepends=True)
        if head != output or len(lines) != 2 or not all(STAMP.fullmatch(l) for l in lines):
            faults.append(f"report {seen_output!r}")
    elif seen_output != output:
        faults.append(f"standard output {seen_output!r}, expected {output!r}")
    if line is not None:
        expected = [line[at:at + 80] for at in range(0, len(line), 80)]
        for row, want in enumerate(expected):
            text, attributes = rows[row]
            shown = text.decode("cp437").rstrip()
            if shown != want:
                faults.append(f"row {row} {shown!r}, expected {want!r}")
            if set(attributes[:len(want)]) != {7}:
                faults.append(f"row {row} attributes {attributes[:len(want)]!r}, expected 7")
        if any(t.strip(b" \0") for t, _ in rows[len(expected):]):
            faults.append(f"more than {len(expected)} rows written")
        if cursor != (len(expected), 0):
            faults.append(f"cursor at row {cursor[0]}, column {cursor[1]}; expected the start "
                          f"of row {len(expected)}")
    return [f"{name}: {fault}" for fault in faults]


def check_handler(drive, number, name, code):
    try:
        with open(os.path.join(drive, f"HCODE{number}.TXT"), "rb") as f:
            seen_code = f.read().strip().decode()
        with open(os.path.join(drive, f"HOUT{number}.TXT"), "rb") as f:
            seen_output = f.read()
    except OSError as error:
        return [f"{name}: no result ({error})"]
    faults = []
    if seen_code != str(code):
        faults.append(f"exit code {seen_code}, expected {code}")
    if seen_output:
        faults.append(f"standard output {seen_output!r}, expected nothing")
    return [f"{name}: {fault}" for fault in faults]


def check_refused(drive, read_only):
    name, code = REFUSED_CASE
    try:
        with open(os.path.join(drive, "RCODE.TXT"), "rb") as f:
            seen_code = f.read().strip().decode()
        with open(os.path.join(read_only, "REPORT.TXT"), "rb") as f:
            kept = f.read()
        rows = dosbox.screen_rows(os.path.join(drive, "RSCR.BIN"))
    except (OSError, AssertionError) as error:
        return [f"{name}: no result ({error})"]
    faults = []
    if seen_code != str(code):
        faults.append(f"exit code {seen_code}, expected {code}")
    if kept != REFUSED_OUTPUT:
        faults.append(f"the read-only file holds {kept!r}")
    if any(t.strip(b" \0") for t, _ in rows):
        faults.append("the text screen shows something")
    return [f"{name}: {fault}" for fault in faults]


def run_without_vga(build, samples, machine):
    """The NO_VGA_CASES on one machine in a DOSBox of their own; the faults."""
    with tempfile.TemporaryDirectory() as drive:
        make_drive(build, samples, drive)
        commands = []
        for number, case in enumerate(NO_VGA_CASES):
            commands += commands_for(number, case)
        dosbox.run(drive, commands, env_extra={"SDL_VIDEODRIVER": "dummy"}, machine=machine)
        return [f"{machine}: {fault}" for number, case in enumerate(NO_VGA_CASES)
                for fault in check(drive, number, case)]


def main():
    build, samples = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as drive, tempfile.TemporaryDirectory() as read_only:
        make_drive(build, samples, drive)
        with open(os.path.join(read_only, "REPORT.TXT"), "wb") as out:
            out.write(REFUSED_OUTPUT)
        commands = []
        for number, case in enumerate(CASES):
            commands += commands_for(number, case)
        commands += [f'mount d "{read_only}" -t cdrom',
                     "C:\\PCXVIEW.COM SHOWN.PCX <C:\\KEY.TXT >>D:\\REPORT.TXT",
                     "CALL C:\\EXITCODE.BAT C:\\RCODE.TXT", "C:\\SCRDUMP.COM C:\\RSCR.BIN"]
        for number, (_, mode, _) in enumerate(HANDLER_CASES):
            commands += [f"C:\\BRKTEST.COM {mode} >C:\\HOUT{number}.TXT",
                         f"CALL C:\\EXITCODE.BAT C:\\HCODE{number}.TXT"]
        heap_number = len(CASES)
        commands += commands_for(heap_number, HEAP_CASE, before=["C:\\EATMEM.COM 44"])
        dosbox.run(drive, commands, env_extra={"SDL_VIDEODRIVER": "dummy"})
        faults = []
        for number, case in enumerate(CASES + [HEAP_CASE]):
            faults += check(drive, number, case)
        for number, (name, _, code) in enumerate(HANDLER_CASES):
            faults += check_handler(drive, number, name, code)
        faults += check_refused(drive, read_only)
    for machine in NO_VGA_MACHINES:
        faults += run_without_vga(build, samples, machine)
    for fault in faults:
        print("FAIL", fault)
    count = len(CASES) + 2 + len(HANDLER_CASES) + len(NO_VGA_MACHINES) * len(NO_VGA_CASES)
    print(f"{count} cases, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
