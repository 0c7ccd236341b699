"""Text drawn by the real binary, pixel for pixel against the glyphs read
from the font files: PolyText8 (with deltas and font changes), ImageText8
and PolyText16 in "fixed", "9x15", a 75dpi, a 100dpi and a two-byte font,
on pixmaps and on windows (partly covered, clipped, across the 64 KiB bank
ends of the banked screen) of the banked and the linear screen at 8 bits
per pixel and of the screens at 16 and 32, and a scalable Type 1 font whose
PolyText and ImageText ink agree."""

import pytest

import font_wire as fw
from pcf_font import PcfFont
from x_drawing import (BACKGROUND, CW_BACK_PIXEL, FOREGROUND, MAP_WINDOW, SET_CLIP, create_gc, create_pixmap,
                       depth_config, fill, get_pixels, start_drawing_server)
from corvane_harness import DEFAULT_CONFIG
from x_wire import RawClient, xlib_connect

MISC, DPI75, DPI100 = "/usr/share/fonts/X11/misc/", "/usr/share/fonts/X11/75dpi/", "/usr/share/fonts/X11/100dpi/"
FONTS = {
    "fixed": MISC + "6x13-ISO8859-1.pcf.gz",
    "9x15": MISC + "9x15-ISO8859-1.pcf.gz",
    "-adobe-helvetica-medium-r-normal--12-120-75-75-p-67-iso8859-1": DPI75 + "helvR12-ISO8859-1.pcf.gz",
    "-adobe-times-bold-i-normal--20-140-100-100-p-98-iso8859-1": DPI100 + "timBI14-ISO8859-1.pcf.gz",
}
JIS = ("-jis-fixed-medium-r-normal--16-150-75-75-c-160-jisx0208.1983-0", MISC + "jiskan16.pcf.gz")
TYPE1 = "/usr/share/fonts/X11/Type1"
FONT = 0x4000
WIDTH, HEIGHT = 230, 40
PAPER, INK, BACK = 0x03, 0x21, 0x44
TEXT = b"Hello, World! fj.|"

_pcf = {}


def pcf(path):
    if path not in _pcf:
        _pcf[path] = PcfFont(path)
    return _pcf[path]


def blank(value=PAPER):
    return [[value] * WIDTH for _ in range(HEIGHT)]


def paint(model, pixels, value, clip=None):
    for x, y in pixels:
        if 0 <= x < WIDTH and 0 <= y < HEIGHT and (clip is None or clip(x, y)):
            model[y][x] = value


def image_model(font, codes, x, y, clip=None):
    """ImageText: the background box (the font's ascent and descent rows,
    the text's advance), then the ink."""
    model = blank()
    ink, end = font.ink(codes, x, y)
    box = {(px, py) for py in range(y - font.font_ascent, y + font.font_descent) for px in range(x, end)}
    paint(model, box, BACK, clip)
    paint(model, ink, INK, clip)
    return model


SCREENS = [("banked", 8), ("linear", 8), ("linear", 16), ("linear", 32)]


@pytest.fixture(params=SCREENS, ids=["%s-%d" % s for s in SCREENS])
def screen(corvane, request):
    kind, depth = request.param
    server = start_drawing_server(corvane, depth_config(depth, linear=kind == "linear"), depth)
    c = RawClient(server)
    yield c
    c.close()


def text_gc(c, drawable, font):
    return create_gc(c, drawable, [(FOREGROUND, INK), (BACKGROUND, BACK), (FONT, font)])


def paper(c, drawable):
    fill(c, drawable, create_gc(c, drawable, [(FOREGROUND, PAPER)]), [(0, 0, WIDTH, HEIGHT)])


def test_text_on_a_pixmap_matches_the_font_files(screen):
    c = screen
    pixmap = create_pixmap(c, c.root_depth, WIDTH, HEIGHT)
    for name in sorted(FONTS):
        font = pcf(FONTS[name])
        gc = text_gc(c, pixmap, fw.open_font(c, name))
        paper(c, pixmap)
        fw.poly_text(c, pixmap, gc, 4, 24, [fw.text_item(TEXT)])
        model = blank()
        paint(model, font.ink(TEXT, 4, 24)[0], INK)
        assert get_pixels(c, pixmap, c.root_depth, 0, 0, WIDTH, HEIGHT) == model, name
        paper(c, pixmap)
        fw.image_text(c, pixmap, gc, 4, 24, TEXT)
        assert get_pixels(c, pixmap, c.root_depth, 0, 0, WIDTH, HEIGHT) == image_model(font, TEXT, 4, 24), name


