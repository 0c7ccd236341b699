"""The SVGA screen through real clients: the set-up block describes it, the
root window is seen by xwininfo and xprop, and what the emulated monitor
shows (its PNG, written on SIGUSR1) is what GetImage and xwd read back, on
the linear and the banked configuration at 8 bits per pixel and in true
colour at 16 and 32, and again after a server reset; a terminate leaves the
card in text mode."""

import collections
import os
import struct
import subprocess

import pytest
from Xlib import X, display, error

from corvane_harness import DEFAULT_CONFIG
from monitor_picture import monitor_path, read_png, snapshot
from x_drawing import LINEAR_CONFIG, bits_per_pixel, decode_z, depth_config


# The default configuration draws through the 64 KiB window bank by bank;
# LINEAR_CONFIG through the linear frame buffer, which 16 and 32 bits per
# pixel need.
assert LINEAR_CONFIG != DEFAULT_CONFIG
SCREENS = [("banked", 8), ("linear", 8), ("linear", 16), ("linear", 32)]
SCREEN_IDS = ["%s-%d" % screen for screen in SCREENS]

# What each depth's root visual is: class, colormap entries, bits per RGB
# value and the red, green and blue masks.
VISUALS = {8: (X.PseudoColor, 256, 6, (0, 0, 0)),
           16: (X.TrueColor, 64, 6, (0xF800, 0x07E0, 0x001F)),
           32: (X.TrueColor, 256, 8, (0xFF0000, 0x00FF00, 0x0000FF))}


def start(corvane, config=DEFAULT_CONFIG):
    return corvane(config=config, env={"CORVANE_MONITOR": "monitor.png"})


def root_visual(d):
    screen = d.screen()
    for depth in screen.allowed_depths:
        for visual in depth.visuals:
            if visual.visual_id == screen.root_visual:
                return visual
    raise AssertionError("no root visual")


# What a client knows of the root: its pixel rows, and the screen's depth,
# root visual, white and black.
Root = collections.namedtuple("Root", "rows depth visual white black")


def root_of(d, rows):
    screen = d.screen()
    return Root(rows, screen.root_depth, root_visual(d), screen.white_pixel, screen.black_pixel)


def hide_cursor(d):
    """Gives the root an invisible cursor (a mask of zeros), so that the
    monitor shows the root's own pixels where the pointer is."""
    screen = d.screen()
    bitmap = screen.root.create_pixmap(1, 1, 1)
    bitmap.fill_rectangle(bitmap.create_gc(foreground=0), 0, 0, 1, 1)
    screen.root.change_attributes(cursor=bitmap.create_cursor(bitmap, (0, 0, 0), (0, 0, 0), 0, 0))
    d.sync()


def root_pixels(d):
    """The root window's pixels through GetImage, the cursor hidden so that
    they are what the monitor shows."""
    hide_cursor(d)
    screen = d.screen()
    width, height = screen.width_in_pixels, screen.height_in_pixels
    image = screen.root.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
    return root_of(d, decode_z(image.data, width, height, bits_per_pixel(screen.root_depth)))


class Connected:
    """A client held open while the monitor is looked at: when the last
    client leaves, the server resets and blanks the display while it brings
    the screen up again."""

    def __init__(self, server):
        self.display = display.Display(server.display)

    def __enter__(self):
        return self.display

    def __exit__(self, *exc):
        self.display.close()


def true_colour(pixel, visual):
    """The 8-bit RGB a true-colour pixel shows: each component's bits
    repeated down to fill 8 bits."""
    rgb = b""
    for mask in (visual.red_mask, visual.green_mask, visual.blue_mask):
        bits = bin(mask).count("1")
        value = (pixel & mask) >> ((mask & -mask).bit_length() - 1)
        wide = 0
        for shift in range(8 - bits, -bits, -bits):
            wide |= value << shift if shift >= 0 else value >> -shift
        rgb += bytes([wide & 0xFF])
    return rgb


def assert_monitor_shows(server, root):
    """Every pixel the monitor shows has the colour of its value (through the
    DAC at 8 bits per pixel, by the visual's masks in true colour), white and
    black as the default colormap gives them, in the root weave."""
    assert_picture_shows(snapshot(server), root)
    whites = sum(row.count(root.white) for row in root.rows)
    assert whites == len(root.rows[0]) * len(root.rows) // 4


