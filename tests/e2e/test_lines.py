"""Points, lines, dashes, rectangle outlines and polygons through the real
binary, checked pixel by pixel against the reference rasteriser: a
python-xlib client draws on a pixmap (the 8-bit frame buffer) and on a
window (the banked screen at 8 bits per pixel, the linear one at 16 and
32), xlogo draws its logo with FillPoly and the monitor shows it at every
depth, and raw requests in both byte orders meet the checks of
every drawing request, with coordinates at the ends of the 16-bit range."""

import random
import subprocess

import pytest
from Xlib import X

from drawing_reference import Dashes, poly_line, poly_segment, polygon, rectangle_outline, walk, wide_line
from monitor_picture import watch
from corvane_harness import DEFAULT_CONFIG
from x_drawing import DEPTHS, create_gc, create_pixmap, depth_config, get_pixels, xlib_pixels
from x_wire import RawClient, xlib_connect

POLY_POINT, POLY_LINE, POLY_SEGMENT, POLY_RECTANGLE, FILL_POLY = 64, 65, 66, 67, 69
BAD_VALUE, BAD_DRAWABLE, BAD_GC, BAD_LENGTH = 2, 9, 13, 16
FUNCTION, FOREGROUND, BACKGROUND, LINE_STYLE, CAP_STYLE = 0x1, 0x4, 0x8, 0x20, 0x40

WIDTH, HEIGHT = 160, 120

# Where the python-xlib tests draw: (drawable kind, screen depth).
CANVASES = pytest.mark.parametrize("kind, drawing_server", [("pixmap", 8), ("window", 8), ("window", 16),
                                                            ("window", 32)],
                                   indirect=["drawing_server"], ids=["pixmap-8", "window-8", "window-16", "window-32"])


class Canvas:
    """A drawable of WIDTH x HEIGHT cleared to 0 and its model; drawing is by
    xor, so a pixel drawn twice shows."""

    def __init__(self, d, kind):
        self.d = d
        screen = d.screen()
        if kind == "pixmap":
            self.drawable = screen.root.create_pixmap(WIDTH, HEIGHT, screen.root_depth)
        else:
            self.drawable = screen.root.create_window(7, 5, WIDTH, HEIGHT, 0, screen.root_depth,
                                                      background_pixel=0)
            self.drawable.map()
        self.gc = self.drawable.create_gc(foreground=0, function=X.GXcopy)
        self.drawable.fill_rectangle(self.gc, 0, 0, WIDTH, HEIGHT)
        self.gc.change(function=X.GXxor, foreground=0x5A)
        self.model = {}

    def apply(self, pixels, foreground=0x5A, background=0x81):
        for x, y, *odd in pixels:
            if 0 <= x < WIDTH and 0 <= y < HEIGHT:
                self.model[x, y] = self.model.get((x, y), 0) ^ (background if odd and odd[0] else foreground)

    def check(self):
        got = xlib_pixels(self.drawable, WIDTH, HEIGHT)
        wrong = [(x, y) for y in range(HEIGHT) for x in range(WIDTH) if got.get((x, y), 0) != self.model.get((x, y), 0)]
        assert not wrong, wrong[:20]


def random_points(rng, n):
    points = []
    for _ in range(n):
        x, y = rng.randrange(-40, WIDTH + 40), rng.randrange(-30, HEIGHT + 30)
        if rng.random() < 0.15:
            x = rng.choice([-32768, 32767])
        points.append((x, y))
    return points


@CANVASES
def test_lines_dashes_and_polygons_match_the_reference(drawing_server, kind):
    d = xlib_connect(drawing_server.display)
    rng = random.Random(19)
    canvas = Canvas(d, kind)
    gc, drawable = canvas.gc, canvas.drawable
    for round_ in range(24):
        style = [X.LineSolid, X.LineOnOffDash, X.LineDoubleDash][round_ % 3]
        cap = rng.choice([X.CapNotLast, X.CapButt])
        dash_list = [rng.randrange(1, 9) for _ in range(rng.choice([1, 2, 3]))]
        offset = rng.randrange(0, 20)
        gc.change(line_style=style, cap_style=cap, background=0x81, line_width=0)
        gc.set_dashes(offset, dash_list)
        dashes = Dashes(dash_list, offset, style == X.LineDoubleDash) if style != X.LineSolid else None
        points = random_points(rng, rng.randrange(2, 8))
        if round_ % 4 == 1:
            points.append(points[0])
        drawable.poly_line(gc, X.CoordModeOrigin, points)
        canvas.apply(poly_line(points, cap == X.CapNotLast, dashes))
        segments = [tuple(random_points(rng, 1)[0] + random_points(rng, 1)[0]) for _ in range(3)]
        drawable.poly_segment(gc, segments)
        canvas.apply(poly_segment(segments, cap == X.CapNotLast, dashes))
    gc.change(line_style=X.LineSolid, cap_style=X.CapButt)
    relative = [(20, 30), (40, 7), (-15, 33), (0, -20)]
    drawable.poly_line(gc, X.CoordModePrevious, relative)
    canvas.apply(poly_line([(20, 30), (60, 37), (45, 70), (45, 50)]))
    dots = random_points(rng, 30)
    drawable.poly_point(gc, X.CoordModeOrigin, dots)
    canvas.apply(dots)
    for x, y, w, h in [(3, 4, 50, 30), (100, 80, 0, 0), (150, 100, 40, 40)]:
        drawable.poly_rectangle(gc, [(x, y, w, h)])
        canvas.apply(rectangle_outline(x, y, w, h))
    for shape, rule, outline in [
        (X.Convex, X.EvenOddRule, [(10, 60), (70, 65), (40, 110)]),
        (X.Complex, X.EvenOddRule, [(80, 2), (105, 70), (38, 28), (122, 28), (55, 70)]),
        (X.Complex, X.WindingRule, [(90, 40), (140, 110), (60, 75), (155, 60), (95, 118)]),
        (X.Nonconvex, X.EvenOddRule, [(-300, 10), (WIDTH + 300, 20), (60, HEIGHT + 500)]),
    ]:
        gc.change(fill_rule=rule)
        drawable.fill_poly(gc, shape, X.CoordModeOrigin, outline)
        canvas.apply(polygon(outline, rule == X.WindingRule))
    canvas.check()
    d.close()


