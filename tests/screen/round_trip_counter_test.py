#!/usr/bin/env python3
"""round_trip_proxy.py's counter on conversations written out byte by byte: when a client's
request follows an answer it can only have waited for, and when it does not (answers still
to come, an error nobody waits for, events), read in either byte order, with big requests,
16-bit sequence numbers that wrap, extensions learnt from QueryExtension, a request split
across reads, and which image is the picture; and which of the server's bytes the proxy
holds back until the answers to a flight of requests are all there.

    round_trip_counter_test.py
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from round_trip_proxy import Counter  # noqa: E402

GET_INPUT_FOCUS, INTERN_ATOM, QUERY_EXTENSION, NO_OPERATION = 43, 16, 98, 127
CREATE_WINDOW, CREATE_PIXMAP, PUT_IMAGE, COPY_AREA, LIST_FONTS_WITH_INFO = 1, 53, 72, 62, 50
WINDOW, PIXMAP = 0x200001, 0x200002


class Conversation:
    """The bytes each side sends, in the order they go, built in one byte order."""

    def __init__(self, order="<"):
        self.order = order
        self.steps = []
        self.client(("l" if order == "<" else "B").encode() + b"\0" +
                    struct.pack(order + "HHHH", 11, 0, 0, 0) + b"\0\0")
        self.server(bytes([1, 0]) + struct.pack(order + "HHH", 11, 0, 2) + bytes(8))

    def client(self, data):
        self.steps.append(("client", data))
        return self

    def server(self, data):
        self.steps.append(("server", data))
        return self

    def request(self, opcode, body=b"", data=0):
        body += bytes(-len(body) % 4)
        return self.client(struct.pack(self.order + "BBH", opcode, data, 1 + len(body) // 4) + body)

    def big_request(self, opcode, body, data=0):
        return self.client(struct.pack(self.order + "BBHI", opcode, data, 0, 2 + len(body) // 4) + body)

    def reply(self, sequence, head=b"", data=0, extra=b""):
        return self.server(struct.pack(self.order + "BBHI", 1, data, sequence & 0xFFFF, len(extra) // 4) +
                           head.ljust(24, b"\0") + extra)

    def error(self, sequence, major):
        return self.server(struct.pack(self.order + "BBHIHB", 0, 3, sequence & 0xFFFF, 0, 0, major) + bytes(21))

    def event(self, kind, sequence, extra=b""):
        length = struct.pack(self.order + "I", len(extra) // 4) if kind == 35 else bytes(4)
        return self.server(struct.pack(self.order + "BBH", kind, 0, sequence & 0xFFFF) + length + bytes(24) + extra)

    def card32(self, *values):
        return b"".join(struct.pack(self.order + "I", v) for v in values)

    def query_extension(self, name):
        return self.request(QUERY_EXTENSION, struct.pack(self.order + "HH", len(name), 0) + name.encode())

    def window(self, wid):  # CreateWindow: the window, its parent, and the rest
        return self.request(CREATE_WINDOW, self.card32(wid, 0x100) + bytes(16), data=24)

    def put_image(self, drawable):
        return self.request(PUT_IMAGE, self.card32(drawable, 0x300) + bytes(12) + bytes(64), data=2)

    def counted(self, split=False):
        """The counter after the conversation, each side's bytes passed on at once (the
        client's to the server, the server's to the client as the counter lets them); with
        SPLIT, a byte a read."""
        counter = Counter()
        counter.let_through = []  # the server's bytes let through after each of its steps
        for side, data in self.steps:
            through = 0
            for piece in ([data[i:i + 1] for i in range(len(data))] if split else [data]):
                if side == "client":
                    counter.from_client(piece)
                    counter.forwarded_to(counter.client_bytes)
                    continue
                for length, answer in counter.from_server(piece):
                    through += length
                    if answer is not None:
                        counter.arm(answer)
            if side == "server":
                counter.let_through.append(through)
        return counter


def sync(c, sequence):
    """A GetInputFocus and its reply: sequence is the request's number."""
    return c.request(GET_INPUT_FOCUS).reply(sequence)


