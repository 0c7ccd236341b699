"""Pixmaps, images and fills through the real binary, checked against a
per-pixel model kept by the test: CreatePixmap and FreePixmap with their
errors, PutImage and GetImage round trips in every format with left pads,
PutImage's length and format errors, rectangle fills under GC functions,
plane masks, clip rectangles and tiles (also at the ends of the 16-bit
coordinate range), and the same drawing on a mapped window with ClearArea.
The drawing runs on screens of every depth (8 bits per pixel banked, 16 and
32 on the linear frame buffer).  The server must keep serving other clients
after every malformed request."""

import random

import pytest
from Xlib import display

from corvane_harness import DEFAULT_CONFIG
from x_drawing import (BAD_ALLOC, BAD_DRAWABLE, BAD_GC, BAD_ID_CHOICE, BAD_LENGTH, BAD_MATCH, BAD_PIXMAP,
                       BAD_VALUE, BAD_WINDOW, BACKGROUND, CLEAR_AREA, CREATE_GC, CREATE_PIXMAP, CW_BACK_PIXEL,
                       CW_BORDER_PIXEL, FILL_RECTANGLES, FILL_STYLE, FOREGROUND, FREE_PIXMAP, FUNCTION, GET_IMAGE,
                       LINEAR_CONFIG, MAP_WINDOW, PLANE_MASK, PUT_IMAGE, SET_CLIP, TILE, TILE_X, TILE_Y, XY_BITMAP,
                       XY_PIXMAP, Z_PIXMAP, Model, assert_serving, bits_line, bits_per_pixel, change_gc, create_gc,
                       create_pixmap, decode_xy, decode_z, depth_config, encode_xy, encode_z, every_depth, fill,
                       fill_body, get, get_pixels, put, put_body, random_image, spread, start_drawing_server)
from x_wire import RawClient, XError

# Rectangles at the ends of the 16-bit coordinate range: wholly right of or
# below any drawable (x = 32767 and a width of 65535 must not wrap round onto
# a window away from the origin), from the far left across everything, and
# empty ones.  Each must paint only what it covers.
FAR_RECTANGLES = [(32767, 0, 65535, 2), (0, 32767, 5, 65535), (32000, 0, 65535, 2), (-32768, 1, 65535, 1),
                  (38, -32768, 65535, 65535), (-32768, -32768, 32770, 32770), (32767, 32767, 65535, 65535),
                  (5, 4, 0, 9), (6, 5, 9, 0)]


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


@every_depth
@pytest.mark.parametrize("order", [b"l", b"B"])
def test_images_round_trip_in_every_format(drawing_server, order):
    c = RawClient(drawing_server, order)
    D, B = c.root_depth, bits_per_pixel(c.root_depth)
    rng = random.Random(7)
    W, H = 45, 6
    deep = create_pixmap(c, D, W, H)
    model = Model(W, H, D)
    gc = create_gc(c, deep)

    # ZPixmap, partly outside the pixmap on the left and top.
    image = random_image(rng, 20, 5, D)
    put(c, deep, gc, Z_PIXMAP, D, -3, -2, 20, 5, encode_z(image, D, B))
    model.put(-3, -2, image)
    assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows

    # XYPixmap at several left pads: the pad bits are not drawn.
    for x, left_pad in ((1, 0), (9, 5), (30, 31)):
        image = random_image(rng, 13, 4, D)
        put(c, deep, gc, XY_PIXMAP, D, x, 1, 13, 4, encode_xy(image, D, left_pad), left_pad)
        model.put(x, 1, image)
        assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows, (x, left_pad)

    # XYBitmap: foreground where a bit is set, background where it is clear.
    fg, bg = spread(0x3C, D), spread(0xC1, D)
    change_gc(c, gc, [(FOREGROUND, fg), (BACKGROUND, bg)])
    for x, left_pad in ((0, 0), (17, 7), (33, 31)):
        bits = random_image(rng, 11, 3, 1)
        data = b"".join(bits_line(row, left_pad) for row in bits)
        put(c, deep, gc, XY_BITMAP, 1, x, 2, 11, 3, data, left_pad)
        model.put(x, 2, [[fg if b else bg for b in row] for row in bits])
        assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows, (x, left_pad)

    # The GC's function and plane mask apply to images too.
    change_gc(c, gc, [(FUNCTION, 6), (PLANE_MASK, spread(0x5A, D))])       # xor
    image = random_image(rng, 40, 4, D)
    put(c, deep, gc, Z_PIXMAP, D, 2, 1, 40, 4, encode_z(image, D, B))
    model.put(2, 1, image, function=6, plane_mask=spread(0x5A, D))
    assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows

    # XYPixmap under every function: each plane merges on its own.
    for function in range(16):
        change_gc(c, gc, [(FUNCTION, function), (PLANE_MASK, spread(0xB7, D))])
        image = random_image(rng, 15, 2, D)
        put(c, deep, gc, XY_PIXMAP, D, 3 * function % 29, function % 5, 15, 2, encode_xy(image, D, 2), 2)
        model.put(3 * function % 29, function % 5, image, function=function, plane_mask=spread(0xB7, D))
        assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows, function

    # Reading back: sub-rectangles, plane masks, and XYPixmap's selected planes.
    top = 1 << (D - 1)
    for x, y, w, h, mask in ((0, 0, W, H, spread(0x0F, D)), (5, 1, 1, 1, spread(0xFF, D)), (44, 5, 1, 1, top),
                             (3, 2, 33, 3, spread(0xA5, D))):
        assert get_pixels(c, deep, D, x, y, w, h, mask) == model.area(x, y, w, h, mask), (x, y, w, h, mask)
        assert get_pixels(c, deep, D, x, y, w, h, mask, XY_PIXMAP) == model.area(x, y, w, h, mask)
    if D < 32:
        assert len(get(c, deep, XY_PIXMAP, 0, 0, 3, 2, 1 << D)[2]) == 0      # planes above the depth
        assert len(get(c, deep, XY_PIXMAP, 0, 0, 3, 2, (1 << D) | top | 1)[2]) == 2 * 2 * 4
    else:
        assert len(get(c, deep, XY_PIXMAP, 0, 0, 3, 2, top | 1)[2]) == 2 * 2 * 4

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