def test_poly_text_items_move_and_change_fonts(screen):
    c = screen
    fixed, nine = pcf(FONTS["fixed"]), pcf(FONTS["9x15"])
    first, second = fw.open_font(c, "fixed"), fw.open_font(c, "9x15")
    pixmap = create_pixmap(c, c.root_depth, WIDTH, HEIGHT)
    gc = text_gc(c, pixmap, first)
    paper(c, pixmap)
    fw.poly_text(c, pixmap, gc, 3, 20, [fw.text_item(b"Ab", 2), fw.font_item(second), fw.text_item(b"Cd", -3),
                                        fw.text_item(b"", 7), fw.font_item(first), fw.text_item(b"e", 1)])
    model = blank()
    ink, x = fixed.ink(b"Ab", 5, 20)
    paint(model, ink, INK)
    ink, x = nine.ink(b"Cd", x - 3, 20)
    paint(model, ink, INK)
    paint(model, fixed.ink(b"e", x + 7 + 1, 20)[0], INK)
    assert get_pixels(c, pixmap, c.root_depth, 0, 0, WIDTH, HEIGHT) == model
    # The GC keeps the last font of the request.
    fw.image_text(c, pixmap, gc, 3, 35, b"X")
    assert get_pixels(c, pixmap, c.root_depth, 3, 22, 6, 13) == [row[3:9] for row in image_model(fixed, b"X", 3, 35)[22:35]]


def test_two_byte_text_is_row_and_column(screen):
    c = screen
    name, path = JIS
    font = pcf(path)
    fid = fw.open_font(c, name)
    pixmap = create_pixmap(c, c.root_depth, WIDTH, HEIGHT)
    gc = text_gc(c, pixmap, fid)
    paper(c, pixmap)
    codes = [0x2422, 0x3021, 0x4B7E, 0x0041]  # the last one is missing: the default character
    fw.poly_text(c, pixmap, gc, 2, 20, [fw.text_item(codes, 0, wide=True)], wide=True)
    model = blank()
    paint(model, font.ink(codes, 2, 20)[0], INK)
    assert get_pixels(c, pixmap, c.root_depth, 0, 0, WIDTH, HEIGHT) == model
    paper(c, pixmap)
    fw.image_text(c, pixmap, gc, 2, 20, codes, wide=True)
    assert get_pixels(c, pixmap, c.root_depth, 0, 0, WIDTH, HEIGHT) == image_model(font, codes, 2, 20)


def test_text_on_windows_is_clipped_by_siblings_and_clip_rectangles(screen):
    c = screen
    name = "-adobe-times-bold-i-normal--20-140-100-100-p-98-iso8859-1"
    font = pcf(FONTS[name])
    fid = fw.open_font(c, name)
    # Across the first bank end of 640-pixel rows: row 102, x 256.
    window = c.create_window(c.root, 180, 90, WIDTH, HEIGHT, klass=1, values=[(CW_BACK_PIXEL, PAPER)])
    cover = c.create_window(c.root, 180 + 60, 90 + 10, 25, 12, klass=1, values=[(CW_BACK_PIXEL, 0x77)])
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    c.call(MAP_WINDOW, 0, c.pack("I", cover))
    gc = text_gc(c, window, fid)
    covered = {(x, y) for x in range(60, 85) for y in range(10, 22)}

    def visible(x, y):
        return (x, y) not in covered

    for image in (False, True):
        c.call(61, 0, c.pack("IhhHH", window, 0, 0, 0, 0))  # ClearArea: the background again
        if image:
            fw.image_text(c, window, gc, 6, 24, TEXT)
            model = image_model(font, TEXT, 6, 24, visible)
        else:
            fw.poly_text(c, window, gc, 6, 24, [fw.text_item(TEXT)])
            model = blank()
            paint(model, font.ink(TEXT, 6, 24)[0], INK, visible)
        for x, y in covered:
            model[y][x] = 0x77
        assert get_pixels(c, window, c.root_depth, 0, 0, WIDTH, HEIGHT) == model, "image" if image else "poly"
    # Clip rectangles: two boxes in one band cut the glyphs.
    c.call(SET_CLIP, 0, c.pack("Ihh", gc, 0, 0) + c.pack("hhHH", 0, 0, 40, HEIGHT) + c.pack("hhHH", 46, 5, 30, 20))
    c.call(61, 0, c.pack("IhhHH", window, 0, 0, 0, 0))
    fw.poly_text(c, window, gc, 6, 24, [fw.text_item(TEXT)])
    model = blank()

    def clipped(x, y):
        return visible(x, y) and (x < 40 or (46 <= x < 76 and 5 <= y < 25))

    paint(model, font.ink(TEXT, 6, 24)[0], INK, clipped)
    for x, y in covered:
        model[y][x] = 0x77
    assert get_pixels(c, window, c.root_depth, 0, 0, WIDTH, HEIGHT) == model


