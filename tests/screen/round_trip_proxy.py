#!/usr/bin/env python3
"""Counts the round trips an X client makes: a proxy between one client and the X server
named by DISPLAY and XAUTHORITY, which forwards every byte unchanged both ways and reads
both directions as it goes.

    round_trip_proxy.py [--delay MS] [--timeout S] [--report FILE] [COMMAND [ARG...]]

It listens as a local display of its own (:N, a number no server holds, on the abstract
socket that clients on Linux try first), with an authority file of its own that holds the
server's cookie for it, prints "DISPLAY=:N XAUTHORITY=..." on its first line, and serves the
first client that connects. With COMMAND, it runs the command with those two set and exits with its exit
status; without, it exits when the client's connection ends.

The count. A request that has a reply (the core protocol's fixed list, and those of the
extensions in EXTENSION_REQUESTS) is outstanding until its reply or its error has been
forwarded. The server's bytes are held while a request that has gone on to the server still
has its answer to come, so that the answers to one flight of requests go on together. A round
trip is counted each time the client sends a request after such a piece with an answer in it
was forwarded (a reply, or the error of a request that has one), which left no request with a
reply outstanding: the client can only have been waiting for it. (The error of a request without a reply is no answer that anyone waits for;
a reply to a request taken as without one is, and says so in the list.) Nothing here is timed. The connection's setup is a round trip of its own,
counted apart. The count to the picture stops at the first request that puts an image in a
window the client made (PutImage, MIT-SHM's PutImage, or CopyArea into it, or RENDER's
Composite into a picture of it); images put into pixmaps are not the picture.

One line says what was counted, once the picture is seen and again when the connection ends;
--report FILE writes the same as JSON each time (replaced whole). --delay MS holds each
direction's bytes that long, as a slow link does, and the line then says how long the picture
took from the connection; the count does not depend on it.
"""
import argparse
import collections
import json
import os
import select
import shlex
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

CORE_NAMES = {
    1: "CreateWindow", 2: "ChangeWindowAttributes", 3: "GetWindowAttributes", 4: "DestroyWindow",
    5: "DestroySubwindows", 6: "ChangeSaveSet", 7: "ReparentWindow", 8: "MapWindow",
    9: "MapSubwindows", 10: "UnmapWindow", 11: "UnmapSubwindows", 12: "ConfigureWindow",
    13: "CirculateWindow", 14: "GetGeometry", 15: "QueryTree", 16: "InternAtom",
    17: "GetAtomName", 18: "ChangeProperty", 19: "DeleteProperty", 20: "GetProperty",
    21: "ListProperties", 22: "SetSelectionOwner", 23: "GetSelectionOwner",
    24: "ConvertSelection", 25: "SendEvent", 26: "GrabPointer", 27: "UngrabPointer",
    28: "GrabButton", 29: "UngrabButton", 30: "ChangeActivePointerGrab", 31: "GrabKeyboard",
    32: "UngrabKeyboard", 33: "GrabKey", 34: "UngrabKey", 35: "AllowEvents", 36: "GrabServer",
    37: "UngrabServer", 38: "QueryPointer", 39: "GetMotionEvents", 40: "TranslateCoordinates",
    41: "WarpPointer", 42: "SetInputFocus", 43: "GetInputFocus", 44: "QueryKeymap",
    45: "OpenFont", 46: "CloseFont", 47: "QueryFont", 48: "QueryTextExtents", 49: "ListFonts",
    50: "ListFontsWithInfo", 51: "SetFontPath", 52: "GetFontPath", 53: "CreatePixmap",
    54: "FreePixmap", 55: "CreateGC", 56: "ChangeGC", 57: "CopyGC", 58: "SetDashes",
    59: "SetClipRectangles", 60: "FreeGC", 61: "ClearArea", 62: "CopyArea", 63: "CopyPlane",
    64: "PolyPoint", 65: "PolyLine", 66: "PolySegment", 67: "PolyRectangle", 68: "PolyArc",
    69: "FillPoly", 70: "PolyFillRectangle", 71: "PolyFillArc", 72: "PutImage", 73: "GetImage",
    74: "PolyText8", 75: "PolyText16", 76: "ImageText8", 77: "ImageText16",
    78: "CreateColormap", 79: "FreeColormap", 80: "CopyColormapAndFree", 81: "InstallColormap",
    82: "UninstallColormap", 83: "ListInstalledColormaps", 84: "AllocColor",
    85: "AllocNamedColor", 86: "AllocColorCells", 87: "AllocColorPlanes", 88: "FreeColors",
    89: "StoreColors", 90: "StoreNamedColor", 91: "QueryColors", 92: "LookupColor",
    93: "CreateCursor", 94: "CreateGlyphCursor", 95: "FreeCursor", 96: "RecolorCursor",
    97: "QueryBestSize", 98: "QueryExtension", 99: "ListExtensions",
    100: "ChangeKeyboardMapping", 101: "GetKeyboardMapping", 102: "ChangeKeyboardControl",
    103: "GetKeyboardControl", 104: "Bell", 105: "ChangePointerControl", 106: "GetPointerControl",
    107: "SetScreenSaver", 108: "GetScreenSaver", 109: "ChangeHosts", 110: "ListHosts",
    111: "SetAccessControl", 112: "SetCloseDownMode", 113: "KillClient", 114: "RotateProperties",
    115: "ForceScreenSaver", 116: "SetPointerMapping", 117: "GetPointerMapping",
    118: "SetModifierMapping", 119: "GetModifierMapping", 127: "NoOperation",
}
CORE_WITH_REPLY = {3, 14, 15, 16, 17, 20, 21, 23, 26, 31, 38, 39, 40, 43, 44, 47, 48, 49, 50, 52,
                   73, 83, 84, 85, 86, 87, 91, 92, 97, 98, 99, 101, 103, 106, 108, 110, 116, 117,
                   118, 119}
