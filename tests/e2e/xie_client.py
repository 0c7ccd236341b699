"""A raw XIE client for end-to-end tests, in either byte order, on the raw
X connection of x_wire: every request by name, replies read into plain
records, XIE errors (resource, FloID and Flo errors with each class's own
field) and XIE events decoded, and photoflo element lists built from
tables of the protocol's element layouts, so that a test writes an element
as its name and its fields:

    xie = XieClient(RawClient(server, b"B"))
    flo = xie.c.new_id()
    xie.create_photoflo(flo, [
        xie.element("ImportClientPhoto", data_class=1, width=(8, 0, 0), height=(4, 0, 0),
                    levels=(256, 0, 0), technique="UNCOMPRESSED-SINGLE", params=[...]),
        xie.element("ExportDrawable", src=1, drawable=window, gc=gc),
    ])
    error = xie.flo_error_of(xie.outcome("ExecutePhotoflo", xie.c.pack("IB3x", flo, 1)))

Elements and techniques are data (ELEMENTS, TECHNIQUES below); fields left
out are 0, a technique may be named or numbered, and its parameter word
count is filled in from `params` unless given.  `length=` forces an
element's header length (the LUT elements' own lengths are `lengths`),
`raw_element` writes any type and body, for malformed lists.
"""

import collections
import struct

from x_extensions import Extension
from x_wire import pad

MINORS = ["", "QueryImageExtension", "QueryTechniques", "CreateColorList", "DestroyColorList", "PurgeColorList",
          "QueryColorList", "CreateLUT", "DestroyLUT", "CreatePhotomap", "DestroyPhotomap", "QueryPhotomap",
          "CreateROI", "DestroyROI", "CreatePhotospace", "DestroyPhotospace", "ExecuteImmediate", "CreatePhotoflo",
          "DestroyPhotoflo", "ExecutePhotoflo", "ModifyPhotoflo", "RedefinePhotoflo", "PutClientData",
          "GetClientData", "QueryPhotoflo", "Await", "Abort"]
MINOR = {name: number for number, name in enumerate(MINORS) if name}

# Errors: the extension's error base plus these.
ERRORS = ["ColorList", "LUT", "Photoflo", "Photomap", "Photospace", "ROI", "Flo"]
ERROR = {name: code for code, name in enumerate(ERRORS)}

# Flo error classes (byte 11 of a Flo error) and the layout of each class's
# own field from byte 20.
FLO_CLASSES = ["", "FloAccess", "FloAlloc", "FloColormap", "FloColorList", "FloDomain", "FloDrawable", "FloElement",
               "FloGC", "FloID", "FloLength", "FloLUT", "FloMatch", "FloOperator", "FloPhotomap", "FloROI",
               "FloSource", "FloTechnique", "FloValue", "FloImplementation"]
FLO_CLASS = {name: number for number, name in enumerate(FLO_CLASSES) if name}
FLO_CLASS_FIELDS = {"FloColormap": ("I", ["colormap"]), "FloColorList": ("I", ["colorlist"]),
                    "FloDomain": ("H", ["domain"]), "FloDrawable": ("I", ["drawable"]), "FloGC": ("I", ["gc"]),
                    "FloLUT": ("I", ["lut"]), "FloOperator": ("B", ["operator"]),
                    "FloPhotomap": ("I", ["photomap"]), "FloROI": ("I", ["roi"]),
                    "FloTechnique": ("HHB", ["technique", "words", "group"]), "FloValue": ("I", ["value"])}

# Events: the extension's event base plus these, with their own fields from
# byte 16 (after sequence, time, photospace and flo).
EVENTS = {0: ("ColorAlloc", "HHIH2xI", ["phototag", "element_type", "colorlist", "technique", "data"]),
          1: ("DecodeNotify", "HHHBxII", ["phototag", "element_type", "technique", "aborted", "width", "height"]),
          2: ("ExportAvailable", "HHIII", ["phototag", "element_type", "data0", "data1", "data2"]),
          3: ("ImportObscured", "HHIhhHH", ["phototag", "element_type", "window", "x", "y", "width", "height"]),
          4: ("PhotofloDone", "", [])}
PHOTOFLO_DONE, PHOTOFLO_ABORTED, PHOTOFLO_ERROR = 1, 2, 3

