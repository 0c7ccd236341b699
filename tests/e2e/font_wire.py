"""The font and text requests over a RawClient (x_wire): opening and
querying fonts, listing names, the font path, and the PolyText and
ImageText requests with their items, decoded from the replies in the
client's byte order."""

import struct

from x_wire import pad

OPEN_FONT, CLOSE_FONT, QUERY_FONT, QUERY_TEXT_EXTENTS = 45, 46, 47, 48
LIST_FONTS, LIST_FONTS_WITH_INFO, SET_FONT_PATH, GET_FONT_PATH = 49, 50, 51, 52
POLY_TEXT8, POLY_TEXT16, IMAGE_TEXT8, IMAGE_TEXT16 = 74, 75, 76, 77


def open_font(c, name, fid=None):
    fid = c.new_id() if fid is None else fid
    name = name.encode() if isinstance(name, str) else name
    c.call(OPEN_FONT, 0, c.pack("IH2x", fid, len(name)) + name)
    return fid


def close_font(c, fid):
    c.call(CLOSE_FONT, 0, c.pack("I", fid))


def _char_info(c, data):
    return c.unpack("hhhhhH", data)[:5]


class FontInfo:
    """The font information of a QueryFont or ListFontsWithInfo reply."""

    def __init__(self, c, reply):
        self.min_bounds = _char_info(c, reply[8:20])
        self.max_bounds = _char_info(c, reply[24:36])
        (self.min_char, self.max_char, self.default_char, self.property_count, self.direction,
         self.min_byte1, self.max_byte1, self.all_chars_exist, self.font_ascent, self.font_descent,
         self.count) = c.unpack("HHHHBBBBhhI", reply[40:60])
        self.properties = [c.unpack("II", reply[60 + 8 * i:68 + 8 * i]) for i in range(self.property_count)]


def query_font(c, fid):
    reply = c.call(QUERY_FONT, 0, c.pack("I", fid))
    info = FontInfo(c, reply)
    at = 60 + 8 * info.property_count
    info.char_infos = [_char_info(c, reply[at + 12 * i:at + 12 * i + 12]) for i in range(info.count)]
    assert len(reply) == at + 12 * info.count
    return info


def query_text_extents(c, fid, text):
    """(font ascent, font descent, overall ascent, descent, width, left, right)."""
    chars = b"".join(struct.pack(">H", ch) for ch in text)
    reply = c.call(QUERY_TEXT_EXTENTS, len(text) & 1, c.pack("I", fid) + pad(chars))
    return c.unpack("hhhhiii", reply[8:28])


def _names(data, count):
    names, at = [], 0
    for _ in range(count):
        n = data[at]
        names.append(data[at + 1:at + 1 + n].decode("latin-1"))
        at += 1 + n
    return names


def list_fonts(c, pattern, maximum=1000):
    pattern = pattern.encode() if isinstance(pattern, str) else pattern
    reply = c.call(LIST_FONTS, 0, c.pack("HH", maximum, len(pattern)) + pattern)
    return _names(reply[32:], c.unpack("H", reply[8:10])[0])


def list_fonts_with_info(c, pattern, maximum=1000):
    """[(name, FontInfo)] up to the final reply."""
    pattern = pattern.encode() if isinstance(pattern, str) else pattern
    c.send(LIST_FONTS_WITH_INFO, 0, c.pack("HH", maximum, len(pattern)) + pattern)
    fonts = []
    while True:
        reply = c.packet()
        assert reply[0] == 1, "ListFontsWithInfo failed: %r" % reply[:4]
        if reply[1] == 0:
            assert len(reply) == 60
            return fonts
        info = FontInfo(c, reply)
        at = 60 + 8 * info.property_count
        fonts.append((reply[at:at + reply[1]].decode("latin-1"), info))


def get_font_path(c):
    reply = c.call(GET_FONT_PATH)
    return _names(reply[32:], c.unpack("H", reply[8:10])[0])


def set_font_path(c, elements):
    data = b"".join(bytes([len(e)]) + e.encode() for e in elements)
    c.call(SET_FONT_PATH, 0, c.pack("H2x", len(elements)) + data)


def text_item(text, delta=0, wide=False):
    """One text element of PolyText8 (bytes) or PolyText16 (row, column pairs)."""
    if wide:
        chars = b"".join(struct.pack(">H", ch) for ch in text)
    else:
        chars = bytes(text)
    return bytes([len(text), delta & 0xFF]) + chars


def font_item(fid):
    """A font change inside PolyText: 255, then the ID most significant first."""
    return b"\xff" + struct.pack(">I", fid)


def poly_text(c, drawable, gc, x, y, items, wide=False):
    c.call(POLY_TEXT16 if wide else POLY_TEXT8, 0, c.pack("IIhh", drawable, gc, x, y) + pad(b"".join(items)))


def image_text(c, drawable, gc, x, y, text, wide=False):
    if wide:
        chars = b"".join(struct.pack(">H", ch) for ch in text)
    else:
        chars = bytes(text)
    c.call(IMAGE_TEXT16 if wide else IMAGE_TEXT8, len(text), c.pack("IIhh", drawable, gc, x, y) + pad(chars))
