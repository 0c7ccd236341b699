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
table [(bit, name, layout), ...] into (mask, bytes).  Lookup-table entries and
pipeline-context values have their forms in LUT_ENTRIES and PC_ITEMS:
lut_entry()/read_lut_entry() and pc_values()/read_pc_values() pack and read
them in the client's form.  Output commands:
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
    # Lookup tables; entries are lut_entries() bytes.
    "CreateLookupTable": (4, "IIHxx"),  # example drawable, table, table type
    "CopyLookupTable": (5, "II"),  # source, destination
    "FreeLookupTable": (6, "I"),
    "GetTableInfo": (7, "IHxx"),  # example drawable, table type
    "GetPredefinedEntries": (8, "#xxIHHHxx"),  # example drawable, table type, start, count
    "GetDefinedIndices": (9, "I"),
    "GetTableEntry": (10, "#HIHxx"),  # value type, table, index
    "GetTableEntries": (11, "#HIHH"),  # value type, table, start, count
    "SetTableEntries": (12, "#xxIHH"),  # table, start, count; tail: the entries
    "DeleteTableEntries": (13, "IHH"),  # table, start, count
    # Pipeline contexts: the item mask is three words; values are
    # pc_values() bytes.
    "CreatePipelineContext": (14, "#xxI3I"),
    "CopyPipelineContext": (15, "II3I"),  # source, destination, item mask
    "FreePipelineContext": (16, "I"),
    "GetPipelineContext": (17, "#xxI3I"),
    "ChangePipelineContext": (18, "#xxI3I"),
    # Renderers: attribute lists are renderer_values() bytes.
    "CreateRenderer": (19, "#xxIII"),  # renderer, example drawable, item mask
    "FreeRenderer": (20, "I"),
    "ChangeRenderer": (21, "#xxII"),  # renderer, item mask
    "GetRendererAttributes": (22, "#xxII"),  # renderer, item mask
    "GetRendererDynamics": (23, "I"),
    "BeginRendering": (24, "II"),  # renderer, drawable
    "EndRendering": (25, "IBxxx"),  # renderer, flush
    "BeginStructure": (26, "II"),  # renderer, structure id
    "EndStructure": (27, "I"),
    "RenderOutputCommands": (28, "#xxII"),  # renderer, count; tail: the commands
    "RenderNetwork": (29, "III"),  # renderer, drawable, structure
    "RenderElements": (97, "IIHxxiHxxi"),  # renderer, structure, first and last position
    "AccumulateState": (98, "II"),  # renderer, count; tail: (structure, offset) pairs
    # Name sets.
    "CreateNameSet": (49, "I"),
    "CopyNameSet": (50, "II"),  # source, destination
    "FreeNameSet": (51, "I"),
    "GetNameSet": (52, "I"),
    "ChangeNameSet": (53, "IHxx"),  # name set, action; tail: 32-bit names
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
    # Structures.  Positions are (whence, offset): "Hxxi".
    "CreateStructure": (30, "I"),
    "CopyStructure": (31, "II"),  # source, destination
    "DestroyStructures": (32, "I"),  # count; tail: card32s(ids)
    "GetStructureInfo": (33, "#xxIHxx"),  # structure, item mask
    "GetElementInfo": (34, "#xxIHxxiHxxi"),  # structure, first and last position
    "GetStructuresInNetwork": (35, "IHxx"),  # structure, which (1: orphans)
    "GetAncestors": (36, "IHxxI"),  # structure, path order, path depth
    "GetDescendants": (37, "IHxxI"),
    "FetchElements": (38, "#xxIHxxiHxxi"),
    "SetEditingMode": (39, "IHxx"),
    "SetElementPointer": (40, "IHxxi"),
    "SetElementPointerAtLabel": (41, "Iii"),  # structure, label, offset
    # structure, position, direction, included and excluded counts; tail:
    # the two lists of 16-bit types, the first padded to 4 bytes
    "ElementSearch": (42, "IHxxiHxxII"),
    "StoreElements": (43, "#xxII"),  # structure, count; tail: the commands
    "DeleteElements": (44, "IHxxiHxxi"),
    "DeleteElementsToLabel": (45, "IHxxiI"),  # structure, position, label
    "DeleteBetweenLabels": (46, "III"),
    "CopyElements": (47, "IHxxiHxxiIHxxi"),  # source, range, destination, position
    "ChangeStructureRefs": (48, "II"),  # old, new
    # PHIGS workstations: tables in the order marker, text, line, interior,
    # edge, colour, depth cue, light, colour approximation, pattern, text font.
    "CreatePhigsWks": (60, "II11I4IHxx"),  # workstation, drawable, tables, name sets, buffer mode
    "FreePhigsWks": (61, "I"),
    "GetWksInfo": (62, "#xxI2I"),  # workstation, two-word item mask
    "GetDynamics": (63, "I"),  # drawable
    "GetViewRep": (64, "#HI"),  # index, workstation
    "RedrawAllStructures": (65, "I"),
    "UpdateWorkstation": (66, "I"),
    "RedrawClipRegion": (67, "II"),  # workstation, count; tail: 16-bit rectangles
    "ExecuteDeferredActions": (68, "I"),
    "SetViewPriority": (69, "IHHHxx"),  # workstation, index 1, index 2, priority
    "SetDisplayUpdateMode": (70, "IHxx"),
    "MapDCtoWC": (71, "#xxII"),  # workstation, count; tail: (x, y: 16-bit, z) points
    "MapWCtoDC": (72, "#HII"),  # view index, workstation, count; tail: floats
    "SetViewRep": (73, "#xxIHxx"),  # workstation, index; tail: a view entry
    "SetWksWindow": (74, "#xxI6F"),
    "SetWksViewport": (75, "#xxIhhFhhFBxxx"),
    "SetHlhsrMode": (76, "IHxx"),
    "SetWksBufferMode": (77, "IHxx"),
    "PostStructure": (78, "#xxIIF"),  # workstation, structure, priority
    "UnpostStructure": (79, "II"),
    "UnpostAllStructures": (80, "I"),
    "GetWksPostings": (81, "I"),  # structure
}
OPCODES = {name: opcode for name, (opcode, _) in REQUESTS.items()}

