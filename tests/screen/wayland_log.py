"""What the Wayland view asked of its compositor and heard back, read from libwayland's own
log of a client's requests and events (WAYLAND_DEBUG=client, on the client's stderr), and
checked against what following a configure means for a client of one surface drawn at whole
scales:

- each commit after the client has acknowledged a configure of a size (not 0 x 0, where the
  client picks its own) shows a buffer of that size times the buffer scale it gives: never one
  of the size before, stretched by the compositor to the new one;
- a buffer is never attached again while the compositor holds it (from the commit that showed
  it to its wl_buffer.release): the view would have drawn into pixels the compositor may be
  reading.

Object ids are reused once destroyed: a buffer is known by its latest create_buffer."""
import re

LINE = re.compile(r"^\[\s*[\d.]+\]\s+(-> )?\s*([\w]+)@(\d+)\.(\w+)\((.*)\)\s*$")


def messages(log):
    """(request?, interface, id, name, arguments) for each of the log's lines of libwayland's."""
    for line in log.splitlines():
        match = LINE.match(line.strip())
        if match:
            request, interface, number, name, arguments = match.groups()
            yield bool(request), interface, int(number), name, [a.strip() for a in arguments.split(",")] \
                if arguments else []


def object_id(argument):
    """The id of an argument written as "wl_buffer@12" or "new id wl_buffer@12"; None for nil."""
    match = re.search(r"@(\d+)$", argument)
    return int(match.group(1)) if match else None


def configure_faults(log):
    """What in the log breaks the rules above, each said once with what the view did; [] when
    nothing does."""
    faults = []
    sizes = {}  # buffer id -> (width, height)
    held = set()  # buffers the compositor holds
    attached = None  # the buffer the next commit shows (the surface keeps its last one)
    pending_attach = False
    scale = 1
    toplevel_size = None  # from the last xdg_toplevel.configure
    configures = {}  # serial -> (width, height)
    acked = None  # (serial, width, height)
    checked = False
    for request, interface, number, name, arguments in messages(log):
        if interface == "wl_shm_pool" and name == "create_buffer":
            sizes[object_id(arguments[0])] = (int(arguments[2]), int(arguments[3]))
        elif interface == "wl_buffer" and name == "release" and not request:
            held.discard(number)
        elif interface == "xdg_toplevel" and name == "configure" and not request:
            toplevel_size = (int(arguments[0]), int(arguments[1]))
        elif interface == "xdg_surface" and name == "configure" and not request:
            configures[int(arguments[0])] = toplevel_size
        elif interface == "xdg_surface" and name == "ack_configure":
            serial = int(arguments[0])
            acked = (serial,) + (configures.get(serial) or (0, 0))
        elif interface == "wl_surface" and name == "set_buffer_scale":
            scale = int(arguments[0])
        elif interface == "wl_surface" and name == "attach":
            buffer = object_id(arguments[0])
            if buffer in held:
                faults.append("wl_buffer@%d attached again while the compositor holds it" % buffer)
            attached, pending_attach = buffer, True
        elif interface == "wl_surface" and name == "commit":
            if pending_attach and attached is not None:
                held.add(attached)
            pending_attach = False
            if attached is None or acked is None or acked[1] <= 0 or acked[2] <= 0:
                continue
            checked = True
            want = (acked[1] * scale, acked[2] * scale)
            have = sizes.get(attached)
            if have != want:
                faults.append("a commit after ack_configure(%d) of %d x %d at scale %d shows wl_buffer@%d of %s" % (
                    acked[0], acked[1], acked[2], scale, attached,
                    "%d x %d" % have if have else "unknown size"))
    if not checked:
        faults.append("the log has no commit after a configure of a size (is it WAYLAND_DEBUG=client's?)")
    return list(dict.fromkeys(faults))
