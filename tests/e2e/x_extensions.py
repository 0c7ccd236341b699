"""Extension requests for raw end-to-end clients: the order in which the
server registers its extensions, their major opcodes and bases through
QueryExtension, and requests sent by minor opcode."""

import struct

# The order in which the server starts its extensions; each built one gets
# the next major opcode from 128.
START_ORDER = ["SHAPE", "X3D-PEX", "Multi-Buffering", "XTEST", "MIT-SUNDRY-NONSTANDARD", "MIT-SCREEN-SAVER",
               "XIE", "SYNC", "XC-MISC", "LBX", "Tessary-VidModeExtension"]
# The ones built so far.
BUILT = {"SHAPE", "X3D-PEX", "Multi-Buffering", "XTEST", "MIT-SUNDRY-NONSTANDARD", "MIT-SCREEN-SAVER", "XIE", "SYNC",
         "XC-MISC", "LBX", "Tessary-VidModeExtension"}

QUERY_EXTENSION, LIST_EXTENSIONS = 98, 99


def registered():
    """The built extensions in start order."""
    return [name for name in START_ORDER if name in BUILT]


def query_extension(c, name):
    """(present, major opcode, first event, first error)."""
    name = name.encode()
    reply = c.call(QUERY_EXTENSION, 0, c.pack("H2x", len(name)) + name)
    return reply[8], reply[9], reply[10], reply[11]


def list_extensions(c):
    reply = c.call(LIST_EXTENSIONS)
    names, data = [], reply[32:]
    at = 0
    for _ in range(reply[1]):
        length = data[at]
        names.append(data[at + 1:at + 1 + length].decode())
        at += 1 + length
    return names


class Extension:
    """One extension of a raw client: requests by minor opcode."""

    def __init__(self, c, name):
        present, self.major, self.first_event, self.first_error = query_extension(c, name)
        assert present, "%s is not registered" % name
        self.c = c

    def call(self, minor, body=b"", length=None):
        return self.c.call(self.major, minor, body, length)

    def error(self, minor, body=b"", length=None):
        return self.c.error(self.major, minor, body, length)

    def send(self, minor, body=b"", length=None):
        return self.c.send(self.major, minor, body, length)


def card32_list(c, data, count):
    return list(struct.unpack(c.fmt + "%dI" % count, data[:4 * count]))
