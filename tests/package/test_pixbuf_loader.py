#!/usr/bin/env python3
"""The GdkPixbuf loader as GTK programs use it, through GObject's bindings (python3-gi): every
test and bench picture is loaded by GdkPixbuf with the built module as its only PCX loader,
from a file and a piece at a time as a stream comes, and each pixbuf must be 320 x 200 with
exactly the pixels of the frame the Linux build shows headless. Every picture the thumbnailer
refuses is an error, never a pixbuf, and the process that loaded it goes on: a good picture
after a refused one is still exact.

    test_pixbuf_loader.py MODULE QUERY_LOADERS FRAME_DUMP FIXTURES SAMPLE [BENCH_WRITER]

QUERY_LOADERS is GdkPixbuf's gdk-pixbuf-query-loaders, which writes the loaders' cache;
BENCH_WRITER writes the benchmarks' pictures (built with the benchmarks).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_thumbnailer as common  # noqa: E402

SKIPPED = 77
CHUNK = 997  # bytes a write, as a stream hands them over
THREADS = 6


def main():
    module, query, frame_dump, fixtures, sample = (os.path.abspath(a) for a in sys.argv[1:6])
    bench_writer = os.path.abspath(sys.argv[6]) if len(sys.argv) > 6 and sys.argv[6] else None
    tmp = tempfile.mkdtemp(prefix="pixbuf-loader-")
    try:
        cache = os.path.join(tmp, "loaders.cache")
        with open(cache, "w") as f:
            subprocess.run([query, module], stdout=f, check=True)
        # Before GdkPixbuf is loaded: the cache it reads is ours, with our loader alone.
        os.environ["GDK_PIXBUF_MODULE_FILE"] = cache
        try:
            import gi
            gi.require_version("GdkPixbuf", "2.0")
            from gi.repository import GdkPixbuf, GLib
        except (ImportError, ValueError):
            print("skipped: GdkPixbuf's GObject bindings are not installed (gir1.2-gdkpixbuf-2.0: scripts/setup.sh test)")
            return SKIPPED
        pcx = [f.get_name() for f in GdkPixbuf.Pixbuf.get_formats() if "image/x-pcx" in f.get_mime_types()]
        common.check(pcx == ["pcx"], "GdkPixbuf's one PCX loader is ours: %s" % pcx)

        pictures = os.path.join(tmp, "pictures")
        os.mkdir(pictures)
        frames = common.make_pictures(pictures, frame_dump, fixtures, sample)
        names = list(common.PICTURES)
        if bench_writer is not None and os.access(bench_writer, os.X_OK):
            bench = os.path.join(tmp, "bench")
            os.mkdir(bench)
            subprocess.run([bench_writer, bench], check=True, stdout=subprocess.DEVNULL)
            for picture in sorted(os.listdir(bench)):
                name = "bench_" + os.path.splitext(picture)[0]  # one word: the program's command line
                shutil.copy(os.path.join(bench, picture), os.path.join(pictures, name + ".pcx"))
                frames[name] = frame_of(frame_dump, pictures, name)
                names.append(name)
        else:
            print("note: the benchmarks' pictures are not built here (scripts/setup.sh bench)")
        # A photograph none of our tools wrote: ImageMagick's rose in 256 colours.
        if shutil.which("convert"):
            subprocess.run(["convert", "rose:", "-resize", "320x200!", "-colors", "256", "-type", "Palette",
                            os.path.join(pictures, "photo.pcx")], check=True)
            frames["photo"] = frame_of(frame_dump, pictures, "photo")
            names.append("photo")
        refused = common.bad_pictures(pictures)

        def from_file(path):
            return GdkPixbuf.Pixbuf.new_from_file(path)

        def piece_by_piece(path):
            loader = GdkPixbuf.PixbufLoader()
            with open(path, "rb") as f:
                data = f.read()
            try:
                for at in range(0, len(data), CHUNK):
                    loader.write(data[at:at + CHUNK])
            finally:
                loader.close()
            return loader.get_pixbuf()

        for how, load in (("from its file", from_file), ("a piece at a time", piece_by_piece)):
            for name in names:
                for bad_name, data in refused.items():
                    path = os.path.join(tmp, "refused.pcx")
                    with open(path, "wb") as f:
                        f.write(data)
                    try:
                        load(path)
                        common.check(False, "%s, %s: refused" % (bad_name, how))
                    except GLib.Error:
                        pass
                    break  # one refusal before each good picture; all of them below
                what = "%s, %s" % (name, how)
                try:
                    pixbuf = load(os.path.join(pictures, name + ".pcx"))
                except GLib.Error as error:
                    common.check(False, "%s: loaded (%s)" % (what, error.message))
                    continue
                check_pixels(what, pixbuf, frames[name])
            for bad_name, data in refused.items():
                path = os.path.join(tmp, "refused.pcx")
                with open(path, "wb") as f:
                    f.write(data)
                try:
                    load(path)
                    common.check(False, "%s, %s: refused" % (bad_name, how))
                except GLib.Error as error:
                    common.check(error.domain == "gdk-pixbuf-error-quark",
                                 "%s, %s: GdkPixbuf's error, %s" % (bad_name, how, error.domain))
        # Several threads at once, as a program's thumbnail threads load pictures (tumbler's):
        # each still gets its own picture's pixels, or its refusal.
        refused_paths = []
        for n, (bad_name, data) in enumerate(refused.items()):
            refused_paths.append(os.path.join(tmp, "refused %d.pcx" % n))
            with open(refused_paths[-1], "wb") as f:
                f.write(data)
        results = {}

        def load_all(thread):
            for name in names:
                try:
                    results[(thread, name)] = from_file(os.path.join(pictures, name + ".pcx"))
                except GLib.Error as error:
                    results[(thread, name)] = error.message
                for path in refused_paths[thread % 3::3]:
                    try:
                        results[(thread, path)] = from_file(path)
                    except GLib.Error:
                        pass
        threads = [threading.Thread(target=load_all, args=(t,)) for t in range(THREADS)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for (thread, name), pixbuf in sorted(results.items(), key=lambda r: (r[0][0], r[0][1])):
            what = "%s, in thread %d of %d" % (name, thread, THREADS)
            if name in frames and common.check(not isinstance(pixbuf, str), "%s: loaded (%s)" % (what, pixbuf)):
                check_pixels(what, pixbuf, frames[name])
            elif name not in frames:
                common.check(False, "%s: refused" % what)
        print("%d pictures loaded both ways, %d refused both ways, all in %d threads at once"
              % (len(names), len(refused), THREADS))
    finally:
        shutil.rmtree(tmp)
    return common.finish("pixbuf loader")


def frame_of(frame_dump, folder, name):
    frame = os.path.join(folder, name + ".frame.ppm")
    env = dict(os.environ, PCXVIEW_FRAME_DUMP=frame)
    env.pop("DISPLAY", None)
    subprocess.run([frame_dump, name + ".pcx"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, start_new_session=True, check=True, timeout=60)
    return common.read_ppm(frame)


def check_pixels(what, pixbuf, frame):
    if not common.check((pixbuf.get_width(), pixbuf.get_height()) == (common.FRAME_W, common.FRAME_H)
                        and pixbuf.get_n_channels() == 3 and not pixbuf.get_has_alpha(),
                        "%s: %d x %d, %d channels" % (what, pixbuf.get_width(), pixbuf.get_height(),
                                                     pixbuf.get_n_channels())):
        return
    data, stride = pixbuf.get_pixels(), pixbuf.get_rowstride()
    wrong = [(x, y) for y in range(common.FRAME_H) for x in range(common.FRAME_W)
             if tuple(data[y * stride + 3 * x:y * stride + 3 * x + 3]) != frame[y * common.FRAME_W + x]]
    common.check(not wrong, "%s: %d pixels differ from the frame, first %s" % (what, len(wrong), wrong[:3]))


if __name__ == "__main__":
    sys.exit(main())
