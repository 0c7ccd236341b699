"""Fonts through the real binary: xlsfonts and xset against the font path,
the path requests (set, get, the default, refused elements), QueryFont
and QueryTextExtents checked against the PCF file itself, a client of the
other byte order, the font and text requests' errors for malformed
input, and text drawn at every depth against the font file's glyphs.  The
server keeps serving after every one."""

import os
import random
import subprocess

import pytest

import font_wire as fw
from pcf_font import PcfFont
from x_drawing import (BACKGROUND, CW_BACK_PIXEL, FOREGROUND, FUNCTION, MAP_WINDOW, PLANE_MASK, Z_PIXMAP, Model,
                       bits_per_pixel, change_gc, create_gc, create_pixmap, encode_z, every_depth, get_pixels, put,
                       random_image, spread)
from x_wire import RawClient, XError

MISC = "/usr/share/fonts/X11/misc/"
TYPE1 = "/usr/share/fonts/X11/Type1"
FIXED_FILE = MISC + "6x13-ISO8859-1.pcf.gz"
FIXED_NAME = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso8859-1"
BAD_VALUE, BAD_FONT, BAD_NAME, BAD_LENGTH = 2, 7, 15, 16
CREATE_PIXMAP, CREATE_GC = 53, 55
GC_FONT = 0x4000


def run(server, *command):
    """Runs an X client on the server's display; its standard output.  The
    clients' exit status is not checked: they end with requests of other
    areas that are not served yet."""
    env = dict(os.environ, DISPLAY=server.display)
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
    return done.stdout


def configured_path():
    return [MISC, "/usr/share/fonts/X11/75dpi/", "/usr/share/fonts/X11/100dpi/", "built-ins"]


@pytest.fixture
def raw(server):
    c = RawClient(server)
    yield c
    c.close()


def test_xlsfonts_lists_the_path_and_matches_patterns(server):
    names = run(server, "xlsfonts").split()
    assert FIXED_NAME in names
    assert "fixed" in names and "cursor" in names
    assert any(n.startswith("-adobe-") for n in names), "the 75dpi and 100dpi fonts"
    fixed = run(server, "xlsfonts", "-fn", "*-fixed-*").split()
    assert FIXED_NAME in fixed
    assert fixed and all("-fixed-" in n for n in fixed)
    long = run(server, "xlsfonts", "-l", "-fn", "*-fixed-*").splitlines()
    assert long[0].split()[:2] == ["DIR", "MIN"]
    row = next(line for line in long if line.endswith(FIXED_NAME))
    assert row.split()[-3:-1] == ["11", "2"], "font ascent and descent"


def test_xset_changes_the_path(server, raw):
    assert "Font Path:" in run(server, "xset", "q")
    assert ",".join(configured_path()) in run(server, "xset", "q")
    run(server, "xset", "fp+", TYPE1)
    assert fw.get_font_path(raw) == configured_path() + [TYPE1]
    assert fw.list_fonts(raw, "-bitstream-courier 10 pitch-*"), "the Type 1 fonts"
    run(server, "xset", "fp", "rehash")
    assert fw.get_font_path(raw) == configured_path() + [TYPE1]
    run(server, "xset", "fp+", "/nonexistent/fonts")
    assert fw.get_font_path(raw) == configured_path() + [TYPE1], "a refused element leaves the path"
    run(server, "xset", "fp", "default")
    assert fw.get_font_path(raw) == configured_path()
    assert fw.list_fonts(raw, "-bitstream-courier 10 pitch-*") == []


def test_font_path_requests_and_their_errors(raw):
    fw.set_font_path(raw, ["built-ins", MISC])
    assert fw.get_font_path(raw) == ["built-ins", MISC]
    for elements, index in (([MISC, "tcp/localhost:7100"], 1), (["/no/such/dir"], 0), ([MISC, ""], 1)):
        with pytest.raises(XError) as e:
            fw.set_font_path(raw, elements)
        assert (e.value.code, e.value.value) == (BAD_VALUE, index)
        assert fw.get_font_path(raw) == ["built-ins", MISC]
    fw.set_font_path(raw, [])
    assert fw.get_font_path(raw) == configured_path()
    # A string that runs past the request.
    assert raw.error(fw.SET_FONT_PATH, 0, raw.pack("H2x", 1) + bytes([40]) + b"abc")[0] == BAD_LENGTH


