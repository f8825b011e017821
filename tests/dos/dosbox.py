"""Runs DOS commands in DOSBox: drive C is a folder, the commands run from an autoexec that
ends with exit. What the tests of the DOS program share."""
import os
import subprocess

CONFIG = """\
[sdl]
output=surface
[dosbox]
machine={machine}
memsize=16
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cycles={cycles}
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
[dos]
umb=false
ems=false
xms=false
[autoexec]
@echo off
mount c "{drive}"
c:
{commands}
exit
"""

# DOSBox's shell gives no way to print ERRORLEVEL, so a batch file climbs the ladder:
# CALL EXITCODE.BAT FILE writes the exit code of the program before it to FILE. (A
# redirection on an IF line is applied even when the condition is false, so the IF lines
# only set a variable.)
EXIT_CODE_BAT = "@echo off\r\nSET CODE=0\r\n" + "".join(
    f"IF ERRORLEVEL {code} SET CODE={code}\r\n" for code in range(1, 256)
) + "ECHO %CODE%>%1\r\n"


def write_exit_code_bat(drive):
    with open(os.path.join(drive, "EXITCODE.BAT"), "w", newline="") as out:
        out.write(EXIT_CODE_BAT)


def run(drive, commands, cycles="max", env_extra=None, timeout=120, wait=True, machine="svga_s3"):
    """Starts DOSBox on the folder drive with the given DOS command lines, on a machine of
    DOSBox's (svga_s3 a VGA; ega, cga, tandy and hercules have no mode 13h)."""
    config = os.path.join(drive, "DOSBOX.CNF")
    with open(config, "w") as out:
        out.write(CONFIG.format(cycles=cycles, machine=machine, drive=drive,
                                commands="\n".join(commands)))
    env = dict(os.environ)
    env.update(env_extra or {})
    # What DOSBox prints goes to a file beside its config, for a test that has to say why
    # DOSBox did not do what was asked.
    with open(os.path.join(drive, "DOSBOX.LOG"), "wb") as log:
        process = subprocess.Popen(["dosbox", "-conf", config], env=env,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=log, cwd=drive)
    if wait:
        process.wait(timeout=timeout)
    return process


def screen_rows(path):
    """The 25 rows of a SCRDUMP.COM file as (text, attributes) pairs."""
    return screen(path)[0]


def screen(path):
    """A SCRDUMP.COM file: its 25 rows as (text, attributes) pairs, and the cursor's (row,
    column)."""
    with open(path, "rb") as f:
        cells = f.read()
    assert len(cells) == 4002, f"{path}: {len(cells)} bytes"
    rows = [(cells[r * 160:(r + 1) * 160:2], cells[r * 160 + 1:(r + 1) * 160:2])
            for r in range(25)]
    return rows, (cells[4000], cells[4001])
