"""A raw PEX client for end-to-end tests, shared by every PEX test file.

One client speaks X3D-PEX in one of four forms: either byte order, with
IEEE 754 single or DEC F-floating values.  Requests, attribute lists and
output commands are data: a request is a name from REQUESTS with its fixed
fields as a layout, the values in order, and a tail of bytes built with the
helpers below; replies are read back with the same layouts.

Layouts are struct codes (B b H h I i x s, with counts such as "3I" or
"80s") plus:
    F   a PEX float, sent and read in the client's float format;
    #   the request's float-format field (16 bits): the client's own format,
        unless the request call gives fp_format=;
so the same test runs unchanged in every form:

    c = PexClient(server, order=b"B", floats=DEC)
    reply = c.call("GetImpDepConstants", DRAWABLE, 1, tail=c.card16s([23]))
    assert c.fields("F", reply, 32) == (approx(0.628),)

Attribute lists: attributes(table, values) packs the values of a mask-ordered
table [(bit, name, layout), ...] into (mask, bytes).  Output commands:
output_command(type, layout, *values, tail=b"") gives the command with its
16-bit type and length in 4-byte units; later files keep tables of them
beside their tests.  Pixels are read back with core GetImage (get_image).
"""

import math
import re
import struct

import numpy as np

from x_extensions import Extension
from x_wire import ERROR_NAMES, RawClient, pad

IEEE, DEC = 1, 2
FORMS = [(b"l", IEEE), (b"B", IEEE), (b"l", DEC), (b"B", DEC)]
FORM_IDS = ["native", "swapped", "dec", "swapped-dec"]

PEX_ERRORS = ["ColorType", "RendererState", "FloatingPointFormat", "Label", "LookupTable", "NameSet", "Path",
              "Font", "PhigsWks", "PickMeasure", "PipelineContext", "Renderer", "SearchContext", "Structure",
              "OutputCommand"]

# Requests by name: (opcode, layout of the fixed fields after the 4-byte
# header).  Variable parts go in the tail.
REQUESTS = {
    "GetExtensionInfo": (1, "HH"),
    "GetEnumeratedTypeInfo": (2, "III"),  # drawable, item mask, count; tail: 16-bit types
    "GetImpDepConstants": (3, "#xxII"),  # drawable, count; tail: 16-bit names
    "OpenFont": (88, "II"),  # font, name length; tail: the name
    "CloseFont": (89, "I"),
    "QueryFont": (90, "I"),
    "ListFonts": (91, "HH"),  # maximum names, pattern length; tail: the pattern
    "ListFontsWithInfo": (92, "HH"),
    # path, font index, id, expansion, spacing, height, vertical and
    # horizontal alignment, string count; tail: text_strings()
    "QueryTextExtents": (93, "#HHxxIFFFHHI"),
    "MatchRendererTargets": (94, "IBxHII"),  # drawable, depth, type, visual, maximum
    "Escape": (95, "I"),  # escape id; tail: its data
    "EscapeWithReply": (96, "I"),
}
OPCODES = {name: opcode for name, (opcode, _) in REQUESTS.items()}


# --- DEC F-floating, computed from the value (not from IEEE bits) ---------

LARGEST_DEC = 0xFFFF7FFF


def dec_from_float(x):
    """The 32-bit DEC word w of a value: sign at bit 15, exponent (excess
    128) at bits 14-7, fraction high bits 6-0 and low bits 31-16.  Values too
    large saturate; too small ones become 0."""
    if x == 0 or math.isnan(x):
        return 0
    sign = 0x8000 if x < 0 else 0
    if math.isinf(x):
        return LARGEST_DEC | sign
    m, e = math.frexp(abs(x))  # |x| = m * 2**e, 0.5 <= m < 1: DEC's 0.1f form
    exponent = e + 128
    if exponent > 255:
        return LARGEST_DEC | sign
    if exponent < 1:
        return 0
    fraction = int(round((m * 2 - 1) * (1 << 23)))
    if fraction >> 23:  # rounding carried into the next power of two
        fraction, exponent = 0, exponent + 1
        if exponent > 255:
            return LARGEST_DEC | sign
    return (fraction & 0xFFFF) << 16 | sign | exponent << 7 | fraction >> 16


def float_from_dec(w):
    exponent = (w >> 7) & 0xFF
    if exponent == 0:
        return 0.0
    fraction = (w & 0x7F) << 16 | w >> 16
    value = math.ldexp(1 + fraction / (1 << 23), exponent - 129)
    return -value if w & 0x8000 else value


# --- Layouts -------------------------------------------------------------

_TOKEN = re.compile(r"(\d*)([a-zA-Z#?])")


def _tokens(layout):
    for count, code in _TOKEN.findall(layout):
        yield int(count) if count else 1, code


