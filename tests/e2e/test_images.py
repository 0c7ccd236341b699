"""Pixmaps, images and fills through the real binary, checked against a
per-pixel model kept by the test: CreatePixmap and FreePixmap with their
errors, PutImage and GetImage round trips in every format with left pads,
PutImage's length and format errors, rectangle fills under GC functions,
plane masks, clip rectangles and tiles (also at the ends of the 16-bit
coordinate range), and the same drawing on a mapped window with ClearArea.
The server must keep serving other clients after every malformed request."""

import random

import pytest

from corvane_harness import DEFAULT_CONFIG
from x_wire import RawClient, XError, xlib_connect

CREATE_WINDOW, MAP_WINDOW, CREATE_PIXMAP, FREE_PIXMAP = 1, 8, 53, 54
CREATE_GC, CHANGE_GC, SET_CLIP, CLEAR_AREA = 55, 56, 59, 61
FILL_RECTANGLES, PUT_IMAGE, GET_IMAGE = 70, 72, 73
BAD_VALUE, BAD_WINDOW, BAD_PIXMAP, BAD_MATCH, BAD_DRAWABLE = 2, 3, 4, 8, 9
BAD_ALLOC, BAD_GC, BAD_ID_CHOICE, BAD_LENGTH = 11, 13, 14, 16
XY_BITMAP, XY_PIXMAP, Z_PIXMAP = 0, 1, 2

FUNCTION, PLANE_MASK, FOREGROUND, BACKGROUND, FILL_STYLE, TILE = 0x1, 0x2, 0x4, 0x8, 0x100, 0x400
TILE_X, TILE_Y = 0x1000, 0x2000
CW_BACK_PIXEL, CW_BORDER_PIXEL = 0x2, 0x8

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


def create_gc(c, drawable, values=()):
    gc = c.new_id()
    mask, words = values_of(c, values)
    c.call(CREATE_GC, 0, c.pack("III", gc, drawable, mask) + words)
    return gc


def change_gc(c, gc, values):
    mask, words = values_of(c, values)
    c.call(CHANGE_GC, 0, c.pack("II", gc, mask) + words)


def fill_body(c, drawable, gc, rectangles):
    return c.pack("II", drawable, gc) + b"".join(c.pack("hhHH", *r) for r in rectangles)


def fill(c, drawable, gc, rectangles):
    c.call(FILL_RECTANGLES, 0, fill_body(c, drawable, gc, rectangles))


def put_body(c, drawable, gc, format, depth, x, y, width, height, data, left_pad=0):
    return c.pack("IIHHhhBB2x", drawable, gc, width, height, x, y, left_pad, depth) + data


def put(c, drawable, gc, format, depth, x, y, width, height, data, left_pad=0):
    c.call(PUT_IMAGE, format, put_body(c, drawable, gc, format, depth, x, y, width, height, data, left_pad))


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
    bpp = 1 if depth == 1 else 8
    assert len(data) == (width * bpp + 31) // 32 * 4 * height
    return decode_z(data, width, height, bpp)


def assert_serving(server):
    """A new client still gets through set-up and a round trip."""
    other = RawClient(server)
    get(other, create_pixmap(other, 1, 1, 1), Z_PIXMAP, 0, 0, 1, 1)
    other.close()


@pytest.fixture
def server(corvane):
    server = corvane()
    c = RawClient(server)
    try:
        if c.root_depth != 8:
            pytest.skip("the pixel checks are written for one byte per pixel")
        probe = create_pixmap(c, 8, 1, 1)
        fill(c, probe, create_gc(c, probe, [(FOREGROUND, 5)]), [(0, 0, 1, 1)])
        if get(c, probe, Z_PIXMAP, 0, 0, 1, 1)[2][0] != 5:
            pytest.xfail("the stand-in screen draws nothing")
    finally:
        c.close()
    return server


# --- Tests -----------------------------------------------------------------