# Technique groups and the techniques the server offers: (group, name) ->
# number.
GROUPS = {"ColorAlloc": 2, "Constrain": 4, "ConvertFromRGB": 6, "ConvertToRGB": 8, "Convolve": 10, "Decode": 12,
          "Dither": 14, "Encode": 16, "Gamut": 18, "Geometry": 20, "Histogram": 22, "WhiteAdjust": 24}
TECHNIQUES = {
    ("ColorAlloc", "ALLOC-ALL"): 2,
    ("Constrain", "CLIP-SCALE"): 2, ("Constrain", "HARD-CLIP"): 4,
    ("ConvertFromRGB", "CIELAB"): 2, ("ConvertFromRGB", "CIEXYZ"): 4, ("ConvertFromRGB", "YCbCr"): 6,
    ("ConvertFromRGB", "YCC"): 8,
    ("ConvertToRGB", "CIELAB"): 2, ("ConvertToRGB", "CIEXYZ"): 4, ("ConvertToRGB", "YCbCr"): 6,
    ("ConvertToRGB", "YCC"): 8,
    ("Convolve", "CONSTANT"): 2,
    ("Decode", "UNCOMPRESSED-SINGLE"): 2, ("Decode", "UNCOMPRESSED-TRIPLE"): 3, ("Decode", "CCITT-G31D"): 4,
    ("Decode", "CCITT-G32D"): 6, ("Decode", "CCITT-G42D"): 8, ("Decode", "JPEG-BASELINE"): 10,
    ("Decode", "TIFF-2"): 14, ("Decode", "TIFF-PACKBITS"): 16,
    ("Dither", "ERROR-DIFFUSION"): 2, ("Dither", "ORDERED"): 4,
    ("Encode", "UNCOMPRESSED-SINGLE"): 2, ("Encode", "UNCOMPRESSED-TRIPLE"): 3, ("Encode", "CCITT-G31D"): 4,
    ("Encode", "CCITT-G32D"): 6, ("Encode", "CCITT-G42D"): 8, ("Encode", "JPEG-BASELINE"): 10,
    ("Encode", "TIFF-2"): 14, ("Encode", "TIFF-PACKBITS"): 16,
    ("Gamut", "NONE"): 1, ("Gamut", "CLIP-RGB"): 2,
    ("Geometry", "ANTIALIAS"): 2, ("Geometry", "BILINEAR-INTERPOLATION"): 8, ("Geometry", "GAUSSIAN"): 10,
    ("Geometry", "NEAREST-NEIGHBOR"): 12,
    ("Histogram", "FLAT"): 2, ("Histogram", "GAUSSIAN"): 4, ("Histogram", "HYPERBOLIC"): 6,
    ("WhiteAdjust", "NONE"): 1, ("WhiteAdjust", "CIELAB-SHIFT"): 2,
}

# Element layouts: type, the fields after the 4-byte header as (name,
# struct format) in order ("x" pads; a count before I/i/f makes a tuple),
# what follows them, and the technique group.  Trailing kinds: "technique"
# (parameter words), "kernel" (k x k floats, then technique parameters),
# "tiles" (source, x, y per tile).
Layout = collections.namedtuple("Layout", "type fields trailing group")
# The length of each element's fixed part in words (exact, or the minimum
# for those with a trailing part), checked against the layouts below.
FIXED_WORDS = {"ImportClientLUT": 8, "ImportClientPhoto": 12, "ImportClientROI": 2, "ImportDrawable": 6,
               "ImportDrawablePlane": 7, "ImportLUT": 2, "ImportPhotomap": 3, "ImportROI": 2, "Arithmetic": 8,
               "BandCombine": 3, "BandExtract": 7, "BandSelect": 2, "Blend": 10, "Compare": 9, "ConvertFromIndex": 3,
               "Logical": 8, "Math": 5, "PasteUp": 7, "Point": 5, "Unconstrain": 2, "Constrain": 6,
               "ConvertFromRGB": 3, "ConvertToIndex": 5, "ConvertToRGB": 3, "Convolve": 6, "Dither": 6,
               "Geometry": 14, "MatchHistogram": 6, "ExportClientHistogram": 5, "ExportClientLUT": 8,
               "ExportClientPhoto": 3, "ExportClientROI": 2, "ExportDrawable": 5, "ExportDrawablePlane": 5,
               "ExportLUT": 6, "ExportPhotomap": 4, "ExportROI": 3}