def test_query_font_matches_the_font_file(raw):
    pcf = PcfFont(FIXED_FILE)
    info = fw.query_font(raw, fw.open_font(raw, "fixed"))
    assert (info.font_ascent, info.font_descent) == (pcf.font_ascent, pcf.font_descent)
    assert (info.min_char, info.max_char, info.min_byte1, info.max_byte1) == (0, 255, 0, 0)
    assert info.default_char == pcf.default_char
    assert info.count == 256
    for code in range(256):
        i = pcf.glyph_index(code)
        expected = pcf.ink_metrics[i].fields() if i is not None else (0, 0, 0, 0, 0)
        assert info.char_infos[code] == expected, code
    ascent, descent, overall_ascent, overall_descent, width, left, right = fw.query_text_extents(
        raw, fw.open_font(raw, FIXED_NAME), b"Hello")
    assert (ascent, descent, width) == (11, 2, 30)
    assert right == 24 + pcf.ink_metrics[pcf.glyph_index(ord("o"))].rsb


def test_a_client_of_the_other_byte_order_reads_the_same_fonts(server, raw):
    swapped = RawClient(server, order=b"B")
    try:
        mine = fw.query_font(raw, fw.open_font(raw, "fixed"))
        theirs = fw.query_font(swapped, fw.open_font(swapped, "fixed"))
        assert theirs.char_infos == mine.char_infos
        assert theirs.properties == mine.properties
        assert (theirs.font_ascent, theirs.max_bounds) == (mine.font_ascent, mine.max_bounds)
        assert fw.get_font_path(swapped) == fw.get_font_path(raw)
        assert fw.list_fonts(swapped, "*-fixed-*", 5) == fw.list_fonts(raw, "*-fixed-*", 5)
        infos = fw.list_fonts_with_info(swapped, "*-fixed-*", 5)
        assert len(infos) == 5
        assert all(info.font_ascent > 0 for _, info in infos)
    finally:
        swapped.close()


def test_listings_keep_to_their_limits(raw):
    assert len(fw.list_fonts(raw, "*", 3)) == 3
    assert fw.list_fonts(raw, "*", 0) == []
    assert len(fw.list_fonts(raw, "*", 65535)) > 1000
    assert fw.list_fonts(raw, "*" * 300, 10) == []
    assert len(fw.list_fonts_with_info(raw, "*-fixed-*", 2)) == 2


def test_malformed_font_and_text_requests_are_refused(raw):
    assert raw.error(fw.OPEN_FONT, 0, raw.pack("IH2x", raw.new_id(), 256) + b"a" * 256)[0] == BAD_NAME
    fid = raw.new_id()
    assert raw.error(fw.OPEN_FONT, 0, raw.pack("IH2x", fid, 7) + b"nothing") == (BAD_NAME, fid)
    assert raw.error(fw.QUERY_FONT, 0, raw.pack("I", fid)) == (BAD_FONT, fid)
    font = fw.open_font(raw, "fixed")
    pixmap, gc = raw.new_id(), raw.new_id()
    raw.call(CREATE_PIXMAP, raw.root_depth, raw.pack("IIHH", pixmap, raw.root, 40, 20))
    raw.call(CREATE_GC, 0, raw.pack("III", gc, pixmap, GC_FONT) + raw.pack("I", font))
    head = raw.pack("IIhh", pixmap, gc, 2, 15)
    # A text element whose characters run past the request.
    assert raw.error(fw.POLY_TEXT8, 0, head + bytes([20, 0]) + b"ab")[0] == BAD_LENGTH
    # A font change cut short, and one to an ID that is no font.
    assert raw.error(fw.POLY_TEXT8, 0, head + b"\x02\x00ab" + b"\xff\x00\x00")[0] == BAD_LENGTH
    assert raw.error(fw.POLY_TEXT8, 0, head + fw.font_item(fid) + b"\x00\x00\x00") == (BAD_FONT, fid)
    # ImageText's count must match the length.
    assert raw.error(fw.IMAGE_TEXT8, 10, head + b"abcd")[0] == BAD_LENGTH
    # Characters outside the font are drawn as its default character.
    fw.poly_text(raw, pixmap, gc, 2, 15, [fw.text_item([0x41, 0xFF], 0)])
    fw.poly_text(raw, pixmap, gc, 2, 15, [fw.text_item([0x41, 0x7FFF, 0xFFFF], 0, wide=True)], wide=True)
    fw.image_text(raw, pixmap, gc, 2, 15, [0xFFFF, 0x1234], wide=True)
    assert fw.list_fonts(raw, "fixed", 1) == ["fixed"], "the server still serves"


