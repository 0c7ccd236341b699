"""Cursors and the software cursor through real clients: the cursor
requests' errors, the cursor drawn on the monitor where the pointer is while
GetImage reads what lies beneath it, drawing over the cursor and moving it
away, xsetroot's cursors and backgrounds, and a table of every core opcode
answering something other than BadRequest."""

import os
import subprocess
import time

import pytest
from Xlib import X, display

from test_screen import snapshot, start
from x_drawing import create_gc, create_pixmap, fill, get_pixels
from x_wire import RawClient

BAD_REQUEST, BAD_VALUE, BAD_PIXMAP, BAD_CURSOR, BAD_FONT, BAD_MATCH, BAD_LENGTH = 1, 2, 4, 6, 7, 8, 16
CREATE_CURSOR, CREATE_GLYPH_CURSOR, FREE_CURSOR, QUERY_BEST_SIZE = 93, 94, 95, 97
WARP_POINTER, CREATE_WINDOW, MAP_WINDOW, OPEN_FONT = 41, 1, 8, 45
CW_BACK_PIXEL = 0x2


@pytest.fixture
def monitored(corvane):
    return start(corvane)


def test_every_core_opcode_is_served(server):
    c = RawClient(server)
    refused = []
    for opcode in list(range(1, 120)) + [127]:
        packet = c.outcome(c.send(opcode))
        if packet is not None and packet[0] == 0 and packet[1] == BAD_REQUEST:
            refused.append(opcode)
    assert refused == [], " ".join(map(str, refused))
    assert c.outcome(c.send(120))[1] == BAD_REQUEST


def cursor_body(c, cid, source, mask, x, y):
    return c.pack("III6HHH", cid, source, mask, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, x, y)


def test_create_cursor_checks_its_pixmaps_and_hot_spot(server):
    c = RawClient(server)
    source = create_pixmap(c, 1, 16, 8)
    other = create_pixmap(c, 1, 8, 8)
    deep = create_pixmap(c, c.root_depth, 16, 8)
    # The hot spot may lie on the right or bottom edge, not beyond it.
    for x, y in [(0, 0), (16, 0), (0, 8), (16, 8)]:
        cid = c.new_id()
        assert c.call(CREATE_CURSOR, 0, cursor_body(c, cid, source, 0, x, y)) is None
        c.call(FREE_CURSOR, 0, c.pack("I", cid))
    cases = [
        (source, 0, 17, 0, BAD_MATCH, None),
        (source, 0, 0, 9, BAD_MATCH, None),
        (source, other, 0, 0, BAD_MATCH, None),   # a mask of another size
        (source, deep, 0, 0, BAD_MATCH, None),    # a mask of another depth
        (deep, 0, 0, 0, BAD_MATCH, None),         # a source that is no bitmap
        (0x7FFF, 0, 0, 0, BAD_PIXMAP, 0x7FFF),
        (source, 0x7FFE, 0, 0, BAD_PIXMAP, 0x7FFE),
    ]
    for s, m, x, y, code, value in cases:
        cid = c.new_id()
        code_seen, value_seen = c.error(CREATE_CURSOR, 0, cursor_body(c, cid, s, m, x, y))
        assert code_seen == code, (s, m, x, y)
        if value is not None:
            assert value_seen == value
    assert c.error(CREATE_CURSOR, 0, cursor_body(c, c.new_id(), source, 0, 0, 0)[:-4])[0] == BAD_LENGTH
    assert c.error(FREE_CURSOR, 0, c.pack("I", 0x7FFF)) == (BAD_CURSOR, 0x7FFF)


def open_font(c, name):
    fid = c.new_id()
    name = name.encode()
    c.call(OPEN_FONT, 0, c.pack("IH2x", fid, len(name)) + name)
    return fid


def glyph_body(c, cid, font, mask_font, char, mask_char):
    return c.pack("IIIHH6H", cid, font, mask_font, char, mask_char, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF)


