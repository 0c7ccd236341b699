"""CopyArea, CopyPlane and stippled fills through the real binary at 8, 16
and 32 bits per pixel, checked against a per-pixel model with GetImage:
every raster op with plane masks between pixmaps, scrolls of a window in
every direction (across the banks of the banked screen and on the linear
one), copies between windows and pixmaps, plane copies both ways, stipples
of many widths, the GraphicsExpose and NoExpose reports, the requests'
errors (also from a client of the other byte order) and rectangles at the
ends of the 16-bit coordinate range."""

import random

import pytest

from corvane_harness import DEFAULT_CONFIG
from x_drawing import (BACKGROUND, BAD_DRAWABLE, BAD_GC, BAD_LENGTH, BAD_MATCH, BAD_VALUE, CW_BACK_PIXEL,
                       EXPOSURES, FILL_STYLE, FOREGROUND, FUNCTION, MAP_WINDOW, PLANE_MASK, STIPPLE, TILE_X, TILE_Y,
                       Z_PIXMAP, Model, assert_serving, bits_per_pixel, change_gc, create_gc, create_pixmap,
                       depth_config, encode_z, every_depth, fill, get_pixels, put, random_image, spread,
                       start_drawing_server)
from x_wire import RawClient

COPY_AREA, COPY_PLANE = 62, 63
GRAPHICS_EXPOSE, NO_EXPOSE = 13, 14


def copy_area(c, src, dst, gc, sx, sy, w, h, dx, dy):
    c.call(COPY_AREA, 0, c.pack("IIIhhhhHH", src, dst, gc, sx, sy, dx, dy, w, h))


def copy_plane(c, src, dst, gc, sx, sy, w, h, dx, dy, plane):
    c.call(COPY_PLANE, 0, c.pack("IIIhhhhHHI", src, dst, gc, sx, sy, dx, dy, w, h, plane))


def model_copy(dst, src_rows, sx, sy, w, h, dx, dy, function=3, plane_mask=~0, source_size=None, inside=None):
    """Copies within the model the way the server must: from the pixels as
    they were, only what lies in both drawables."""
    before = [row[:] for row in src_rows]
    sw, sh = source_size or (len(before[0]), len(before))
    for y in range(h):
        for x in range(w):
            fx, fy = sx + x, sy + y
            if 0 <= fx < sw and 0 <= fy < sh and (inside is None or inside(dx + x, dy + y)):
                dst.paint(dx + x, dy + y, before[fy][fx], function, plane_mask)


def filled_pixmap(c, rng, width, height, depth=None):
    depth = depth or c.root_depth
    pixmap = create_pixmap(c, depth, width, height)
    image = random_image(rng, width, height, depth)
    put(c, pixmap, create_gc(c, pixmap, [(FOREGROUND, 1), (BACKGROUND, 0)]), Z_PIXMAP, depth, 0, 0, width, height,
        encode_z(image, depth, bits_per_pixel(depth)))
    model = Model(width, height, depth)
    # Drawing reaches no column at 32767 or beyond; a new pixmap is clear.
    model.rows = [[p if x < 32767 else 0 for x, p in enumerate(row)] for row in image]
    return pixmap, model


@pytest.fixture
def client(drawing_server):
    c = RawClient(drawing_server)
    yield c
    c.close()


# The screens a window test runs on: (depth, linear frame buffer).
SCREENS = pytest.mark.parametrize("depth, linear", [(8, False), (8, True), (16, True), (32, True)],
                                  ids=["banked8", "linear8", "linear16", "linear32"])


def screen_client(corvane, depth, linear):
    config = depth_config(depth, linear) if (depth, linear) != (8, False) else DEFAULT_CONFIG
    return RawClient(start_drawing_server(corvane, config, depth))