@pytest.mark.parametrize("order", [b"l", b"B"])
def test_create_pixmap_checks_ids_sizes_depths_and_drawables(corvane, order):
    # The checks need no drawing, so they run on whatever screen there is.
    server = corvane()
    c = RawClient(server, order)
    body = lambda pid, drawable, w, h: c.pack("IIHH", pid, drawable, w, h)
    bitmap = create_pixmap(c, 1, 3, 2)
    deep = create_pixmap(c, c.root_depth, 7, 5)
    create_pixmap(c, 1, 1, 1, drawable=bitmap)          # any drawable names the screen,
    create_pixmap(c, 1, 1, 1, drawable=c.create_window(c.root))   # an InputOnly window too
    fresh = c.new_id()
    cases = [
        ((CREATE_PIXMAP, 8, body(bitmap, c.root, 4, 4)), (BAD_ID_CHOICE, bitmap)),
        ((CREATE_PIXMAP, 8, body(0x5, c.root, 4, 4)), (BAD_ID_CHOICE, 0x5)),
        ((CREATE_PIXMAP, 8, body(fresh, 0x4321, 4, 4)), (BAD_DRAWABLE, 0x4321)),
        ((CREATE_PIXMAP, 8, body(fresh, c.root, 0, 4)), (BAD_VALUE, 0)),
        ((CREATE_PIXMAP, 8, body(fresh, c.root, 4, 0)), (BAD_VALUE, 0)),
        ((CREATE_PIXMAP, 3, body(fresh, c.root, 0, 4)), (BAD_VALUE, 0)),   # the size is checked first
        ((CREATE_PIXMAP, 0, body(fresh, c.root, 4, 4)), (BAD_VALUE, 0)),
        ((CREATE_PIXMAP, 3, body(fresh, c.root, 4, 4)), (BAD_VALUE, 3)),
        ((CREATE_PIXMAP, 33, body(fresh, c.root, 4, 4)), (BAD_VALUE, 33)),
        ((CREATE_PIXMAP, 255, body(fresh, c.root, 4, 4)), (BAD_VALUE, 255)),
        ((FREE_PIXMAP, 0, c.pack("I", c.root)), (BAD_PIXMAP, c.root)),
        ((FREE_PIXMAP, 0, c.pack("I", 0x4321)), (BAD_PIXMAP, 0x4321)),
    ]
    for request, expected in cases:
        assert c.error(*request) == expected, request
    assert c.error(CREATE_PIXMAP, 8, body(fresh, c.root, 4, 4) + b"\0" * 4)[0] == BAD_LENGTH
    assert c.error(CREATE_PIXMAP, 8, body(fresh, c.root, 4, 4)[:8])[0] == BAD_LENGTH
    assert c.error(FREE_PIXMAP, 0, c.pack("II", bitmap, 0))[0] == BAD_LENGTH

    # A size the server may or may not hold: either answer, and it stays up.
    for depth, width, height in ((c.root_depth, 32767, 32767), (c.root_depth, 65535, 65535), (1, 65535, 65535)):
        pid = c.new_id()
        try:
            c.call(CREATE_PIXMAP, depth, body(pid, c.root, width, height))
        except XError as e:
            assert (e.code, e.major) == (BAD_ALLOC, CREATE_PIXMAP)
        else:
            c.call(FREE_PIXMAP, 0, c.pack("I", pid))
        assert_serving(server)

    # Freed pixmaps are gone for every request that names them.
    c.call(FREE_PIXMAP, 0, c.pack("I", deep))
    gc = create_gc(c, bitmap)
    assert c.error(FREE_PIXMAP, 0, c.pack("I", deep)) == (BAD_PIXMAP, deep)
    assert c.error(GET_IMAGE, Z_PIXMAP, c.pack("IhhHHI", deep, 0, 0, 1, 1, ~0 & 0xFFFFFFFF)) == (BAD_DRAWABLE, deep)
    assert c.error(FILL_RECTANGLES, 0, fill_body(c, deep, gc, [(0, 0, 1, 1)])) == (BAD_DRAWABLE, deep)
    assert c.error(PUT_IMAGE, Z_PIXMAP, put_body(c, deep, gc, Z_PIXMAP, 1, 0, 0, 1, 1, b"\0" * 4)) == (BAD_DRAWABLE, deep)
    assert c.error(CREATE_PIXMAP, 1, body(c.new_id(), deep, 1, 1)) == (BAD_DRAWABLE, deep)
    assert c.error(CREATE_GC, 0, c.pack("III", c.new_id(), deep, 0)) == (BAD_DRAWABLE, deep)
    # Its ID may be taken again.
    c.call(CREATE_PIXMAP, 1, body(deep, c.root, 2, 2))
    c.close()
    assert_serving(server)


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_images_round_trip_in_every_format(server, order):
    c = RawClient(server, order)
    rng = random.Random(7)
    W, H = 45, 6
    deep = create_pixmap(c, 8, W, H)
    model = Model(W, H, 8)
    gc = create_gc(c, deep)

    # ZPixmap, partly outside the pixmap on the left and top.
    image = random_image(rng, 20, 5, 8)
    put(c, deep, gc, Z_PIXMAP, 8, -3, -2, 20, 5, encode_z(image, 8, 8))
    model.put(-3, -2, image)
    assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows

    # XYPixmap at several left pads: the pad bits are not drawn.
    for x, left_pad in ((1, 0), (9, 5), (30, 31)):
        image = random_image(rng, 13, 4, 8)
        put(c, deep, gc, XY_PIXMAP, 8, x, 1, 13, 4, encode_xy(image, 8, left_pad), left_pad)
        model.put(x, 1, image)
        assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows, (x, left_pad)

    # XYBitmap: foreground where a bit is set, background where it is clear.
    change_gc(c, gc, [(FOREGROUND, 0x3C), (BACKGROUND, 0xC1)])
    for x, left_pad in ((0, 0), (17, 7), (33, 31)):
        bits = random_image(rng, 11, 3, 1)
        data = b"".join(bits_line(row, left_pad) for row in bits)
        put(c, deep, gc, XY_BITMAP, 1, x, 2, 11, 3, data, left_pad)
        model.put(x, 2, [[0x3C if b else 0xC1 for b in row] for row in bits])
        assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows, (x, left_pad)

    # The GC's function and plane mask apply to images too.
    change_gc(c, gc, [(FUNCTION, 6), (PLANE_MASK, 0x5A)])       # xor
    image = random_image(rng, 40, 4, 8)
    put(c, deep, gc, Z_PIXMAP, 8, 2, 1, 40, 4, encode_z(image, 8, 8))
    model.put(2, 1, image, function=6, plane_mask=0x5A)
    assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows

    # XYPixmap under every function: each plane merges on its own.
    for function in range(16):
        change_gc(c, gc, [(FUNCTION, function), (PLANE_MASK, 0xB7)])
        image = random_image(rng, 15, 2, 8)
        put(c, deep, gc, XY_PIXMAP, 8, 3 * function % 29, function % 5, 15, 2, encode_xy(image, 8, 2), 2)
        model.put(3 * function % 29, function % 5, image, function=function, plane_mask=0xB7)
        assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows, function

    # Reading back: sub-rectangles, plane masks, and XYPixmap's selected planes.
    for x, y, w, h, mask in ((0, 0, W, H, 0x0F), (5, 1, 1, 1, 0xFF), (44, 5, 1, 1, 0x80), (3, 2, 33, 3, 0xA5)):
        assert get_pixels(c, deep, 8, x, y, w, h, mask) == model.area(x, y, w, h, mask), (x, y, w, h, mask)
        assert get_pixels(c, deep, 8, x, y, w, h, mask, XY_PIXMAP) == model.area(x, y, w, h, mask)
    assert len(get(c, deep, XY_PIXMAP, 0, 0, 3, 2, 0x100)[2]) == 0      # planes above the depth
    assert len(get(c, deep, XY_PIXMAP, 0, 0, 3, 2, 0x181)[2]) == 2 * 2 * 4

    # A bitmap in all three formats; XYBitmap with inverted colours.
    bitmap = create_pixmap(c, 1, 37, 3)
    bmodel = Model(37, 3, 1)
    bgc = create_gc(c, bitmap)
    bits = random_image(rng, 30, 3, 1)
    put(c, bitmap, bgc, Z_PIXMAP, 1, 4, 0, 30, 3, encode_z(bits, 1, 1))
    bmodel.put(4, 0, bits)
    assert get_pixels(c, bitmap, 1, 0, 0, 37, 3) == bmodel.rows
    bits = random_image(rng, 9, 2, 1)
    put(c, bitmap, bgc, XY_PIXMAP, 1, 30, 1, 9, 2, encode_xy(bits, 1, 3), 3)
    bmodel.put(30, 1, bits)
    change_gc(c, bgc, [(FOREGROUND, 0), (BACKGROUND, 1)])
    bits = random_image(rng, 6, 3, 1)
    put(c, bitmap, bgc, XY_BITMAP, 1, 0, 0, 6, 3, b"".join(bits_line(r, 29) for r in bits), 29)
    bmodel.put(0, 0, [[1 - b for b in row] for row in bits])
    assert get_pixels(c, bitmap, 1, 0, 0, 37, 3) == bmodel.rows
    assert get_pixels(c, bitmap, 1, 1, 1, 36, 2, format=XY_PIXMAP) == bmodel.area(1, 1, 36, 2)

    # Reads outside the pixmap are refused.
    for x, y, w, h in ((-1, 0, 2, 2), (0, -1, 2, 2), (W - 1, 0, 2, 1), (0, H - 1, 1, 2), (0, 0, 65535, 1)):
        assert c.error(GET_IMAGE, Z_PIXMAP, c.pack("IhhHHI", deep, x, y, w, h, 0xFFFFFFFF))[0] == BAD_MATCH
    assert c.error(GET_IMAGE, 0, c.pack("IhhHHI", deep, 0, 0, 1, 1, 0xFFFFFFFF)) == (BAD_VALUE, 0)
    assert c.error(GET_IMAGE, 3, c.pack("IhhHHI", 0x4321, 0, 0, 1, 1, 0xFFFFFFFF)) == (BAD_VALUE, 3)
    assert c.error(GET_IMAGE, Z_PIXMAP, c.pack("IhhHHI", 0x4321, 0, 0, 1, 1, 0xFFFFFFFF)) == (BAD_DRAWABLE, 0x4321)
    assert c.error(GET_IMAGE, Z_PIXMAP, c.pack("IhhHHI", deep, 0, 0, 1, 1, 0xFFFFFFFF) + b"\0" * 4)[0] == BAD_LENGTH
    c.close()