def test_fonts_work_again_after_a_server_reset(server):
    for _ in range(2):
        c = RawClient(server)
        fw.set_font_path(c, [MISC, "built-ins"])
        assert fw.query_font(c, fw.open_font(c, "fixed")).font_ascent == 11
        assert "cursor" in fw.list_fonts(c, "cursor", 5)
        # The last client leaving resets the server: the default path comes back.
        c.close()
    c = RawClient(server)
    assert fw.get_font_path(c) == configured_path()
    c.close()
    assert "FreeFontPath" not in server.output(), "element reference counts stay right"


@every_depth
def test_text_draws_the_glyphs_of_the_font_file(drawing_server):
    # PolyText8 and PolyText16 set the ink of each glyph under the GC's
    # function and plane mask; ImageText8 first fills the font's box with the
    # background and takes only the plane mask: on a pixmap and a window, at
    # every depth, against the glyph bitmaps of the PCF file.
    c = RawClient(drawing_server)
    D, B = c.root_depth, bits_per_pixel(c.root_depth)
    pcf = PcfFont(FIXED_FILE)
    font = fw.open_font(c, FIXED_NAME)
    rng = random.Random(43)
    W, H = 120, 40
    for on_window in (False, True):
        if on_window:
            back = spread(0x24, D)
            drawable = c.create_window(c.root, 20, 30, W, H, klass=1, values=[(CW_BACK_PIXEL, back)])
            c.call(MAP_WINDOW, 0, c.pack("I", drawable))
            model = Model(W, H, D, back)
        else:
            drawable = create_pixmap(c, D, W, H)
            start = random_image(rng, W, H, D)
            put(c, drawable, create_gc(c, drawable), Z_PIXMAP, D, 0, 0, W, H, encode_z(start, D, B))
            model = Model(W, H, D)
            model.put(0, 0, start)
        fg, bg = rng.randrange(1 << D), rng.randrange(1 << D)
        gc = create_gc(c, drawable, [(FOREGROUND, fg), (BACKGROUND, bg), (GC_FONT, font)])

        # Two items with a delta between them, starting off the left and top.
        fw.poly_text(c, drawable, gc, -3, 9, [fw.text_item(b"Hello", 0), fw.text_item(b"wor", 4)])
        ink, x = pcf.ink(b"Hello", -3, 9)
        ink |= pcf.ink(b"wor", x + 4, 9)[0]
        for px, py in ink:
            model.paint(px, py, fg)
        assert get_pixels(c, drawable, D, 0, 0, W, H) == model.rows, on_window

        plane_mask = spread(0x3C, D)
        change_gc(c, gc, [(FUNCTION, 6), (PLANE_MASK, plane_mask)])
        fw.poly_text(c, drawable, gc, 30, 25, [fw.text_item([0x41, 0x62, 0x7A], 0, wide=True)], wide=True)
        for px, py in pcf.ink([0x41, 0x62, 0x7A], 30, 25)[0]:
            model.paint(px, py, fg, 6, plane_mask)
        assert get_pixels(c, drawable, D, 0, 0, W, H) == model.rows, on_window

        fw.image_text(c, drawable, gc, 70, 36, b"Xy_")
        ink, end = pcf.ink(b"Xy_", 70, 36)
        model.fill([(70, 36 - pcf.font_ascent, end - 70, pcf.font_ascent + pcf.font_descent)], bg,
                   plane_mask=plane_mask)
        for px, py in ink:
            model.paint(px, py, fg, plane_mask=plane_mask)
        assert get_pixels(c, drawable, D, 0, 0, W, H) == model.rows, on_window
    c.close()