@every_depth
def test_a_large_image_streams_whole(drawing_server):
    # More than one chunk of the drawing_server's buffer, read back through python-xlib.
    dpy = display.Display(drawing_server.display)
    D = dpy.screen().root_depth
    B = bits_per_pixel(D)
    rng = random.Random(3)
    W, H = 300, 60
    pixmap = dpy.screen().root.create_pixmap(W, H, D)
    gc = pixmap.create_gc()
    image = random_image(rng, W, H, D)
    pixmap.put_image(gc, 0, 0, W, H, Z_PIXMAP, D, 0, encode_z(image, D, B))
    reply = pixmap.get_image(0, 0, W, H, Z_PIXMAP, 0xFFFFFFFF)
    assert reply.depth == D
    assert decode_z(reply.data, W, H, B) == image
    all_planes = (1 << D) - 1
    reply = pixmap.get_image(0, 0, W, 5, XY_PIXMAP, all_planes)
    assert decode_xy(reply.data, W, 5, D, all_planes) == image[:5]
    dpy.close()


@every_depth
@pytest.mark.parametrize("order", [b"l", b"B"])
def test_put_image_refuses_bad_lengths_formats_and_depths(drawing_server, order):
    c = RawClient(drawing_server, order)
    D, B = c.root_depth, bits_per_pixel(c.root_depth)
    deep = create_pixmap(c, D, 16, 4)
    bitmap = create_pixmap(c, 1, 16, 4)
    gc = create_gc(c, deep)
    bgc = create_gc(c, bitmap)
    rng = random.Random(11)
    image = random_image(rng, 16, 4, D)
    put(c, deep, gc, Z_PIXMAP, D, 0, 0, 16, 4, encode_z(image, D, B))

    z = lambda w, h: b"\0" * ((w * B + 31) // 32 * 4 * h)
    xy = lambda w, h, pad, depth: b"\0" * ((w + pad + 31) // 32 * 4 * h * depth)
    request = lambda fmt, depth, w, h, data, pad=0, drawable=deep, g=gc: (
        PUT_IMAGE, fmt, put_body(c, drawable, g, fmt, depth, 0, 0, w, h, data, pad))
    cases = [
        (request(Z_PIXMAP, D, 5, 2, z(5, 2)[:-4]), BAD_LENGTH),                  # a word short
        (request(Z_PIXMAP, D, 5, 2, z(5, 2) + b"\0" * 4), BAD_LENGTH),           # a word over
        (request(Z_PIXMAP, D, 65535, 65535, b""), BAD_LENGTH),                   # no wrap to a short length
        (request(XY_PIXMAP, D, 65535, 65535, b"\0" * 8), BAD_LENGTH),
        (request(XY_BITMAP, 1, 33, 2, xy(33, 2, 0, 1)[:-4]), BAD_LENGTH),
        (request(XY_BITMAP, 1, 1, 1, xy(1, 1, 0, 1) * 2, 0), BAD_LENGTH),
        (request(XY_BITMAP, D, 5, 1, xy(5, 1, 0, 1)), BAD_MATCH),                # a bitmap has depth 1
        (request(XY_PIXMAP, 1, 5, 1, xy(5, 1, 0, 1)), BAD_MATCH),                # not the drawable's depth
        (request(Z_PIXMAP, 1, 5, 1, xy(5, 1, 0, 1)), BAD_MATCH),
        (request(Z_PIXMAP, D, 5, 1, z(5, 1), 1), BAD_MATCH),                     # ZPixmap has no left pad
        (request(XY_PIXMAP, D, 5, 1, xy(5, 1, 32, D), 32), BAD_MATCH),           # a pad of a whole unit
        (request(XY_BITMAP, 1, 5, 1, xy(5, 1, 32, 1), 32), BAD_MATCH),
        (request(Z_PIXMAP, D, 5, 1, z(5, 1), g=bgc), BAD_MATCH),                 # a GC of another depth
        (request(Z_PIXMAP, D, 5, 1, z(5, 1), drawable=0x4321), BAD_DRAWABLE),
        (request(Z_PIXMAP, D, 5, 1, z(5, 1), g=0x4321), BAD_GC),
    ]
    for req, code in cases:
        assert c.error(*req)[0] == code, req[2][:24]
        assert_serving(drawing_server)
    assert c.error(*request(3, D, 5, 1, z(5, 1))) == (BAD_VALUE, 3)
    assert c.error(*request(255, D, 5, 1, b"")) == (BAD_VALUE, 255)
    assert c.error(PUT_IMAGE, Z_PIXMAP, c.pack("IIHHhh", deep, gc, 0, 0, 0, 0))[0] == BAD_LENGTH   # 5 words
    # A length of 0 is refused, and other clients are served on.
    bad = RawClient(drawing_server, order)
    bad.sock.sendall(bad.pack("BBH", PUT_IMAGE, Z_PIXMAP, 0) + put_body(bad, deep, gc, Z_PIXMAP, D, 0, 0, 1, 1, b"\0" * 4))
    assert bad.read(32)[:2] == bytes([0, BAD_LENGTH])
    bad.close()
    assert_serving(drawing_server)
    # None of them drew anything; an empty image is fine.
    assert get_pixels(c, deep, D, 0, 0, 16, 4) == image
    put(c, deep, gc, Z_PIXMAP, D, 0, 0, 0, 7, b"")
    put(c, bitmap, bgc, XY_BITMAP, 1, 0, 0, 7, 0, b"", 31)
    assert get_pixels(c, deep, D, 0, 0, 16, 4) == image
    c.close()
    assert_serving(drawing_server)


@every_depth
@pytest.mark.parametrize("order", [b"l", b"B"])
def test_fills_under_functions_plane_masks_clips_and_tiles(drawing_server, order):
    c = RawClient(drawing_server, order)
    D, B = c.root_depth, bits_per_pixel(c.root_depth)
    rng = random.Random(5)
    W, H = 40, 6
    deep = create_pixmap(c, D, W, H)
    gc = create_gc(c, deep)
    start = random_image(rng, W, H, D)
    put(c, deep, gc, Z_PIXMAP, D, 0, 0, W, H, encode_z(start, D, B))
    model = Model(W, H, D)
    model.put(0, 0, start)

    # Every function under two plane masks, on rectangles of odd sizes and
    # positions that cross word boundaries.
    for function in range(16):
        for plane_mask in (spread(0xFF, D), spread(0x5A, D)):
            fg = rng.randrange(1 << D)
            change_gc(c, gc, [(FUNCTION, function), (PLANE_MASK, plane_mask), (FOREGROUND, fg)])
            rectangles = [(rng.randrange(-3, W), rng.randrange(-2, H), rng.randrange(0, 35), rng.randrange(0, 5))
                          for _ in range(3)]
            fill(c, deep, gc, rectangles)
            model.fill(rectangles, fg, function, plane_mask)
            assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows, (function, plane_mask, rectangles)

    # Rectangles at the ends of the coordinate range paint only what they cover.
    change_gc(c, gc, [(FUNCTION, 3), (PLANE_MASK, spread(0xFF, D)), (FOREGROUND, spread(0x11, D))])
    fill(c, deep, gc, FAR_RECTANGLES)
    model.fill(FAR_RECTANGLES, spread(0x11, D))
    assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows

    # Clip rectangles, relative to the clip origin.
    clip_rectangles = [(0, 0, 7, 2), (20, 1, 3, 4)]
    origin = (3, 1)
    c.call(SET_CLIP, 0, c.pack("Ihh", gc, *origin) + b"".join(c.pack("hhHH", *r) for r in clip_rectangles))
    inside = lambda x, y: any(rx <= x - origin[0] < rx + rw and ry <= y - origin[1] < ry + rh
                              for rx, ry, rw, rh in clip_rectangles)
    change_gc(c, gc, [(FUNCTION, 6), (FOREGROUND, spread(0xF0, D))])
    fill(c, deep, gc, [(0, 0, W, H)])
    model.fill([(0, 0, W, H)], spread(0xF0, D), 6, clip=inside)
    assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows
    image = random_image(rng, W, H, D)                         # images are clipped the same way
    put(c, deep, gc, Z_PIXMAP, D, 0, 0, W, H, encode_z(image, D, B))
    model.put(0, 0, image, function=6, clip=inside)
    assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows

    # A tile fill with a tile origin, a function and a plane mask.
    tile_image = random_image(rng, 3, 2, D)
    tile = create_pixmap(c, D, 3, 2)
    put(c, tile, create_gc(c, tile), Z_PIXMAP, D, 0, 0, 3, 2, encode_z(tile_image, D, B))
    tiled = create_gc(c, deep, [(FILL_STYLE, 1), (TILE, tile), (TILE_X, 5), (TILE_Y, -1 & 0xFFFF),
                                (FUNCTION, 7), (PLANE_MASK, spread(0x3F, D))])
    rectangles = [(1, 0, 30, 3), (33, 2, 7, 4), (-4, 4, 9, 9)]
    fill(c, deep, tiled, rectangles)
    model.fill(rectangles, lambda x, y: tile_image[(y + 1) % 2][(x - 5) % 3], 7, spread(0x3F, D))
    assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows

    # A fill whose data is not whole rectangles.
    assert c.error(FILL_RECTANGLES, 0, fill_body(c, deep, gc, [(0, 0, 1, 1)]) + b"\0" * 4)[0] == BAD_LENGTH
    assert c.error(FILL_RECTANGLES, 0, c.pack("I", deep))[0] == BAD_LENGTH
    bitmap_gc = create_gc(c, create_pixmap(c, 1, 1, 1))
    assert c.error(FILL_RECTANGLES, 0, fill_body(c, deep, bitmap_gc, [(0, 0, 1, 1)]))[0] == BAD_MATCH
    assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows
    c.close()
    assert_serving(drawing_server)


def test_bitmap_fills_under_every_function(drawing_server):
    c = RawClient(drawing_server)
    rng = random.Random(13)
    bitmap = create_pixmap(c, 1, 35, 3)
    bgc = create_gc(c, bitmap, [(FOREGROUND, 1)])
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


@every_depth
def test_windows_fill_clear_and_read_back(drawing_server):
    server = drawing_server
    c = RawClient(server)
    D = c.root_depth
    back, border = spread(0x21, D), spread(0x44, D)
    W, H = 24, 10
    window = c.create_window(c.root, 30, 40, W, H, border=2, klass=1, values=[(CW_BACK_PIXEL, back),
                                                                               (CW_BORDER_PIXEL, border)])
    assert c.error(GET_IMAGE, Z_PIXMAP, c.pack("IhhHHI", window, 0, 0, 1, 1, 0xFFFFFFFF))[0] == BAD_MATCH  # unmapped
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    model = Model(W, H, D, back)
    got_depth, visual, _ = get(c, window, Z_PIXMAP, 0, 0, 1, 1)
    assert (got_depth, visual) == (D, c.root_visual)
    assert get_pixels(c, window, D, 0, 0, W, H) == model.rows

    gc = create_gc(c, window, [(FOREGROUND, spread(0x42, D)), (FUNCTION, 6), (PLANE_MASK, spread(0x7E, D))])
    rectangles = [(-3, -3, 10, 5), (20, 6, 100, 100)] + FAR_RECTANGLES
    fill(c, window, gc, rectangles)
    model.fill(rectangles, spread(0x42, D), 6, spread(0x7E, D))
    assert get_pixels(c, window, D, 0, 0, W, H) == model.rows
    rng = random.Random(9)
    image = random_image(rng, 10, 4, D)
    put(c, window, create_gc(c, window), XY_PIXMAP, D, 15, 7, 10, 4, encode_xy(image, D, 3), 3)
    model.put(15, 7, image)
    assert get_pixels(c, window, D, 0, 0, W, H) == model.rows
    planes = spread(0x3C, D)
    assert get_pixels(c, window, D, 2, 1, 20, 8, planes, XY_PIXMAP) == model.area(2, 1, 20, 8, planes)

    # ClearArea: a width or height of 0 reaches the window's edge (from
    # beyond it, nothing), and huge areas clear only the window.
    paint = create_gc(c, window, [(FOREGROUND, spread(0x09, D))])
    for x, y, w, h in ((2, 1, 3, 2), (18, 8, 0, 0), (-5, 4, 7, 0), (30, 2, 0, 0), (2, 30, 0, 0),
                       (32000, 0, 65535, 5), (-32768, 3, 0, 1), (20, -32768, 1, 65535), (-32768, -32768, 65535, 65535)):
        c.call(CLEAR_AREA, 0, c.pack("IhhHH", window, x, y, w, h))
        model.fill([(x, y, w or max(W - x, 0), h or max(H - y, 0))], back)
        assert get_pixels(c, window, D, 0, 0, W, H) == model.rows, (x, y, w, h)
        fill(c, window, paint, [(0, 0, W, H)])
        model.fill([(0, 0, W, H)], spread(0x09, D))

    # Drawing on an unmapped window leaves nothing to see once it is mapped.
    hidden = c.create_window(c.root, 10, 10, 8, 4, klass=1, values=[(CW_BACK_PIXEL, spread(0x55, D))])
    hidden_gc = create_gc(c, hidden, [(FOREGROUND, 1)])
    fill(c, hidden, hidden_gc, [(0, 0, 8, 4)])
    put(c, hidden, hidden_gc, Z_PIXMAP, D, 0, 0, 8, 4, encode_z([[2] * 8] * 4, D, bits_per_pixel(D)))
    c.call(CLEAR_AREA, 1, c.pack("IhhHH", hidden, 0, 0, 0, 0))
    c.call(MAP_WINDOW, 0, c.pack("I", hidden))
    assert get_pixels(c, hidden, D, 0, 0, 8, 4) == [[spread(0x55, D)] * 8] * 4
    assert get(c, hidden, XY_PIXMAP, 0, 0, 8, 4, 0)[2] == b""

    # Reads may take in the border but nothing beyond it.
    framed = get_pixels(c, window, D, -2, -2, W + 4, H + 4)
    assert [row[2:-2] for row in framed[2:-2]] == model.rows
    assert framed[0] == framed[-1] == [border] * (W + 4)
    assert [row[:2] + row[-2:] for row in framed] == [[border] * 4] * (H + 4)
    for x, y, w, h in ((-3, 0, 1, 1), (0, -3, 1, 1), (W - 1, 0, 4, 1), (0, H, 1, 3)):
        assert c.error(GET_IMAGE, Z_PIXMAP, c.pack("IhhHHI", window, x, y, w, h, 0xFFFFFFFF))[0] == BAD_MATCH
    assert c.error(GET_IMAGE, Z_PIXMAP, c.pack("IhhHHI", c.root, 630, 0, 11, 1, 0xFFFFFFFF))[0] == BAD_MATCH

    only = c.create_window(c.root, 0, 0, 5, 5)           # InputOnly
    assert c.error(CLEAR_AREA, 0, c.pack("IhhHH", only, 0, 0, 1, 1)) == (BAD_MATCH, only)
    assert c.error(GET_IMAGE, Z_PIXMAP, c.pack("IhhHHI", only, 0, 0, 1, 1, 0xFFFFFFFF))[0] == BAD_MATCH
    assert c.error(CLEAR_AREA, 2, c.pack("IhhHH", window, 0, 0, 1, 1)) == (BAD_VALUE, 2)
    pixmap = create_pixmap(c, D, 2, 2)
    assert c.error(CLEAR_AREA, 0, c.pack("IhhHH", pixmap, 0, 0, 1, 1)) == (BAD_WINDOW, pixmap)
    assert c.error(CLEAR_AREA, 0, c.pack("IhhHH", window, 0, 0, 1, 1) + b"\0" * 4)[0] == BAD_LENGTH
    c.close()
    assert_serving(server)


@every_depth
def test_images_and_tiles_at_the_ends_of_the_coordinate_range(drawing_server):
    c = RawClient(drawing_server)
    D, B = c.root_depth, bits_per_pixel(c.root_depth)
    rng = random.Random(17)
    W, H = 40, 4
    deep = create_pixmap(c, D, W, H)
    gc = create_gc(c, deep)
    model = Model(W, H, D)

    # Images that start far outside the pixmap, or end beyond 16 bits.
    image = random_image(rng, 32800, 1, D)
    put(c, deep, gc, Z_PIXMAP, D, -32768, 0, 32800, 1, encode_z(image, D, B))
    model.put(-32768, 0, image)
    image = random_image(rng, 60, 2, D)
    for x, y in ((32760, 0), (-32768, 2), (30, -32768), (30, 32767)):
        put(c, deep, gc, Z_PIXMAP, D, x, y, 60, 2, encode_z(image, D, B))
        model.put(x, y, image)
    bits = random_image(rng, 2000, 1, 1)
    fg, bg = spread(0x99, D), spread(0x66, D)
    change_gc(c, gc, [(FOREGROUND, fg), (BACKGROUND, bg)])
    put(c, deep, gc, XY_BITMAP, 1, -1990, 3, 2000, 1, b"".join(bits_line(r, 9) for r in bits), 9)
    model.put(-1990, 3, [[fg if b else bg for b in row] for row in bits])
    assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows

    # Tiles of widths that do and do not divide a word, from far-off origins.
    for tw, th, ox, oy in ((1, 1, 0, 0), (4, 2, -32768, 32767), (5, 3, 32767, -32768), (33, 2, 7, 1)):
        tile_image = random_image(rng, tw, th, D)
        tile = create_pixmap(c, D, tw, th)
        put(c, tile, create_gc(c, tile), Z_PIXMAP, D, 0, 0, tw, th, encode_z(tile_image, D, B))
        tiled = create_gc(c, deep, [(FILL_STYLE, 1), (TILE, tile), (TILE_X, ox & 0xFFFF), (TILE_Y, oy & 0xFFFF)])
        rectangles = [(-32768, 0, 65535, 3), (3, 3, 31, 1)]
        fill(c, deep, tiled, rectangles)
        model.fill(rectangles, lambda x, y: tile_image[(y - oy) % th][(x - ox) % tw])
        assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows, (tw, th, ox, oy)

    # Lines longer than the drawing_server's image buffer are read one at a time.
    wide = create_pixmap(c, D, 9000, 3)
    image = random_image(rng, 9000, 3, D)
    put(c, wide, create_gc(c, wide), Z_PIXMAP, D, 0, 0, 9000, 3, encode_z(image, D, B))
    assert get_pixels(c, wide, D, 0, 0, 9000, 3) == image
    planes = (1 << (D - 1)) | 1
    assert get_pixels(c, wide, D, 8990, 1, 10, 2, planes, XY_PIXMAP) == [[p & planes for p in r[8990:]]
                                                                         for r in image[1:]]
    c.close()


@every_depth
def test_a_bitmap_clip_mask_limits_fills_and_images(drawing_server):
    c = RawClient(drawing_server)
    D, B = c.root_depth, bits_per_pixel(c.root_depth)
    rng = random.Random(19)
    W, H = 37, 5
    mask_bits = random_image(rng, W - 3, H - 1, 1)
    mask = create_pixmap(c, 1, W - 3, H - 1)
    put(c, mask, create_gc(c, mask), Z_PIXMAP, 1, 0, 0, W - 3, H - 1, encode_z(mask_bits, 1, 1))
    deep = create_pixmap(c, D, W, H)
    gc = create_gc(c, deep, [(FOREGROUND, spread(0x77, D)), (0x20000, 2), (0x40000, 1), (0x80000, mask)])
    inside = lambda x, y: 0 <= x - 2 < W - 3 and 0 <= y - 1 < H - 1 and mask_bits[y - 1][x - 2] == 1
    model = Model(W, H, D)
    fill(c, deep, gc, [(0, 0, W, H)])
    model.fill([(0, 0, W, H)], spread(0x77, D), clip=inside)
    assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows
    image = random_image(rng, W, H, D)
    put(c, deep, gc, Z_PIXMAP, D, 0, 0, W, H, encode_z(image, D, B))
    model.put(0, 0, image, clip=inside)
    assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows
    c.close()


@every_depth
def test_window_drawing_is_clipped_by_children_and_the_screen_edge(drawing_server):
    server = drawing_server
    c = RawClient(server)
    D, B = c.root_depth, bits_per_pixel(c.root_depth)
    sw, sh = c.root_width, c.root_height
    # A window hanging over the bottom-right corner of the screen, with a child.
    W, H = 60, 40
    x0, y0 = sw - 25, sh - 15
    window = c.create_window(c.root, x0, y0, W, H, klass=1, values=[(CW_BACK_PIXEL, spread(0x10, D))])
    child = c.create_window(window, 4, 3, 6, 5, klass=1, values=[(CW_BACK_PIXEL, spread(0x20, D))])
    c.call(MAP_WINDOW, 0, c.pack("I", child))
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    vw, vh = sw - x0, sh - y0                       # the part on the screen
    model = Model(vw, vh, D, spread(0x10, D))
    model.fill([(4, 3, 6, 5)], spread(0x20, D))
    assert get_pixels(c, window, D, 0, 0, vw, vh) == model.rows
    assert c.error(GET_IMAGE, Z_PIXMAP, c.pack("IhhHHI", window, 0, 0, vw + 1, 1, 0xFFFFFFFF))[0] == BAD_MATCH

    gc = create_gc(c, window, [(FOREGROUND, spread(0x0F, D)), (FUNCTION, 6)])
    fill(c, window, gc, [(-32768, -32768, 65535, 65535)])
    inside_child = lambda x, y: 4 <= x < 10 and 3 <= y < 8
    model.fill([(0, 0, vw, vh)], spread(0x0F, D), 6, clip=lambda x, y: not inside_child(x, y))
    assert get_pixels(c, window, D, 0, 0, vw, vh) == model.rows
    change_gc(c, gc, [(0x8000, 1)])                 # IncludeInferiors
    rng = random.Random(23)
    image = random_image(rng, W, H, D)
    put(c, window, gc, Z_PIXMAP, D, 0, 0, W, H, encode_z(image, D, B))
    model.put(0, 0, image, function=6)
    assert get_pixels(c, window, D, 0, 0, vw, vh) == model.rows
    assert get_pixels(c, c.root, D, x0, y0, vw, vh) == model.rows
    assert get_pixels(c, child, D, 0, 0, 6, 5) == model.area(4, 3, 6, 5)
    c.close()
    assert_serving(server)


@pytest.mark.parametrize("config, D", [("banked", 8), ("linear", 8), ("linear", 16), ("linear", 32)])
def test_window_drawing_across_the_frame_buffer(corvane, config, D):
    # At 8 bits per pixel, 640 pixels a row: the 64 KiB banks change in row
    # 102 at x = 256 and in row 204 at x = 512, both inside this window.
    server = start_drawing_server(corvane, depth_config(D, linear=config == "linear"), D)
    c = RawClient(server)
    B = bits_per_pixel(D)
    x0, y0, W, H = 180, 98, 360, 110
    window = c.create_window(c.root, x0, y0, W, H, klass=1, values=[(CW_BACK_PIXEL, spread(0x33, D))])
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    model = Model(W, H, D, spread(0x33, D))
    assert get_pixels(c, window, D, 0, 0, W, H) == model.rows
    rng = random.Random(29)
    near = [(60, 0, 40, 10), (300, 100, 50, 10), (-5, 3, 400, 3), (70, 104, 3, 6)]
    gc = create_gc(c, window)
    for function in range(16):
        fg, plane_mask = rng.randrange(1 << D), spread(rng.choice((0xFF, 0xC3)), D)
        change_gc(c, gc, [(FUNCTION, function), (PLANE_MASK, plane_mask), (FOREGROUND, fg)])
        fill(c, window, gc, near)
        model.fill(near, fg, function, plane_mask)
        assert get_pixels(c, window, D, 50, 0, 310, H) == model.area(50, 0, 310, H), function
    change_gc(c, gc, [(FUNCTION, 6), (PLANE_MASK, spread(0xFF, D)), (FOREGROUND, spread(0x5A, D))])
    fill(c, window, gc, FAR_RECTANGLES)
    model.fill(FAR_RECTANGLES, spread(0x5A, D), 6)
    assert get_pixels(c, window, D, 0, 0, W, H) == model.rows

    tile_image = random_image(rng, 7, 3, D)
    tile = create_pixmap(c, D, 7, 3)
    put(c, tile, create_gc(c, tile), Z_PIXMAP, D, 0, 0, 7, 3, encode_z(tile_image, D, B))
    tiled = create_gc(c, window, [(FILL_STYLE, 1), (TILE, tile), (TILE_X, 3), (TILE_Y, 2), (FUNCTION, 6)])
    fill(c, window, tiled, near + FAR_RECTANGLES)
    model.fill(near + FAR_RECTANGLES, lambda x, y: tile_image[(y - 2) % 3][(x - 3) % 7], 6)
    assert get_pixels(c, window, D, 0, 0, W, H) == model.rows

    fg, bg = spread(0xE1, D), spread(0x1E, D)
    change_gc(c, gc, [(FUNCTION, 3), (PLANE_MASK, spread(0xFF, D)), (FOREGROUND, fg), (BACKGROUND, bg)])
    image = random_image(rng, 50, 12, D)
    put(c, window, gc, Z_PIXMAP, D, 55, -2, 50, 12, encode_z(image, D, B))
    model.put(55, -2, image)
    image = random_image(rng, 45, 9, D)
    put(c, window, gc, XY_PIXMAP, D, 310, 101, 45, 9, encode_xy(image, D, 13), 13)
    model.put(310, 101, image)
    bits = random_image(rng, 70, 8, 1)
    put(c, window, gc, XY_BITMAP, 1, 40, 1, 70, 8, b"".join(bits_line(r, 30) for r in bits), 30)
    model.put(40, 1, [[fg if b else bg for b in row] for row in bits])
    assert get_pixels(c, window, D, 0, 0, W, H) == model.rows
    planes = spread(0x96, D)
    assert get_pixels(c, window, D, 60, 0, 60, 12, planes, XY_PIXMAP) == model.area(60, 0, 60, 12, planes)
    assert get_pixels(c, c.root, D, x0 + 300, y0 + 100, 60, 10) == model.area(300, 100, 60, 10)

    c.call(CLEAR_AREA, 0, c.pack("IhhHH", window, 70, 2, 20, 6))
    c.call(CLEAR_AREA, 0, c.pack("IhhHH", window, 320, 104, 0, 0))
    model.fill([(70, 2, 20, 6), (320, 104, W, H)], spread(0x33, D))
    assert get_pixels(c, window, D, 0, 0, W, H) == model.rows
    c.close()


def test_bitmap_images_starting_far_outside_draw_their_overlap(drawing_server):
    c = RawClient(drawing_server)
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


@every_depth
def test_pixmaps_wider_than_sixteen_bits_read_back_whole(drawing_server):
    # Drawing reaches the columns that 16-bit coordinates do; a read of the
    # whole row must return them.
    c = RawClient(drawing_server)
    D, B = c.root_depth, bits_per_pixel(c.root_depth)
    rng = random.Random(37)
    wide = create_pixmap(c, D, 40000, 1)
    image = random_image(rng, 40000, 1, D)
    put(c, wide, create_gc(c, wide), Z_PIXMAP, D, 0, 0, 40000, 1, encode_z(image, D, B))
    assert get_pixels(c, wide, D, 0, 0, 100, 1)[0] == image[0][:100]
    assert get_pixels(c, wide, D, 0, 0, 40000, 1)[0][:32767] == image[0][:32767]
    c.close()


@every_depth
def test_a_full_request_of_rectangles_and_drawing_under_a_sibling(drawing_server):
    server = drawing_server
    c = RawClient(server)
    D, B = c.root_depth, bits_per_pixel(c.root_depth)
    rng = random.Random(41)
    # As many rectangles as the longest request holds, xor'd onto a pixmap.
    W, H = 64, 48
    deep = create_pixmap(c, D, W, H)
    gc = create_gc(c, deep, [(FUNCTION, 6), (FOREGROUND, spread(0x5B, D))])
    rectangles = [(rng.randrange(-4, W), rng.randrange(-4, H), rng.randrange(0, 9), rng.randrange(0, 9))
                  for _ in range((65535 - 3) // 2)]
    fill(c, deep, gc, rectangles)
    model = Model(W, H, D)
    model.fill(rectangles, spread(0x5B, D), 6)
    assert get_pixels(c, deep, D, 0, 0, W, H) == model.rows

    # A window drawn on under a mapped sibling above it: the sibling is untouched.
    lower = c.create_window(c.root, 100, 100, 50, 30, klass=1, values=[(CW_BACK_PIXEL, spread(0x01, D))])
    upper = c.create_window(c.root, 120, 110, 50, 30, klass=1, values=[(CW_BACK_PIXEL, spread(0x02, D))])
    c.call(MAP_WINDOW, 0, c.pack("I", lower))
    c.call(MAP_WINDOW, 0, c.pack("I", upper))
    screen = Model(90, 60, D, 0)
    screen.rows = get_pixels(c, c.root, D, 90, 90, 90, 60)
    screen.fill([(10, 10, 50, 30)], spread(0x01, D))
    screen.fill([(30, 20, 50, 30)], spread(0x02, D))
    assert get_pixels(c, c.root, D, 90, 90, 90, 60) == screen.rows
    under_upper = lambda x, y: 30 <= x < 80 and 20 <= y < 50
    lgc = create_gc(c, lower, [(FOREGROUND, spread(0x7C, D))])
    fill(c, lower, lgc, [(-10, -10, 100, 100)])
    image = random_image(rng, 50, 30, D)
    put(c, lower, lgc, Z_PIXMAP, D, 0, 0, 50, 30, encode_z(image, D, B))
    screen.fill([(10, 10, 50, 30)], spread(0x7C, D), clip=lambda x, y: not under_upper(x, y))
    screen.put(10, 10, image, clip=lambda x, y: not under_upper(x, y))
    assert get_pixels(c, c.root, D, 90, 90, 90, 60) == screen.rows
    c.close()
    assert_serving(server)