LIST_FONTS_WITH_INFO = 50  # a reply per font, then one with an empty name

# The extensions whose requests are told apart: minor opcode: (name, has a reply).
EXTENSION_REQUESTS = {
    "BIG-REQUESTS": {0: ("Enable", True)},
    "XC-MISC": {0: ("GetVersion", True), 1: ("GetXIDRange", True), 2: ("GetXIDList", True)},
    "Generic Event Extension": {0: ("QueryVersion", True)},
    "MIT-SHM": {0: ("QueryVersion", True), 1: ("Attach", False), 2: ("Detach", False),
                3: ("PutImage", False), 4: ("GetImage", True), 5: ("CreatePixmap", False),
                6: ("AttachFd", False), 7: ("CreateSegment", True)},
    "RENDER": {0: ("QueryVersion", True), 1: ("QueryPictFormats", True),
               2: ("QueryPictIndexValues", True), 4: ("CreatePicture", False),
               5: ("ChangePicture", False), 6: ("SetPictureClipRectangles", False),
               7: ("FreePicture", False), 8: ("Composite", False), 10: ("Trapezoids", False),
               11: ("Triangles", False), 12: ("TriStrip", False), 13: ("TriFan", False),
               17: ("CreateGlyphSet", False), 18: ("ReferenceGlyphSet", False),
               19: ("FreeGlyphSet", False), 20: ("AddGlyphs", False), 22: ("FreeGlyphs", False),
               23: ("CompositeGlyphs8", False), 24: ("CompositeGlyphs16", False),
               25: ("CompositeGlyphs32", False), 26: ("FillRectangles", False),
               27: ("CreateCursor", False), 28: ("SetPictureTransform", False),
               29: ("QueryFilters", True), 30: ("SetPictureFilter", False),
               31: ("CreateAnimCursor", False), 32: ("AddTraps", False),
               33: ("CreateSolidFill", False), 34: ("CreateLinearGradient", False),
               35: ("CreateRadialGradient", False), 36: ("CreateConicalGradient", False)},
    "XKEYBOARD": {0: ("UseExtension", True), 1: ("SelectEvents", False), 3: ("Bell", False),
                  4: ("GetState", True), 5: ("LatchLockState", False), 6: ("GetControls", True),
                  7: ("SetControls", False), 8: ("GetMap", True), 9: ("SetMap", False),
                  10: ("GetCompatMap", True), 11: ("SetCompatMap", False),
                  12: ("GetIndicatorState", True), 13: ("GetIndicatorMap", True),
                  14: ("SetIndicatorMap", False), 15: ("GetNamedIndicator", True),
                  16: ("SetNamedIndicator", False), 17: ("GetNames", True), 18: ("SetNames", False),
                  19: ("GetGeometry", True), 20: ("SetGeometry", False),
                  21: ("PerClientFlags", True), 22: ("ListComponents", True),
                  23: ("GetKbdByName", True), 24: ("GetDeviceInfo", True),
                  25: ("SetDeviceInfo", False), 101: ("SetDebuggingFlags", True)},
}