def assert_picture_shows(picture, root):
    """The picture is of the root's mode and each pixel has the colour of its
    value, white and black as the default colormap gives them."""
    rows, visual, white, black = root.rows, root.visual, root.white, root.black
    width, height = len(rows[0]), len(rows)
    w, h, rgb, text = picture
    assert (w, h) == (width, height)
    assert text.get("Mode") == "%dx%dx%d" % (width, height, bits_per_pixel(root.depth)), text
    assert text.get("Display") == "on", text
    colours = {}
    for y in range(height):
        for x in range(width):
            value = rows[y][x]
            colour = rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
            assert colours.setdefault(value, colour) == colour, (x, y, value)
    if visual.visual_class == X.TrueColor:
        for value, colour in colours.items():
            assert colour == true_colour(value, visual), (hex(value), colour)
    assert colours[white] == b"\xff\xff\xff", colours
    assert colours[black] == b"\x00\x00\x00", colours


def start_screen(corvane, kind, depth):
    server = start(corvane, depth_config(depth, linear=kind == "linear"))
    wanted = "Using linear framebuffer" if kind == "linear" else "Virtual resolution"
    assert server.wait_for_log(wanted), server.output()
    if kind == "banked":
        assert "Using linear framebuffer" not in server.log(), server.output()
    return server


@pytest.fixture(params=SCREENS, ids=SCREEN_IDS)
def screen_server(request, corvane):
    server = start_screen(corvane, *request.param)
    server.depth = request.param[1]
    return server


@pytest.mark.parametrize("depth", sorted(VISUALS))
def test_the_setup_block_describes_the_screen(corvane, depth):
    server = start(corvane, DEFAULT_CONFIG if depth == 8 else depth_config(depth))
    d = display.Display(server.display)
    try:
        screen = d.screen()
        assert (screen.width_in_pixels, screen.height_in_pixels) == (640, 480)
        assert screen.root_depth == depth
        depths = {depth.depth: depth.visuals for depth in screen.allowed_depths}
        assert set(depths) == {1, depth}
        assert depths[1] == []
        visual = root_visual(d)
        assert [v.visual_id for v in depths[depth]].count(visual.visual_id) == 1
        visual_class, entries, bits, masks = VISUALS[depth]
        assert visual.visual_class == visual_class
        assert visual.colormap_entries == entries
        assert visual.bits_per_rgb_value == bits
        assert (visual.red_mask, visual.green_mask, visual.blue_mask) == masks
        formats = {(f.depth, f.bits_per_pixel, f.scanline_pad) for f in d.display.info.pixmap_formats}
        assert formats == {(1, 1, 32), (depth, depth, 32)}
        assert d.display.info.image_byte_order == X.LSBFirst
        assert d.display.info.bitmap_format_scanline_unit == 32
        assert screen.white_pixel != screen.black_pixel
        if visual_class == X.TrueColor:
            assert (screen.white_pixel, screen.black_pixel) == (sum(masks), 0)
    finally:
        d.close()


@pytest.mark.parametrize("depth, visual_class", [(8, "PseudoColor"), (16, "TrueColor"), (32, "TrueColor")])
def test_xwininfo_and_xprop_see_the_root_window(corvane, depth, visual_class):
    server = start(corvane, DEFAULT_CONFIG if depth == 8 else depth_config(depth))
    def xwininfo(*args):
        out = subprocess.run(["xwininfo", "-root", *args, "-display", server.display], capture_output=True,
                             text=True, timeout=30)
        assert out.returncode == 0, out.stderr
        return out.stdout

    info = xwininfo()
    assert "(the root window)" in info
    assert "Width: 640" in info and "Height: 480" in info
    assert "Depth: %d" % depth in info
    assert "Visual Class: %s" % visual_class in info
    assert "Map State: IsViewable" in info
    tree = xwininfo("-tree")
    assert "Parent window id: 0x0 (none)" in tree
    assert "0 children." in tree
    prop = subprocess.run(["xprop", "-root", "-display", server.display], capture_output=True, text=True,
                          timeout=30)
    assert prop.returncode == 0, prop.stderr


def test_the_monitor_shows_what_getimage_reads(screen_server):
    with Connected(screen_server) as d:
        assert_monitor_shows(screen_server, root_pixels(d))


