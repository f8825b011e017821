"""The pictures every timing bench runs on: the bench's own (build/bench/write_bench_pictures),
the sample, a photograph none of our tools wrote, and any PCX files named on the command line,
each as NAME.pcx in one folder."""
import os
import shutil
import subprocess

CONVERT = "/usr/bin/convert"


def write_picture_set(build, folder, extra):
    """Writes the pictures into folder; returns their names, the bench's first."""
    subprocess.run([os.path.join(build, "bench", "write_bench_pictures"), folder], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.copy("samples/Pic002.Pcx", os.path.join(folder, "sample.pcx"))
    # ImageMagick's rose, 256 colours, written by ImageMagick.
    subprocess.run([CONVERT, "rose:", "-resize", "320x200!", "-colors", "256", "-type",
                    "Palette", os.path.join(folder, "photo.pcx")], check=True)
    names = ["sample", "photo", "runs", "noise", "mixed", "pairs"]
    for path in extra:
        name = os.path.splitext(os.path.basename(path))[0]
        shutil.copy(path, os.path.join(folder, name + ".pcx"))
        names.append(name)
    return names