SETUP, REQUESTS = "setup", "requests"
HEAD_BYTES = 256  # what is read of each request
GENERIC_EVENT = 35


class Failure(Exception):
    pass


class Counter:
    """Reads both directions of one connection and counts its round trips. Fed with the
    client's bytes as the client sends them and the server's as they are forwarded to the
    client."""

    def __init__(self):
        self.client = bytearray()
        self.server = bytearray()
        self.client_state = self.server_state = SETUP
        self.order = "<"
        self.sequence = 0  # the client's requests so far
        self.outstanding = {}  # sequence: name, of requests whose reply has not come
        self.waiting_on = None  # the request whose answer left nothing outstanding
        self.queried = {}  # sequence: the extension a QueryExtension asked for
        self.extensions = {}  # major opcode: extension name
        self.setup_round_trips = 0
        self.round_trips = 0
        self.waited = {}  # request name: round trips spent waiting for its answer
        self.unknown = {}  # requests of extensions not told apart here: name: count
        self.without_reply = {}  # requests taken to have a reply that never came
        self.windows = set()
        self.window_pictures = set()
        self.picture = None  # what put the picture in the window
        self.round_trips_to_picture = None
        self.client_bytes = 0  # the client's bytes taken so far
        self.skip_left = 0  # what is left of a request whose start has been read
        self.picture_end = None  # where in the client's bytes the picture's request ends
        self.request_ends = collections.deque()  # (where in the client's bytes, sequence)
        self.forwarded = 0  # the last request passed on to the server
        self.server_taken = self.server_released = 0  # the server's bytes read, let through
        self.batch_answer = None  # the last answer among the bytes held

    # The client's side.
    def from_client(self, data):
        self.client += data
        while True:
            if self.skip_left:
                taken = min(self.skip_left, len(self.client))
                self.take_client(taken)
                self.skip_left -= taken
                if self.skip_left:
                    return
                continue
            if self.client_state == SETUP:
                if len(self.client) < 12:
                    return
                if self.client[0] not in b"lB":
                    raise Failure("the client's first byte is %r, not a byte order" % self.client[:1])
                self.order = "<" if self.client[0] == ord("l") else ">"
                name_length, data_length = struct.unpack(self.order + "HH", self.client[6:10])
                size = 12 + pad(name_length) + pad(data_length)
                if len(self.client) < size:
                    return
                self.take_client(size)
                self.client_state = REQUESTS
                continue
            if len(self.client) < 4:
                return
            length = struct.unpack(self.order + "H", self.client[2:4])[0]
            header = 4
            if length == 0:  # BIG-REQUESTS: the length follows in 32 bits
                if len(self.client) < 8:
                    return
                length = struct.unpack(self.order + "I", self.client[4:8])[0]
                header = 8
                if length < 2:
                    raise Failure("a big request of length %d" % length)
            size = 4 * length
            # Only the start of a request is read: an image's megabytes go by.
            start = min(size, HEAD_BYTES)
            if len(self.client) < start:
                return
            self.request(bytes(self.client[:start]), header, size)
            taken = min(size, len(self.client))
            self.take_client(taken)
            self.skip_left = size - taken

    def take_client(self, size):
        del self.client[:size]
        self.client_bytes += size

    def request(self, data, header, size):
        self.sequence += 1
        self.request_ends.append((self.client_bytes + size, self.sequence))
        if self.waiting_on is not None:
            # Sent after the answer that left nothing outstanding: the client waited for it.
            self.round_trips += 1
            self.waited[self.waiting_on] = self.waited.get(self.waiting_on, 0) + 1
            self.waiting_on = None
        major, minor = data[0], data[1]
        body = data[header:]  # what follows the length
        name, has_reply = self.describe(major, minor)
        if has_reply:
            self.outstanding[self.sequence] = name
        if major == 98:  # QueryExtension: its name, to learn the major opcode from the reply
            length = struct.unpack(self.order + "H", body[0:2])[0]
            self.queried[self.sequence] = bytes(body[4:4 + length]).decode("latin-1")
        elif major == 1:  # CreateWindow
            self.windows.add(self.card32(body, 0))
        elif name == "RENDER CreatePicture" and self.card32(body, 4) in self.windows:
            self.window_pictures.add(self.card32(body, 0))
        if self.picture is None:
            target = None
            if major == 72 or name == "MIT-SHM PutImage":
                target = self.card32(body, 0) in self.windows
            elif major == 62:  # CopyArea: source, destination
                target = self.card32(body, 4) in self.windows
            elif name == "RENDER Composite":  # op and pad, source, mask, destination
                target = self.card32(body, 12) in self.window_pictures
            if target:
                self.picture = name
                self.round_trips_to_picture = self.round_trips
                self.picture_end = self.client_bytes + size

    def describe(self, major, minor):
        """The request's name, and whether it has a reply."""
        if major < 128:
            name = CORE_NAMES.get(major, "core request %d" % major)
            return name, major in CORE_WITH_REPLY
        extension = self.extensions.get(major, "extension %d" % major)
        known = EXTENSION_REQUESTS.get(extension)
        if known is not None and minor in known:
            request, has_reply = known[minor]
            return "%s %s" % (extension, request), has_reply
        name = "%s request %d" % (extension, minor)
        self.unknown[name] = self.unknown.get(name, 0) + 1
        return name, False

    def card32(self, body, at):
        return struct.unpack(self.order + "I", body[at:at + 4])[0]

    def forwarded_to(self, offset):
        """The client's bytes up to OFFSET have gone on to the server."""
        while self.request_ends and self.request_ends[0][0] <= offset:
            self.forwarded = self.request_ends.popleft()[1]

    def arm(self, answer):
        """An answer has been passed on to the client that left nothing outstanding."""
        self.waiting_on = answer

    # The server's side, as it comes.
    def from_server(self, data):
        """Reads the server's bytes; gives what may go on to the client now, as pieces of
        (length, the last answer in it or None). The bytes are held while a request that has
        gone to the server still has its answer to come, so that the answers to one flight
        of requests reach the client together, as over a link they all but do: a client that
        waits for the first of them cannot be seen to go on before the last."""
        self.server += data
        releases = []
        while True:
            if self.server_state == SETUP:
                if len(self.server) < 8:
                    break
                size = 8 + 4 * struct.unpack(self.order + "H", self.server[6:8])[0]
                if len(self.server) < size:
                    break
                del self.server[:size]
                self.server_taken += size
                self.setup_round_trips += 1
                self.server_state = REQUESTS
            else:
                if len(self.server) < 32:
                    break
                kind = self.server[0] & 0x7F
                size = 32
                if kind in (1, GENERIC_EVENT):
                    size += 4 * struct.unpack(self.order + "I", self.server[4:8])[0]
                if len(self.server) < size:
                    break
                message = bytes(self.server[:32])
                del self.server[:size]
                self.server_taken += size
                answer = self.message(kind, message)
                if answer is not None:
                    self.batch_answer = answer
            if not any(sequence <= self.forwarded for sequence in self.outstanding):
                releases.append((self.server_taken - self.server_released, self.batch_answer))
                self.server_released = self.server_taken
                self.batch_answer = None
        return releases

    def message(self, kind, data):
        """Takes one message of the server's; gives the name of the request it answers when
        it is an answer the client may wait for."""
        if kind == 11:  # KeymapNotify has no sequence number
            return None
        sequence = self.full_sequence(struct.unpack(self.order + "H", data[2:4])[0])
        # Answers come in the order of the requests: one that got none by now has none.
        for earlier in [s for s in self.outstanding if s < sequence]:
            name = self.outstanding.pop(earlier)
            self.without_reply[name] = self.without_reply.get(name, 0) + 1
        if kind not in (0, 1):
            return None
        if kind == 1 and sequence in self.queried and data[8]:  # present
            self.extensions[data[9]] = self.queried[sequence]
        self.queried.pop(sequence, None)
        name = self.outstanding.get(sequence)
        if kind == 1 and name == CORE_NAMES[LIST_FONTS_WITH_INFO] and data[1] != 0:
            return None  # more replies to come
        if name is not None:
            del self.outstanding[sequence]
            return name
        if kind == 0:
            return None  # the error of a request without a reply: nobody waits for it
        return "a reply to request %d, taken as without one" % (sequence & 0xFFFF)

    def full_sequence(self, low):
        """The request a 16-bit sequence number stands for: the latest sent that ends so."""
        return self.sequence - ((self.sequence - low) & 0xFFFF)

    def summary(self, ended):
        return {
            "setup": self.setup_round_trips,
            "to_picture": self.round_trips_to_picture,
            "picture": self.picture,
            "total": self.round_trips,
            "requests": self.sequence,
            "waited": self.waited,
            "unknown": self.unknown,
            "without_reply": self.without_reply,
            "ended": ended,
        }


