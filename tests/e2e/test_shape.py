"""SHAPE through the real binary: the requests and their errors in both byte
orders, a shaped window on the screen (what lies outside its bounding
shape shows the window below, what lies between its bounding and clip
shapes shows its border), shapes from a bitmap, and ShapeNotify."""

import pytest

from x_drawing import (CW_BACK_PIXEL, CW_BORDER_PIXEL, FOREGROUND, Z_PIXMAP, create_gc, create_pixmap,
                       get_pixels, put)
from x_extensions import Extension
from x_wire import RawClient

MAP_WINDOW, DESTROY_WINDOW = 8, 4
QUERY_VERSION, RECTANGLES, MASK, COMBINE, OFFSET, QUERY_EXTENTS, SELECT_INPUT, INPUT_SELECTED, GET_RECTANGLES = \
    range(9)
BOUNDING, CLIP = 0, 1
SET, UNION, INTERSECT, SUBTRACT, INVERT = range(5)
BAD_VALUE, BAD_WINDOW, BAD_PIXMAP, BAD_MATCH, BAD_LENGTH = 2, 3, 4, 8, 16

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])


def rectangles_body(c, window, op, kind, rects, dx=0, dy=0, ordering=0):
    return (c.pack("BBBxIhh", op, kind, ordering, window, dx, dy) +
            b"".join(c.pack("hhHH", *r) for r in rects))


def get_rectangles(shape, window, kind):
    c = shape.c
    reply = shape.call(GET_RECTANGLES, c.pack("IB3x", window, kind))
    count, = c.unpack("I", reply[8:12])
    assert c.unpack("I", reply[4:8])[0] == 2 * count
    return reply[1], [c.unpack("hhHH", reply[32 + 8 * i:40 + 8 * i]) for i in range(count)]


@ORDERS
def test_shape_requests_and_their_errors(server, order):
    c = RawClient(server, order)
    shape = Extension(c, "SHAPE")
    assert c.unpack("HH", shape.call(QUERY_VERSION)[8:12]) == (1, 0)
    window = c.create_window(c.root, 10, 10, 100, 50, border=2, klass=1)
    # Unshaped: the default shapes, reported as YXBanded.
    assert get_rectangles(shape, window, BOUNDING) == (3, [(-2, -2, 104, 54)])
    assert get_rectangles(shape, window, CLIP) == (3, [(0, 0, 100, 50)])
    extents = shape.call(QUERY_EXTENTS, c.pack("I", window))
    assert extents[8:10] == b"\0\0"
    assert c.unpack("hhHHhhHH", extents[12:28]) == (-2, -2, 104, 54, 0, 0, 100, 50)

    # Subtracting from the unshaped bounding shape starts from the default.
    shape.call(RECTANGLES, rectangles_body(c, window, SUBTRACT, BOUNDING, [(0, 0, 10, 10)]))
    assert get_rectangles(shape, window, BOUNDING)[1] == [(-2, -2, 104, 2), (-2, 0, 2, 10), (10, 0, 92, 10),
                                                          (-2, 10, 104, 42)]
    assert shape.call(QUERY_EXTENTS, c.pack("I", window))[8] == 1
    # Offset moves it; Combine copies it onto another window.
    shape.call(OFFSET, c.pack("B3xIhh", BOUNDING, window, 5, -1))
    assert get_rectangles(shape, window, BOUNDING)[1][0] == (3, -3, 104, 2)
    other = c.create_window(c.root, 0, 0, 20, 20, klass=1)
    shape.call(COMBINE, c.pack("BBBxIhhI", SET, CLIP, BOUNDING, other, 0, 0, window))
    assert len(get_rectangles(shape, other, CLIP)[1]) == 4

    errors = [
        (RECTANGLES, rectangles_body(c, window, SET, BOUNDING, []) + b"\0" * 12, BAD_LENGTH, None),
        (RECTANGLES, rectangles_body(c, c.id_base | 0x777, SET, BOUNDING, []), BAD_WINDOW, c.id_base | 0x777),
        (RECTANGLES, rectangles_body(c, window, SET, 2, []), BAD_VALUE, 2),
        (RECTANGLES, rectangles_body(c, window, 7, BOUNDING, []), BAD_VALUE, 7),
        (RECTANGLES, rectangles_body(c, window, SET, BOUNDING, [(0, 10, 5, 5), (0, 0, 5, 5)], ordering=3),
         BAD_MATCH, None),
        (MASK, c.pack("BBxxIhhI", SET, BOUNDING, window, 0, 0, c.id_base | 0x778), BAD_PIXMAP, c.id_base | 0x778),
        (MASK, c.pack("BBxxIhhI", SET, BOUNDING, window, 0, 0, create_pixmap(c, 8, 4, 4)), BAD_MATCH, None),
        (OFFSET, c.pack("B3xIhh", 2, window, 0, 0), BAD_VALUE, 2),
        (SELECT_INPUT, c.pack("IB3x", window, 2), BAD_VALUE, 2),
        (QUERY_EXTENTS, c.pack("II", window, 0), BAD_LENGTH, None),
    ]
    for minor, body, code, value in errors:
        got = shape.error(minor, body)
        assert got[0] == code, (minor, got)
        if value is not None:
            assert got[1] == value, (minor, got)


