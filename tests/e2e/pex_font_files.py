"""Small PEX stroke font files (".pho") for tests: a font is written from its
glyphs, and any header count can be forced to a hostile value, so that the
server's expectations never rest on the generated Hershey fonts.

    write_font(directory / "square.pho", "Square", {42: square(60)})
"""

import struct

HEADER_SIZE = 256


def square(advance, size=50):
    """A glyph: its advance and one closed stroke."""
    return advance, [[(0, 0), (size, 0), (size, size), (0, size), (0, 0)]]


def font_bytes(name, glyphs, slots=128, top=100.0, bottom=-20.0, width=None, props=(), glyph_slots=None,
               prop_count=None, stroke_counts=None, point_counts=None):
    """The file of a font.  glyphs: {code: (advance, strokes)}, strokes lists
    of (x, y); a glyph of no strokes has an empty list.  glyph_slots,
    prop_count, stroke_counts {code: S} and point_counts {code: n} replace
    what the header or a glyph says while the data stays as it is."""
    if width is None:
        width = max([a for a, _ in glyphs.values()] or [0.0])
    name_field = name.encode("latin-1")[:80].ljust(80, b"\0")
    header = struct.pack("<I80sfffIiI", 0, name_field, top, bottom, width,
                         slots if glyph_slots is None else glyph_slots,
                         len(props) if prop_count is None else prop_count, 0)
    header = header.ljust(HEADER_SIZE, b"\0")
    properties = b"".join(n.encode("latin-1").ljust(80, b"\0")[:80] + v.encode("latin-1").ljust(80, b"\0")[:80]
                          for n, v in props)
    data_start = HEADER_SIZE + len(properties) + 12 * slots
    directory, data = b"", b""
    for code in range(slots):
        if code not in glyphs:
            directory += struct.pack("<IfI", 0, 0.0, 0)
            continue
        advance, strokes = glyphs[code]
        directory += struct.pack("<IfI", 0, advance, data_start + len(data))
        count = (stroke_counts or {}).get(code, len(strokes))
        data += struct.pack("<III", 0, count, sum(len(s) for s in strokes))
        for s in strokes:
            n = (point_counts or {}).get(code, len(s))
            data += struct.pack("<II", n, 0) + b"".join(struct.pack("<ff", x, y) for x, y in s)
    return header + properties + directory + data


def write_font(path, name, glyphs, **kw):
    data = font_bytes(name, glyphs, **kw)
    with open(path, "wb") as f:
        f.write(data)
    return data