_DOMAIN = [("domain_x", "i"), ("domain_y", "i"), ("domain", "H")]
ELEMENTS = {
    "ImportClientLUT": Layout(1, [("data_class", "B"), ("band_order", "B"), ("", "2x"), ("lengths", "3I"),
                                  ("levels", "3I")], None, None),
    "ImportClientPhoto": Layout(2, [("notify", "B"), ("data_class", "B"), ("", "2x"), ("width", "3I"),
                                    ("height", "3I"), ("levels", "3I"), ("technique", "H"), ("words", "H")],
                                "technique", "Decode"),
    "ImportClientROI": Layout(3, [("rectangles", "I")], None, None),
    "ImportDrawable": Layout(4, [("drawable", "I"), ("x", "h"), ("y", "h"), ("width", "H"), ("height", "H"),
                                 ("fill", "I"), ("notify", "B"), ("", "3x")], None, None),
    "ImportDrawablePlane": Layout(5, [("drawable", "I"), ("x", "h"), ("y", "h"), ("width", "H"), ("height", "H"),
                                      ("fill", "I"), ("bit_plane", "I"), ("notify", "B"), ("", "3x")], None, None),
    "ImportLUT": Layout(6, [("lut", "I")], None, None),
    "ImportPhotomap": Layout(7, [("photomap", "I"), ("notify", "B"), ("", "3x")], None, None),
    "ImportROI": Layout(8, [("roi", "I")], None, None),
    "Arithmetic": Layout(9, [("src1", "H"), ("src2", "H")] + _DOMAIN + [("operator", "B"), ("band_mask", "B"),
                                                                        ("constant", "3f")], None, None),
    "BandCombine": Layout(10, [("src1", "H"), ("src2", "H"), ("src3", "H"), ("", "2x")], None, None),
    "BandExtract": Layout(11, [("src", "H"), ("", "2x"), ("levels", "I"), ("bias", "f"), ("coefficient", "3f")],
                          None, None),
    "BandSelect": Layout(12, [("src", "H"), ("band", "B"), ("", "x")], None, None),
    "Blend": Layout(13, [("src1", "H"), ("src2", "H"), ("alpha", "H"), ("", "2x"), ("domain_x", "i"),
                         ("domain_y", "i"), ("domain", "H"), ("band_mask", "B"), ("", "x"), ("constant", "3f"),
                         ("alpha_constant", "f")], None, None),
    "Compare": Layout(14, [("src1", "H"), ("src2", "H")] + _DOMAIN + [("operator", "B"), ("combine", "B"),
                                                                      ("constant", "3f"), ("band_mask", "B"),
                                                                      ("", "3x")], None, None),
    "Constrain": Layout(15, [("src", "H"), ("", "2x"), ("levels", "3I"), ("technique", "H"), ("words", "H")],
                        "technique", "Constrain"),
    "ConvertFromIndex": Layout(16, [("src", "H"), ("data_class", "B"), ("precision", "B"), ("colormap", "I")],
                               None, None),
    "ConvertFromRGB": Layout(17, [("src", "H"), ("", "2x"), ("technique", "H"), ("words", "H")], "technique",
                             "ConvertFromRGB"),
    "ConvertToIndex": Layout(18, [("src", "H"), ("notify", "B"), ("", "x"), ("colormap", "I"), ("colorlist", "I"),
                                  ("technique", "H"), ("words", "H")], "technique", "ColorAlloc"),
    "ConvertToRGB": Layout(19, [("src", "H"), ("", "2x"), ("technique", "H"), ("words", "H")], "technique",
                           "ConvertToRGB"),
    "Convolve": Layout(20, [("src", "H"), ("", "2x")] + _DOMAIN + [("band_mask", "B"), ("kernel_size", "B"),
                                                                   ("technique", "H"), ("words", "H")],
                       "kernel", "Convolve"),
    "Dither": Layout(21, [("src", "H"), ("band_mask", "B"), ("", "x"), ("levels", "3I"), ("technique", "H"),
                          ("words", "H")], "technique", "Dither"),
    "Geometry": Layout(22, [("src", "H"), ("band_mask", "B"), ("", "x"), ("width", "I"), ("height", "I"),
                            ("coefficients", "6f"), ("constant", "3f"), ("technique", "H"), ("words", "H")],
                       "technique", "Geometry"),
    "Logical": Layout(23, [("src1", "H"), ("src2", "H")] + _DOMAIN + [("operator", "B"), ("band_mask", "B"),
                                                                      ("constant", "3f")], None, None),
    "MatchHistogram": Layout(24, [("src", "H"), ("", "2x")] + _DOMAIN + [("", "2x"), ("technique", "H"),
                                                                         ("words", "H")], "technique", "Histogram"),
    "Math": Layout(25, [("src", "H"), ("", "2x")] + _DOMAIN + [("operator", "B"), ("band_mask", "B")], None, None),
    "PasteUp": Layout(26, [("tile_count", "H"), ("", "2x"), ("width", "I"), ("height", "I"), ("constant", "3f")],
                      "tiles", None),
    "Point": Layout(27, [("src", "H"), ("lut", "H")] + _DOMAIN + [("band_mask", "B"), ("", "x")], None, None),
    "Unconstrain": Layout(28, [("src", "H"), ("", "2x")], None, None),
    "ExportClientHistogram": Layout(29, [("src", "H"), ("notify", "B"), ("", "x")] + _DOMAIN + [("", "2x")], None,
                                    None),
    "ExportClientLUT": Layout(30, [("src", "H"), ("notify", "B"), ("band_order", "B"), ("start", "3I"),
                                   ("lengths", "3I")], None, None),
    "ExportClientPhoto": Layout(31, [("src", "H"), ("notify", "B"), ("", "x"), ("technique", "H"), ("words", "H")],
                                "technique", "Encode"),
    "ExportClientROI": Layout(32, [("src", "H"), ("notify", "B"), ("", "x")], None, None),
    "ExportDrawable": Layout(33, [("src", "H"), ("x", "h"), ("y", "h"), ("", "2x"), ("drawable", "I"), ("gc", "I")],
                             None, None),
    "ExportDrawablePlane": Layout(34, [("src", "H"), ("x", "h"), ("y", "h"), ("", "2x"), ("drawable", "I"),
                                       ("gc", "I")], None, None),
    "ExportLUT": Layout(35, [("src", "H"), ("merge", "B"), ("", "x"), ("lut", "I"), ("start", "3I")], None, None),
    "ExportPhotomap": Layout(36, [("src", "H"), ("", "2x"), ("photomap", "I"), ("technique", "H"), ("words", "H")],
                             "technique", "Encode"),
    "ExportROI": Layout(37, [("src", "H"), ("", "2x"), ("roi", "I")], None, None),
}
ELEMENT_TYPE = {name: layout.type for name, layout in ELEMENTS.items()}
for _name, _layout in ELEMENTS.items():
    assert 4 + sum(struct.calcsize("=" + fmt) for _, fmt in _layout.fields) == 4 * FIXED_WORDS[_name], _name