@every_depth
@pytest.mark.parametrize("order", [b"l", b"B"])
def test_pixmap_copies_under_every_rop_and_plane_mask(drawing_server, order):
    c = RawClient(drawing_server, order)
    D = c.root_depth
    rng = random.Random(1)
    source, smodel = filled_pixmap(c, rng, 53, 11)
    target, tmodel = filled_pixmap(c, rng, 60, 14)
    gc = create_gc(c, target, [(EXPOSURES, 0)])
    for function in range(16):
        plane_mask = spread(rng.choice((0xFF, 0x5A, 0x0F)), D)
        change_gc(c, gc, [(FUNCTION, function), (PLANE_MASK, plane_mask)])
        sx, dx, w = rng.randrange(0, 5), rng.randrange(0, 6), rng.randrange(1, 48)
        copy_area(c, source, target, gc, sx, 1, w, 9, dx, 3)
        model_copy(tmodel, smodel.rows, sx, 1, w, 9, dx, 3, function, plane_mask)
        assert get_pixels(c, target, D, 0, 0, 60, 14) == tmodel.rows, function
    # Within one pixmap, in every direction: as if through a buffer.
    change_gc(c, gc, [(FUNCTION, 3), (PLANE_MASK, 0xFFFFFFFF)])
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1), (3, 2), (-5, -1), (2, -3), (-2, 4)):
        copy_area(c, target, target, gc, 6, 4, 40, 7, 6 + dx, 4 + dy)
        model_copy(tmodel, tmodel.rows, 6, 4, 40, 7, 6 + dx, 4 + dy)
        assert get_pixels(c, target, D, 0, 0, 60, 14) == tmodel.rows, (dx, dy)
    c.close()


@SCREENS
def test_window_scrolls_and_copies_across_banks(corvane, depth, linear):
    # 640 pixels a row: 64 KiB banks change in rows 102 and 204 inside the window.
    c = screen_client(corvane, depth, linear)
    D, B = depth, bits_per_pixel(depth)
    rng = random.Random(2)
    x0, y0, W, H = 150, 90, 420, 130
    window = c.create_window(c.root, x0, y0, W, H, klass=1, values=[(CW_BACK_PIXEL, 0)])
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    image = random_image(rng, W, H, D)
    gc = create_gc(c, window, [(EXPOSURES, 0)])
    put(c, window, gc, Z_PIXMAP, D, 0, 0, W, H, encode_z(image, D, B))
    model = Model(W, H, D)
    model.rows = [row[:] for row in image]
    for function, plane_mask, dx, dy in ((3, 0xFF, 0, -1), (3, 0xFF, 0, 1), (3, 0xFF, 1, 0), (3, 0xFF, -1, 0),
                                         (3, 0xFF, 7, 9), (3, 0xFF, -9, -7), (6, 0xFF, 1, 0), (6, 0xFF, 0, 3),
                                         (7, 0xFF, -2, 1), (11, 0xC3, 3, -2)):
        change_gc(c, gc, [(FUNCTION, function), (PLANE_MASK, spread(plane_mask, D))])
        copy_area(c, window, window, gc, 10, 5, 400, 120, 10 + dx, 5 + dy)
        model_copy(model, model.rows, 10, 5, 400, 120, 10 + dx, 5 + dy, function, spread(plane_mask, D))
        assert get_pixels(c, window, D, 0, 0, W, H) == model.rows, (function, dx, dy)

    # Window to pixmap and back, under a raster op.
    change_gc(c, gc, [(FUNCTION, 3), (PLANE_MASK, 0xFFFFFFFF)])
    pixmap, pmodel = filled_pixmap(c, rng, 300, 40)
    pgc = create_gc(c, pixmap, [(FUNCTION, 6), (EXPOSURES, 0)])
    copy_area(c, window, pixmap, pgc, 100, 60, 290, 40, 5, 0)
    model_copy(pmodel, model.rows, 100, 60, 290, 40, 5, 0, 6)
    assert get_pixels(c, pixmap, D, 0, 0, 300, 40) == pmodel.rows
    copy_area(c, pixmap, window, gc, 0, 0, 300, 40, 110, 85)
    model_copy(model, pmodel.rows, 0, 0, 300, 40, 110, 85)
    assert get_pixels(c, window, D, 0, 0, W, H) == model.rows
    assert get_pixels(c, c.root, D, x0, y0, W, H) == model.rows
    c.close()


