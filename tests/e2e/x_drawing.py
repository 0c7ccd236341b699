"""Drawing helpers the end-to-end tests share: the request helpers for
pixmaps, GCs, fills and images (raw protocol through x_wire.RawClient), the
encodings of image data, a per-pixel model of what a drawable must hold,
the screen depths a drawing test runs at, and the start of a server whose
drawing works, checked before any test relies on it."""

import pytest

from corvane_harness import DEFAULT_CONFIG
from x_wire import RawClient

CREATE_WINDOW, MAP_WINDOW, CREATE_PIXMAP, FREE_PIXMAP = 1, 8, 53, 54
CREATE_GC, CHANGE_GC, COPY_GC, SET_DASHES, SET_CLIP, FREE_GC, CLEAR_AREA = 55, 56, 57, 58, 59, 60, 61
FILL_RECTANGLES, PUT_IMAGE, GET_IMAGE = 70, 72, 73
BAD_VALUE, BAD_WINDOW, BAD_PIXMAP, BAD_MATCH, BAD_DRAWABLE = 2, 3, 4, 8, 9
BAD_ALLOC, BAD_GC, BAD_ID_CHOICE, BAD_LENGTH = 11, 13, 14, 16
XY_BITMAP, XY_PIXMAP, Z_PIXMAP = 0, 1, 2

# GC value bits.
FUNCTION, PLANE_MASK, FOREGROUND, BACKGROUND = 0x1, 0x2, 0x4, 0x8
LINE_STYLE, CAP_STYLE, JOIN_STYLE, FILL_STYLE, FILL_RULE = 0x20, 0x40, 0x80, 0x100, 0x200
TILE, STIPPLE, TILE_X, TILE_Y = 0x400, 0x800, 0x1000, 0x2000
SUBWINDOW_MODE, EXPOSURES, CLIP_X, CLIP_Y, CLIP_MASK = 0x8000, 0x10000, 0x20000, 0x40000, 0x80000
DASHES, ARC_MODE = 0x200000, 0x400000
# Window attribute bits.
CW_BACK_PIXEL, CW_BORDER_PIXEL = 0x2, 0x8

LINEAR_CONFIG = DEFAULT_CONFIG.replace('    Clocks     25.175 40 65\n',
                                       '    Clocks     25.175 40 65\n    Option     "linear"\n')

# The depths a screen is served at: 8 bits per pixel through the banked
# window (the default configuration), 16 (5:6:5) and 32 through the linear
# frame buffer, which those depths need.
DEPTHS = (8, 16, 32)


def depth_config(depth, linear=True):
    """The default configuration with its Display subsection at a depth."""
    config = LINEAR_CONFIG if linear else DEFAULT_CONFIG
    return config.replace("        Depth 8\n", "        Depth %d\n" % depth)


def bits_per_pixel(depth):
    """The pixmap format's bits per pixel for a depth of this server."""
    return 1 if depth == 1 else 8 if depth <= 8 else 16 if depth <= 16 else 32


def spread(byte, depth):
    """An 8-bit pattern repeated over every byte of a pixel of the depth, so
    that values and plane masks written for 8 bits reach every plane."""
    return int.from_bytes(bytes([byte & 0xFF]) * 4, "little") & ((1 << depth) - 1)


# A drawing test marked with it runs on a drawing_server at every depth.
every_depth = pytest.mark.parametrize("drawing_server", DEPTHS, indirect=True, ids=lambda d: "depth%d" % d)

# The sixteen raster operations on (source, destination).
ROPS = [
    lambda s, d: 0, lambda s, d: s & d, lambda s, d: s & ~d, lambda s, d: s,
    lambda s, d: ~s & d, lambda s, d: d, lambda s, d: s ^ d, lambda s, d: s | d,
    lambda s, d: ~(s | d), lambda s, d: ~(s ^ d), lambda s, d: ~d, lambda s, d: s | ~d,
    lambda s, d: ~s, lambda s, d: ~s | d, lambda s, d: ~(s & d), lambda s, d: ~0,
]


# --- The model -------------------------------------------------------------