def pad(n):
    return (n + 3) & ~3


def sentence(summary, picture_seconds=None):
    """The one line a person reads."""
    setup = summary["setup"]
    line = "round trips: %d for the connection's setup, " % setup
    if summary["picture"] is not None:
        line += "%d from the setup to the picture (%s)" % (summary["to_picture"], summary["picture"])
        if picture_seconds is not None:
            line += " at %.0f ms from the connection" % (picture_seconds * 1000)
        if summary["ended"]:
            line += ", %d to the end" % summary["total"]
    else:
        line += "%d from the setup to the %s, no picture" % (
            summary["total"], "end" if summary["ended"] else "present")
    waited = sorted(summary["waited"].items(), key=lambda item: (-item[1], item[0]))
    line += "; waited for: " + (", ".join("%s %d" % item for item in waited) or "nothing")
    if summary["unknown"]:
        line += "; requests of extensions not known here, taken as without a reply: " + \
                ", ".join("%s %d" % item for item in sorted(summary["unknown"].items()))
    if summary["without_reply"]:
        line += "; taken as having a reply, had none: " + \
                ", ".join("%s %d" % item for item in sorted(summary["without_reply"].items()))
    return line


def write_report(path, summary):
    if path is None:
        return
    partial = path + ".partial"
    with open(partial, "w") as f:
        json.dump(summary, f)
    os.replace(partial, path)