def test_glyph_cursors_check_their_fonts_and_characters(server):
    c = RawClient(server)
    font = open_font(c, "cursor")
    fixed = open_font(c, "fixed")
    for mask_font, mask_char in [(font, 1), (0, 0), (fixed, ord("A"))]:
        cid = c.new_id()
        assert c.call(CREATE_GLYPH_CURSOR, 0, glyph_body(c, cid, font, mask_font, 150, mask_char)) is None
        c.call(FREE_CURSOR, 0, c.pack("I", cid))
    cases = [
        (0x7FFF, 0, 0, 0, (BAD_FONT, 0x7FFF)),
        (font, 0x7FFE, 0, 0, (BAD_FONT, 0x7FFE)),
        (font, 0, 0x4000, 0, (BAD_VALUE, 0x4000)),    # beyond the font's characters
        (font, font, 0, 0x4001, (BAD_VALUE, 0x4001)),  # a mask character beyond them
    ]
    for f, m, char, mask_char, expected in cases:
        assert c.error(CREATE_GLYPH_CURSOR, 0, glyph_body(c, c.new_id(), f, m, char, mask_char)) == expected


def test_query_best_size_checks_its_class_and_drawable(server):
    c = RawClient(server)
    input_only = c.create_window(c.root)
    reply = c.call(QUERY_BEST_SIZE, 0, c.pack("IHH", input_only, 20, 30))
    assert c.unpack("HH", reply[8:12])[0] > 0
    assert c.error(QUERY_BEST_SIZE, 1, c.pack("IHH", input_only, 20, 30))[0] == BAD_MATCH
    assert c.error(QUERY_BEST_SIZE, 3, c.pack("IHH", c.root, 20, 30)) == (BAD_VALUE, 3)


# ---------------------------------------------------------------------------
# The software cursor on the monitor.

def warp(c, x, y):
    c.call(WARP_POINTER, 0, c.pack("IIhhHHhh", 0, c.root, 0, 0, 0, 0, x, y))


def pixel_of(picture, x, y):
    width, _, rgb, _ = picture
    return rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]


def marks(picture, box, ground):
    """The points of the box (x1, y1, x2, y2) the monitor shows in another
    colour than the ground."""
    x1, y1, x2, y2 = box
    return {(x, y) for y in range(y1, y2) for x in range(x1, x2) if pixel_of(picture, x, y) != ground}


def plain_window(c, x, y, width, height, pixel):
    wid = c.new_id()
    c.call(CREATE_WINDOW, 0, c.pack("IIhhHHHHIII", wid, c.root, x, y, width, height, 0, 1, 0, CW_BACK_PIXEL,
                                    pixel))
    c.call(MAP_WINDOW, 0, c.pack("I", wid))
    return wid


def test_the_cursor_is_drawn_where_the_pointer_is_and_never_read_back(monitored):
    d = display.Display(monitored.display)
    white, black = d.screen().white_pixel, d.screen().black_pixel
    c = RawClient(monitored)
    # A black window with the pointer in it; the cursor's white outline shows.
    wid = plain_window(c, 100, 100, 200, 200, black)
    warp(c, 200, 200)
    shown = snapshot(monitored)
    ground = pixel_of(shown, 101, 101)
    drawn = marks(shown, (100, 100, 300, 300), ground)
    assert drawn and all(abs(x - 200) <= 16 and abs(y - 200) <= 16 for x, y in drawn)
    assert get_pixels(c, wid, c.root_depth, 0, 0, 200, 200) == [[black] * 200] * 200

    # Drawing over the cursor lands beneath it: the cursor stays on top.
    gc = create_gc(c, wid, [(0x4, white)])
    fill(c, wid, gc, [(80, 80, 40, 40)])
    shown = snapshot(monitored)
    assert marks(shown, (100, 100, 300, 300), ground) - {(x, y) for x in range(180, 220) for y in range(180, 220)} == set()
    assert pixel_of(shown, 181, 181) == pixel_of(shown, 219, 219) != ground
    pixels = get_pixels(c, wid, c.root_depth, 70, 70, 60, 60)
    assert all(pixels[y][x] == (white if 10 <= x < 50 and 10 <= y < 50 else black) for y in range(60) for x in range(60))

    # Moved away, the cursor leaves the drawing whole behind it.
    warp(c, 130, 270)
    moved = snapshot(monitored)
    assert all(pixel_of(moved, x, y) == b"\xff\xff\xff" for x in range(180, 220) for y in range(180, 220))
    drawn = marks(moved, (100, 100, 170, 300), ground)
    assert drawn and all(abs(x - 130) <= 16 and abs(y - 270) <= 16 for x, y in drawn)
    d.close()


