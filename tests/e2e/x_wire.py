"""A raw X client for end-to-end tests: one connection in either byte order
that sends requests as bytes and reads back the 32-byte packets, so tests
can reach what python-xlib cannot (the other byte order, malformed
requests, exact error values), and the python-xlib connection the tests
share."""

import socket
import struct
import time

from Xlib import display as xlib_display

ERROR_NAMES = {1: "BadRequest", 2: "BadValue", 3: "BadWindow", 4: "BadPixmap", 5: "BadAtom",
               8: "BadMatch", 9: "BadDrawable", 11: "BadAlloc", 13: "BadGC", 14: "BadIDChoice",
               16: "BadLength"}


def pad(data):
    return data + b"\0" * (-len(data) % 4)


class XError(Exception):
    def __init__(self, code, value, minor, major):
        super().__init__("%s value 0x%x (request %d.%d)" % (ERROR_NAMES.get(code, code), value, major, minor))
        self.code, self.value, self.minor, self.major = code, value, minor, major


class RawClient:
    """Sends requests and sorts what comes back into replies, errors and events."""

    def __init__(self, server, order=b"l", timeout=10, authorization=(b"", b"")):
        self.fmt = "<" if order == b"l" else ">"
        self.sock = socket.create_connection(("127.0.0.1", server.port), timeout=timeout)
        # Requests go out in small writes, each waited on: no Nagle delay.
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        name, data = authorization
        self.sock.sendall(order + b"\0" + struct.pack(self.fmt + "HHHH", 11, 0, len(name), len(data)) + b"\0\0"
                          + pad(name) + pad(data))
        head = self.read(8)
        assert head[0] == 1, "connection refused"
        block = self.read(struct.unpack(self.fmt + "H", head[6:8])[0] * 4)
        self.id_base, self.id_mask = struct.unpack(self.fmt + "II", block[4:12])
        vendor_length, = struct.unpack(self.fmt + "H", block[16:18])
        formats = block[21]
        self.min_keycode, self.max_keycode = block[26], block[27]
        at = 32 + len(pad(b"x" * vendor_length)) + 8 * formats
        self.root, self.default_colormap = struct.unpack(self.fmt + "II", block[at:at + 8])
        self.root_visual, = struct.unpack(self.fmt + "I", block[at + 32:at + 36])
        self.root_width, self.root_height = struct.unpack(self.fmt + "HH", block[at + 20:at + 24])
        self.root_depth = block[at + 38]
        self.sequence = 0
        self.next_id = 1
        self.events = []

    def close(self):
        self.sock.close()

    def new_id(self):
        value = self.id_base | self.next_id
        self.next_id += 1
        return value

    def read(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            assert chunk, "connection closed"
            data += chunk
        return data

    def pack(self, spec, *values):
        return struct.pack(self.fmt + spec, *values)

    def unpack(self, spec, data):
        return struct.unpack(self.fmt + spec, data)

    def send(self, opcode, data_byte=0, body=b"", length=None):
        """Sends one request; the length field may be forced to any value."""
        body = pad(body)
        if length is None:
            length = 1 + len(body) // 4
        self.sock.sendall(self.pack("BBH", opcode, data_byte, length) + body)
        self.sequence += 1
        return self.sequence

    def packet(self):
        packet = self.read(32)
        if packet[0] == 1:
            packet += self.read(self.unpack("I", packet[4:8])[0] * 4)
        return packet

    def outcome(self, sequence):
        """The reply or error of the request with that sequence number; events
        on the way are kept.  None when the request succeeded silently."""
        marker = self.send(43)  # GetInputFocus always answers (a reply or an error)
        result = None
        while True:
            packet = self.packet()
            if packet[0] > 1:
                self.events.append(packet)
                continue
            number, = self.unpack("H", packet[2:4])
            if number == sequence & 0xFFFF:  # the wire carries 16 bits
                result = packet
            if number == marker & 0xFFFF:
                return result

    def call(self, opcode, data_byte=0, body=b"", length=None):
        """Sends a request and returns its reply (None when it has none);
        raises XError for an error."""
        packet = self.outcome(self.send(opcode, data_byte, body, length))
        if packet is not None and packet[0] == 0:
            value, minor = self.unpack("IH", packet[4:10])
            raise XError(packet[1], value, minor, packet[10])
        return packet

    def error(self, opcode, data_byte=0, body=b"", length=None):
        """Sends a request that must fail; returns (error code, value)."""
        try:
            self.call(opcode, data_byte, body, length)
        except XError as e:
            assert e.major == opcode
            return e.code, e.value
        raise AssertionError("request %d succeeded" % opcode)

    def take_events(self, kind=None):
        self.outcome(self.send(127))  # NoOperation flushes the events before it
        taken = [e for e in self.events if kind is None or (e[0] & 0x7F) == kind]
        self.events = [e for e in self.events if not (kind is None or (e[0] & 0x7F) == kind)]
        return taken

    def wait_for_events(self, count, timeout=10.0):
        """The events that arrive until there are count of them (input the
        server reads from its script comes in its own time)."""
        events = []
        deadline = time.monotonic() + timeout
        while len(events) < count and time.monotonic() < deadline:
            events += self.take_events()
            time.sleep(0.005)
        assert len(events) >= count, "only %d of %d events arrived" % (len(events), count)
        return events

    def intern(self, name):
        name = name.encode()
        reply = self.call(16, 0, self.pack("H2x", len(name)) + name)
        return self.unpack("I", reply[8:12])[0]

    def create_window(self, parent, x=0, y=0, width=10, height=10, border=0, klass=2, depth=0,
                      visual=0, values=(), wid=None):
        """values: (bit, value) pairs of the attribute mask.  InputOnly unless
        asked otherwise: such a window needs no colormap."""
        wid = self.new_id() if wid is None else wid
        mask = 0
        for bit, _ in values:
            mask |= bit
        words = b"".join(self.pack("I", v) for _, v in sorted(values))
        self.call(1, depth, self.pack("IIhhHHHHII", wid, parent, x, y, width, height, border, klass,
                                      visual, mask) + words)
        return wid


def xlib_connect(display_name):
    """A python-xlib Display; it reads the keyboard mapping as it connects."""
    return xlib_display.Display(display_name)
