#!/usr/bin/python3
"""GNOME's thumbnail factory, as Files asks it: for each picture named, a preview of each
size made by the installed thumbnailers (run by the factory inside bubblewrap) and saved to
the cache, or the failure recorded as the factory records it. One line a picture and size on
standard output, as JSON: the size, the URI, and the error when there is no preview.

    gnome_factory.py MIME_TYPE PICTURE...

It runs where the package is installed (the clean room of make deb-check), with HOME and
XDG_CACHE_HOME where the caller wants the cache.
"""
import json
import os
import sys

import gi

gi.require_version("GnomeDesktop", "3.0")
from gi.repository import Gio, GLib, GnomeDesktop  # noqa: E402

SIZES = {"normal": GnomeDesktop.DesktopThumbnailSize.NORMAL,
         "large": GnomeDesktop.DesktopThumbnailSize.LARGE}


def main():
    mime_type, pictures = sys.argv[1], sys.argv[2:]
    for flavour, size in SIZES.items():
        factory = GnomeDesktop.DesktopThumbnailFactory.new(size)
        for path in pictures:
            uri = Gio.File.new_for_path(path).get_uri()
            mtime = int(os.stat(path).st_mtime)
            said = {"flavour": flavour, "uri": uri, "path": path}
            if not factory.can_thumbnail(uri, mime_type, mtime):
                said["error"] = "the factory has no thumbnailer for %s" % mime_type
            else:
                try:
                    pixbuf = factory.generate_thumbnail(uri, mime_type, None)
                    factory.save_thumbnail(pixbuf, uri, mtime, None)
                except GLib.Error as error:
                    said["error"] = error.message
                    factory.create_failed_thumbnail(uri, mtime, None)
            print(json.dumps(said), flush=True)


if __name__ == "__main__":
    main()