QUERY_POINTER, CW_BORDER_PIXEL = 38, 0x8


def test_a_pointer_on_a_border_is_in_that_window_not_in_a_child_reaching_under_it(monitored):
    c = RawClient(monitored)
    black = c.unpack("I", c.call(84, 0, c.pack("IHHH2x", c.default_colormap, 0, 0, 0))[16:20])[0]
    # The parent's inside spans x 110..129, its 10-pixel border 100..139; the
    # child's box (95..154) is cut to the parent's inside.  The child's cursor
    # is empty, the parent shows the root's.
    parent = c.create_window(c.root, 100, 100, 20, 20, 10, 1,
                             values=[(CW_BACK_PIXEL, black), (CW_BORDER_PIXEL, black)])
    empty = create_pixmap(c, 1, 1, 1)
    fill(c, empty, create_gc(c, empty, [(0x4, 0)]), [(0, 0, 1, 1)])
    cursor = c.new_id()
    c.call(CREATE_CURSOR, 0, cursor_body(c, cursor, empty, empty, 0, 0))
    child = c.create_window(parent, -15, 0, 60, 20, 0, 1, values=[(CW_BACK_PIXEL, black), (CW_CURSOR, cursor)])
    c.call(MAP_WINDOW, 0, c.pack("I", child))
    c.call(MAP_WINDOW, 0, c.pack("I", parent))
    for x, y, inside in [(104, 115, False), (136, 115, False), (115, 104, False), (115, 115, True)]:
        warp(c, x, y)
        reply = c.call(QUERY_POINTER, 0, c.pack("I", parent))
        assert c.unpack("I", reply[12:16])[0] == (child if inside else 0), (x, y)
        shown = snapshot(monitored)
        assert bool(marks(shown, (x - 4, y - 4, x + 4, y + 4), b"\0\0\0")) != inside, (x, y)


def xsetroot(server, *args):
    subprocess.run(["xsetroot", "-display", server.display, *args], check=True, timeout=30)


def cursor_shape(server, x, y):
    """The cursor's pixels around (x, y) on a solid root, relative to it."""
    picture = snapshot(server)
    ground = pixel_of(picture, 0, 0)
    return {(px - x, py - y) for px, py in marks(picture, (x - 20, y - 20, x + 20, y + 20), ground)}


def test_xsetroot_changes_the_cursor_and_the_background(monitored, tmp_path):
    keep = display.Display(monitored.display)  # the root keeps its settings while a client stays
    c = RawClient(monitored)
    warp(c, 320, 240)
    xsetroot(monitored, "-solid", "red")
    assert pixel_of(snapshot(monitored), 5, 5) == b"\xff\x00\x00"
    plain = cursor_shape(monitored, 320, 240)
    xsetroot(monitored, "-cursor_name", "watch")
    watch = cursor_shape(monitored, 320, 240)
    assert plain and watch and plain != watch
    bitmap = tmp_path / "stripes.xbm"
    bitmap.write_text("#define s_width 8\n#define s_height 2\nstatic unsigned char s_bits[] = {\n   0xff, 0x00};\n")
    xsetroot(monitored, "-bitmap", str(bitmap))
    picture = snapshot(monitored)
    rows = [pixel_of(picture, 8, y) for y in range(4)]
    assert rows[0] == rows[2] != rows[1] == rows[3]
    keep.close()


CHANGE_WINDOW_ATTRIBUTES, RECOLOR_CURSOR, CREATE_COLORMAP, STORE_COLORS, INSTALL_COLORMAP = 2, 96, 78, 89, 81
CW_CURSOR = 0x4000


def set_root_cursor(c, cursor):
    c.call(CHANGE_WINDOW_ATTRIBUTES, 0, c.pack("III", c.root, CW_CURSOR, cursor))


def reddish(rgb):
    return rgb[0] > 200 and rgb[1] < 60 and rgb[2] < 60


def greenish(rgb):
    return rgb[1] > 200 and rgb[0] < 60 and rgb[2] < 60