class Model:
    """What a drawable's pixels must be."""

    def __init__(self, width, height, depth, value=0):
        self.width, self.height, self.depth = width, height, depth
        self.all = (1 << depth) - 1
        self.rows = [[value] * width for _ in range(height)]

    def paint(self, x, y, source, function=3, plane_mask=~0, clip=None):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return
        if clip is not None and not clip(x, y):
            return
        d = self.rows[y][x]
        mask = plane_mask & self.all
        self.rows[y][x] = (ROPS[function](source, d) & mask | d & ~mask) & self.all

    def fill(self, rectangles, source, function=3, plane_mask=~0, clip=None):
        """source: a pixel, or a function of (x, y) giving one."""
        for rx, ry, rw, rh in rectangles:
            for y in range(max(ry, 0), min(ry + rh, self.height)):
                for x in range(max(rx, 0), min(rx + rw, self.width)):
                    s = source(x, y) if callable(source) else source
                    self.paint(x, y, s, function, plane_mask, clip)

    def put(self, x, y, image, function=3, plane_mask=~0, clip=None):
        for j, row in enumerate(image):
            for i, s in enumerate(row):
                self.paint(x + i, y + j, s, function, plane_mask, clip)

    def area(self, x, y, width, height, plane_mask=~0):
        return [[p & plane_mask for p in row[x:x + width]] for row in self.rows[y:y + height]]


def random_image(rng, width, height, depth):
    return [[rng.randrange(1 << depth) for _ in range(width)] for _ in range(height)]


# --- Image encodings (LSBFirst bytes and bits, 32-bit scanline pad) ---------

