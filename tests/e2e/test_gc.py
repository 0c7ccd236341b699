"""Graphics contexts through the real binary: CreateGC, ChangeGC, CopyGC,
SetDashes, SetClipRectangles and FreeGC with their errors in both byte
orders, and what a GC's clip, colours and tile do to a rectangle fill read
back with GetImage."""

import numpy
import pytest

from x_drawing import (ARC_MODE, BAD_DRAWABLE, BAD_GC, BAD_ID_CHOICE, BAD_LENGTH, BAD_MATCH, BAD_PIXMAP, BAD_VALUE,
                       CAP_STYLE, CHANGE_GC, CLIP_MASK, COPY_GC, CREATE_GC, DASHES, EXPOSURES, FILL_RULE, FILL_STYLE,
                       FOREGROUND, FREE_GC, FREE_PIXMAP, FUNCTION, JOIN_STYLE, LINE_STYLE, SET_CLIP, SET_DASHES,
                       STIPPLE, SUBWINDOW_MODE, TILE, change_gc, change_gc_body, create_gc, create_pixmap,
                       every_depth, fill, get_pixels)
from x_wire import RawClient


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_gc_requests_check_their_arguments(server, order):
    c = RawClient(server, order)
    gc = create_gc(c, c.root)
    bitmap = create_pixmap(c, 1, 8, 8)
    deep = create_pixmap(c, c.root_depth, 8, 8)
    bitmap_gc = create_gc(c, bitmap)

    bad_values = [
        ((FUNCTION, 16), (BAD_VALUE, 16)),
        ((LINE_STYLE, 3), (BAD_VALUE, 3)),
        ((CAP_STYLE, 4), (BAD_VALUE, 4)),
        ((JOIN_STYLE, 3), (BAD_VALUE, 3)),
        ((FILL_STYLE, 4), (BAD_VALUE, 4)),
        ((FILL_RULE, 2), (BAD_VALUE, 2)),
        ((SUBWINDOW_MODE, 2), (BAD_VALUE, 2)),
        ((EXPOSURES, 2), (BAD_VALUE, 2)),
        ((ARC_MODE, 2), (BAD_VALUE, 2)),
        ((DASHES, 0), (BAD_VALUE, 0)),
        ((TILE, 0x4321), (BAD_PIXMAP, 0x4321)),
        ((TILE, bitmap), (BAD_MATCH, None)),        # another depth
        ((STIPPLE, deep), (BAD_MATCH, None)),       # a stipple has depth 1
        ((CLIP_MASK, deep), (BAD_MATCH, None)),
        ((CLIP_MASK, 0x4321), (BAD_PIXMAP, 0x4321)),
    ]
    for value, (code, error_value) in bad_values:
        for opcode, body in ((CREATE_GC, c.pack("III", c.new_id(), c.root, value[0]) + c.pack("I", value[1])),
                             (CHANGE_GC, change_gc_body(c, gc, [value]))):
            got = c.error(opcode, 0, body)
            assert got[0] == code, (opcode, value, got)
            if error_value is not None:
                assert got[1] == error_value, (opcode, value, got)

    assert c.error(CREATE_GC, 0, c.pack("III", gc, c.root, 0)) == (BAD_ID_CHOICE, gc)
    assert c.error(CREATE_GC, 0, c.pack("III", c.new_id(), 0x4321, 0)) == (BAD_DRAWABLE, 0x4321)
    assert c.error(CREATE_GC, 0, c.pack("III", c.new_id(), c.root, 0x800000) + c.pack("I", 0))[0] == BAD_VALUE
    assert c.error(CREATE_GC, 0, c.pack("III", c.new_id(), c.root, FOREGROUND))[0] == BAD_LENGTH
    assert c.error(CHANGE_GC, 0, change_gc_body(c, 0x4321, [])) == (BAD_GC, 0x4321)
    assert c.error(CHANGE_GC, 0, c.pack("II", gc, FOREGROUND | FUNCTION) + c.pack("I", 1))[0] == BAD_LENGTH
    # The tile and stipple of the right depths are taken.
    c.call(CHANGE_GC, 0, change_gc_body(c, gc, [(TILE, deep), (STIPPLE, bitmap), (FILL_STYLE, 1)]))

    assert c.error(COPY_GC, 0, c.pack("III", gc, bitmap_gc, FOREGROUND))[0] == BAD_MATCH  # another depth
    assert c.error(COPY_GC, 0, c.pack("III", gc, 0x4321, FOREGROUND)) == (BAD_GC, 0x4321)
    assert c.error(COPY_GC, 0, c.pack("III", gc, create_gc(c, c.root), 0x800000)) == (BAD_VALUE, 0x800000)

    dashes = lambda n, data: c.pack("IHH", gc, 0, n) + bytes(data)
    c.call(SET_DASHES, 0, dashes(3, [1, 2, 3]))
    assert c.error(SET_DASHES, 0, dashes(0, []))[0] == BAD_VALUE
    assert c.error(SET_DASHES, 0, dashes(3, [1, 0, 3])) == (BAD_VALUE, 0)
    assert c.error(SET_DASHES, 0, dashes(9, [1] * 4))[0] == BAD_LENGTH

    def clip(*rectangles):
        return c.pack("Ihh", gc, 0, 0) + b"".join(c.pack("hhHH", *r) for r in rectangles)

    c.call(SET_CLIP, 3, clip((0, 0, 5, 5), (10, 0, 5, 5), (0, 5, 20, 2)))     # YXBanded
    c.call(SET_CLIP, 0, clip((10, 10, 5, 5), (0, 0, 5, 5)))                   # Unsorted
    c.call(SET_CLIP, 0, clip())                                                # nothing drawn at all
    assert c.error(SET_CLIP, 4, clip((0, 0, 1, 1))) == (BAD_VALUE, 4)
    assert c.error(SET_CLIP, 1, clip((0, 10, 5, 5), (0, 0, 5, 5)))[0] == BAD_MATCH  # not YSorted
    assert c.error(SET_CLIP, 2, clip((10, 0, 5, 5), (0, 0, 5, 5)))[0] == BAD_MATCH  # not YXSorted
    assert c.error(SET_CLIP, 3, clip((0, 0, 5, 5), (10, 0, 5, 6)))[0] == BAD_MATCH  # band of two heights
    assert c.error(SET_CLIP, 0, clip((0, 0, 5, 5))[:-4])[0] == BAD_LENGTH  # half a rectangle

    c.call(FREE_GC, 0, c.pack("I", gc))
    assert c.error(FREE_GC, 0, c.pack("I", gc)) == (BAD_GC, gc)
    assert c.error(CHANGE_GC, 0, change_gc_body(c, gc, [])) == (BAD_GC, gc)
    assert c.error(FREE_GC, 0, c.pack("II", bitmap_gc, 0))[0] == BAD_LENGTH
    c.close()