def test_a_shaped_window_shows_the_window_below_and_its_border(drawing_server):
    c = RawClient(drawing_server)
    shape = Extension(c, "SHAPE")
    below = c.create_window(c.root, 10, 10, 40, 40, klass=1, values=[(CW_BACK_PIXEL, 0x11)])
    top = c.create_window(c.root, 20, 20, 20, 20, klass=1, values=[(CW_BACK_PIXEL, 0x22), (CW_BORDER_PIXEL, 0x33)])
    for window in (below, top):
        c.call(MAP_WINDOW, 0, c.pack("I", window))
    assert get_pixels(c, c.root, 8, 20, 20, 20, 20) == [[0x22] * 20] * 20

    # The bounding shape keeps the left half: the right half shows the
    # window below, repainted with its background.
    shape.call(RECTANGLES, rectangles_body(c, top, SET, BOUNDING, [(0, 0, 10, 20)]))
    assert get_pixels(c, c.root, 8, 20, 20, 20, 20) == [[0x22] * 10 + [0x11] * 10] * 20
    # A clip shape inside it: the rest of the bounding shape is border.
    shape.call(RECTANGLES, rectangles_body(c, top, SET, CLIP, [(0, 0, 5, 5)]))
    rows = get_pixels(c, c.root, 8, 20, 20, 20, 20)
    assert rows[:5] == [[0x22] * 5 + [0x33] * 5 + [0x11] * 10] * 5
    assert rows[5:] == [[0x33] * 10 + [0x11] * 10] * 15
    # Removing both shapes brings the whole window back.
    for kind in (BOUNDING, CLIP):
        shape.call(MASK, c.pack("BBxxIhhI", SET, kind, top, 0, 0, 0))
    assert get_pixels(c, c.root, 8, 20, 20, 20, 20) == [[0x22] * 20] * 20


def test_a_bitmap_becomes_the_shape(server):
    c = RawClient(server)
    shape = Extension(c, "SHAPE")
    window = c.create_window(c.root, 0, 0, 32, 8, klass=1)
    bitmap = create_pixmap(c, 1, 32, 8)
    gc = create_gc(c, bitmap, [(FOREGROUND, 1)])
    # Rows of 32 bits, least significant bit first: bits 2-5 on rows 1-2.
    rows = [0] + [0b111100] * 2 + [0] * 5
    put(c, bitmap, gc, Z_PIXMAP, 1, 0, 0, 32, 8, b"".join(c.pack("I", r) for r in rows))
    shape.call(MASK, c.pack("BBxxIhhI", SET, BOUNDING, window, 1, 1, bitmap))
    assert get_rectangles(shape, window, BOUNDING)[1] == [(3, 2, 4, 2)]