def server_cookie():
    """The real server's name and its authority entry's name and data, as xauth lists it."""
    display = os.environ.get("DISPLAY", "")
    if not display.startswith(":"):
        raise Failure("DISPLAY %r: the proxy serves a local display (:N)" % display)
    number = display[1:].split(".")[0]
    listed = subprocess.run(["xauth", "-n", "list", display], capture_output=True, text=True,
                            timeout=10).stdout.split()
    # "HOST/unix:N  MIT-MAGIC-COOKIE-1  HEX" (the first of them, when several)
    if len(listed) < 3:
        raise Failure("no authority entry for %s" % display)
    return number, listed[1], bytes.fromhex(listed[2])


def authority_entry(number, name, data):
    """An authority file's entry for the local machine's display NUMBER."""
    def field(value):
        return struct.pack(">H", len(value)) + value
    family_local = 256
    return struct.pack(">H", family_local) + field(socket.gethostname().encode()) + \
        field(number.encode()) + field(name.encode()) + field(data)


# Where X servers listen on Linux (an abstract socket first, as the X library tries it), and
# the lock file with which they keep a display number theirs.
SOCKET = "/tmp/.X11-unix/X%d"
LOCK = "/tmp/.X%d-lock"
NUMBERS = range(500, 1000)


def listen():
    """A display number of our own, listened on: no server's and no other proxy's."""
    for number in NUMBERS:
        try:
            with open(LOCK % number) as f:
                holder = int(f.read().strip() or 0)
            if holder > 0:
                os.kill(holder, 0)
                continue  # a running server's, or another proxy's
        except (OSError, ValueError):
            pass
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            listener.bind("\0" + SOCKET % number)
        except OSError:
            listener.close()
            continue
        try:  # a lock left by a process that is gone is taken over, as servers do
            os.unlink(LOCK % number)
        except FileNotFoundError:
            pass
        try:
            fd = os.open(LOCK % number, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except OSError:
            listener.close()
            continue
        os.write(fd, b"%10d\n" % os.getpid())
        os.close(fd)
        listener.listen(1)
        return listener, number
    raise Failure("no display number free from %d to %d" % (NUMBERS[0], NUMBERS[-1]))


class Link:
    """One direction of the connection: bytes read from one socket, written to the other
    once they are due (at once, or DELAY seconds after they came). Upward is the client's
    direction, whose bytes go on as they come; the server's are held as the counter says."""

    def __init__(self, source, target, delay, upward):
        self.source, self.target, self.delay, self.upward = source, target, delay, upward
        self.queue = []  # (due, bytes, the answer in them or None)
        self.held = bytearray()  # what may not go on yet
        self.written = 0
        self.closed = False  # the source has ended

    def due(self, now):
        return bool(self.queue) and self.queue[0][0] <= now

    def next_due(self):
        return self.queue[0][0] if self.queue else None

    def read(self, now, counter):
        """What the source has sent, read by the counter and queued: the client's as it
        came, the server's in the pieces the counter lets go on, each with its answer."""
        try:
            data = self.source.recv(1 << 16)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if not data:
            self.closed = True
            if self.held:  # the last of it, whole or not
                self.queue.append((now + self.delay, bytes(self.held), None))
                self.held.clear()
            return
        if self.upward:
            counter.from_client(data)
            self.queue.append((now + self.delay, data, None))
            return
        self.held += data
        for length, answer in counter.from_server(data):
            self.queue.append((now + self.delay, bytes(self.held[:length]), answer))
            del self.held[:length]

    def write(self, now, counter):
        """What is due, written as far as the target takes it; the counter is told of each
        answer passed on, and how far the client's bytes have gone."""
        while self.due(now):
            due, data, answer = self.queue[0]
            try:
                sent = self.target.send(data)
            except (BlockingIOError, InterruptedError):
                break
            except OSError:
                self.queue.clear()
                self.closed = True
                break
            self.written += sent
            if sent < len(data):
                self.queue[0] = (due, data[sent:], answer)
            else:
                self.queue.pop(0)
                if answer is not None:
                    counter.arm(answer)
            if self.upward:
                counter.forwarded_to(self.written)


def accept_client(listener, args, command, end):
    """The first client; a second is refused at once, not left waiting."""
    listener.settimeout(0.05)
    while True:
        try:
            client, _ = listener.accept()
            break
        except socket.timeout:
            if command is not None and command.poll() is not None:
                raise Failure("%s ended without connecting" % args.command[0])
            if time.monotonic() > end:
                raise Failure("no client connected within %d seconds" % args.timeout)
    listener.close()
    return client


def connect_server():
    """The X server that DISPLAY names, on its abstract socket or else its file."""
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    number = os.environ["DISPLAY"][1:].split(".")[0]
    server.settimeout(10)
    try:
        server.connect("\0" + SOCKET % int(number))
    except OSError:
        server.connect(SOCKET % int(number))
    return server


def serve(listener, counter, args, command):
    """Serves one client; returns the time from its connection to the picture, or None."""
    end = time.monotonic() + args.timeout
    client = accept_client(listener, args, command, end)
    connected = time.monotonic()
    server = connect_server()
    for s in (client, server):
        s.setblocking(False)
    delay = args.delay / 1000.0
    up, down = Link(client, server, delay, True), Link(server, client, delay, False)
    picture_at = None
    try:
        while time.monotonic() < end:
            now = time.monotonic()
            waits = [link.source for link in (up, down) if not link.closed]
            writes = [link.target for link in (up, down) if link.due(now)]
            dues = [d for d in (up.next_due(), down.next_due()) if d is not None]
            timeout = max(0.0, min(dues) - now) if dues else end - now
            readable, _, _ = select.select(waits, writes, [], min(timeout, end - now))
            now = time.monotonic()
            # The client's side first: what it sent before an answer is forwarded did not
            # wait for it.
            for link in (up, down):
                if link.source in readable:
                    link.read(now, counter)
            for link in (up, down):
                link.write(now, counter)
            # Said once the picture's request has gone on to the server.
            if picture_at is None and counter.picture_end is not None and up.written >= counter.picture_end:
                picture_at = time.monotonic() - connected
                summary = counter.summary(False)
                print(sentence(summary, picture_at if args.delay else None), flush=True)
                write_report(args.report, summary)
            # Either side's end ends the connection, once what it sent before has been passed on.
            if (up.closed and not up.queue) or (down.closed and not down.queue and not down.held):
                return picture_at
        raise Failure("the connection was still open after %d seconds" % args.timeout)
    finally:
        client.close()
        server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--delay", type=float, default=0, metavar="MS",
                        help="hold each direction's bytes this long")
    parser.add_argument("--timeout", type=float, default=60, metavar="S",
                        help="the most the proxy waits for its client and serves it")
    parser.add_argument("--report", metavar="FILE", help="the count as JSON")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    # Ended by a signal, the display number and the folder are given back all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        number, cookie_name, cookie = server_cookie()
        listener, mine = listen()
    except Failure as failure:
        print("round_trip_proxy: %s" % failure, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="round-trips.") as folder:
        authority = os.path.join(folder, "authority")
        try:
            with open(authority, "wb") as f:
                f.write(authority_entry(str(mine), cookie_name, cookie))
            display_env = {"DISPLAY": ":%d" % mine, "XAUTHORITY": authority}
            print("DISPLAY=:%d XAUTHORITY=%s" % (mine, shlex.quote(authority)), flush=True)
            return proxy(listener, args, display_env)
        finally:
            listener.close()
            os.unlink(LOCK % mine)


def proxy(listener, args, display_env):
    command = None
    if args.command:
        command = subprocess.Popen(args.command, env=dict(os.environ, **display_env))
    counter = Counter()
    status = 0
    try:
        picture_at = serve(listener, counter, args, command)
        summary = counter.summary(True)
        print(sentence(summary, picture_at if args.delay else None), flush=True)
        write_report(args.report, summary)
    except Failure as failure:
        print("round_trip_proxy: %s" % failure, file=sys.stderr)
        write_report(args.report, dict(counter.summary(False), failure=str(failure)))
        status = 1
    if command is not None:
        try:
            status = command.wait(timeout=args.timeout) or status
        except subprocess.TimeoutExpired:
            command.kill()
            command.wait()
            print("round_trip_proxy: %s did not end" % args.command[0], file=sys.stderr)
            status = 1
    return status

if __name__ == "__main__":
    sys.exit(main())