@CANVASES
def test_wide_lines_match_the_protocol_outline(drawing_server, kind):
    d = xlib_connect(drawing_server.display)
    canvas = Canvas(d, kind)
    gc, drawable = canvas.gc, canvas.drawable
    figures = [
        ([(10, 10), (70, 10)], 3, X.CapButt, X.JoinMiter),
        ([(10, 30), (70, 60)], 7, X.CapProjecting, X.JoinMiter),
        ([(20, 100), (60, 70), (100, 100)], 9, X.CapRound, X.JoinRound),
        ([(90, 20), (150, 30), (95, 50)], 6, X.CapButt, X.JoinMiter),
        ([(110, 60), (150, 62), (112, 64)], 4, X.CapButt, X.JoinMiter),  # sharper than 11 degrees
        ([(100, 75), (140, 75), (140, 110), (100, 110), (100, 75)], 5, X.CapRound, X.JoinBevel),
        ([(-30, 115), (200, 118)], 12, X.CapProjecting, X.JoinMiter),
        ([(40, 45), (40, 45)], 8, X.CapRound, X.JoinMiter),
        ([(20, 20), (60, 50), (60, 50)], 9, X.CapProjecting, X.JoinMiter),  # the cap past a repeated end
        ([(20, 110), (60, 110), (60, 80)], 1, X.CapButt, X.JoinRound),  # a corner neither line holds
        ([(86, 10), (85, 66), (74, 31)], 1, X.CapButt, X.JoinMiter),  # a thin mitre past its corner
        # Double dashes (offset, list) in one colour cover the outline: caps
        # and joins reach past the far ends of lines shorter than half the
        # width, and a closed line has no caps whatever dash it starts with.
        ([(97, 0), (82, 43), (104, 7)], 165, X.CapRound, X.JoinBevel, (0, [2])),
        ([(30, 60), (40, 70), (50, 60), (60, 70)], 80, X.CapButt, X.JoinRound, (0, [5])),
        ([(20, 41), (50, 51), (50, 36)], 31, X.CapButt, X.JoinRound, (0, [18])),
        ([(40, 30), (10, 50), (40, 30)], 40, X.CapProjecting, X.JoinMiter, (11, [9])),
    ]
    for points, lw, cap, join, *dashes in figures:
        outline = wide_line(points, lw, cap, join)
        want = outline.pixels(WIDTH, HEIGHT)
        for function in (X.GXcopy, X.GXxor):
            gc.change(function=X.GXcopy, foreground=0)
            drawable.fill_rectangle(gc, 0, 0, WIDTH, HEIGHT)
            gc.change(function=function, foreground=0x3C, background=0x3C, line_width=lw, cap_style=cap,
                      join_style=join, line_style=X.LineDoubleDash if dashes else X.LineSolid)
            if dashes:
                gc.set_dashes(*dashes[0])
            drawable.poly_line(gc, X.CoordModeOrigin, points)
            lit = xlib_pixels(drawable, WIDTH, HEIGHT)
            got = set(lit)
            assert set(lit.values()) <= {0x3C}  # one coat, also by xor
            differ = {(x, y) for x, y in got ^ want if not outline.near_bevel_edge(x, y)}
            assert not differ, (points, lw, cap, join, sorted(differ)[:10])
    d.close()