def bits_line(bits, left_pad=0, garbage=1):
    """One bitmap line: left_pad bits of garbage, then the bits, padded to 32."""
    line = [garbage] * left_pad + list(bits)
    line += [garbage] * (-len(line) % 32)
    out = bytearray(len(line) // 8)
    for i, b in enumerate(line):
        if b:
            out[i // 8] |= 1 << (i % 8)
    return bytes(out)


def unbits_line(data, width):
    return [(data[i // 8] >> (i % 8)) & 1 for i in range(width)]


def encode_z(image, depth, bits_per_pixel):
    if bits_per_pixel == 1:
        return b"".join(bits_line(row) for row in image)
    size = bits_per_pixel // 8
    out = b""
    for row in image:
        line = b"".join(p.to_bytes(size, "little") for p in row)
        out += line + b"\0" * (-len(line) % 4)
    return out


def decode_z(data, width, height, bits_per_pixel):
    stride = (width * bits_per_pixel + 31) // 32 * 4
    rows = []
    for y in range(height):
        line = data[y * stride:(y + 1) * stride]
        if bits_per_pixel == 1:
            rows.append(unbits_line(line, width))
        else:
            size = bits_per_pixel // 8
            rows.append([int.from_bytes(line[i * size:(i + 1) * size], "little") for i in range(width)])
    return rows


def encode_xy(image, depth, left_pad=0):
    """XYPixmap: one bitmap per plane, the most significant plane first."""
    return b"".join(bits_line([(p >> plane) & 1 for p in row], left_pad)
                    for plane in range(depth - 1, -1, -1) for row in image)


def decode_xy(data, width, height, depth, plane_mask):
    stride = (width + 31) // 32 * 4
    rows = [[0] * width for _ in range(height)]
    at = 0
    for plane in range(depth - 1, -1, -1):
        if not plane_mask & (1 << plane):
            continue
        for y in range(height):
            for x, b in enumerate(unbits_line(data[at:at + stride], width)):
                rows[y][x] |= b << plane
            at += stride
    assert at == len(data), "extra image data"
    return rows


# --- Requests ------------------------------------------------------------

def values_of(c, values):
    mask = 0
    for bit, _ in values:
        mask |= bit
    return mask, b"".join(c.pack("I", v & 0xFFFFFFFF) for _, v in sorted(values))


def create_pixmap(c, depth, width, height, drawable=None):
    pixmap = c.new_id()
    c.call(CREATE_PIXMAP, depth, c.pack("IIHH", pixmap, drawable or c.root, width, height))
    return pixmap


def create_gc(c, drawable, values=(), gc=None):
    """values: (bit, value) pairs; gc: an ID to use instead of a fresh one."""
    gc = c.new_id() if gc is None else gc
    mask, words = values_of(c, values)
    c.call(CREATE_GC, 0, c.pack("III", gc, drawable, mask) + words)
    return gc


def change_gc_body(c, gc, values):
    mask, words = values_of(c, values)
    return c.pack("II", gc, mask) + words


def change_gc(c, gc, values):
    c.call(CHANGE_GC, 0, change_gc_body(c, gc, values))


def fill_body(c, drawable, gc, rectangles):
    return c.pack("II", drawable, gc) + b"".join(c.pack("hhHH", *r) for r in rectangles)


def fill(c, drawable, gc, rectangles):
    c.call(FILL_RECTANGLES, 0, fill_body(c, drawable, gc, rectangles))


def put_body(c, drawable, gc, format, depth, x, y, width, height, data, left_pad=0):
    return c.pack("IIHHhhBB2x", drawable, gc, width, height, x, y, left_pad, depth) + data


def put(c, drawable, gc, format, depth, x, y, width, height, data, left_pad=0):
    c.call(PUT_IMAGE, format, put_body(c, drawable, gc, format, depth, x, y, width, height, data, left_pad))


def xlib_pixels(drawable, width, height):
    """{(x, y): pixel} of the drawable's top left width x height pixels that
    are not 0, read by a python-xlib GetImage at the drawable's depth."""
    reply = drawable.get_image(0, 0, width, height, 2, 0xFFFFFFFF)
    rows = decode_z(reply.data, width, height, bits_per_pixel(reply.depth))
    return {(x, y): v for y, row in enumerate(rows) for x, v in enumerate(row) if v}


def get(c, drawable, format, x, y, width, height, plane_mask=0xFFFFFFFF):
    """(depth, visual, data) of a GetImage reply."""
    reply = c.call(GET_IMAGE, format, c.pack("IhhHHI", drawable, x, y, width, height, plane_mask))
    length, visual = c.unpack("II", reply[4:12])
    assert len(reply) == 32 + 4 * length
    return reply[1], visual, reply[32:]


def get_pixels(c, drawable, depth, x, y, width, height, plane_mask=0xFFFFFFFF, format=Z_PIXMAP):
    got_depth, _, data = get(c, drawable, format, x, y, width, height, plane_mask)
    assert got_depth == depth
    if format == XY_PIXMAP:
        return decode_xy(data, width, height, depth, plane_mask)
    bpp = bits_per_pixel(depth)
    assert len(data) == (width * bpp + 31) // 32 * 4 * height
    return decode_z(data, width, height, bpp)


def assert_serving(server):
    """A new client still gets through set-up and a round trip."""
    other = RawClient(server)
    get(other, create_pixmap(other, 1, 1, 1), Z_PIXMAP, 0, 0, 1, 1)
    other.close()


def start_drawing_server(corvane, config=None, depth=8):
    """A server on the 640x480 screen of the depth (at 8 bits per pixel the
    default, banked configuration) whose drawing works: a fill on a pixmap
    reads back, and a mapped window shows its background.  Tests that check
    pixels start from here, so a regression in either fails them instead of
    passing them by."""
    if config is None:
        config = DEFAULT_CONFIG if depth == 8 else depth_config(depth)
    server = corvane(config=config)
    c = RawClient(server)
    try:
        assert (c.root_depth, c.root_width, c.root_height) == (depth, 640, 480), server.output()
        assert c.root_visual and c.default_colormap, "the screen has no visual or no default colormap"
        probe = create_pixmap(c, depth, 2, 1)
        fill(c, probe, create_gc(c, probe, [(FOREGROUND, 5)]), [(1, 0, 1, 1)])
        assert get_pixels(c, probe, depth, 0, 0, 2, 1) == [[0, 5]], "a rectangle fill on a pixmap does not read back"
        window = c.create_window(c.root, 3, 2, 4, 3, klass=1, values=[(CW_BACK_PIXEL, 0x2A)])
        c.call(MAP_WINDOW, 0, c.pack("I", window))
        assert get_pixels(c, window, depth, 0, 0, 4, 3) == [[0x2A] * 4] * 3, \
            "a window is not painted with its background"
    finally:
        c.close()
    return server
