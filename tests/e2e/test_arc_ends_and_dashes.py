"""Dash boundaries and final points of arcs, through raw requests in both
byte orders on a pixmap and on a window: dashed flat arcs of line width 1
put every dash exactly where its length along the arc ends, also where a
dash starts or ends at 90, 180 or 270 degrees; zero-width arcs drawn with
cap style NotLast leave out their final point and nothing else."""

import pytest

from x_drawing import change_gc, create_gc, create_pixmap, fill, get_pixels
from x_wire import RawClient

POLY_ARC, SET_DASHES, MAP_WINDOW = 68, 58, 8
FUNCTION, FOREGROUND, LINE_WIDTH, LINE_STYLE, CAP_STYLE = 0x1, 0x4, 0x10, 0x20, 0x40
SOLID, ON_OFF, DOUBLE_DASH = 0, 1, 2
NOT_LAST, BUTT = 0, 1
WIDTH, HEIGHT = 130, 80
ROW = 20


def drawables(c):
    pixmap = create_pixmap(c, c.root_depth, WIDTH, HEIGHT)
    window = c.create_window(c.root, 0, 0, WIDTH, HEIGHT, klass=1, values=[(0x2, 0)])
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    return {"pixmap": pixmap, "window": window}


def draw(c, drawable, gc, arcs, values, dashes=None):
    change_gc(c, gc, [(FUNCTION, 3), (FOREGROUND, 0)])
    fill(c, drawable, gc, [(0, 0, WIDTH, HEIGHT)])
    change_gc(c, gc, [(FOREGROUND, 1)] + values)
    if dashes:
        c.call(SET_DASHES, 0, c.pack("IHH", gc, 0, len(dashes)) + bytes(dashes))
    c.call(POLY_ARC, 0, c.pack("II", drawable, gc) + b"".join(c.pack("hhHHhh", *a) for a in arcs))
    rows = get_pixels(c, drawable, c.root_depth, 0, 0, WIDTH, HEIGHT)
    return {(x, y) for y, row in enumerate(rows) for x, v in enumerate(row) if v}


# A flat arc (height 0) along the row, its ends at x = 10 and 110 and its
# 90 and 270 degree points at x = 60: a path of length d along it moves d
# pixels along the row.
FLAT = (10, ROW, 100, 0)
POINT_AT = {0: 110, 90: 60, 180: 10, 270: 60, 360: 110}


def expected_dashes(angle1, extent, dashes):
    """The pixels of the on dashes of a width-1 line: a piece from x = a to
    x = b (a < b) covers the pixels a to b - 1."""
    start, end = POINT_AT[angle1 % 360], POINT_AT[(angle1 + extent) % 360 or (360 if extent else 0)]
    step, length, at, on, i = (1 if end > start else -1), abs(end - start), 0, True, 0
    pixels = set()
    while at < length:
        run = min(dashes[i % len(dashes)], length - at)
        if on:
            a, b = sorted((start + step * at, start + step * (at + run)))
            pixels |= {(x, ROW) for x in range(a, b)}
        at += run
        on, i = not on, i + 1
    return pixels


@pytest.mark.parametrize("order", [b"l", b"B"])
@pytest.mark.parametrize("angle1, extent, dashes", [
    (180, 180, (15, 5, 3, 5)),  # across 270 degrees
    (270, 90, (9, 6)),          # starting at 270 degrees
    (270, 90, (15, 5, 3, 5)),
    (180, 90, (7, 3)),          # ending at 270 degrees
    (0, 180, (25, 5)),          # across 90 degrees, right to left
    (0, 180, (13, 2)),
    (90, 90, (4, 4)),           # from 90 to 180 degrees
    (0, -180, (9, 6)),          # clockwise, across 270 degrees
])
def test_dashes_of_flat_width_1_arcs_end_where_their_lengths_end(server, order, angle1, extent, dashes):
    c = RawClient(server, order)
    expected = expected_dashes(angle1, extent, dashes)
    for kind, drawable in drawables(c).items():
        gc = create_gc(c, drawable)
        got = draw(c, drawable, gc, [FLAT + (angle1 * 64, extent * 64)], [(LINE_WIDTH, 1), (LINE_STYLE, ON_OFF)],
                   dashes)
        assert got == expected, (kind, sorted(x for x, _ in got ^ expected))


@pytest.mark.parametrize("order", [b"l", b"B"])
@pytest.mark.parametrize("arcs, style, final", [
    ([(10, 10, 40, 30, 0, 90 * 64)], SOLID, (30, 10)),
    ([(10, 10, 40, 30, 45 * 64, -120 * 64)], SOLID, (35, 40)),
    ([(60, 10, 40, 40, 180 * 64, 90 * 64)], ON_OFF, (80, 50)),
    ([(60, 10, 40, 40, 180 * 64, 90 * 64)], DOUBLE_DASH, (80, 50)),
    # Two arcs that meet: the shared point stays, the last one's end goes.
    ([(10, 10, 40, 40, 0, 90 * 64), (10, 10, 40, 40, 90 * 64, 90 * 64)], SOLID, (10, 30)),
    ([(10, 10, 40, 40, 0, 90 * 64), (10, 10, 40, 40, 90 * 64, 90 * 64)], ON_OFF, (10, 30)),
    # A whole ellipse has no final point.
    ([(10, 10, 40, 40, 0, 360 * 64)], SOLID, None),
])
def test_zero_width_arcs_with_cap_not_last_leave_out_their_final_point(server, order, arcs, style, final):
    c = RawClient(server, order)
    for kind, drawable in drawables(c).items():
        gc = create_gc(c, drawable)
        values = [(LINE_WIDTH, 0), (LINE_STYLE, style)]
        butt = draw(c, drawable, gc, arcs, values + [(CAP_STYLE, BUTT)], (3, 1) if style else None)
        not_last = draw(c, drawable, gc, arcs, values + [(CAP_STYLE, NOT_LAST)])
        assert butt - not_last == ({final} if final else set()), (kind, sorted(butt ^ not_last))
        assert not_last <= butt, kind