def logo_faults(width, rgb):
    """What is wrong with the picture's top left 100 x 100 pixels as xlogo's
    logo: black and white only, the thick stroke from the top left corner to
    the bottom right one, the thin stroke from the top right corner to the
    bottom left one, white between them; every row holds ink, in at most four
    runs."""
    pixel = lambda x, y: rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
    black = sum(1 for y in range(100) for x in range(100) if pixel(x, y) == b"\0\0\0")
    white = sum(1 for y in range(100) for x in range(100) if pixel(x, y) == b"\xff\xff\xff")
    faults = []
    if black + white != 100 * 100 or not 1500 < black < 4500:
        faults.append(("black and white", black, white))
    faults += [("black", x, y) for x, y in [(2, 1), (97, 98), (96, 1), (4, 98), (25, 30), (77, 24)]
               if pixel(x, y) != b"\0\0\0"]
    faults += [("white", x, y) for x, y in [(50, 5), (50, 95), (5, 50), (95, 50), (50, 30), (50, 70)]
               if pixel(x, y) != b"\xff\xff\xff"]
    for y in range(100):
        row = [pixel(x, y) == b"\0\0\0" for x in range(100)]
        runs = sum(1 for x in range(100) if row[x] and (x == 0 or not row[x - 1]))
        if not 1 <= runs <= 4:
            faults.append(("runs", y, runs))
    return faults


@pytest.mark.parametrize("depth", DEPTHS)
def test_xlogo_draws_its_logo_on_the_monitor(corvane, depth):
    config = DEFAULT_CONFIG if depth == 8 else depth_config(depth)
    server = corvane(config=config, env={"CORVANE_MONITOR": "monitor.png"})
    assert server.wait_for_log("Virtual resolution"), server.output()
    logo = subprocess.Popen(["xlogo", "-display", server.display, "-geometry", "100x100+0+0", "-bw", "0",
                             "-bg", "white", "-fg", "black"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        faults = watch(server, logo_faults, logo)
        assert not faults, faults
        assert logo.poll() is None, logo.stderr.read()
    finally:
        logo.kill()
        logo.wait()


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_drawing_requests_check_their_arguments(server, order):
    c = RawClient(server, order)
    pixmap = create_pixmap(c, c.root_depth, 40, 20)
    gc = create_gc(c, pixmap, [(FOREGROUND, 7)])
    head = c.pack("II", pixmap, gc)
    assert c.error(POLY_POINT, 2, head + c.pack("hh", 1, 1)) == (BAD_VALUE, 2)
    assert c.error(POLY_LINE, 5, head + c.pack("hhhh", 0, 0, 5, 5)) == (BAD_VALUE, 5)
    assert c.error(FILL_POLY, 0, head + c.pack("BBxx", 3, 2) + c.pack("hh", 0, 0)) == (BAD_VALUE, 3)
    assert c.error(FILL_POLY, 0, head + c.pack("BBxx", 2, 2) + c.pack("hh", 0, 0)) == (BAD_VALUE, 2)
    assert c.error(FILL_POLY, 0, head)[0] == BAD_LENGTH
    assert c.error(POLY_SEGMENT, 0, head + c.pack("hhhhhh", 0, 0, 1, 1, 2, 2))[0] == BAD_LENGTH
    assert c.error(POLY_RECTANGLE, 0, head + c.pack("hhHHhh", 0, 0, 1, 1, 2, 2))[0] == BAD_LENGTH
    assert c.error(POLY_LINE, 0, c.pack("II", pixmap + 99, gc)) == (BAD_DRAWABLE, pixmap + 99)
    assert c.error(POLY_SEGMENT, 0, c.pack("II", pixmap, gc + 99)) == (BAD_GC, gc + 99)
    assert c.error(POLY_POINT, 0, c.pack("I", pixmap))[0] == BAD_LENGTH
    # Empty lists, one-point lines and a zero-length segment draw as the
    # rules say: nothing, nothing, and its one pixel.
    c.call(POLY_POINT, 0, head)
    c.call(POLY_LINE, 0, head + c.pack("hh", 3, 3))
    c.call(FILL_POLY, 0, head + c.pack("BBxx", 2, 0))
    c.call(POLY_SEGMENT, 0, head + c.pack("hhhh", 9, 9, 9, 9))
    # Segments and points at the ends of the coordinate range.
    c.call(POLY_SEGMENT, 0, head + c.pack("hhhh", -32768, -32768, 32767, 32767) + c.pack("hhhh", 32767, 5, -32768, 5))
    c.call(POLY_POINT, 1, head + c.pack("hhhhhh", 32767, 32767, 1, 1, -30000, -30000))
    want = [[0] * 40 for _ in range(20)]
    for x, y in walk(-32768, -32768, 32767, 32767, 65536) + [(9, 9), (2768, 2768)]:
        if 0 <= x < 40 and 0 <= y < 20:
            want[y][x] = 7
    for x in range(40):
        want[5][x] = 7
    assert get_pixels(c, pixmap, 8, 0, 0, 40, 20) == want
    # A triangle whose corners lie at the ends of the range covers the pixmap.
    other = create_pixmap(c, c.root_depth, 40, 20)
    c.call(FILL_POLY, 0, c.pack("II", other, gc) + c.pack("BBxx", 0, 0) +
           c.pack("hhhhhh", -32768, 0, 32767, 0, 0, 32767))
    assert get_pixels(c, other, 8, 0, 0, 40, 20) == [[7] * 40 for _ in range(20)]
    c.close()