def with_extension(c, name, major, sequence):
    """The client asks for an extension and learns its major opcode."""
    return c.query_extension(name).reply(sequence, head=bytes([1, major, 0, 0]))


def render_picture_case(into_window):
    c = with_extension(Conversation(), "RENDER", 139, 1)
    c.window(WINDOW)
    c.request(CREATE_PIXMAP, c.card32(PIXMAP, WINDOW) + bytes(4), data=24)
    target = WINDOW if into_window else PIXMAP
    c.request(139, c.card32(0x400, target, 0x21, 0), data=4)  # CreatePicture 0x400 on it
    c.request(139, c.card32(0x401, PIXMAP, 0x21, 0), data=4)  # a picture of the pixmap, the source
    sync(c, 6)
    c.request(139, bytes(4) + c.card32(0x401, 0, 0x400) + bytes(16), data=8)  # Composite into 0x400
    return c


def cases():
    """Each: what it shows, the conversation, the round trips after the setup, the count to
    the picture (None: no picture), and waits counted by name (only those named)."""
    big = Conversation()
    big.big_request(PUT_IMAGE, big.card32(PIXMAP, 0x300) + bytes(12) + bytes(4 * 70000), data=2)
    sync(big, 2)
    big.request(NO_OPERATION)

    wrapped = Conversation()
    for _ in range(70000):
        wrapped.request(NO_OPERATION)
    sync(wrapped, 70001).request(NO_OPERATION)

    yield from [
        ("a synchronous request: one round trip",
         sync(Conversation(), 1).request(NO_OPERATION), 1, None, {"GetInputFocus": 1}),
        ("three in a row: three",
         sync(sync(sync(Conversation(), 1), 2), 3).request(NO_OPERATION), 3, None, {"GetInputFocus": 3}),
        ("the last answer, with nothing after it, is not counted",
         sync(Conversation(), 1), 0, None, {}),
        ("pipelined, answered together: one",
         Conversation().request(INTERN_ATOM, b"\x01\0\0\0A", data=0).request(INTERN_ATOM, b"\x01\0\0\0B")
         .request(GET_INPUT_FOCUS).reply(1).reply(2).reply(3).request(NO_OPERATION), 1, None, {"GetInputFocus": 1}),
        ("a request sent while an answer is still to come is not counted",
         Conversation().request(INTERN_ATOM, b"\x01\0\0\0A").request(GET_INPUT_FOCUS).reply(1)
         .request(NO_OPERATION).reply(2).request(NO_OPERATION), 1, None, {"GetInputFocus": 1}),
        ("an event is no answer",
         Conversation().request(8, struct.pack("<I", WINDOW)).event(12, 1).request(NO_OPERATION), 0, None, {}),
        ("the error of a request without a reply is waited for by nobody",
         Conversation().request(8, struct.pack("<I", WINDOW)).error(1, 8).request(NO_OPERATION), 0, None, {}),
        ("the error of a request with a reply answers it",
         Conversation().request(20, bytes(20)).error(1, 20).request(NO_OPERATION), 1, None, {"GetProperty": 1}),
        ("a big request's 32-bit length", big, 1, None, {"GetInputFocus": 1}),
        ("sequence numbers past 65535", wrapped, 1, None, {"GetInputFocus": 1}),
        ("a GenericEvent's extra length, then the reply",
         Conversation().request(GET_INPUT_FOCUS).event(35, 1, extra=bytes(40)).reply(1).request(NO_OPERATION),
         1, None, {"GetInputFocus": 1}),
        ("a client of the other byte order",
         sync(sync(Conversation(">"), 1), 2).request(NO_OPERATION), 2, None, {"GetInputFocus": 2}),
        ("an extension's requests by the opcode its QueryExtension answered",
         with_extension(Conversation(), "BIG-REQUESTS", 133, 1).request(133).reply(2).request(NO_OPERATION),
         2, None, {"QueryExtension": 1, "BIG-REQUESTS Enable": 1}),
        ("an extension not known here: its reply is still waited for",
         with_extension(Conversation(), "SOMETHING-ELSE", 150, 1).request(150).reply(2).request(NO_OPERATION),
         2, None, {"QueryExtension": 1}),
        ("an image into a pixmap is not the picture; into the window it is",
         sync(sync(Conversation().window(WINDOW).put_image(PIXMAP), 3), 4).put_image(WINDOW), 2, 2, {}),
        ("an image into a window of another client's is not the picture",
         sync(Conversation().put_image(WINDOW), 2).put_image(WINDOW), 1, None, {}),
        ("a copy into the window is the picture",
         sync(Conversation().window(WINDOW), 2).request(COPY_AREA, Conversation().card32(PIXMAP, WINDOW, 0x300) +
                                                         bytes(12)), 1, 1, {}),
        ("RENDER's Composite into a picture of the window",
         render_picture_case(True), 2, 2, {"GetInputFocus": 1}),
        ("RENDER's Composite into a picture of a pixmap is not the picture",
         render_picture_case(False), 2, None, {}),
        ("MIT-SHM's PutImage into a pixmap, then into the window",
         sync(with_extension(Conversation(), "MIT-SHM", 130, 1).window(WINDOW)
              .request(130, Conversation().card32(PIXMAP, 0x300) + bytes(24), data=3), 4)
         .request(130, Conversation().card32(WINDOW, 0x300) + bytes(24), data=3), 2, 2, {}),
    ]
    # ListFontsWithInfo answers with a reply a font and a last one with an empty name.
    fonts = Conversation().request(LIST_FONTS_WITH_INFO, struct.pack("<HH", 10, 1) + b"-misc-fixe")
    fonts.reply(1, data=5, extra=bytes(36))
    fonts.request(NO_OPERATION)
    fonts.reply(1, data=0, extra=bytes(28)).request(NO_OPERATION)
    yield ("ListFontsWithInfo's replies: the last one ends it", fonts, 1, None, {"ListFontsWithInfo": 1})