def test_a_cursor_65535_pixels_wide_is_drawn_and_taken_away_cut_to_the_screen(monitored):
    c = RawClient(monitored)
    warp(c, 320, 400)
    clean = snapshot(monitored)
    source = create_pixmap(c, 1, 65535, 1)
    fill(c, source, create_gc(c, source, [(0x4, 1)]), [(0, 0, 65535, 1)])
    cursor = c.new_id()
    # Red, the hot spot at its left end: the image reaches far right off the
    # screen (a client can set bits up to x = 32766 only).
    c.call(CREATE_CURSOR, 0, c.pack("III6HHH", cursor, source, 0, 0xFFFF, 0, 0, 0, 0, 0, 0, 0))
    set_root_cursor(c, cursor)
    warp(c, 320, 240)
    line = snapshot(monitored)
    assert all(reddish(pixel_of(line, x, 240)) for x in range(320, 640))
    assert all(pixel_of(line, x, 240) == pixel_of(clean, x, 240) for x in range(0, 320))
    # Recoloured while shown, it is drawn again at once in its new colour.
    c.call(RECOLOR_CURSOR, 0, c.pack("I6H", cursor, 0, 0xFFFF, 0, 0, 0, 0))
    assert all(greenish(pixel_of(snapshot(monitored), x, 240)) for x in range(320, 640, 7))
    warp(c, 320, 100)
    moved = snapshot(monitored)
    assert all(pixel_of(moved, x, 240) == pixel_of(clean, x, 240) for x in range(640))
    assert all(greenish(pixel_of(moved, x, 100)) for x in range(320, 640))


def test_an_inkless_glyph_makes_an_empty_cursor(monitored):
    c = RawClient(monitored)
    fixed = open_font(c, "fixed")
    cursor = c.new_id()
    c.call(CREATE_GLYPH_CURSOR, 0, glyph_body(c, cursor, fixed, fixed, ord(" "), ord(" ")))
    warp(c, 320, 240)
    before = snapshot(monitored)
    set_root_cursor(c, cursor)
    hidden = snapshot(monitored)
    around = [(x, y) for x in range(300, 340) for y in range(220, 260)]
    assert any(pixel_of(before, x, y) != pixel_of(hidden, x, y) for x, y in around)
    # What shows is the root's weave alone: every 4 x 4 cell repeats.
    assert all(pixel_of(hidden, x, y) == pixel_of(hidden, x % 4 + 8, y % 4 + 8) for x, y in around)


def test_the_cursor_takes_its_pixels_from_the_installed_colormap(monitored):
    c = RawClient(monitored)
    warp(c, 320, 240)
    colormap = c.new_id()
    c.call(CREATE_COLORMAP, 1, c.pack("III", colormap, c.root, c.root_visual))
    green = [(pixel, 0, 0xFFFF, 0) for pixel in range(256)]
    green[7], green[9] = (7, 0, 0, 0), (9, 0xFFFF, 0xFFFF, 0xFFFF)
    c.call(STORE_COLORS, 0, c.pack("I", colormap) + b"".join(c.pack("IHHHBx", p, r, g, b, 7) for p, r, g, b in green))
    c.call(INSTALL_COLORMAP, 0, c.pack("I", colormap))
    # Everything the clients drew turns green; the cursor finds its black and
    # white in the new colormap and stays visible.  It is taken off for the
    # change and put back before the server next waits, which may come just
    # after the reply: the picture is taken again until it is back.
    deadline = time.monotonic() + 10
    while True:
        shown = snapshot(monitored)
        around = {pixel_of(shown, x, y) for x in range(300, 340) for y in range(220, 260)}
        if {b"\0\0\0", b"\xff\xff\xff"} <= around or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    assert all(greenish(pixel_of(shown, x, y)) for x in range(0, 640, 9) for y in range(0, 200, 9))
    assert {b"\0\0\0", b"\xff\xff\xff"} <= around


IMAGE_TEXT8, POLY_TEXT8, COPY_AREA, FILL_POLY, POLY_ARC = 76, 74, 62, 69, 68


def assert_monitor_matches(c, server, wid, origin, size, colours, skip=lambda x, y: False):
    """The window's pixels through GetImage, each in the colour the monitor
    shows at its place, except where skip says."""
    picture = snapshot(server)
    pixels = get_pixels(c, wid, c.root_depth, 0, 0, size, size)
    for y in range(size):
        for x in range(size):
            if not skip(x + origin, y + origin):
                assert pixel_of(picture, x + origin, y + origin) == colours[pixels[y][x]], (x, y)