def test_xwd_reads_the_pixels_the_monitor_shows(screen_server):
    with Connected(screen_server) as d:
        hide_cursor(d)
        out = subprocess.run(["xwd", "-root", "-silent", "-display", screen_server.display], capture_output=True,
                             timeout=30)
        assert out.returncode == 0, out.stderr
        data = out.stdout
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height, byte_order = fields[0], fields[4], fields[5], fields[7]
        bits, bytes_per_line, colours = fields[11], fields[12], fields[19]
        assert (width, height, bits) == (640, 480, bits_per_pixel(screen_server.depth))
        pixels = data[header_size + 12 * colours:]
        assert len(pixels) >= bytes_per_line * height
        size, order = bits // 8, "little" if byte_order == X.LSBFirst else "big"
        rows = [[int.from_bytes(pixels[y * bytes_per_line + x * size:y * bytes_per_line + (x + 1) * size], order)
                 for x in range(width)] for y in range(height)]
        assert_monitor_shows(screen_server, root_of(d, rows))


@pytest.mark.parametrize("kind, depth", SCREENS[:1] + SCREENS[2:], ids=SCREEN_IDS[:1] + SCREEN_IDS[2:])
def test_a_reset_keeps_the_screen_correct(corvane, kind, depth):
    server = start_screen(corvane, kind, depth)
    with Connected(server) as d:
        before = root_pixels(d)
    # The last client closing resets the server; the next generation brings
    # the screen up again without clearing or re-probing.
    with Connected(server) as d:
        after = root_pixels(d)
        assert after.rows == before.rows
        assert (after.depth, after.white, after.black) == (before.depth, before.white, before.black)
        assert_monitor_shows(server, after)
    assert server.running(), server.output()
    assert server.log().count("Tessary Version") == 1


def text_picture_path(server):
    return os.path.join(os.path.dirname(server.stderr_path), "monitor-text.png")


@pytest.mark.parametrize("kind, depth", SCREENS, ids=SCREEN_IDS)
def test_terminate_keeps_the_last_frame_and_gives_the_display_back_in_text_mode(corvane, kind, depth):
    server = start_screen(corvane, kind, depth)
    d = display.Display(server.display)
    screen = d.screen()
    assert screen.root_depth == depth
    screen.root.fill_rectangle(screen.root.create_gc(foreground=screen.black_pixel), 100, 50, 40, 30)
    shown = root_pixels(d)       # a round trip: the rectangle is on the screen
    assert shown.rows[60][110] == screen.black_pixel
    assert snapshot(server)[3].get("Mode") == "640x480x%d" % depth
    os.unlink(monitor_path(server))
    # Ended with the client still there: the last frame shows what it drew.
    assert server.stop() == 0, server.output()
    with pytest.raises(error.ConnectionClosedError):
        d.close()
    # The frame was written as the card left the graphics mode; the text
    # screen the server goes back to is in the second file.
    assert_picture_shows(read_png(monitor_path(server)), shown)
    assert read_png(text_picture_path(server))[3] == {"Mode": "text", "Display": "on"}


DISPLAY = '    Subsection "Display"\n        Depth 8\n        Modes "640x480"\n    EndSubsection\n'
assert DISPLAY in LINEAR_CONFIG


def displays(*subsections):
    """The linear configuration with these Display subsections, each a
    block of lines put between Subsection and EndSubsection."""
    blocks = "".join('    Subsection "Display"\n%s        Modes "640x480"\n    EndSubsection\n' % lines
                     for lines in subsections)
    return LINEAR_CONFIG.replace(DISPLAY, blocks)