# Lookup-table entries by table type, as parts: a layout, "C" (a colour
# specifier, given as (type, *value)) or "R" (reflection attributes: five
# floats and a colour).  An entry is a list with one value per part: a
# tuple for a layout, a colour tuple, or a tuple of five floats and a
# colour tuple.  Patterns (6) are [(colour type, nx, ny), [cell values]]
# and text-font entries (7) [[font ids]].
LUT_ENTRIES = {
    1: ("hhhxxFF", "C"),  # line type, interpolation, approximation method and tolerance, width
    2: ("hxxF", "C"),  # marker type, scale
    3: ("HHFF", "C"),  # font index, precision, expansion, spacing
    4: ("8hhxxFF", "C", "R", "C", "R"),  # styles and models, surface approximation, front and back
    5: ("BxhF", "C"),  # edge flag, type, width
    8: ("C",),
    9: ("Hxx6F16F16F",),  # clip flags, NPC clip limits, orientation, mapping
    10: ("hxx10F", "C"),  # light type, direction, point, concentration, spread, two attenuations
    11: ("Bxxx4F", "C"),  # mode, front and back planes, front and back scalings
    12: ("hhHHHBxIIIFFFI",),  # type, model, maxima, dither, multipliers, weights, base pixel
}
COLOUR_VALUES = {0: "Hxx", 1: "3F", 2: "3F", 3: "3F", 4: "3F", 5: "3Bx", 6: "3Hxx"}