def test_text_and_copies_over_the_cursor_leave_no_trace_of_it(monitored):
    d = display.Display(monitored.display)
    white, black = d.screen().white_pixel, d.screen().black_pixel
    colours = {white: b"\xff\xff\xff", black: b"\0\0\0"}
    c = RawClient(monitored)
    wid = plain_window(c, 100, 100, 120, 120, black)
    warp(c, 160, 160)
    font = open_font(c, "fixed")
    gc = create_gc(c, wid, [(0x4, white), (0x8, black), (0x4000, font)])
    near = lambda x, y: abs(x - 160) <= 16 and abs(y - 160) <= 16
    for opcode in (IMAGE_TEXT8, POLY_TEXT8):
        text = b"XMXMXMX"
        body = c.pack("IIhh", wid, gc, 20, 62) + (text if opcode == IMAGE_TEXT8 else bytes([len(text), 0]) + text)
        c.call(opcode, len(text) if opcode == IMAGE_TEXT8 else 0, body)
        assert_monitor_matches(c, monitored, wid, 100, 120, colours, near)
    # A copy within the window from under the cursor to elsewhere, and back.
    c.call(COPY_AREA, 0, c.pack("IIIhhhhHH", wid, wid, gc, 50, 50, 0, 0, 30, 30))
    c.call(COPY_AREA, 0, c.pack("IIIhhhhHH", wid, wid, gc, 0, 80, 50, 50, 30, 30))
    assert_monitor_matches(c, monitored, wid, 100, 120, colours, near)
    # A polygon in relative coordinates whose 16-bit sums reach across the
    # window (their 32-bit sums stay far to the left), over the cursor.
    c.call(FILL_POLY, 0, c.pack("IIBB2xhhhhhh", wid, gc, 0, 1, -32000, 0, -1000, 0, 0, 200))
    warp(c, 300, 300)
    assert_monitor_matches(c, monitored, wid, 100, 120, colours)
    assert get_pixels(c, wid, c.root_depth, 40, 40, 40, 40) == [[white] * 40] * 40
    d.close()


def test_a_projecting_cap_over_the_cursor_leaves_no_trace_of_it(monitored):
    d = display.Display(monitored.display)
    white, black = d.screen().white_pixel, d.screen().black_pixel
    c = RawClient(monitored)
    wid = plain_window(c, 100, 100, 300, 300, black)
    # An eighth of a circle of radius 20 about (150, 150), 200 wide: the cap
    # at its 45-degree end reaches (160, 12), 18 above the arc's box grown
    # by half the width.
    warp(c, 260, 112)
    gc = create_gc(c, wid, [(0x4, white), (0x10, 200), (0x40, 3), (0x80, 1)])  # CapProjecting, JoinRound
    c.call(POLY_ARC, 0, c.pack("IIhhHHhh", wid, gc, 130, 130, 40, 40, 0, 45 * 64))
    warp(c, 20, 450)
    assert get_pixels(c, wid, c.root_depth, 155, 10, 10, 10) == [[white] * 10] * 10
    d.close()



def connect_after_reset(server):
    """A display on a server that may still be ending its last generation."""
    for _ in range(100):
        try:
            return display.Display(server.display)
        except Exception:
            time.sleep(0.1)
    return display.Display(server.display)


def test_thirty_generations_with_a_cursor_shown_leave_the_server_sound(server):
    # Each close of the only client ends a generation; the software cursor
    # takes its screen records anew in the next one.
    for _ in range(30):
        d = connect_after_reset(server)
        font = d.open_font("cursor")
        cursor = font.create_glyph_cursor(font, 68, 69, (0, 0, 0), (0xFFFF, 0xFFFF, 0xFFFF))
        w = d.screen().root.create_window(10, 10, 60, 60, 0, X.CopyFromParent, background_pixel=1, cursor=cursor)
        w.map()
        w.warp_pointer(30, 30)
        d.sync()
        d.close()
    d = connect_after_reset(server)
    pointer = d.screen().root.query_pointer()
    d.close()
    assert pointer.same_screen
    assert server.running(), server.output()
    # Under the sanitizers, the end of the last generation reports what the
    # generations left behind.
    assert server.stop() == 0, server.output()
    assert "Sanitizer" not in server.stderr() and "runtime error" not in server.stderr(), server.output()
