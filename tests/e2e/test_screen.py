"""The SVGA screen through real clients: the set-up block describes it, the
root window is seen by xwininfo and xprop, and what the emulated monitor
shows (its PNG, written on SIGUSR1) is what GetImage and xwd read back, on
the linear and the banked configuration and again after a server reset;
a terminate leaves the card in text mode."""

import os
import signal
import struct
import subprocess
import time
import zlib

import pytest
from Xlib import X, display, error

from corvane_harness import DEFAULT_CONFIG
from x_drawing import LINEAR_CONFIG, XWD_NEEDS_INPUT_FOCUS

# python-xlib reads the keyboard mapping when it connects; the server has no
# keyboard device yet, so the clients here connect without it.
display.Display._update_keymap = lambda self, first, count: None

# The default configuration draws through the 64 KiB window bank by bank;
# LINEAR_CONFIG through the linear frame buffer.
assert LINEAR_CONFIG != DEFAULT_CONFIG


def start(corvane, config=DEFAULT_CONFIG):
    return corvane(config=config, env={"CORVANE_MONITOR": "monitor.png"})


def monitor_path(server):
    return os.path.join(os.path.dirname(server.stderr_path), "monitor.png")


def read_png(path):
    """(width, height, rgb bytes, text chunks) of an 8-bit RGB PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, text = 8, b"", {}
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 2)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"tEXt":
            key, value = body.split(b"\0", 1)
            text[key.decode()] = value.decode()
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = previous[i]
            c = previous[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        out += line
        previous = line
    return width, height, bytes(out), text


def snapshot(server):
    """The monitor's picture, freshly written by the running server."""
    path = monitor_path(server)
    if os.path.exists(path):
        os.unlink(path)
    server.process.send_signal(signal.SIGUSR1)
    deadline = time.monotonic() + 10
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert os.path.exists(path), server.output()
    return read_png(path)


def root_pixels(d):
    """The root window's 8-bit pixels through GetImage, and the screen."""
    screen = d.screen()
    image = screen.root.get_image(0, 0, screen.width_in_pixels, screen.height_in_pixels, X.ZPixmap, 0xFFFFFFFF)
    return image.data, screen.width_in_pixels, screen.height_in_pixels, screen.white_pixel, screen.black_pixel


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


def assert_monitor_shows(server, pixels, width, height, white, black):
    """Every pixel the monitor shows has the colour of its value, white and
    black as the default colormap gives them, in the root weave."""
    assert_picture_shows(snapshot(server), pixels, width, height, white, black)
    stride = len(pixels) // height
    whites = sum(1 for v in pixels[:stride * height] if v == white)
    assert whites == width * height // 4


def assert_picture_shows(picture, pixels, width, height, white, black):
    """The picture is of the 8-bit mode and each pixel has the colour of its
    value, white and black as the default colormap gives them."""
    w, h, rgb, text = picture
    assert (w, h) == (width, height)
    assert text.get("Mode") == "%dx%dx8" % (width, height), text
    assert text.get("Display") == "on", text
    stride = len(pixels) // height
    colours = {}
    for y in range(height):
        for x in range(width):
            value = pixels[y * stride + x]
            colour = rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
            assert colours.setdefault(value, colour) == colour, (x, y, value)
    assert colours[white] == b"\xff\xff\xff", colours
    assert colours[black] == b"\x00\x00\x00", colours


@pytest.fixture(params=["banked", "linear"])
def screen_server(request, corvane):
    server = start(corvane, LINEAR_CONFIG if request.param == "linear" else DEFAULT_CONFIG)
    wanted = "Using linear framebuffer" if request.param == "linear" else "Virtual resolution"
    assert server.wait_for_log(wanted), server.output()
    if request.param == "banked":
        assert "Using linear framebuffer" not in server.log(), server.output()
    return server