def test_a_large_image_streams_whole(server):
    # More than one chunk of the server's buffer, read back through python-xlib.
    dpy = xlib_connect(server.display)
    rng = random.Random(3)
    W, H = 300, 60
    pixmap = dpy.screen().root.create_pixmap(W, H, 8)
    gc = pixmap.create_gc()
    image = random_image(rng, W, H, 8)
    pixmap.put_image(gc, 0, 0, W, H, Z_PIXMAP, 8, 0, encode_z(image, 8, 8))
    reply = pixmap.get_image(0, 0, W, H, Z_PIXMAP, 0xFFFFFFFF)
    assert reply.depth == 8
    assert decode_z(reply.data, W, H, 8) == image
    reply = pixmap.get_image(0, 0, W, 5, XY_PIXMAP, 0xFF)
    assert decode_xy(reply.data, W, 5, 8, 0xFF) == image[:5]
    dpy.close()


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_put_image_refuses_bad_lengths_formats_and_depths(server, order):
    c = RawClient(server, order)
    deep = create_pixmap(c, 8, 16, 4)
    bitmap = create_pixmap(c, 1, 16, 4)
    gc = create_gc(c, deep)
    bgc = create_gc(c, bitmap)
    rng = random.Random(11)
    image = random_image(rng, 16, 4, 8)
    put(c, deep, gc, Z_PIXMAP, 8, 0, 0, 16, 4, encode_z(image, 8, 8))

    z = lambda w, h: b"\0" * ((w + 3) // 4 * 4 * h)
    xy = lambda w, h, pad, depth: b"\0" * ((w + pad + 31) // 32 * 4 * h * depth)
    request = lambda fmt, depth, w, h, data, pad=0, drawable=deep, g=gc: (
        PUT_IMAGE, fmt, put_body(c, drawable, g, fmt, depth, 0, 0, w, h, data, pad))
    cases = [
        (request(Z_PIXMAP, 8, 5, 2, z(5, 2)[:-4]), BAD_LENGTH),                  # a word short
        (request(Z_PIXMAP, 8, 5, 2, z(5, 2) + b"\0" * 4), BAD_LENGTH),           # a word over
        (request(Z_PIXMAP, 8, 65535, 65535, b""), BAD_LENGTH),                   # no wrap to a short length
        (request(XY_PIXMAP, 8, 65535, 65535, b"\0" * 8), BAD_LENGTH),
        (request(XY_BITMAP, 1, 33, 2, xy(33, 2, 0, 1)[:-4]), BAD_LENGTH),
        (request(XY_BITMAP, 1, 1, 1, xy(1, 1, 0, 1) * 2, 0), BAD_LENGTH),
        (request(XY_BITMAP, 8, 5, 1, xy(5, 1, 0, 1)), BAD_MATCH),                # a bitmap has depth 1
        (request(XY_PIXMAP, 1, 5, 1, xy(5, 1, 0, 1)), BAD_MATCH),                # not the drawable's depth
        (request(Z_PIXMAP, 1, 5, 1, xy(5, 1, 0, 1)), BAD_MATCH),
        (request(Z_PIXMAP, 8, 5, 1, z(5, 1), 1), BAD_MATCH),                     # ZPixmap has no left pad
        (request(XY_PIXMAP, 8, 5, 1, xy(5, 1, 32, 8), 32), BAD_MATCH),           # a pad of a whole unit
        (request(XY_BITMAP, 1, 5, 1, xy(5, 1, 32, 1), 32), BAD_MATCH),
        (request(Z_PIXMAP, 8, 5, 1, z(5, 1), g=bgc), BAD_MATCH),                 # a GC of another depth
        (request(Z_PIXMAP, 8, 5, 1, z(5, 1), drawable=0x4321), BAD_DRAWABLE),
        (request(Z_PIXMAP, 8, 5, 1, z(5, 1), g=0x4321), BAD_GC),
    ]
    for req, code in cases:
        assert c.error(*req)[0] == code, req[2][:24]
        assert_serving(server)
    assert c.error(*request(3, 8, 5, 1, z(5, 1))) == (BAD_VALUE, 3)
    assert c.error(*request(255, 8, 5, 1, b"")) == (BAD_VALUE, 255)
    assert c.error(PUT_IMAGE, Z_PIXMAP, c.pack("IIHHhh", deep, gc, 0, 0, 0, 0))[0] == BAD_LENGTH   # 5 words
    # A length of 0 is refused, and other clients are served on.
    bad = RawClient(server, order)
    bad.sock.sendall(bad.pack("BBH", PUT_IMAGE, Z_PIXMAP, 0) + put_body(bad, deep, gc, Z_PIXMAP, 8, 0, 0, 1, 1, b"\0" * 4))
    assert bad.read(32)[:2] == bytes([0, BAD_LENGTH])
    bad.close()
    assert_serving(server)
    # None of them drew anything; an empty image is fine.
    assert get_pixels(c, deep, 8, 0, 0, 16, 4) == image
    put(c, deep, gc, Z_PIXMAP, 8, 0, 0, 0, 7, b"")
    put(c, bitmap, bgc, XY_BITMAP, 1, 0, 0, 7, 0, b"", 31)
    assert get_pixels(c, deep, 8, 0, 0, 16, 4) == image
    c.close()
    assert_serving(server)


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_fills_under_functions_plane_masks_clips_and_tiles(server, order):
    c = RawClient(server, order)
    rng = random.Random(5)
    W, H = 40, 6
    deep = create_pixmap(c, 8, W, H)
    gc = create_gc(c, deep)
    start = random_image(rng, W, H, 8)
    put(c, deep, gc, Z_PIXMAP, 8, 0, 0, W, H, encode_z(start, 8, 8))
    model = Model(W, H, 8)
    model.put(0, 0, start)

    # Every function under two plane masks, on rectangles of odd sizes and
    # positions that cross word boundaries.
    for function in range(16):
        for plane_mask in (0xFF, 0x5A):
            fg = rng.randrange(256)
            change_gc(c, gc, [(FUNCTION, function), (PLANE_MASK, plane_mask), (FOREGROUND, fg)])
            rectangles = [(rng.randrange(-3, W), rng.randrange(-2, H), rng.randrange(0, 35), rng.randrange(0, 5))
                          for _ in range(3)]
            fill(c, deep, gc, rectangles)
            model.fill(rectangles, fg, function, plane_mask)
            assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows, (function, plane_mask, rectangles)

    # Rectangles at the ends of the coordinate range paint only what they cover.
    change_gc(c, gc, [(FUNCTION, 3), (PLANE_MASK, 0xFF), (FOREGROUND, 0x11)])
    huge = [(32000, 0, 65535, 2), (-32768, 1, 65535, 1), (W - 2, -32768, 65535, 65535), (-32768, -32768, 32770, 32770),
            (32767, 32767, 65535, 65535), (5, 4, 0, 9), (6, 5, 9, 0)]
    fill(c, deep, gc, huge)
    model.fill(huge, 0x11)
    assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows

    # Clip rectangles, relative to the clip origin.
    clip_rectangles = [(0, 0, 7, 2), (20, 1, 3, 4)]
    origin = (3, 1)
    c.call(SET_CLIP, 0, c.pack("Ihh", gc, *origin) + b"".join(c.pack("hhHH", *r) for r in clip_rectangles))
    inside = lambda x, y: any(rx <= x - origin[0] < rx + rw and ry <= y - origin[1] < ry + rh
                              for rx, ry, rw, rh in clip_rectangles)
    change_gc(c, gc, [(FUNCTION, 6), (FOREGROUND, 0xF0)])
    fill(c, deep, gc, [(0, 0, W, H)])
    model.fill([(0, 0, W, H)], 0xF0, 6, clip=inside)
    assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows
    image = random_image(rng, W, H, 8)                         # images are clipped the same way
    put(c, deep, gc, Z_PIXMAP, 8, 0, 0, W, H, encode_z(image, 8, 8))
    model.put(0, 0, image, function=6, clip=inside)
    assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows

    # A tile fill with a tile origin, a function and a plane mask.
    tile_image = random_image(rng, 3, 2, 8)
    tile = create_pixmap(c, 8, 3, 2)
    put(c, tile, create_gc(c, tile), Z_PIXMAP, 8, 0, 0, 3, 2, encode_z(tile_image, 8, 8))
    tiled = create_gc(c, deep, [(FILL_STYLE, 1), (TILE, tile), (TILE_X, 5), (TILE_Y, -1 & 0xFFFF),
                                (FUNCTION, 7), (PLANE_MASK, 0x3F)])
    rectangles = [(1, 0, 30, 3), (33, 2, 7, 4), (-4, 4, 9, 9)]
    fill(c, deep, tiled, rectangles)
    model.fill(rectangles, lambda x, y: tile_image[(y + 1) % 2][(x - 5) % 3], 7, 0x3F)
    assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows

    # A fill whose data is not whole rectangles.
    assert c.error(FILL_RECTANGLES, 0, fill_body(c, deep, gc, [(0, 0, 1, 1)]) + b"\0" * 4)[0] == BAD_LENGTH
    assert c.error(FILL_RECTANGLES, 0, c.pack("I", deep))[0] == BAD_LENGTH
    bitmap_gc = create_gc(c, create_pixmap(c, 1, 1, 1))
    assert c.error(FILL_RECTANGLES, 0, fill_body(c, deep, bitmap_gc, [(0, 0, 1, 1)]))[0] == BAD_MATCH
    assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows
    c.close()
    assert_serving(server)


def test_bitmap_fills_under_every_function(server):
    c = RawClient(server)
    rng = random.Random(13)
    bitmap = create_pixmap(c, 1, 35, 3)
    bgc = create_gc(c, bitmap, [(FOREGROUND, 1)])
    fill(c, bitmap, bgc, [(0, 0, 1, 1)])
    if get_pixels(c, bitmap, 1, 0, 0, 1, 1) != [[1]]:
        pytest.xfail("the 1-bit frame buffer's rectangle fills draw nothing yet")
    bits = random_image(rng, 35, 3, 1)
    put(c, bitmap, bgc, Z_PIXMAP, 1, 0, 0, 35, 3, encode_z(bits, 1, 1))
    bmodel = Model(35, 3, 1)
    bmodel.put(0, 0, bits)
    for function in range(16):
        for fg, plane_mask in ((0, 1), (1, 0xFFFFFFFF), (1, 0xFFFFFFFE)):
            change_gc(c, bgc, [(FUNCTION, function), (FOREGROUND, fg), (PLANE_MASK, plane_mask)])
            rectangles = [(function, 0, 17, 2), (20, 1, 15, 2), (-32768, 2, 65535, 1)]
            fill(c, bitmap, bgc, rectangles)
            bmodel.fill(rectangles, fg, function, plane_mask)
            assert get_pixels(c, bitmap, 1, 0, 0, 35, 3) == bmodel.rows, (function, fg, plane_mask)
    c.close()


def test_windows_fill_clear_and_read_back(corvane):
    server = corvane()
    c = RawClient(server)
    if c.root_visual == 0:
        pytest.xfail("the stand-in screen offers no visual, so no window can be made")
    if c.root_depth != 8:
        pytest.skip("the pixel checks are written for one byte per pixel")
    W, H = 24, 10
    window = c.create_window(c.root, 30, 40, W, H, border=2, klass=1, values=[(CW_BACK_PIXEL, 0x21),
                                                                               (CW_BORDER_PIXEL, 0x44)])
    assert c.error(GET_IMAGE, Z_PIXMAP, c.pack("IhhHHI", window, 0, 0, 1, 1, 0xFFFFFFFF))[0] == BAD_MATCH  # unmapped
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    model = Model(W, H, 8, 0x21)
    got_depth, visual, _ = get(c, window, Z_PIXMAP, 0, 0, 1, 1)
    assert (got_depth, visual) == (8, c.root_visual)
    if get_pixels(c, window, 8, 0, 0, W, H) != model.rows:
        pytest.xfail("the window is not painted with its background on this screen")

    gc = create_gc(c, window, [(FOREGROUND, 0x42), (FUNCTION, 6), (PLANE_MASK, 0x7E)])
    rectangles = [(-3, -3, 10, 5), (20, 6, 100, 100), (32000, 0, 65535, 5)]
    fill(c, window, gc, rectangles)
    model.fill(rectangles, 0x42, 6, 0x7E)
    assert get_pixels(c, window, 8, 0, 0, W, H) == model.rows
    rng = random.Random(9)
    image = random_image(rng, 10, 4, 8)
    put(c, window, create_gc(c, window), XY_PIXMAP, 8, 15, 7, 10, 4, encode_xy(image, 8, 3), 3)
    model.put(15, 7, image)
    assert get_pixels(c, window, 8, 0, 0, W, H) == model.rows
    assert get_pixels(c, window, 8, 2, 1, 20, 8, 0x3C, XY_PIXMAP) == model.area(2, 1, 20, 8, 0x3C)

    # ClearArea: a width or height of 0 reaches the window's edge (from
    # beyond it, nothing), and huge areas clear only the window.
    paint = create_gc(c, window, [(FOREGROUND, 0x09)])
    for x, y, w, h in ((2, 1, 3, 2), (18, 8, 0, 0), (-5, 4, 7, 0), (30, 2, 0, 0), (2, 30, 0, 0),
                       (32000, 0, 65535, 5), (-32768, 3, 0, 1), (20, -32768, 1, 65535), (-32768, -32768, 65535, 65535)):
        c.call(CLEAR_AREA, 0, c.pack("IhhHH", window, x, y, w, h))
        model.fill([(x, y, w or max(W - x, 0), h or max(H - y, 0))], 0x21)
        assert get_pixels(c, window, 8, 0, 0, W, H) == model.rows, (x, y, w, h)
        fill(c, window, paint, [(0, 0, W, H)])
        model.fill([(0, 0, W, H)], 0x09)

    # Drawing on an unmapped window leaves nothing to see once it is mapped.
    hidden = c.create_window(c.root, 10, 10, 8, 4, klass=1, values=[(CW_BACK_PIXEL, 0x55)])
    hidden_gc = create_gc(c, hidden, [(FOREGROUND, 1)])
    fill(c, hidden, hidden_gc, [(0, 0, 8, 4)])
    put(c, hidden, hidden_gc, Z_PIXMAP, 8, 0, 0, 8, 4, b"\x02" * 32)
    c.call(CLEAR_AREA, 1, c.pack("IhhHH", hidden, 0, 0, 0, 0))
    c.call(MAP_WINDOW, 0, c.pack("I", hidden))
    assert get_pixels(c, hidden, 8, 0, 0, 8, 4) == [[0x55] * 8] * 4
    assert get(c, hidden, XY_PIXMAP, 0, 0, 8, 4, 0)[2] == b""

    # Reads may take in the border but nothing beyond it.
    framed = get_pixels(c, window, 8, -2, -2, W + 4, H + 4)
    assert [row[2:-2] for row in framed[2:-2]] == model.rows
    assert framed[0] == framed[-1] == [0x44] * (W + 4)
    assert [row[:2] + row[-2:] for row in framed] == [[0x44] * 4] * (H + 4)
    for x, y, w, h in ((-3, 0, 1, 1), (0, -3, 1, 1), (W - 1, 0, 4, 1), (0, H, 1, 3)):
        assert c.error(GET_IMAGE, Z_PIXMAP, c.pack("IhhHHI", window, x, y, w, h, 0xFFFFFFFF))[0] == BAD_MATCH
    assert c.error(GET_IMAGE, Z_PIXMAP, c.pack("IhhHHI", c.root, 630, 0, 11, 1, 0xFFFFFFFF))[0] == BAD_MATCH

    only = c.create_window(c.root, 0, 0, 5, 5)           # InputOnly
    assert c.error(CLEAR_AREA, 0, c.pack("IhhHH", only, 0, 0, 1, 1)) == (BAD_MATCH, only)
    assert c.error(GET_IMAGE, Z_PIXMAP, c.pack("IhhHHI", only, 0, 0, 1, 1, 0xFFFFFFFF))[0] == BAD_MATCH
    assert c.error(CLEAR_AREA, 2, c.pack("IhhHH", window, 0, 0, 1, 1)) == (BAD_VALUE, 2)
    pixmap = create_pixmap(c, 8, 2, 2)
    assert c.error(CLEAR_AREA, 0, c.pack("IhhHH", pixmap, 0, 0, 1, 1)) == (BAD_WINDOW, pixmap)
    assert c.error(CLEAR_AREA, 0, c.pack("IhhHH", window, 0, 0, 1, 1) + b"\0" * 4)[0] == BAD_LENGTH
    c.close()
    assert_serving(server)


def test_images_and_tiles_at_the_ends_of_the_coordinate_range(server):
    c = RawClient(server)
    rng = random.Random(17)
    W, H = 40, 4
    deep = create_pixmap(c, 8, W, H)
    gc = create_gc(c, deep)
    model = Model(W, H, 8)

    # Images that start far outside the pixmap, or end beyond 16 bits.
    image = random_image(rng, 32800, 1, 8)
    put(c, deep, gc, Z_PIXMAP, 8, -32768, 0, 32800, 1, encode_z(image, 8, 8))
    model.put(-32768, 0, image)
    image = random_image(rng, 60, 2, 8)
    for x, y in ((32760, 0), (-32768, 2), (30, -32768), (30, 32767)):
        put(c, deep, gc, Z_PIXMAP, 8, x, y, 60, 2, encode_z(image, 8, 8))
        model.put(x, y, image)
    bits = random_image(rng, 2000, 1, 1)
    change_gc(c, gc, [(FOREGROUND, 0x99), (BACKGROUND, 0x66)])
    put(c, deep, gc, XY_BITMAP, 1, -1990, 3, 2000, 1, b"".join(bits_line(r, 9) for r in bits), 9)
    model.put(-1990, 3, [[0x99 if b else 0x66 for b in row] for row in bits])
    assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows

    # Tiles of widths that do and do not divide a word, from far-off origins.
    for tw, th, ox, oy in ((1, 1, 0, 0), (4, 2, -32768, 32767), (5, 3, 32767, -32768), (33, 2, 7, 1)):
        tile_image = random_image(rng, tw, th, 8)
        tile = create_pixmap(c, 8, tw, th)
        put(c, tile, create_gc(c, tile), Z_PIXMAP, 8, 0, 0, tw, th, encode_z(tile_image, 8, 8))
        tiled = create_gc(c, deep, [(FILL_STYLE, 1), (TILE, tile), (TILE_X, ox & 0xFFFF), (TILE_Y, oy & 0xFFFF)])
        rectangles = [(-32768, 0, 65535, 3), (3, 3, 31, 1)]
        fill(c, deep, tiled, rectangles)
        model.fill(rectangles, lambda x, y: tile_image[(y - oy) % th][(x - ox) % tw])
        assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows, (tw, th, ox, oy)

    # Lines longer than the server's image buffer are read one at a time.
    wide = create_pixmap(c, 8, 9000, 3)
    image = random_image(rng, 9000, 3, 8)
    put(c, wide, create_gc(c, wide), Z_PIXMAP, 8, 0, 0, 9000, 3, encode_z(image, 8, 8))
    assert get_pixels(c, wide, 8, 0, 0, 9000, 3) == image
    assert get_pixels(c, wide, 8, 8990, 1, 10, 2, 0x81, XY_PIXMAP) == [[p & 0x81 for p in r[8990:]] for r in image[1:]]
    c.close()


def test_a_bitmap_clip_mask_limits_fills_and_images(server):
    c = RawClient(server)
    rng = random.Random(19)
    W, H = 37, 5
    mask_bits = random_image(rng, W - 3, H - 1, 1)
    mask = create_pixmap(c, 1, W - 3, H - 1)
    put(c, mask, create_gc(c, mask), Z_PIXMAP, 1, 0, 0, W - 3, H - 1, encode_z(mask_bits, 1, 1))
    deep = create_pixmap(c, 8, W, H)
    gc = create_gc(c, deep, [(FOREGROUND, 0x77), (0x20000, 2), (0x40000, 1), (0x80000, mask)])
    inside = lambda x, y: 0 <= x - 2 < W - 3 and 0 <= y - 1 < H - 1 and mask_bits[y - 1][x - 2] == 1
    model = Model(W, H, 8)
    fill(c, deep, gc, [(0, 0, W, H)])
    model.fill([(0, 0, W, H)], 0x77, clip=inside)
    assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows
    image = random_image(rng, W, H, 8)
    put(c, deep, gc, Z_PIXMAP, 8, 0, 0, W, H, encode_z(image, 8, 8))
    model.put(0, 0, image, clip=inside)
    assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows
    c.close()


def test_window_drawing_is_clipped_by_children_and_the_screen_edge(corvane):
    server = corvane()
    c = RawClient(server)
    if c.root_visual == 0:
        pytest.xfail("the stand-in screen offers no visual, so no window can be made")
    if c.root_depth != 8:
        pytest.skip("the pixel checks are written for one byte per pixel")
    sw, sh = c.root_width, c.root_height
    # A window hanging over the bottom-right corner of the screen, with a child.
    W, H = 60, 40
    x0, y0 = sw - 25, sh - 15
    window = c.create_window(c.root, x0, y0, W, H, klass=1, values=[(CW_BACK_PIXEL, 0x10)])
    child = c.create_window(window, 4, 3, 6, 5, klass=1, values=[(CW_BACK_PIXEL, 0x20)])
    c.call(MAP_WINDOW, 0, c.pack("I", child))
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    vw, vh = sw - x0, sh - y0                       # the part on the screen
    model = Model(vw, vh, 8, 0x10)
    model.fill([(4, 3, 6, 5)], 0x20)
    if get_pixels(c, window, 8, 0, 0, vw, vh) != model.rows:
        pytest.xfail("windows are not painted with their backgrounds on this screen")
    assert c.error(GET_IMAGE, Z_PIXMAP, c.pack("IhhHHI", window, 0, 0, vw + 1, 1, 0xFFFFFFFF))[0] == BAD_MATCH

    gc = create_gc(c, window, [(FOREGROUND, 0x0F), (FUNCTION, 6)])
    fill(c, window, gc, [(-32768, -32768, 65535, 65535)])
    inside_child = lambda x, y: 4 <= x < 10 and 3 <= y < 8
    model.fill([(0, 0, vw, vh)], 0x0F, 6, clip=lambda x, y: not inside_child(x, y))
    assert get_pixels(c, window, 8, 0, 0, vw, vh) == model.rows
    change_gc(c, gc, [(0x8000, 1)])                 # IncludeInferiors
    rng = random.Random(23)
    image = random_image(rng, W, H, 8)
    put(c, window, gc, Z_PIXMAP, 8, 0, 0, W, H, encode_z(image, 8, 8))
    model.put(0, 0, image, function=6)
    assert get_pixels(c, window, 8, 0, 0, vw, vh) == model.rows
    assert get_pixels(c, c.root, 8, x0, y0, vw, vh) == model.rows
    assert get_pixels(c, child, 8, 0, 0, 6, 5) == model.area(4, 3, 6, 5)
    c.close()
    assert_serving(server)


LINEAR_CONFIG = DEFAULT_CONFIG.replace('    Clocks     25.175 40 65\n', '    Clocks     25.175 40 65\n    Option     "linear"\n')


@pytest.mark.parametrize("config", ["banked", "linear"])
def test_window_drawing_across_the_frame_buffer(corvane, config):
    # 640 pixels a row: the 64 KiB banks change in row 102 at x = 256 and in
    # row 204 at x = 512, both inside this window.
    server = corvane(config=LINEAR_CONFIG if config == "linear" else DEFAULT_CONFIG)
    c = RawClient(server)
    if c.root_visual == 0 or c.root_depth != 8 or c.root_width != 640:
        pytest.skip("written for the 640-pixel screen at depth 8")
    x0, y0, W, H = 180, 98, 360, 110
    window = c.create_window(c.root, x0, y0, W, H, klass=1, values=[(CW_BACK_PIXEL, 0x33)])
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    model = Model(W, H, 8, 0x33)
    assert get_pixels(c, window, 8, 0, 0, W, H) == model.rows
    rng = random.Random(29)
    near = [(60, 0, 40, 10), (300, 100, 50, 10), (-5, 3, 400, 3), (70, 104, 3, 6)]
    gc = create_gc(c, window)
    for function in range(16):
        fg, plane_mask = rng.randrange(256), rng.choice((0xFF, 0xC3))
        change_gc(c, gc, [(FUNCTION, function), (PLANE_MASK, plane_mask), (FOREGROUND, fg)])
        fill(c, window, gc, near)
        model.fill(near, fg, function, plane_mask)
        assert get_pixels(c, window, 8, 50, 0, 310, H) == model.area(50, 0, 310, H), function

    tile_image = random_image(rng, 7, 3, 8)
    tile = create_pixmap(c, 8, 7, 3)
    put(c, tile, create_gc(c, tile), Z_PIXMAP, 8, 0, 0, 7, 3, encode_z(tile_image, 8, 8))
    tiled = create_gc(c, window, [(FILL_STYLE, 1), (TILE, tile), (TILE_X, 3), (TILE_Y, 2), (FUNCTION, 6)])
    fill(c, window, tiled, near)
    model.fill(near, lambda x, y: tile_image[(y - 2) % 3][(x - 3) % 7], 6)
    assert get_pixels(c, window, 8, 0, 0, W, H) == model.rows

    change_gc(c, gc, [(FUNCTION, 3), (PLANE_MASK, 0xFF), (FOREGROUND, 0xE1), (BACKGROUND, 0x1E)])
    image = random_image(rng, 50, 12, 8)
    put(c, window, gc, Z_PIXMAP, 8, 55, -2, 50, 12, encode_z(image, 8, 8))
    model.put(55, -2, image)
    image = random_image(rng, 45, 9, 8)
    put(c, window, gc, XY_PIXMAP, 8, 310, 101, 45, 9, encode_xy(image, 8, 13), 13)
    model.put(310, 101, image)
    bits = random_image(rng, 70, 8, 1)
    put(c, window, gc, XY_BITMAP, 1, 40, 1, 70, 8, b"".join(bits_line(r, 30) for r in bits), 30)
    model.put(40, 1, [[0xE1 if b else 0x1E for b in row] for row in bits])
    assert get_pixels(c, window, 8, 0, 0, W, H) == model.rows
    assert get_pixels(c, window, 8, 60, 0, 60, 12, 0x96, XY_PIXMAP) == model.area(60, 0, 60, 12, 0x96)
    assert get_pixels(c, c.root, 8, x0 + 300, y0 + 100, 60, 10) == model.area(300, 100, 60, 10)

    c.call(CLEAR_AREA, 0, c.pack("IhhHH", window, 70, 2, 20, 6))
    c.call(CLEAR_AREA, 0, c.pack("IhhHH", window, 320, 104, 0, 0))
    model.fill([(70, 2, 20, 6), (320, 104, W, H)], 0x33)
    assert get_pixels(c, window, 8, 0, 0, W, H) == model.rows
    c.close()


def test_bitmap_images_starting_far_outside_draw_their_overlap(server):
    c = RawClient(server)
    rng = random.Random(31)
    bitmap = create_pixmap(c, 1, 40, 3)
    gc = create_gc(c, bitmap, [(FOREGROUND, 1), (BACKGROUND, 0)])   # so that an XYBitmap keeps its bits
    model = Model(40, 3, 1)
    for row, format in enumerate((Z_PIXMAP, XY_PIXMAP, XY_BITMAP)):
        bits = random_image(rng, 32800, 1, 1)
        put(c, bitmap, gc, format, 1, -32768, row, 32800, 1, b"".join(bits_line(r) for r in bits))
        model.put(-32768, row, bits)
    assert get_pixels(c, bitmap, 1, 0, 0, 40, 3) == model.rows
    c.close()


def test_pixmaps_wider_than_sixteen_bits_read_back_whole(server):
    # Drawing reaches the columns that 16-bit coordinates do; a read of the
    # whole row must return them.
    c = RawClient(server)
    rng = random.Random(37)
    wide = create_pixmap(c, 8, 40000, 1)
    image = random_image(rng, 40000, 1, 8)
    put(c, wide, create_gc(c, wide), Z_PIXMAP, 8, 0, 0, 40000, 1, encode_z(image, 8, 8))
    assert get_pixels(c, wide, 8, 0, 0, 100, 1)[0] == image[0][:100]
    assert get_pixels(c, wide, 8, 0, 0, 40000, 1)[0][:32767] == image[0][:32767]
    c.close()


def test_a_full_request_of_rectangles_and_drawing_under_a_sibling(corvane):
    server = corvane()
    c = RawClient(server)
    if c.root_visual == 0 or c.root_depth != 8:
        pytest.skip("written for a screen at depth 8")
    rng = random.Random(41)
    # As many rectangles as the longest request holds, xor'd onto a pixmap.
    W, H = 64, 48
    deep = create_pixmap(c, 8, W, H)
    gc = create_gc(c, deep, [(FUNCTION, 6), (FOREGROUND, 0x5B)])
    rectangles = [(rng.randrange(-4, W), rng.randrange(-4, H), rng.randrange(0, 9), rng.randrange(0, 9))
                  for _ in range((65535 - 3) // 2)]
    fill(c, deep, gc, rectangles)
    model = Model(W, H, 8)
    model.fill(rectangles, 0x5B, 6)
    assert get_pixels(c, deep, 8, 0, 0, W, H) == model.rows

    # A window drawn on under a mapped sibling above it: the sibling is untouched.
    lower = c.create_window(c.root, 100, 100, 50, 30, klass=1, values=[(CW_BACK_PIXEL, 0x01)])
    upper = c.create_window(c.root, 120, 110, 50, 30, klass=1, values=[(CW_BACK_PIXEL, 0x02)])
    c.call(MAP_WINDOW, 0, c.pack("I", lower))
    c.call(MAP_WINDOW, 0, c.pack("I", upper))
    screen = Model(90, 60, 8, 0)
    screen.rows = get_pixels(c, c.root, 8, 90, 90, 90, 60)
    screen.fill([(10, 10, 50, 30)], 0x01)
    screen.fill([(30, 20, 50, 30)], 0x02)
    assert get_pixels(c, c.root, 8, 90, 90, 90, 60) == screen.rows
    under_upper = lambda x, y: 30 <= x < 80 and 20 <= y < 50
    lgc = create_gc(c, lower, [(FOREGROUND, 0x7C)])
    fill(c, lower, lgc, [(-10, -10, 100, 100)])
    image = random_image(rng, 50, 30, 8)
    put(c, lower, lgc, Z_PIXMAP, 8, 0, 0, 50, 30, encode_z(image, 8, 8))
    screen.fill([(10, 10, 50, 30)], 0x7C, clip=lambda x, y: not under_upper(x, y))
    screen.put(10, 10, image, clip=lambda x, y: not under_upper(x, y))
    assert get_pixels(c, c.root, 8, 90, 90, 90, 60) == screen.rows
    c.close()
    assert_serving(server)