def test_a_scalable_type1_font_draws_the_same_ink_in_both_requests(screen):
    c = screen
    fw.set_font_path(c, fw.get_font_path(c) + [TYPE1])
    name = fw.list_fonts(c, "-bitstream-courier 10 pitch-medium-r-normal--0-0-0-0-m-0-iso8859-1", 1)[0]
    fid = fw.open_font(c, name.replace("--0-0-0-0-", "--24-0-75-75-"))
    info = fw.query_font(c, fid)
    assert info.font_ascent > 10
    pixmap = create_pixmap(c, c.root_depth, WIDTH, HEIGHT)
    gc = text_gc(c, pixmap, fid)
    paper(c, pixmap)
    fw.poly_text(c, pixmap, gc, 4, 26, [fw.text_item(b"Type 1")])
    poly = get_pixels(c, pixmap, c.root_depth, 0, 0, WIDTH, HEIGHT)
    paper(c, pixmap)
    fw.image_text(c, pixmap, gc, 4, 26, b"Type 1")
    image = get_pixels(c, pixmap, c.root_depth, 0, 0, WIDTH, HEIGHT)
    ink = {(x, y) for y in range(HEIGHT) for x in range(WIDTH) if poly[y][x] == INK}
    assert len(ink) > 50
    assert ink == {(x, y) for y in range(HEIGHT) for x in range(WIDTH) if image[y][x] == INK}
    _, _, _, _, width, left, right = fw.query_text_extents(c, fid, b"Type 1")
    assert all(4 + left <= x < 4 + right for x, _ in ink)
    assert {image[y][x] for y in range(26 - info.font_ascent, 26 + info.font_descent) for x in range(4, 4 + width)} \
        <= {INK, BACK}


def test_terminal_text_with_the_narrow_speed_up_crosses_banks(corvane):
    # A virtual width of 1024 grants the narrow terminal-font glyphs.
    server = corvane(config=DEFAULT_CONFIG.replace('Modes "640x480"', 'Modes "1024x768"'), args=["-verbose"])
    c = RawClient(server)
    try:
        assert c.root_width == 1024
        font = pcf(FONTS["fixed"])
        fid = fw.open_font(c, "fixed")
        # Rows 55 to 94 hold the end of the first 64 KiB bank (row 64).
        window = c.create_window(c.root, 700, 55, WIDTH, HEIGHT, klass=1, values=[(CW_BACK_PIXEL, PAPER)])
        c.call(MAP_WINDOW, 0, c.pack("I", window))
        gc = text_gc(c, window, fid)
        for x in (3, 4, 5, 6):
            c.call(61, 0, c.pack("IhhHH", window, 0, 0, 0, 0))
            fw.image_text(c, window, gc, x, 14, TEXT)
            assert get_pixels(c, window, c.root_depth, 0, 0, WIDTH, HEIGHT) == image_model(font, TEXT, x, 14), x
    finally:
        c.close()
    assert "Generic SpeedUps selected (Flags=0x30)" in server.output()


@pytest.mark.parametrize("depth", [8, 16, 32])
def test_the_monitor_shows_the_text(corvane, depth):
    from test_screen import snapshot  # the monitor's PNG, written on SIGUSR1

    config = DEFAULT_CONFIG if depth == 8 else depth_config(depth)
    server = corvane(config=config, env={"CORVANE_MONITOR": "monitor.png"})
    c = RawClient(server)
    try:
        d = xlib_connect(server.display)
        white, black = d.screen().white_pixel, d.screen().black_pixel
        font = pcf(FONTS["9x15"])
        x0, y0 = 50, 60
        window = c.create_window(c.root, x0, y0, WIDTH, HEIGHT, klass=1, values=[(CW_BACK_PIXEL, white)])
        c.call(MAP_WINDOW, 0, c.pack("I", window))
        gc = create_gc(c, window, [(FOREGROUND, black), (BACKGROUND, white), (FONT, fw.open_font(c, "9x15"))])
        fw.image_text(c, window, gc, 5, 22, TEXT)
        assert get_pixels(c, window, c.root_depth, 0, 0, 1, 1) == [[white]]  # drawn before the picture is taken
        ink = font.ink(TEXT, 5, 22)[0]
        width, _, rgb, _ = snapshot(server)
        for y in range(HEIGHT):
            for x in range(WIDTH):
                at = ((y0 + y) * width + x0 + x) * 3
                expected = b"\x00\x00\x00" if (x, y) in ink else b"\xff\xff\xff"
                assert rgb[at:at + 3] == expected, (x, y)
        d.close()
    finally:
        c.close()