# Pipeline-context items by bit, with their forms: a layout (16-bit values
# travel as words: "i" signed, "I" unsigned), "C", "R", or one of the
# counted forms "HALF" (a list of six-float half-spaces), "LIGHTS" (a list
# of 16-bit indices) and "PSC" ((type,), (3, placement, u, v) or
# (4 or 5, origin, direction, [levels])).
PC_ITEMS = [
    (0, "markerType", "i"), (1, "markerScale", "F"), (2, "markerColour", "C"), (3, "markerIndex", "I"),
    (4, "textFont", "I"), (5, "textPrecision", "I"), (6, "charExpansion", "F"), (7, "charSpacing", "F"),
    (8, "textColour", "C"), (9, "charHeight", "F"), (10, "charUpVector", "2F"), (11, "textPath", "I"),
    (12, "textAlignment", "HH"), (13, "atextHeight", "F"), (14, "atextUpVector", "2F"), (15, "atextPath", "I"),
    (16, "atextAlignment", "HH"), (17, "atextStyle", "i"), (18, "textIndex", "I"), (19, "lineType", "i"),
    (20, "lineWidth", "F"), (21, "lineColour", "C"), (22, "curveApprox", "iF"), (23, "lineInterp", "i"),
    (24, "lineIndex", "I"), (25, "intStyle", "i"), (26, "intStyleIndex", "i"), (27, "surfaceColour", "C"),
    (28, "reflAttr", "R"), (29, "reflModel", "i"), (30, "surfInterp", "i"), (31, "bfIntStyle", "i"),
    (32, "bfIntStyleIndex", "i"), (33, "bfSurfColour", "C"), (34, "bfReflAttr", "R"), (35, "bfReflModel", "i"),
    (36, "bfSurfInterp", "i"), (37, "surfApprox", "iFF"), (38, "cullMode", "I"), (39, "distFlag", "I"),
    (40, "patternSize", "2F"), (41, "patternRefPt", "3F"), (42, "patternRefV1", "3F"), (43, "patternRefV2", "3F"),
    (44, "intIndex", "I"), (45, "edges", "I"), (46, "edgeType", "i"), (47, "edgeWidth", "F"),
    (48, "edgeColour", "C"), (49, "edgeIndex", "I"), (50, "localMat", "16F"), (51, "globalMat", "16F"),
    (52, "modelClip", "I"), (53, "modelClipVolume", "HALF"), (54, "viewIndex", "I"), (55, "lightState", "LIGHTS"),
    (56, "depthCueIndex", "I"), (57, "asfs", "II"), (58, "pickId", "I"), (59, "hlhsrType", "I"),
    (60, "nameSet", "I"), (61, "colourApproxIndex", "I"), (62, "rdrColourModel", "i"), (63, "psc", "PSC"),
]
PC_ALL = (0xFFFFFFFF, 0xFFFFFFFF, 0)