@every_depth
def test_plane_copies_both_ways(client):
    c = client
    D = c.root_depth
    rng = random.Random(3)
    bitmap, bmodel = filled_pixmap(c, rng, 70, 9, depth=1)
    deep, dmodel = filled_pixmap(c, rng, 80, 12)
    fg, bg = spread(0xE1, D), spread(0x1E, D)
    gc = create_gc(c, deep, [(FOREGROUND, fg), (BACKGROUND, bg), (EXPOSURES, 0)])
    for function in (3, 6, 11):
        change_gc(c, gc, [(FUNCTION, function)])
        copy_plane(c, bitmap, deep, gc, 2, 1, 65, 8, 9, 2, 1)
        for y in range(8):
            for x in range(65):
                dmodel.paint(9 + x, 2 + y, fg if bmodel.rows[1 + y][2 + x] else bg, function)
        assert get_pixels(c, deep, D, 0, 0, 80, 12) == dmodel.rows, function
    # One plane of the pixels into a bitmap, under each colour pairing.
    bgc = create_gc(c, bitmap, [(EXPOSURES, 0)])
    for one, zero in ((1, 0), (0, 1), (1, 1), (0, 0)):
        change_gc(c, bgc, [(FOREGROUND, one), (BACKGROUND, zero)])
        copy_plane(c, deep, bitmap, bgc, 3, 2, 60, 7, 4, 1, 0x20)
        for y in range(7):
            for x in range(60):
                bmodel.paint(4 + x, 1 + y, one if dmodel.rows[2 + y][3 + x] & 0x20 else zero)
        assert get_pixels(c, bitmap, 1, 0, 0, 70, 9) == bmodel.rows, (one, zero)
    # From a window (across a bank boundary at 8 bits per pixel: row 102 at
    # x = 256) into a bitmap.
    window = c.create_window(c.root, 200, 98, 70, 9, klass=1, values=[(CW_BACK_PIXEL, 0)])
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    put(c, window, create_gc(c, window), Z_PIXMAP, D, 0, 0, 80, 12, encode_z(dmodel.rows, D, bits_per_pixel(D)))
    change_gc(c, bgc, [(FOREGROUND, 1), (BACKGROUND, 0)])
    copy_plane(c, window, bitmap, bgc, 0, 0, 70, 9, 0, 0, 0x08)
    bmodel.rows = [[1 if p & 0x08 else 0 for p in row[:70]] for row in dmodel.rows[:9]]
    assert get_pixels(c, bitmap, 1, 0, 0, 70, 9) == bmodel.rows
    # 8 to 8 within one pixmap: the plane is read before it is overwritten.
    change_gc(c, gc, [(FUNCTION, 3)])
    copy_plane(c, deep, deep, gc, 0, 0, 70, 10, 5, 1, 0x04)
    before = [row[:] for row in dmodel.rows]
    for y in range(10):
        for x in range(70):
            if 5 + x < 80 and 1 + y < 12:
                dmodel.paint(5 + x, 1 + y, fg if before[y][x] & 0x04 else bg)
    assert get_pixels(c, deep, D, 0, 0, 80, 12) == dmodel.rows


@SCREENS
def test_plane_copies_land_past_the_end_of_the_coordinates(corvane, depth, linear):
    c = screen_client(corvane, depth, linear)
    D = depth
    rng = random.Random(6)
    # A child whose x = 32767 lies at the window's x = 40: what can be read of
    # a source from x = -50 lands at 32770 of the child and on.
    window = c.create_window(c.root, 30, 60, 200, 30, klass=1, values=[(CW_BACK_PIXEL, 0x40)])
    far = c.create_window(window, 40 - 32767, 0, 32767 + 150, 30, klass=1, values=[(CW_BACK_PIXEL, 0x40)])
    c.call(MAP_WINDOW, 0, c.pack("I", far))
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    fg, bg = spread(0xE1, D), spread(0x1E, D)
    gc = create_gc(c, far, [(FOREGROUND, fg), (BACKGROUND, bg), (EXPOSURES, 0)])
    model = Model(200, 30, D, 0x40)
    for source_depth, plane, dy, function in ((1, 1, 2, 3), (D, 0x10, 16, 6)):
        source, smodel = filled_pixmap(c, rng, 60, 12, depth=source_depth)
        change_gc(c, gc, [(FUNCTION, function)])
        copy_plane(c, source, far, gc, -50, 0, 110, 12, 32720, dy, plane)
        for y in range(12):
            for x in range(60):
                model.paint(43 + x, dy + y, fg if smodel.rows[y][x] & plane else bg, function)
        assert get_pixels(c, window, D, 0, 0, 200, 30) == model.rows, source_depth
    c.close()