@pytest.mark.parametrize("op", [UNION, INTERSECT, SUBTRACT, INVERT], ids=["union", "intersect", "subtract", "invert"])
def test_a_mask_of_none_removes_the_shape_whatever_the_operation(server, op):
    c = RawClient(server)
    shape = Extension(c, "SHAPE")
    window = c.create_window(c.root, 0, 0, 30, 20, border=1, klass=1)
    shape.call(SELECT_INPUT, c.pack("IB3x", window, 1))
    for kind in (BOUNDING, CLIP):
        shape.call(RECTANGLES, rectangles_body(c, window, SET, kind, [(2, 3, 5, 6)]))
        shape.call(MASK, c.pack("BBxxIhhI", op, kind, window, 4, 4, 0))
    assert shape.call(QUERY_EXTENTS, c.pack("I", window))[8:10] == b"\0\0"
    assert get_rectangles(shape, window, BOUNDING)[1] == [(-1, -1, 32, 22)]
    assert get_rectangles(shape, window, CLIP)[1] == [(0, 0, 30, 20)]
    # Each kind is told shaped, then unshaped.
    events = c.take_events(shape.first_event)
    assert [(e[1], e[20]) for e in events] == [(BOUNDING, 1), (BOUNDING, 0), (CLIP, 1), (CLIP, 0)]


@ORDERS
def test_shape_notify_reaches_the_clients_that_selected_it(server, order):
    owner = RawClient(server)
    watcher = RawClient(server, order)
    window = owner.create_window(owner.root, 5, 5, 30, 30, klass=1)
    shape = Extension(watcher, "SHAPE")
    shape.call(SELECT_INPUT, watcher.pack("IB3x", window, 1))
    assert shape.call(INPUT_SELECTED, watcher.pack("I", window))[1] == 1
    changer = Extension(owner, "SHAPE")
    # Union on an unshaped window changes nothing, but is still told.
    changer.call(RECTANGLES, rectangles_body(owner, window, UNION, BOUNDING, [(0, 0, 5, 5)]))
    changer.call(RECTANGLES, rectangles_body(owner, window, SET, CLIP, [(1, 2, 10, 20)]))
    events = watcher.take_events(shape.first_event)
    assert len(events) == 2
    for event in events:
        assert watcher.unpack("I", event[4:8])[0] == window
    assert events[0][1] == BOUNDING and events[0][20] == 0
    assert watcher.unpack("hhHH", events[0][8:16]) == (0, 0, 30, 30)
    assert events[1][1] == CLIP and events[1][20] == 1
    assert watcher.unpack("hhHH", events[1][8:16]) == (1, 2, 10, 20)
    # Destroying the window takes the selection with it.
    owner.call(DESTROY_WINDOW, 0, owner.pack("I", window))
    assert shape.error(INPUT_SELECTED, watcher.pack("I", window))[0] == BAD_WINDOW


# Staircases of rectangles (x, y, width, height) and the bands of their
# union: steps that touch, one box a row; bars one apart under a box that
# covers all but their top row.  Each took the server from seconds to more
# than half a minute and gigabytes, with every client waiting.
STAIRS = 32000
BARS = [(2 * i - STAIRS, 0, 1, i + 1) for i in range(STAIRS)]
STAIRCASES = {
    "rising": ([(i, 0, 1, i + 1) for i in range(STAIRS)], [(y, y, STAIRS - y, 1) for y in range(STAIRS)]),
    "falling": ([(i, 0, 1, STAIRS - i) for i in range(STAIRS)], [(0, y, STAIRS - y, 1) for y in range(STAIRS)]),
    "covered bars": (BARS + [(-STAIRS, 1, 2 * STAIRS - 1, STAIRS)],
                     [(x, 0, 1, 1) for x, _, _, _ in BARS] + [(-STAIRS, 1, 2 * STAIRS - 1, STAIRS)]),
}


@pytest.mark.parametrize("layout", STAIRCASES)
def test_a_staircase_of_rectangles_becomes_its_bands(server, layout):
    rectangles, bands = STAIRCASES[layout]
    c = RawClient(server)
    shape = Extension(c, "SHAPE")
    window = c.create_window(c.root, 0, 0, 640, 480, klass=1)
    shape.call(RECTANGLES, rectangles_body(c, window, SET, BOUNDING, rectangles))
    assert get_rectangles(shape, window, BOUNDING) == (3, bands)