# Renderer attributes by bit: a layout (16-bit and 8-bit values travel as
# words), "C", or the counted forms "PATH" (a list of (structure, offset)
# pairs) and "RECTS" (a list of (xmin, ymin, xmax, ymax) device rectangles).
RENDERER_ITEMS = [
    (0, "pipelineContext", "I"), (1, "currentPath", "PATH"), (2, "markerBundle", "I"), (3, "textBundle", "I"),
    (4, "lineBundle", "I"), (5, "interiorBundle", "I"), (6, "edgeBundle", "I"), (7, "viewTable", "I"),
    (8, "colourTable", "I"), (9, "depthCueTable", "I"), (10, "lightTable", "I"), (11, "colourApproxTable", "I"),
    (12, "patternTable", "I"), (13, "textFontTable", "I"), (14, "highlightIncl", "I"), (15, "highlightExcl", "I"),
    (16, "invisibilityIncl", "I"), (17, "invisibilityExcl", "I"), (18, "rendererState", "I"),
    (19, "hlhsrMode", "I"), (20, "npcSubvolume", "6F"), (21, "viewport", "hhFhhFBxxx"), (22, "clipList", "RECTS"),
    (23, "pickIncl", "I"), (24, "pickExcl", "I"), (25, "pickStartPath", "PATH"), (26, "backgroundColour", "C"),
    (27, "clearImage", "I"), (28, "clearZ", "I"), (29, "echoMode", "I"),
]
RENDERER_ALL = (1 << 30) - 1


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

    def colour_value(self, colour_type, *value):
        """The value of a colour without its type, as vertices and facets carry it."""
        return self.colour(colour_type, *value)[4:]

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

    # Colour specifiers, lookup-table entries and pipeline-context values.
    def read_colour(self, data, at):
        """((type, *value), end) of a colour specifier."""
        colour_type, = self.unpack("hxx", data, at)
        layout = COLOUR_VALUES.get(colour_type, "")
        value = self.unpack(layout, data, at + 4) if layout else ()
        return (colour_type,) + value, at + 4 + self.size(layout)

    def _part(self, part, value):
        if part == "C":
            return self.colour(*value)
        if part == "R":
            return self.pack("5F", *value[:5]) + self.colour(*value[5])
        return self.pack(part, *value)

    def _read_part(self, part, data, at):
        if part == "C":
            return self.read_colour(data, at)
        if part == "R":
            floats = self.unpack("5F", data, at)
            colour, end = self.read_colour(data, at + 20)
            return floats + (colour,), end
        return self.unpack(part, data, at), at + self.size(part)

    def lut_entry(self, table_type, entry):
        if table_type == 6:
            (colour_type, numx, numy), cells = entry
            return self.pack("hHHxx", colour_type, numx, numy) + b"".join(
                self.pack(COLOUR_VALUES[colour_type], *cell) for cell in cells)
        if table_type == 7:
            ids, = entry
            return self.pack("I", len(ids)) + self.card32s(ids)
        return b"".join(self._part(part, value) for part, value in zip(LUT_ENTRIES[table_type], entry))

    def lut_entries(self, table_type, entries):
        return b"".join(self.lut_entry(table_type, entry) for entry in entries)

    def read_lut_entry(self, table_type, data, at=0):
        """(entry, end) in the form lut_entry() takes."""
        if table_type == 6:
            colour_type, numx, numy = self.unpack("hHHxx", data, at)
            layout = COLOUR_VALUES.get(colour_type, "")
            at += 8
            cells = [self.unpack(layout, data, at + i * self.size(layout)) for i in range(numx * numy)]
            return [(colour_type, numx, numy), cells], at + numx * numy * self.size(layout)
        if table_type == 7:
            count, = self.unpack("I", data, at)
            return [list(self.unpack("%dI" % count, data, at + 4)) if count else []], at + 4 + 4 * count
        entry = []
        for part in LUT_ENTRIES[table_type]:
            value, at = self._read_part(part, data, at)
            entry.append(value)
        return entry, at

    def read_lut_entries(self, table_type, data, count, at=0):
        entries = []
        for _ in range(count):
            entry, at = self.read_lut_entry(table_type, data, at)
            entries.append(entry)
        return entries, at

    def pc_values(self, values):
        """(mask words, bytes) of a pipeline-context value list; values by
        item name (bytes are sent as they are)."""
        mask, body = [0, 0, 0], b""
        for bit, name, form in PC_ITEMS:
            if name not in values:
                continue
            mask[bit // 32] |= 1 << (bit % 32)
            value = values[name]
            if isinstance(value, bytes):
                body += value
            elif form == "HALF":
                body += self.pack("I", len(value)) + b"".join(self.pack("6F", *plane) for plane in value)
            elif form == "LIGHTS":
                body += self.pack("I", len(value)) + self.card16s(value)
            elif form == "PSC":
                body += self.psc(*value)
            elif form in ("C", "R"):
                body += self._part(form, value)
            else:
                body += self.pack(form, *(value if isinstance(value, tuple) else (value,)))
        return tuple(mask), body

    def psc(self, psc_type, *data):
        if psc_type == 3:
            return self.pack("hHHxxHH", psc_type, 8, *data)
        if psc_type in (4, 5):
            origin, direction, levels = data
            return self.pack("hH6FHxx", psc_type, 28 + 4 * len(levels), *origin, *direction,
                             len(levels)) + self.floats_of(levels)
        return self.pack("hH", psc_type, 0)

    def read_pc_values(self, mask, data, at=0):
        """{name: value} of the items of a mask, in the form pc_values() takes
        (a single value stands alone; the PSC length is checked)."""
        values = {}
        for bit, name, form in PC_ITEMS:
            if not mask[bit // 32] >> (bit % 32) & 1:
                continue
            if form == "HALF":
                count, = self.unpack("I", data, at)
                values[name] = [self.unpack("6F", data, at + 4 + 24 * i) for i in range(count)]
                at += 4 + 24 * count
            elif form == "LIGHTS":
                count, = self.unpack("I", data, at)
                values[name] = list(self.unpack("%dH" % count, data, at + 4)) if count else []
                at += 4 + (2 * count + 3) // 4 * 4
            elif form == "PSC":
                psc_type, length = self.unpack("hH", data, at)
                at += 4
                if psc_type == 3:
                    values[name] = (3,) + self.unpack("HxxHH", data, at)
                elif psc_type in (4, 5):
                    floats = self.unpack("6FHxx", data, at)
                    levels = list(self.unpack("%dF" % floats[6], data, at + 28)) if floats[6] else []
                    values[name] = (psc_type, floats[0:3], floats[3:6], levels)
                else:
                    values[name] = (psc_type,)
                at += length
            else:
                value, at = self._read_part(form, data, at)
                values[name] = value[0] if form not in ("C", "R") and len(value) == 1 else value
        return values, at

    def renderer_values(self, values):
        """(mask, bytes) of a renderer attribute list; values by item name
        (bytes are sent as they are)."""
        mask, body = 0, b""
        for bit, name, form in RENDERER_ITEMS:
            if name not in values:
                continue
            mask |= 1 << bit
            value = values[name]
            if isinstance(value, bytes):
                body += value
            elif form == "PATH":
                body += self.pack("I", len(value)) + b"".join(self.pack("II", *pair) for pair in value)
            elif form == "RECTS":
                body += self.pack("I", len(value)) + b"".join(self.pack("hhhh", *rect) for rect in value)
            elif form == "C":
                body += self.colour(*value)
            else:
                body += self.pack(form, *(value if isinstance(value, tuple) else (value,)))
        return mask, body

    def read_renderer_values(self, mask, data, at=0):
        """{name: value} of the items of a mask, in the form renderer_values() takes."""
        values = {}
        for bit, name, form in RENDERER_ITEMS:
            if not mask >> bit & 1:
                continue
            if form in ("PATH", "RECTS"):
                count, = self.unpack("I", data, at)
                item = "II" if form == "PATH" else "hhhh"
                values[name] = [self.unpack(item, data, at + 4 + 8 * i) for i in range(count)]
                at += 4 + 8 * count
            elif form == "C":
                values[name], at = self.read_colour(data, at)
            else:
                value = self.unpack(form, data, at)
                values[name] = value[0] if len(value) == 1 else value
                at += self.size(form)
        return values, at

    def output_command(self, oc_type, layout, *values, tail=b"", length=None):
        """An output command; length (4-byte units) overrides the true one."""
        body = self.pack(layout, *values) + tail
        body = pad(body)
        return self.pack("HH", oc_type, 1 + len(body) // 4 if length is None else length) + body

    def split_commands(self, data, count):
        """count output commands from data, each by its own length."""
        commands, at = [], 0
        for _ in range(count):
            length, = self.unpack("H", data, at + 2)
            commands.append(data[at:at + 4 * length])
            at += 4 * length
        return commands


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

    # Structures.
    def create_structure(self, sid=None):
        sid = self.new_id() if sid is None else sid
        self.call("CreateStructure", sid)
        return sid

    def store(self, sid, commands, fp_format=None):
        self.call("StoreElements", sid, len(commands), tail=b"".join(commands), fp_format=fp_format)

    def fetch(self, sid, first=(0, 0), last=(2, 0), fp_format=None):
        """The commands of a range, each as the client received it."""
        reply = self.call("FetchElements", sid, *first, *last, fp_format=fp_format)
        count, = self.fields("I", reply)
        return self.split_commands(reply[32:], count)

    def structure_info(self, sid):
        """(edit mode, element pointer, elements, size, has references)."""
        reply = self.call("GetStructureInfo", sid, 0)
        return self.fields("HxxIIIH", reply)

    def element_info(self, sid, first=(0, 0), last=(2, 0)):
        reply = self.call("GetElementInfo", sid, *first, *last)
        count, = self.fields("I", reply)
        return [self.unpack("HH", reply, 32 + 4 * i) for i in range(count)]

    def outcomes(self, sequence):
        """Every reply and error of one request (the X connection's packets
        up to a round trip after it)."""
        marker = self.x.send(43)
        found = []
        while True:
            packet = self.x.packet()
            if packet[0] > 1:
                self.x.events.append(packet)
                continue
            number, = self.unpack("H", packet[2:4])
            if number == sequence & 0xFFFF:
                found.append(packet)
            if number == marker & 0xFFFF:
                return found

    def output_command_error(self, sid, commands, count=None, fp_format=None):
        """Stores commands that must fail: (error name, resource, failing
        type, commands done), checking that it is the request's only error."""
        count = len(commands) if count is None else count
        packets = self.outcomes(self.send("StoreElements", sid, count, tail=b"".join(commands),
                                          fp_format=fp_format))
        assert len(packets) == 1 and packets[0][0] == 0, packets
        packet = packets[0]
        resource, = self.unpack("I", packet, 4)
        oc_type, done = self.unpack("HH", packet, 12)
        return self.error_name(packet[1]), resource, oc_type, done

    # Renderers.
    def create_renderer(self, drawable, values=None, rid=None):
        rid = self.new_id() if rid is None else rid
        mask, body = self.renderer_values(values or {})
        self.call("CreateRenderer", rid, drawable, mask, tail=body)
        return rid

    def change_renderer(self, rid, values):
        mask, body = self.renderer_values(values)
        self.call("ChangeRenderer", rid, mask, tail=body)

    def renderer_attributes(self, rid, mask=RENDERER_ALL):
        reply = self.call("GetRendererAttributes", rid, mask)
        return self.read_renderer_values(mask, reply, 32)[0]

    def render(self, rid, commands):
        self.call("RenderOutputCommands", rid, len(commands), tail=b"".join(commands))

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