def holds():
    """Each: what it shows, the conversation, and how many of the server's bytes go on to the
    client after each of its steps (the setup's reply first)."""
    flight = Conversation().request(INTERN_ATOM, b"\x01\0\0\0A").request(GET_INPUT_FOCUS)
    yield ("the first answer of a flight waits for the last", flight.reply(1).reply(2), [16, 0, 64])
    events = Conversation().request(8, struct.pack("<I", WINDOW)).event(12, 1)
    events.request(GET_INPUT_FOCUS).event(12, 1)
    yield ("an event goes on at once, unless an answer is to come", events.reply(2), [16, 32, 0, 64])
    # The checked window and the keyboard's two requests of the window's third turn: the
    # window's answer is known with the first reply, the last comes with it.
    turn = with_extension(Conversation(), "XKEYBOARD", 135, 1).window(WINDOW)
    turn.request(135, bytes(4)).request(135, bytes(24), data=21)
    yield ("XKEYBOARD's answers together", turn.reply(3).reply(4), [16, 32, 0, 64])


def main():
    failed = 0
    for what, conversation, expected in holds():
        through = conversation.counted().let_through
        if through != expected:
            print("FAIL: %s: the server's bytes let through after each step %s, not %s" % (what, through, expected))
            failed = 1
    for what, conversation, total, to_picture, waited in cases():
        for split in (False, True):
            if split and len(conversation.steps) > 40:
                continue  # a byte a read is slow for long ones
            try:
                counter = conversation.counted(split)
            except Exception as failure:  # a stream the counter lost its way in
                print("FAIL: %s%s: %r" % (what, " (a byte a read)" if split else "", failure))
                failed = 1
                continue
            said = (counter.round_trips, counter.round_trips_to_picture,
                    {name: counter.waited.get(name, 0) for name in waited})
            if said != (total, to_picture, waited) or counter.setup_round_trips != 1:
                print("FAIL: %s%s: round trips %d, to the picture %s, waits %s, setup %d; expected %d, %s, %s" %
                      (what, " (a byte a read)" if split else "", said[0], said[1], said[2],
                       counter.setup_round_trips, total, to_picture, waited))
                failed = 1
    if not failed:
        print("the counter's cases passed")
    return failed


if __name__ == "__main__":
    sys.exit(main())