class Codec:
    """Packs and unpacks layouts in one byte order and float format."""

    def __init__(self, order=b"l", floats=IEEE):
        self.prefix = "<" if order == b"l" else ">"
        self.floats = floats

    def _plain(self, layout):
        """The struct format of a layout, with F and # as 32- and 16-bit words."""
        out = ""
        for count, code in _tokens(layout):
            code = {"F": "I", "#": "H"}.get(code, code)
            out += ("%d" % count if count > 1 else "") + code
        return self.prefix + out

    def size(self, layout):
        return struct.calcsize(self._plain(layout))

    def float_word(self, value):
        if self.floats == DEC:
            return dec_from_float(value)
        return struct.unpack("<I", struct.pack("<f", value))[0]

    def word_float(self, word):
        if self.floats == DEC:
            return float_from_dec(word)
        return struct.unpack("<f", struct.pack("<I", word))[0]

    def pack(self, layout, *values, fp_format=None):
        values = list(values)
        words, at = [], 0
        for count, code in _tokens(layout):
            if code == "x":
                continue
            if code == "s":
                words.append(values[at])
                at += 1
                continue
            for _ in range(count):
                if code == "#":
                    words.append(self.floats if fp_format is None else fp_format)
                    continue
                value = values[at]
                at += 1
                words.append(self.float_word(value) if code == "F" else value)
        assert at == len(values), "layout %r takes %d values, given %d" % (layout, at, len(values))
        return struct.pack(self._plain(layout), *words)

    def unpack(self, layout, data, at=0):
        raw = list(struct.unpack_from(self._plain(layout), data, at))
        values, i = [], 0
        for count, code in _tokens(layout):
            if code == "x":
                continue
            if code == "s":
                values.append(raw[i])
                i += 1
                continue
            for _ in range(count):
                values.append(self.word_float(raw[i]) if code == "F" else raw[i])
                i += 1
        return tuple(values)

    # Lists and the variable parts of requests.
    def card16s(self, values):
        return pad(b"".join(self.pack("H", v) for v in values))

    def card32s(self, values):
        return b"".join(self.pack("I", v) for v in values)

    def floats_of(self, values):
        return b"".join(self.pack("F", v) for v in values)

    def matrix(self, m):
        """A 4x4 matrix (numpy or nested lists), row by row."""
        return self.floats_of(np.asarray(m, dtype=np.float32).reshape(16).tolist())

    def points(self, array):
        """An N x k array of float coordinates, point by point."""
        return self.floats_of(np.asarray(array, dtype=np.float32).reshape(-1).tolist())

    def colour(self, colour_type, *value):
        """A colour specifier: type, 2 unused bytes, the value of the type."""
        layouts = {0: "Hxx", 1: "3F", 2: "3F", 3: "3F", 4: "3F", 5: "3Bx", 6: "3Hxx"}
        return self.pack("hxx", colour_type) + (self.pack(layouts[colour_type], *value)
                                                 if colour_type in layouts else b"")

    def mono_encoding(self, codes, character_set=1, width=0, state=0):
        """One mono encoding of 8-, 16- or 32-bit codes (width 0, 1, 2); a
        wider width sends its codes as bytes."""
        code = {0: "B", 1: "H", 2: "I"}.get(width, "B")
        body = b"".join(self.pack(code, c) for c in codes)
        return self.pack("HBBxxH", character_set, width, state, len(codes)) + pad(body)

    def text_strings(self, strings):
        """Strings of mono encodings: each a list of mono_encoding() bytes."""
        return b"".join(self.pack("I", len(encodings)) + b"".join(encodings) for encodings in strings)

    def names(self, data, count, at=0):
        """count strings of a 16-bit length and bytes padded to 4; (names, end)."""
        result = []
        for _ in range(count):
            length, = self.unpack("H", data, at)
            result.append(data[at + 2:at + 2 + length].decode("latin-1"))
            at += (2 + length + 3) & ~3
        return result, at

    def attributes(self, table, values):
        """(mask, bytes) of an attribute list: table rows (bit, name, layout)
        in mask order; values by name (a tuple, or bytes sent as they are)."""
        mask, body = 0, b""
        for bit, name, layout in table:
            if name not in values:
                continue
            mask |= 1 << bit
            value = values[name]
            body += value if isinstance(value, bytes) else self.pack(layout, *value)
        return mask, body

    def output_command(self, oc_type, layout, *values, tail=b""):
        body = self.pack(layout, *values) + tail
        body = pad(body)
        return self.pack("HH", oc_type, 1 + len(body) // 4) + body


class PexError(Exception):
    def __init__(self, code, value, name):
        super().__init__("%s value 0x%x" % (name, value))
        self.code, self.value, self.name = code, value, name


class PexClient(Codec):
    """One connection speaking PEX in one form."""

    def __init__(self, server, order=b"l", floats=IEEE, timeout=10):
        super().__init__(order, floats)
        self.x = RawClient(server, order, timeout)
        self.ext = Extension(self.x, "X3D-PEX")
        self.major, self.first_event, self.first_error = self.ext.major, self.ext.first_event, self.ext.first_error

    def close(self):
        self.x.close()

    def new_id(self):
        return self.x.new_id()

    def error_name(self, code):
        n = code - self.first_error
        if 0 <= n < len(PEX_ERRORS):
            return PEX_ERRORS[n]
        return ERROR_NAMES.get(code, code)

    def body(self, name, *values, tail=b"", fp_format=None):
        _, layout = REQUESTS[name]
        return self.pack(layout, *values, fp_format=fp_format) + tail

    def send(self, name, *values, tail=b"", length=None, fp_format=None, opcode=None):
        """Sends a request; length (4-byte units) makes it shorter than its
        fields, cut to fit; opcode replaces the PEX opcode."""
        opcode = OPCODES[name] if opcode is None else opcode
        return self.send_raw(opcode, self.body(name, *values, tail=tail, fp_format=fp_format), length)

    def send_raw(self, opcode, body=b"", length=None):
        if length is not None:
            body = pad(body)[:4 * (length - 1)]
        return self.x.send(self.major, opcode, body, length)

    def outcome(self, sequence):
        return self.x.outcome(sequence)

    def call(self, name, *values, tail=b"", length=None, fp_format=None):
        """The reply (None when the request has none); raises PexError."""
        packet = self.x.outcome(self.send(name, *values, tail=tail, length=length, fp_format=fp_format))
        return self._checked(packet)

    def call_raw(self, opcode, body=b"", length=None):
        return self._checked(self.x.outcome(self.send_raw(opcode, body, length)))

    def _checked(self, packet):
        if packet is not None and packet[0] == 0:
            value, minor = self.unpack("IH", packet[4:10])
            assert packet[10] == self.major
            raise PexError(packet[1], value, self.error_name(packet[1]))
        return packet

    def error(self, name, *values, tail=b"", length=None, fp_format=None):
        """Sends a request that must fail; (error name, value)."""
        try:
            self.call(name, *values, tail=tail, length=length, fp_format=fp_format)
        except PexError as e:
            return e.name, e.value
        raise AssertionError("%s succeeded" % name)

    def error_raw(self, opcode, body=b"", length=None):
        try:
            self.call_raw(opcode, body, length)
        except PexError as e:
            return e.name, e.value
        raise AssertionError("opcode %d succeeded" % opcode)

    def fields(self, layout, packet, at=8):
        """Values of a reply (or event) at a byte offset."""
        return self.unpack(layout, packet, at)

    def reply_data(self, packet):
        return packet[32:]

    def events(self, kind=None):
        """The events received so far (32-byte packets), of one code or all."""
        return self.x.take_events(kind)

    def max_hits_reached(self, event):
        """The renderer id of a MaxHitsReached event (None for another event)."""
        if event[0] & 0x7F != self.first_event:
            return None
        return self.unpack("I", event, 4)[0]

    # Requests of several tests.
    def open_font(self, name, fid=None):
        fid = self.new_id() if fid is None else fid
        data = name.encode("latin-1")
        self.call("OpenFont", fid, len(data), tail=data)
        return fid

    def query_font(self, fid):
        """(first, last, default glyph, all exist, stroke font, properties)."""
        reply = self.call("QueryFont", fid)
        return self.font_info(reply, 32)[0]

    def font_info(self, data, at):
        first, last, default, all_exist, stroke, count = self.unpack("IIIBBxxI", data, at)
        props = [self.unpack("II", data, at + 20 + 8 * i) for i in range(count)]
        return (first, last, default, all_exist, stroke, props), at + 20 + 8 * count

    def list_fonts(self, pattern, maximum=200):
        data = pattern.encode("latin-1")
        reply = self.call("ListFonts", maximum, len(data), tail=data)
        count, = self.fields("I", reply)
        return self.names(reply, count, 32)[0]

    def get_image(self, drawable, x, y, width, height, plane_mask=0xFFFFFFFF, image_format=2):
        """Core GetImage: (depth, visual, data)."""
        reply = self.x.call(73, image_format, self.x.pack("IhhHHI", drawable, x, y, width, height, plane_mask))
        return reply[1], self.x.unpack("I", reply[8:12])[0], reply[32:]


def every_form(server):
    """One client of each form (byte order and float format) on the server,
    for tests that must give the same answers in all four."""
    return [PexClient(server, order, floats) for order, floats in FORMS]


def assert_clean_exit(server):
    """Stops the server: under the sanitizer build it has reported nothing."""
    server.stop()
    output = server.output()
    assert "Sanitizer" not in output and "runtime error" not in output, output[-3000:]