# (Display subsections, command line) -> (root depth, red, green, blue
# masks), or the fatal message that ends the start-up.
DEPTH_CHOICES = {
    "depth 16 alone": (("        Depth 16\n",), [], (16, 0xF800, 0x07E0, 0x001F)),
    "depth 16 with weight 555": (("        Depth 16\n        Weight 555\n",), [], (16, 0x7C00, 0x03E0, 0x001F)),
    "depth 16 with weight 5 5 5": (("        Depth 16\n        Weight 5 5 5\n",), [], (16, 0x7C00, 0x03E0, 0x001F)),
    "-weight wins over the subsection": (("        Depth 16\n        Weight 555\n",), ["-weight", "565"],
                                         (16, 0xF800, 0x07E0, 0x001F)),
    "depth 32 takes 8 bits a component": (("        Depth 32\n        Weight 565\n",), [],
                                          (32, 0xFF0000, 0x00FF00, 0x0000FF)),
    "-bpp picks the depth-16 subsection": (("        Depth 8\n", "        Depth 16\n"), ["-bpp", "16"],
                                           (16, 0xF800, 0x07E0, 0x001F)),
    "without -bpp the depth-8 subsection": (("        Depth 16\n", "        Depth 8\n"), [], (8, 0, 0, 0)),
    "-bpp 32 takes a depth-24 subsection": (("        Depth 24\n",), ["-bpp", "32"],
                                            (32, 0xFF0000, 0x00FF00, 0x0000FF)),
    "-bpp 16 on a subsection without depth": (("",), ["-bpp", "16"], (16, 0xF800, 0x07E0, 0x001F)),
    "depth 24 alone is no pixel size": (("        Depth 24\n",), [],
                                        "\n(**) SVGA: Unsupported bpp for SVGA server (24)\n"),
    "-bpp with no subsection of its depth": (("        Depth 16\n",), ["-bpp", "32"],
                                             "No \"Display\" subsection for -bpp depth 32\n"),
    "a weight wider than the pixel": (("        Depth 16\n        Weight 666\n",), [],
                                      "SVGA: RGB weight 666 does not fit 16 bits per pixel\n"),
    "a weight with a primary of no bits": (("        Depth 16\n        Weight 5 0 5\n",), [],
                                           "SVGA: RGB weight 505 leaves a primary without bits\n"),
}


@pytest.mark.parametrize("name", list(DEPTH_CHOICES))
def test_the_display_subsection_and_the_options_choose_the_depth(corvane, name):
    subsections, args, expected = DEPTH_CHOICES[name]
    if isinstance(expected, str):
        server = corvane(config=displays(*subsections), args=args, wait_for_port=False)
        assert server.wait() == 1, server.output()
        assert expected in server.log(), server.output()
        return
    server = corvane(config=displays(*subsections), args=args)
    d = display.Display(server.display)
    try:
        visual = root_visual(d)
        assert (d.screen().root_depth, visual.red_mask, visual.green_mask, visual.blue_mask) == expected
        assert {f.depth for f in d.display.info.pixmap_formats} == {1, expected[0]}
    finally:
        d.close()


# What xdpyinfo prints of the screen at each depth: the lines before its
# cursor query, and those of the root visual after it.
XDPYINFO_SCREEN = {
    8: ["depth 8, bits_per_pixel 8, scanline_pad 32", "depths (2):    1, 8", "depth of root window:    8 planes",
        "default number of colormap cells:    256"],
    16: ["depth 16, bits_per_pixel 16, scanline_pad 32", "depths (2):    16, 1", "depth of root window:    16 planes",
         "default number of colormap cells:    64", "preallocated pixels:    black 0, white 65535"],
    32: ["depth 32, bits_per_pixel 32, scanline_pad 32", "depths (2):    32, 1", "depth of root window:    32 planes",
         "default number of colormap cells:    256", "preallocated pixels:    black 0, white 16777215"],
}
XDPYINFO_VISUALS = {
    8: ["class:    PseudoColor", "depth:    8 planes", "available colormap entries:    256",
        "significant bits in color specification:    6 bits"],
    16: ["class:    TrueColor", "depth:    16 planes", "available colormap entries:    64 per subfield",
         "red, green, blue masks:    0xf800, 0x7e0, 0x1f", "significant bits in color specification:    6 bits"],
    32: ["class:    TrueColor", "depth:    32 planes", "available colormap entries:    256 per subfield",
         "red, green, blue masks:    0xff0000, 0xff00, 0xff", "significant bits in color specification:    8 bits"],
}


def xdpyinfo(corvane, depth):
    server = start(corvane, DEFAULT_CONFIG if depth == 8 else depth_config(depth))
    # Its exit status is not looked at: it may end at a request of another
    # area that is not served.
    return subprocess.run(["xdpyinfo", "-display", server.display], capture_output=True, text=True,
                          timeout=30).stdout


@pytest.mark.parametrize("depth", sorted(XDPYINFO_SCREEN))
def test_xdpyinfo_shows_the_depth_and_the_formats(corvane, depth):
    out = xdpyinfo(corvane, depth)
    for line in XDPYINFO_SCREEN[depth]:
        assert line in out, (line, out)


@pytest.mark.parametrize("depth", sorted(XDPYINFO_VISUALS))
def test_xdpyinfo_shows_the_visual_masks(corvane, depth):
    out = xdpyinfo(corvane, depth)
    for line in XDPYINFO_VISUALS[depth]:
        assert line in out, (line, out)
