"""Wide and dashed arcs far larger than what they are drawn on, through the
real binary at every depth: drawn on a small pixmap and on a window through
clip rectangles, an arc lights inside the clip exactly what it lights on a
large pixmap, cropped, and nothing outside it; a request of dashed arcs
thousands of pixels tall with a line width of 32768 is served at once, its
work bounded by the rows the clip leaves rather than by the arcs' size."""

import pytest
from Xlib import X

from x_drawing import every_depth, xlib_pixels
from x_wire import RawClient, xlib_connect

POLY_ARC, GET_IMAGE = 68, 73
SMALL_W, SMALL_H = 120, 90
# Where the small drawables look into the large pixmap.
VIEW_X, VIEW_Y = 150, 110
BIG_W, BIG_H = 420, 320
CLIP = [(8, 6, 70, 50), (90, 20, 25, 64)]

# (x, y, width, height, angle1, angle2) on the large pixmap, line width,
# line style, cap style, join style, raster op, dashes.
CASES = [
    ((100, 60, 220, 200, 0, 23040), 41, X.LineOnOffDash, X.CapRound, X.JoinRound, X.GXcopy, [9, 4]),
    ((-300, -900, 700, 2400, 1000, 20000), 32768, X.LineOnOffDash, X.CapButt, X.JoinMiter, X.GXcopy, [3, 5]),
    ((-30, 40, 500, 3000, 3000, -17000), 900, X.LineDoubleDash, X.CapProjecting, X.JoinBevel, X.GXcopy, [7, 2, 1]),
    ((170, 130, 60, 40, 0, 23040), 32768, X.LineDoubleDash, X.CapButt, X.JoinMiter, X.GXcopy, [2]),
    ((120, 90, 260, 180, 4000, 15000), 60, X.LineOnOffDash, X.CapProjecting, X.JoinMiter, X.GXxor, [13, 6]),
    ((-1500, 100, 3300, 240, 0, 23040), 120, X.LineDoubleDash, X.CapButt, X.JoinRound, X.GXxor, [25, 10]),
    ((200, -2000, 40, 4400, 500, 22000), 700, X.LineOnOffDash, X.CapRound, X.JoinMiter, X.GXcopy, [30, 30]),
    ((140, 100, 150, 150, 7000, 9000), 20000, X.LineSolid, X.CapRound, X.JoinRound, X.GXcopy, [1]),
]


def draw(drawable, width, height, arc, lw, style, cap, join, function, dashes, clip=None):
    gc = drawable.create_gc(foreground=0, function=X.GXcopy)
    drawable.fill_rectangle(gc, 0, 0, width, height)
    gc.change(foreground=0x5A, background=0x27, function=function, line_width=lw, line_style=style,
              cap_style=cap, join_style=join)
    gc.set_dashes(5, dashes)
    if clip:
        gc.set_clip_rectangles(0, 0, clip, X.Unsorted)
    drawable.poly_arc(gc, [arc])
    gc.free()


def inside(x, y, rectangles):
    return any(rx <= x < rx + rw and ry <= y < ry + rh for rx, ry, rw, rh in rectangles)


@every_depth
@pytest.mark.parametrize("case", range(len(CASES)))
def test_a_clipped_wide_arc_lights_what_the_large_one_lights_there(drawing_server, case):
    arc, *style = CASES[case]
    d = xlib_connect(drawing_server.display)
    screen = d.screen()
    big = screen.root.create_pixmap(BIG_W, BIG_H, screen.root_depth)
    draw(big, BIG_W, BIG_H, arc, *style)
    whole = xlib_pixels(big, BIG_W, BIG_H)
    assert whole, "the arc reaches the large pixmap"
    want = {(x - VIEW_X, y - VIEW_Y): v for (x, y), v in whole.items()
            if inside(x - VIEW_X, y - VIEW_Y, [(0, 0, SMALL_W, SMALL_H)])}
    window = screen.root.create_window(30, 20, SMALL_W, SMALL_H, 0, screen.root_depth, background_pixel=0)
    window.map()
    small = screen.root.create_pixmap(SMALL_W, SMALL_H, screen.root_depth)
    moved = (arc[0] - VIEW_X, arc[1] - VIEW_Y) + arc[2:]
    for drawable in (small, window):
        for clip in (None, CLIP):
            draw(drawable, SMALL_W, SMALL_H, moved, *style, clip=clip)
            got = xlib_pixels(drawable, SMALL_W, SMALL_H)
            expected = {xy: v for xy, v in want.items() if clip is None or inside(*xy, clip)}
            assert got == expected, (case, drawable, clip, sorted(set(got.items()) ^ set(expected.items()))[:8])
    d.close()


def test_huge_dashed_arcs_are_served_at_once(server):
    """Forty dashed arcs thousands of pixels tall with a line width of 32768
    on a 64x64 pixmap: each of their thousands of dashes once walked every
    row of the arc (minutes in all); the reply to the next request comes
    well within the client's patience."""
    c = RawClient(server, timeout=30.0)
    d = xlib_connect(server.display)
    pixmap = d.screen().root.create_pixmap(64, 64, d.screen().root_depth)
    gc = pixmap.create_gc(foreground=1, line_width=32768, line_style=X.LineOnOffDash)
    gc.set_dashes(0, [3, 5])
    d.sync()
    arcs = [(-1000 + 7 * i, -3000 + 11 * i, 3000 + i, 6000 + 3 * i, 64 * i, 23040) for i in range(40)]
    c.send(POLY_ARC, 0, c.pack("II", pixmap.id, gc.id) + b"".join(c.pack("hhHHhh", *a) for a in arcs))
    reply = c.call(GET_IMAGE, 2, c.pack("IhhHHI", pixmap.id, 0, 0, 1, 1, 0xFFFFFFFF))
    assert reply[0] == 1
    c.close()
    d.close()