@every_depth
@pytest.mark.parametrize("order", [b"l", b"B"])
def test_clip_colours_copies_and_tiles_reach_the_drawing(drawing_server, order):
    c = RawClient(drawing_server, order)
    D = c.root_depth
    target = create_pixmap(c, D, 8, 4)
    gc = create_gc(c, target, [(FOREGROUND, 5)])

    # Clip rectangles relative to the clip origin (2, 1).
    c.call(SET_CLIP, 0, c.pack("Ihh", gc, 2, 1) + c.pack("hhHH", 0, 0, 3, 2))
    fill(c, target, create_gc(c, target, [(FOREGROUND, 0)]), [(0, 0, 8, 4)])
    fill(c, target, gc, [(0, 0, 8, 4)])
    assert get_pixels(c, target, D, 0, 0, 8, 4) == [[0] * 8, [0, 0, 5, 5, 5, 0, 0, 0], [0, 0, 5, 5, 5, 0, 0, 0], [0] * 8]

    # A failing ChangeGC keeps the values before the bad one: the new
    # foreground is in force, the clip after the bad line style is not removed.
    assert c.error(CHANGE_GC, 0, c.pack("II", gc, FOREGROUND | LINE_STYLE | CLIP_MASK) +
                   c.pack("III", 7, 3, 0)) == (BAD_VALUE, 3)
    fill(c, target, gc, [(0, 0, 8, 4)])
    assert get_pixels(c, target, D, 0, 0, 8, 4) == [[0] * 8, [0, 0, 7, 7, 7, 0, 0, 0], [0, 0, 7, 7, 7, 0, 0, 0], [0] * 8]

    # CopyGC takes only the values asked for.
    other = create_gc(c, target, [(FOREGROUND, 9), (FUNCTION, 6)])   # xor
    c.call(COPY_GC, 0, c.pack("III", other, gc, FOREGROUND | CLIP_MASK))
    fill(c, target, gc, [(0, 0, 8, 1)])
    assert get_pixels(c, target, D, 0, 0, 8, 4)[0] == [9] * 8

    # A tile stays with the GC after its pixmap ID is freed.
    tile = create_pixmap(c, D, 2, 1)
    tile_gc = create_gc(c, tile, [(FOREGROUND, 1)])
    fill(c, tile, tile_gc, [(0, 0, 1, 1)])
    change_gc(c, tile_gc, [(FOREGROUND, 2)])
    fill(c, tile, tile_gc, [(1, 0, 1, 1)])
    tiled = create_gc(c, target, [(FILL_STYLE, 1), (TILE, tile)])
    c.call(FREE_PIXMAP, 0, c.pack("I", tile))
    fill(c, target, tiled, [(0, 2, 8, 2)])
    assert get_pixels(c, target, D, 0, 0, 8, 4)[2:] == [[1, 2] * 4] * 2
    c.close()


def test_a_clip_of_a_staircase_of_touching_rectangles(drawing_server):
    # Each rectangle touches the next: row y of the clip runs from x = y on.
    # Uniting them took the server more than ten seconds, every client waiting.
    c = RawClient(drawing_server)
    target = create_pixmap(c, c.root_depth, 640, 480)
    fill(c, target, create_gc(c, target, [(FOREGROUND, 0)]), [(0, 0, 640, 480)])
    gc = create_gc(c, target, [(FOREGROUND, 1)])
    c.call(SET_CLIP, 0, c.pack("Ihh", gc, 0, 0) + b"".join(c.pack("hhHH", i, 0, 1, i + 1) for i in range(32000)))
    fill(c, target, gc, [(0, 0, 640, 480)])
    drawn = numpy.array(get_pixels(c, target, c.root_depth, 0, 0, 640, 480))
    y, x = numpy.indices(drawn.shape)
    assert (drawn == (x >= y)).all()