@SCREENS
def test_stippled_fills_of_many_widths(corvane, depth, linear):
    c = screen_client(corvane, depth, linear)
    D = depth
    fg, bg = spread(0xA5, D), spread(0x5A, D)
    rng = random.Random(4)
    window = c.create_window(c.root, 100, 95, 500, 20, klass=1, values=[(CW_BACK_PIXEL, 0x40)])
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    targets = [(window, Model(500, 20, D, 0x40)), (create_pixmap(c, D, 500, 20), Model(500, 20, D, 0))]
    for width in (1, 2, 3, 5, 8, 13, 16, 31, 32, 33, 47, 64, 100):
        bits, _ = filled_pixmap(c, rng, width, 3, depth=1)
        stipple_rows = get_pixels(c, bits, 1, 0, 0, width, 3)
        for style in (2, 3):
            function = rng.choice((3, 6, 11))
            ox, oy = rng.randrange(-40, 40), rng.randrange(-5, 5)
            rectangles = [(rng.randrange(-3, 30), rng.randrange(0, 18), rng.randrange(1, 470), rng.randrange(1, 4))
                          for _ in range(3)]
            for target, model in targets:
                gc = create_gc(c, target, [(FUNCTION, function), (FOREGROUND, fg), (BACKGROUND, bg),
                                           (FILL_STYLE, style), (STIPPLE, bits), (TILE_X, ox & 0xFFFF),
                                           (TILE_Y, oy & 0xFFFF)])
                fill(c, target, gc, rectangles)
                for rx, ry, rw, rh in rectangles:
                    for y in range(max(ry, 0), min(ry + rh, 20)):
                        for x in range(max(rx, 0), min(rx + rw, 500)):
                            on = stipple_rows[(y - oy) % 3][(x - ox) % width]
                            if on or style == 3:
                                model.paint(x, y, fg if on else bg, function)
                assert get_pixels(c, target, D, 0, 0, 500, 20) == model.rows, (width, style, function)
    c.close()


def union_of(events, c, major):
    covered = set()
    for e in events:
        drawable, x, y, w, h, minor, count, got_major = c.unpack("IHHHHHHB", e[4:21])
        assert got_major == major and minor == 0
        covered |= {(x + i, y + j) for i in range(w) for j in range(h)}
    return covered


def test_graphics_expose_reports_what_could_not_be_read(client):
    c = client
    # A window hanging off the right of the screen, partly under a sibling.
    sw = c.root_width
    source = c.create_window(c.root, sw - 30, 40, 50, 30, klass=1, values=[(CW_BACK_PIXEL, 0x11)])
    cover = c.create_window(c.root, sw - 40, 50, 20, 10, klass=1, values=[(CW_BACK_PIXEL, 0x22)])
    c.call(MAP_WINDOW, 0, c.pack("I", source))
    c.call(MAP_WINDOW, 0, c.pack("I", cover))
    target = create_pixmap(c, c.root_depth, 60, 40)
    gc = create_gc(c, target)
    c.take_events()
    copy_area(c, source, target, gc, 0, 0, 50, 30, 5, 4)
    unreadable = {(5 + x, 4 + y) for x in range(50) for y in range(30)
                  if x >= 30 or (sw - 30 + x < sw - 20 and 50 <= 40 + y < 60)}
    assert union_of(c.take_events(GRAPHICS_EXPOSE), c, COPY_AREA) == unreadable
    # CopyPlane paints only what it could read (bit 1 of 0x11 is clear: the
    # background); the rest of the destination keeps its pixels.
    planes = create_pixmap(c, c.root_depth, 60, 40)
    pgc = create_gc(c, planes, [(FOREGROUND, 0x44), (BACKGROUND, 0x33), (EXPOSURES, 0)])
    fill(c, planes, pgc, [(0, 0, 60, 40)])
    copy_plane(c, source, planes, pgc, 0, 0, 50, 30, 5, 4, 0x02)
    assert get_pixels(c, planes, c.root_depth, 0, 0, 60, 40) == [
        [0x33 if 5 <= x < 55 and 4 <= y < 34 and (x, y) not in unreadable else 0x44 for x in range(60)]
        for y in range(40)]
    # Wholly readable: one NoExpose naming the destination.
    copy_area(c, target, target, gc, 0, 0, 10, 10, 20, 20)
    events = c.take_events()
    assert [e[0] & 0x7F for e in events] == [NO_EXPOSE]
    assert c.unpack("IHB", events[0][4:11]) == (target, 0, COPY_AREA)
    # A pixmap source sticking out; and CopyPlane reports under its own opcode.
    copy_plane(c, target, target, gc, 50, 35, 20, 10, 0, 0, 0x01)
    assert union_of(c.take_events(GRAPHICS_EXPOSE), c, COPY_PLANE) == {
        (x, y) for x in range(20) for y in range(10) if x >= 10 or y >= 5}
    # Without graphics exposures nothing is sent.
    change_gc(c, gc, [(EXPOSURES, 0)])
    copy_area(c, source, target, gc, 0, 0, 50, 30, 5, 4)
    assert c.take_events() == []


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_copy_requests_refuse_bad_lengths_drawables_gcs_depths_and_planes(corvane, order):
    server = corvane()
    c = RawClient(server, order)
    deep = create_pixmap(c, c.root_depth, 10, 10)
    bitmap = create_pixmap(c, 1, 10, 10)
    gc = create_gc(c, deep)
    bgc = create_gc(c, bitmap)
    only = c.create_window(c.root, 0, 0, 5, 5)        # InputOnly
    area = lambda src, dst, g, extra=b"": (COPY_AREA, 0, c.pack("IIIhhhhHH", src, dst, g, 0, 0, 0, 0, 4, 4) + extra)
    plane = lambda src, dst, g, p, extra=b"": (
        COPY_PLANE, 0, c.pack("IIIhhhhHHI", src, dst, g, 0, 0, 0, 0, 4, 4, p) + extra)
    cases = [
        (area(deep, deep, gc, b"\0" * 4), BAD_LENGTH, None),
        (plane(deep, deep, gc, 1, b"\0" * 4), BAD_LENGTH, None),
        (area(deep, 0x4321, gc), BAD_DRAWABLE, 0x4321),
        (area(0x4321, deep, gc), BAD_DRAWABLE, 0x4321),
        (area(deep, deep, 0x4321), BAD_GC, 0x4321),
        (area(deep, bitmap, gc), BAD_MATCH, None),          # the GC is not of the destination's depth
        (area(bitmap, deep, gc), BAD_MATCH, deep),          # the source is of another depth
        (area(only, deep, gc), BAD_MATCH, None),
        (area(deep, only, gc), BAD_MATCH, None),
        (plane(deep, deep, gc, 0), BAD_VALUE, 0),
        (plane(deep, deep, gc, 3), BAD_VALUE, 3),
        (plane(deep, deep, gc, 1 << c.root_depth), BAD_VALUE, 1 << c.root_depth),
        (plane(bitmap, deep, gc, 2), BAD_VALUE, 2),
        (plane(0x4321, deep, gc, 1), BAD_DRAWABLE, 0x4321),
    ]
    for request, code, value in cases:
        got = c.error(*request)
        assert got[0] == code, request
        if value is not None:
            assert got[1] == value, request
    # Depths may differ for CopyPlane.
    c.call(*plane(deep, bitmap, bgc, 1))
    c.call(*plane(bitmap, deep, gc, 1))
    c.close()
    assert_serving(server)