def single_params(fill=1, pixel=1, stride=8, left_pad=0, pad=0):
    """UNCOMPRESSED-SINGLE decode parameters (bytes, the same in both byte
    orders): fill order, pixel order, stride, left pad (bits), scanline pad
    (bytes); orders 1 LSFirst, 2 MSFirst."""
    return bytes([fill, pixel, stride, left_pad, pad, 0, 0, 0])


def triple_params(left_pads=(0, 0, 0), fill=1, strides=(8, 8, 8), pixel=1, pads=(0, 0, 0), band_order=1,
                  interleave=2):
    """UNCOMPRESSED-TRIPLE decode parameters; interleave 1 band by pixel
    (one stream, strides[0] the pixel stride), 2 band by plane."""
    return bytes(list(left_pads) + [fill] + list(strides) + [pixel] + list(pads) + [band_order, interleave, 0, 0, 0])


def encode_single(rows, depth, stride=8, fill=1, pixel=1, left_pad=0, pad=0, garbage=None):
    """The client's bytes of an uncompressed single-band image, written bit
    by bit: a line is left_pad bits, then per pixel its value's `depth`
    bits and stride - depth more, padded to a multiple of pad bytes (no pad:
    the next line starts at the next bit).  A value is cut at byte
    boundaries, the first piece its low bits (pixel order 1) or its high
    bits (2), each piece keeping its significance inside its byte; stream
    bit k is bit k % 8 of byte k / 8 (fill order 1) or bit 7 - k % 8 (2).
    Bits that are not a value's come from `garbage` (a random.Random), else
    are 0."""
    bits = []

    def filler(n):
        bits.extend(garbage.randrange(2) if garbage else 0 for _ in range(n))

    for row in rows:
        start = len(bits)
        filler(left_pad)
        for value in row:
            at, left = len(bits), depth
            pieces = []
            while left:
                take = min(left, 8 - at % 8)
                pieces.append(take)
                at += take
                left -= take
            field = []
            rest = value
            if pixel == 1:
                for take in pieces:
                    field.append((rest & ((1 << take) - 1), take))
                    rest >>= take
            else:
                shift = depth
                for take in pieces:
                    shift -= take
                    field.append(((value >> shift) & ((1 << take) - 1), take))
            for chunk, take in field:
                # Within a byte a piece keeps its significance: under fill
                # order 1 its low bit comes first, under 2 its high bit.
                order = range(take) if fill == 1 else range(take - 1, -1, -1)
                bits.extend((chunk >> j) & 1 for j in order)
            filler(stride - depth)
        if pad:
            filler(-(len(bits) - start) % (8 * pad))
    bits += [0] * (-len(bits) % 8)
    out = bytearray(len(bits) // 8)
    for k, b in enumerate(bits):
        if b:
            out[k // 8] |= 1 << (k % 8 if fill == 1 else 7 - k % 8)
    return bytes(out)


def rectangles(c, boxes):
    """ImportClientROI data: x, y, width, height per rectangle."""
    return b"".join(c.pack("iiII", *box) for box in boxes)


QueryImageExtensionReply = collections.namedtuple(
    "QueryImageExtensionReply", "major minor service_class alignment mantissa max_exponent min_exponent levels")
Technique = collections.namedtuple("Technique", "needs_params group number speed name")
XieError = collections.namedtuple("XieError", "code value minor major flo_class space phototag element_type fields")
XieEvent = collections.namedtuple("XieEvent", "name detail time space flo fields")


class XieClient:
    """The XIE requests of one raw connection (a RawClient)."""

    def __init__(self, c):
        self.c = c
        self.ext = Extension(c, "XIE")

    # -- requests --------------------------------------------------------

    def send(self, request, body=b"", length=None):
        return self.ext.send(MINOR[request], body, length)

    def outcome(self, request, body=b"", length=None):
        """The reply or error packet of the request, or None when it had neither."""
        return self.c.outcome(self.send(request, body, length))

    def call(self, request, body=b"", length=None):
        """The reply; an X or XIE error raises XieFailure."""
        packet = self.outcome(request, body, length)
        if packet is not None and packet[0] == 0:
            raise XieFailure(self.error_of(packet))
        return packet

    def query_image_extension(self, major=5, minor=0):
        reply = self.call("QueryImageExtension", self.c.pack("HH", major, minor))
        fields = self.c.unpack("HHBBHii", reply[8:24])
        levels = self.c.unpack("%dI" % self.c.unpack("I", reply[4:8])[0], reply[32:])
        return QueryImageExtensionReply(*fields, levels)

    def query_techniques(self, selector):
        """The records of a selector: 0 the defaults, 1 all, else a group (its name or number)."""
        selector = GROUPS.get(selector, selector)
        reply = self.call("QueryTechniques", self.c.pack("B3x", selector))
        count, = self.c.unpack("H", reply[8:10])
        assert len(reply) == 32 + 4 * self.c.unpack("I", reply[4:8])[0]
        records, at = [], 32
        for _ in range(count):
            needs, group = reply[at], reply[at + 1]
            number, = self.c.unpack("H", reply[at + 2:at + 4])
            speed, length = reply[at + 4], reply[at + 5]
            records.append(Technique(bool(needs), group, number, speed, reply[at + 8:at + 8 + length].decode()))
            at += 8 + len(pad(b"x" * length))
        assert at == len(reply)
        return records

    def create(self, kind, rid):
        """CreateColorList, CreateLUT, CreatePhotomap, CreateROI or CreatePhotospace."""
        return self.outcome("Create" + kind, self.c.pack("I", rid))

    def destroy(self, kind, rid):
        return self.outcome("Destroy" + kind, self.c.pack("I", rid))

    def query_color_list(self, rid):
        """(colormap, cells)."""
        reply = self.call("QueryColorList", self.c.pack("I", rid))
        count, = self.c.unpack("I", reply[4:8])
        return self.c.unpack("I", reply[8:12])[0], list(self.c.unpack("%dI" % count, reply[32:32 + 4 * count]))

    def query_photomap(self, rid):
        """(populated, data class, data type, decode technique, widths, heights, levels)."""
        reply = self.call("QueryPhotomap", self.c.pack("I", rid))
        data_class, data_type, technique = self.c.unpack("BBH", reply[8:12])
        values = self.c.unpack("9I", reply[12:48])
        return bool(reply[1]), data_class, data_type, technique, values[0:3], values[3:6], values[6:9]

    def create_photoflo(self, flo, elements, count=None):
        return self.outcome("CreatePhotoflo", self.flo_body(flo, elements, count))

    def redefine_photoflo(self, flo, elements, count=None):
        return self.outcome("RedefinePhotoflo", self.flo_body(flo, elements, count))

    def modify_photoflo(self, flo, start, elements, count=None):
        count = len(elements) if count is None else count
        return self.outcome("ModifyPhotoflo", self.c.pack("IHH", flo, start, count) + b"".join(elements))

    def execute_photoflo(self, flo, notify=True):
        return self.outcome("ExecutePhotoflo", self.c.pack("IB3x", flo, int(notify)))

    def execute_immediate(self, space, flo, elements, notify=True, count=None):
        count = len(elements) if count is None else count
        return self.outcome("ExecuteImmediate",
                            self.c.pack("IIHB1x", space, flo, count, int(notify)) + b"".join(elements))

    def put_client_data(self, space, flo, element, data, final=True, band=0, count=None):
        count = len(data) if count is None else count
        return self.outcome("PutClientData",
                            self.c.pack("IIHBBI", space, flo, element, int(final), band, count) + data)

    def get_client_data(self, space, flo, element, max_bytes, terminate=False, band=0):
        """(new state, data) or the error packet."""
        packet = self.outcome("GetClientData",
                              self.c.pack("IIIHBB", space, flo, max_bytes, element, int(terminate), band))
        if packet is None or packet[0] == 0:
            return packet
        count, = self.c.unpack("I", packet[8:12])
        return packet[1], packet[32:32 + count]

    def query_photoflo(self, space, flo):
        """(state, expected imports, available exports)."""
        reply = self.call("QueryPhotoflo", self.c.pack("II", space, flo))
        expected, available = self.c.unpack("HH", reply[8:12])
        tags = self.c.unpack("%dH" % ((len(reply) - 32) // 2), reply[32:])
        return reply[1], list(tags[:expected]), list(tags[expected + expected % 2:][:available])

    def put_in_pieces(self, space, flo, element, data, cuts, band=0):
        """PutClientData of data cut at the given offsets, the last piece
        final; the outcomes of the requests that had one."""
        edges = [0] + sorted(cuts) + [len(data)]
        outcomes = [self.put_client_data(space, flo, element, data[a:b], final=b == len(data), band=band)
                    for a, b in zip(edges, edges[1:])]
        return [o for o in outcomes if o is not None]

    def await_flo(self, space, flo):
        return self.outcome("Await", self.c.pack("II", space, flo))

    def abort(self, space, flo):
        return self.outcome("Abort", self.c.pack("II", space, flo))

    def flo_body(self, flo, elements, count=None):
        count = len(elements) if count is None else count
        return self.c.pack("IH2x", flo, count) + b"".join(elements)

    # -- elements --------------------------------------------------------

    def element(self, name, length=None, params=(), kernel=(), tiles=(), **fields):
        """An element of the list in the client's byte order.  Tuple fields
        take a tuple; `params` are the technique's parameter words (ints, or
        bytes already laid out), `kernel` the Convolve kernel, `tiles`
        (src, x, y) triples for PasteUp."""
        layout = ELEMENTS[name]
        if layout.group and isinstance(fields.get("technique"), str):
            fields["technique"] = TECHNIQUES[(layout.group, fields["technique"])]
        trailing = params if isinstance(params, bytes) else b"".join(self.c.pack("I", w & 0xFFFFFFFF) for w in params)
        if layout.trailing in ("technique", "kernel"):
            fields.setdefault("words", len(trailing) // 4)
        if layout.trailing == "kernel":
            fields.setdefault("kernel_size", int(round(len(kernel) ** 0.5)))
            trailing = b"".join(self.c.pack("f", v) for v in kernel) + trailing
        if layout.trailing == "tiles":
            fields.setdefault("tile_count", len(tiles))
            trailing = b"".join(self.c.pack("H2xii", *tile) for tile in tiles)
        known = {field for field, _ in layout.fields}
        unknown = set(fields) - known
        assert not unknown, "%s has no fields %s" % (name, sorted(unknown))
        body = b""
        for field, fmt in layout.fields:
            if fmt.endswith("x"):
                body += b"\0" * int(fmt[:-1] or 1)
                continue
            value = fields.get(field, 0)
            values = value if isinstance(value, (tuple, list)) else (value,)
            if fmt[:-1]:
                values = tuple(values) + (0,) * (int(fmt[:-1]) - len(values))
            body += self.c.pack(fmt, *values)
        return self.raw_element(layout.type, body + trailing, length)

    def raw_element(self, element_type, body=b"", length=None):
        """Any element: type, body (padded to words) and the length the header claims."""
        body = pad(body)
        length = 1 + len(body) // 4 if length is None else length
        return self.c.pack("HH", element_type, length) + body

    # -- what comes back ------------------------------------------------

    def error_of(self, packet):
        """An error packet as XieError; `code` is the XIE error name or, for
        a core error, its number."""
        assert packet[0] == 0, "not an error"
        relative = packet[1] - self.ext.first_error
        code = ERRORS[relative] if 0 <= relative < len(ERRORS) else packet[1]
        value, minor = self.c.unpack("IH", packet[4:10])
        flo_class = FLO_CLASSES[packet[11]] if code == "Flo" and packet[11] < len(FLO_CLASSES) else None
        space, phototag, element_type = self.c.unpack("IHH", packet[12:20]) if code == "Flo" else (None, None, None)
        fields = {}
        if flo_class in FLO_CLASS_FIELDS:
            fmt, names = FLO_CLASS_FIELDS[flo_class]
            fields = dict(zip(names, self.c.unpack(fmt, packet[20:20 + struct.calcsize("=" + fmt)])))
        return XieError(code, value, minor, packet[10], flo_class, space, phototag, element_type, fields)

    def flo_error_of(self, packet):
        """The XieError of a packet that must be a Flo error."""
        assert packet is not None, "no error"
        error = self.error_of(packet)
        assert error.code == "Flo", error
        return error

    def event_of(self, packet):
        """An XIE event packet as XieEvent, or None for any other."""
        code = (packet[0] & 0x7F) - self.ext.first_event
        if code not in EVENTS:
            return None
        name, fmt, names = EVENTS[code]
        time, space, flo = self.c.unpack("III", packet[4:16])
        fields = dict(zip(names, self.c.unpack(fmt, packet[16:16 + struct.calcsize("=" + fmt)]))) if fmt else {}
        return XieEvent(name, packet[1], time, space, flo, fields)

    def done_outcomes(self):
        """The outcomes (PHOTOFLO_DONE, _ABORTED, _ERROR) of the PhotofloDone events received so far; the
        other XIE events received are dropped."""
        return [e.detail for e in self.events() if e.name == "PhotofloDone"]

    def events(self):
        """The XIE events received so far; other events stay with the connection."""
        packets = self.c.take_events()
        self.c.events += [p for p in packets if not self.event_of(p)]
        return [e for e in map(self.event_of, packets) if e]


class XieFailure(Exception):
    def __init__(self, error):
        super().__init__(str(error))
        self.error = error