def test_the_setup_block_describes_the_screen(corvane):
    server = start(corvane)
    d = display.Display(server.display)
    try:
        screen = d.screen()
        assert (screen.width_in_pixels, screen.height_in_pixels) == (640, 480)
        assert screen.root_depth == 8
        depths = {depth.depth: depth.visuals for depth in screen.allowed_depths}
        assert 8 in depths
        root_visual = [v for v in depths[8] if v.visual_id == screen.root_visual]
        assert len(root_visual) == 1
        assert root_visual[0].visual_class == X.PseudoColor
        assert root_visual[0].colormap_entries == 256
        assert root_visual[0].bits_per_rgb_value == 6
        formats = {(f.depth, f.bits_per_pixel, f.scanline_pad) for f in d.display.info.pixmap_formats}
        assert formats == {(1, 1, 32), (8, 8, 32)}
        assert d.display.info.image_byte_order == X.LSBFirst
        assert d.display.info.bitmap_format_scanline_unit == 32
        assert screen.white_pixel != screen.black_pixel
    finally:
        d.close()


def test_xwininfo_and_xprop_see_the_root_window(corvane):
    server = start(corvane)
    def xwininfo(*args):
        out = subprocess.run(["xwininfo", "-root", *args, "-display", server.display], capture_output=True,
                             text=True, timeout=30)
        assert out.returncode == 0, out.stderr
        return out.stdout

    info = xwininfo()
    assert "(the root window)" in info
    assert "Width: 640" in info and "Height: 480" in info
    assert "Depth: 8" in info
    assert "Visual Class: PseudoColor" in info
    assert "Map State: IsViewable" in info
    tree = xwininfo("-tree")
    assert "Parent window id: 0x0 (none)" in tree
    assert "0 children." in tree
    prop = subprocess.run(["xprop", "-root", "-display", server.display], capture_output=True, text=True,
                          timeout=30)
    assert prop.returncode == 0, prop.stderr


def test_the_monitor_shows_what_getimage_reads(screen_server):
    with Connected(screen_server) as d:
        assert_monitor_shows(screen_server, *root_pixels(d))


@pytest.mark.xfail(strict=True, reason=XWD_NEEDS_INPUT_FOCUS)
def test_xwd_reads_the_pixels_the_monitor_shows(screen_server):
    with Connected(screen_server) as d:
        screen = d.screen()
        out = subprocess.run(["xwd", "-root", "-silent", "-display", screen_server.display], capture_output=True,
                             timeout=30)
        assert out.returncode == 0, out.stderr
        data = out.stdout
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        bits_per_pixel, bytes_per_line, colours = fields[11], fields[12], fields[19]
        assert (width, height, bits_per_pixel) == (640, 480, 8)
        pixels = data[header_size + 12 * colours:]
        assert len(pixels) >= bytes_per_line * height
        assert_monitor_shows(screen_server, pixels[:bytes_per_line * height], width, height, screen.white_pixel,
                             screen.black_pixel)


def test_a_reset_keeps_the_screen_correct(corvane):
    server = start(corvane)
    with Connected(server) as d:
        before = root_pixels(d)
    # The last client closing resets the server; the next generation brings
    # the screen up again without clearing or re-probing.
    with Connected(server) as d:
        after = root_pixels(d)
        assert after == before
        assert_monitor_shows(server, *after)
    assert server.running(), server.output()
    assert server.log().count("Tessary Version") == 1


def text_picture_path(server):
    return os.path.join(os.path.dirname(server.stderr_path), "monitor-text.png")


@pytest.mark.parametrize("config", ["banked", "linear"])
def test_terminate_keeps_the_last_frame_and_gives_the_display_back_in_text_mode(corvane, config):
    server = start(corvane, LINEAR_CONFIG if config == "linear" else DEFAULT_CONFIG)
    d = display.Display(server.display)
    screen = d.screen()
    screen.root.fill_rectangle(screen.root.create_gc(foreground=screen.black_pixel), 100, 50, 40, 30)
    shown = root_pixels(d)       # a round trip: the rectangle is on the screen
    assert shown[0][60 * 640 + 110] == screen.black_pixel
    assert snapshot(server)[3].get("Mode") == "640x480x8"
    os.unlink(monitor_path(server))
    # Ended with the client still there: the last frame shows what it drew.
    assert server.stop() == 0, server.output()
    with pytest.raises(error.ConnectionClosedError):
        d.close()
    # The frame was written as the card left the graphics mode; the text
    # screen the server goes back to is in the second file.
    assert_picture_shows(read_png(monitor_path(server)), *shown)
    assert read_png(text_picture_path(server))[3] == {"Mode": "text", "Display": "on"}