@every_depth
def test_copies_at_the_ends_of_the_coordinate_range(client):
    c = client
    D = c.root_depth
    rng = random.Random(5)
    wide, wmodel = filled_pixmap(c, rng, 33000, 1)   # one row fits one request at 32 bits
    small, smodel = filled_pixmap(c, rng, 200, 1)
    gc = create_gc(c, small, [(EXPOSURES, 0)])
    for sx, w, dx in ((32700, 200, 0), (32767, 100, 10), (-32768, 65535, 3), (0, 65535, -32768), (5, 65535, 32767)):
        copy_area(c, wide, small, gc, sx, 0, w, 1, dx, 0)
        # Columns at 32767 and beyond are out of the 16-bit grid's reach.
        model_copy(smodel, wmodel.rows, sx, 0, w, 1, dx, 0,
                   inside=lambda x, y, sx=sx, dx=dx: x - dx + sx < 32767)
        assert get_pixels(c, small, D, 0, 0, 200, 1) == smodel.rows, (sx, w, dx)
    wgc = create_gc(c, wide, [(EXPOSURES, 0)])
    copy_area(c, small, wide, wgc, 0, 0, 200, 1, 32700, 0)
    model_copy(wmodel, smodel.rows, 0, 0, 200, 1, 32700, 0, inside=lambda x, y: x < 32767)
    assert get_pixels(c, wide, D, 32600, 0, 400, 1) == wmodel.area(32600, 0, 400, 1)
    # Every readable source pixel of this plane copy lands beyond the target.
    copy_plane(c, small, small, gc, -32768, -32768, 65535, 65535, 0, 0, 0x80)
    assert get_pixels(c, small, D, 0, 0, 200, 1) == smodel.rows
    copy_plane(c, small, small, gc, 0, 0, 65535, 65535, 0, 0, 0x80)
    smodel.rows = [[0 if p & 0x80 else 1 for p in row] for row in smodel.rows]   # foreground 0, background 1
    assert get_pixels(c, small, D, 0, 0, 200, 1) == smodel.rows
    c.close()