@pytest.mark.parametrize("name", ["fixed", "-adobe-helvetica-medium-r-normal--12-120-75-75-p-67-iso8859-1"])
def test_image_text_past_the_end_of_the_coordinates_fills_all_its_background(screen, name):
    c = screen
    font, fid = pcf(FONTS[name]), fw.open_font(c, name)
    # A child whose x = 32767 lies at the window's x = 40: text from 32747
    # runs on past the end of the child's coordinates.
    window = c.create_window(c.root, 30, 60, WIDTH, HEIGHT, klass=1, values=[(CW_BACK_PIXEL, PAPER)])
    far = c.create_window(window, 40 - 32767, 0, 32767 + 150, HEIGHT, klass=1, values=[(CW_BACK_PIXEL, PAPER)])
    c.call(MAP_WINDOW, 0, c.pack("I", far))
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    fw.image_text(c, far, text_gc(c, far, fid), 32747, 24, TEXT)
    assert get_pixels(c, window, c.root_depth, 0, 0, WIDTH, HEIGHT) == image_model(font, TEXT, 20, 24)


# Fonts with a character inside their range that has no metrics at all (B),
# one with ink (A) and one wider than 32 pixels, so that image text goes
# through the generic background-and-glyphs code; one has no default
# character, the other A.
GAPS_BDF = """STARTFONT 2.1
FONT %s
SIZE 8 75 75
FONTBOUNDINGBOX 40 8 0 -2
STARTPROPERTIES 3
FONT_ASCENT 6
FONT_DESCENT 2
DEFAULT_CHAR %d
ENDPROPERTIES
CHARS 3
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 6 0
BBX 4 3 1 0
BITMAP
F0
90
F0
ENDCHAR
STARTCHAR B
ENCODING 66
SWIDTH 0 0
DWIDTH 0 0
BBX 0 0 0 0
BITMAP
ENDCHAR
STARTCHAR C
ENCODING 67
SWIDTH 500 0
DWIDTH 40 0
BBX 40 1 0 0
BITMAP
FFFFFFFFFF
ENDCHAR
ENDFONT
"""
GAPS = {default: "-corvane-gaps%d-medium-r-normal--8-80-75-75-p-60-iso8859-1" % default for default in (200, 65)}


# (default character, text, the x of each A drawn): a character without
# metrics adds nothing to the background box, also when the text starts
# with one, unless the default character stands in for it.
@pytest.mark.parametrize("default, text, origins", [
    (200, b"B", []), (200, b"BA", [5]), (200, b"BAB", [5]), (200, b"AB", [5]), (200, b"BBA", [5]),
    (65, b"B", [5]), (65, b"BA", [5, 11]), (65, b"ABB", [5, 11, 17])])
def test_image_text_of_characters_without_metrics(corvane, tmp_path, default, text, origins):
    for d, name in GAPS.items():
        (tmp_path / ("gaps%d.bdf" % d)).write_text(GAPS_BDF % (name, d))
    (tmp_path / "fonts.dir").write_text("2\n" + "".join("gaps%d.bdf %s\n" % item for item in GAPS.items()))
    c = RawClient(start_drawing_server(corvane))
    fw.set_font_path(c, [str(tmp_path) + "/"] + fw.get_font_path(c))
    pixmap = create_pixmap(c, c.root_depth, WIDTH, HEIGHT)
    font = fw.open_font(c, GAPS[default])
    gc = text_gc(c, pixmap, font)
    fw.poly_text(c, pixmap, gc, 5, 20, [fw.text_item(b"CCA")])   # earlier text must not widen the box
    paper(c, pixmap)
    fw.image_text(c, pixmap, gc, 5, 20, text)
    model = blank()
    paint(model, {(x, y) for y in range(14, 22) for x in range(5, 5 + 6 * len(origins))}, BACK)
    for x in origins:
        paint(model, {(x + i, y) for y in (17, 19) for i in range(1, 5)} | {(x + 1, 18), (x + 4, 18)}, INK)
    assert get_pixels(c, pixmap, c.root_depth, 0, 0, WIDTH, HEIGHT) == model
    assert fw.query_text_extents(c, font, text)[4] == 6 * len(origins)
