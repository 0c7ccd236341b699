"""Colormaps through python-xlib and xwd: AllocColor, AllocNamedColor,
QueryColors, LookupColor and StoreColors on the default colormap and on a
new one, their errors, installing a colormap (the DAC, seen on the
monitor, follows it), the raw requests and ColormapNotify in both byte
orders, xwd reading the root window, and colours round trips through the
TrueColor visuals of 16 and 32 bits per pixel."""

import struct
import subprocess

import pytest
from Xlib import X, display, error
from Xlib.protocol import request

from test_screen import hide_cursor, root_visual, snapshot, start
from x_drawing import depth_config
from x_wire import RawClient


def rounded(value, bits):
    """A 16-bit component as a visual with bits per RGB value shows it."""
    return ((value >> (16 - bits)) * 65535) // ((1 << bits) - 1)


@pytest.fixture
def server(corvane):
    return start(corvane)


@pytest.fixture
def client(server):
    d = display.Display(server.display)
    yield d
    d.close()


def installed(screen):
    return [getattr(c, "id", c) for c in screen.root.list_installed_colormaps()]


def copy_and_free(d, cmap):
    """CopyColormapAndFree sent directly: python-xlib's own method names a
    variable it does not have."""
    mid = d.display.allocate_resource_id()
    request.CopyColormapAndFree(display=d.display, mid=mid, src_cmap=cmap.id)
    return d.create_resource_object("colormap", mid)


def round_trip(cmap):
    """A request with a reply, so that earlier errors have arrived."""
    cmap.query_colors([0])


def test_default_colormap_allocates_looks_up_and_queries(client):
    screen = client.screen()
    cmap = screen.default_colormap
    bits = root_visual(client).bits_per_rgb_value
    reply = cmap.alloc_color(0x1234, 0x5678, 0x9ABC)
    assert (reply.red, reply.green, reply.blue) == (rounded(0x1234, bits), rounded(0x5678, bits),
                                                    rounded(0x9ABC, bits))
    again = cmap.alloc_color(0x1234, 0x5678, 0x9ABC)
    assert again.pixel == reply.pixel
    named = cmap.alloc_named_color("Red")
    assert (named.exact_red, named.exact_green, named.exact_blue) == (65535, 0, 0)
    assert (named.screen_red, named.screen_green, named.screen_blue) == (65535, 0, 0)
    looked = cmap.lookup_color("navy blue")
    assert (looked.exact_red, looked.exact_green, looked.exact_blue) == (0, 0, 0x8080)
    assert looked.screen_blue == rounded(0x8080, bits)
    colours = cmap.query_colors([screen.white_pixel, screen.black_pixel, reply.pixel, named.pixel])
    assert [(c.red, c.green, c.blue) for c in colours] == [
        (65535, 65535, 65535), (0, 0, 0), (reply.red, reply.green, reply.blue), (65535, 0, 0)]
    with pytest.raises(error.BadName):
        cmap.lookup_color("no such colour at all")
    with pytest.raises(error.BadValue):
        cmap.query_colors([256])
    # Read-only cells of the default colormap cannot be stored into.
    caught = error.CatchError(error.BadAccess)
    cmap.store_colors([(reply.pixel, 0, 0, 0, X.DoRed | X.DoGreen | X.DoBlue)], onerror=caught)
    round_trip(cmap)
    assert caught.get_error() is not None and caught.get_error().resource_id == reply.pixel
    cmap.free_colors([reply.pixel, reply.pixel, named.pixel], 0)
    round_trip(cmap)


def test_new_colormap_with_writable_cells(client):
    screen = client.screen()
    cmap = screen.root.create_colormap(screen.root_visual, X.AllocNone)
    bits = root_visual(client).bits_per_rgb_value
    cells = cmap.alloc_color_cells(False, 2, 1)
    assert len(cells.pixels) == 2 and len(cells.masks) == 1
    p = cells.pixels[0]
    cmap.store_colors([(p, 0xFFFF, 0x8000, 0, X.DoRed | X.DoGreen | X.DoBlue),
                       (p | cells.masks[0], 0, 0, 0xFFFF, X.DoBlue)])
    cmap.store_named_color("green", cells.pixels[1], X.DoGreen)
    got = cmap.query_colors([p, p | cells.masks[0], cells.pixels[1]])
    assert (got[0].red, got[0].green, got[0].blue) == (65535, rounded(0x8000, bits), 0)
    assert got[1].blue == 65535
    assert got[2].green == rounded(0xFF00, bits)
    plain = cmap.alloc_color(0, 0xFFFF, 0xFFFF)
    assert plain.pixel not in (p, p | cells.masks[0], cells.pixels[1])
    planes = cmap.alloc_color_planes(False, 1, 1, 1, 0)
    assert bin(planes.red_mask).count("1") == 1 and bin(planes.green_mask).count("1") == 1
    # A pixel this client never allocated cannot be freed.
    caught = error.CatchError(error.BadAccess)
    cmap.free_colors([255], 0, onerror=caught)
    round_trip(cmap)
    assert caught.get_error() is not None and caught.get_error().resource_id == 255
    cmap.free_colors(cells.pixels, cells.masks[0])
    cmap.free_colors([plain.pixel], 0)
    # The planes' cells move to the copy with their colour; the original
    # has them no more.
    planes_pixel = planes.pixels[0]
    cmap.store_colors([(planes_pixel, 0x4000, 0x8000, 0xC000, X.DoRed | X.DoGreen | X.DoBlue)])
    copy = copy_and_free(client, cmap)
    moved = copy.query_colors([planes_pixel])[0]
    assert (moved.red, moved.green, moved.blue) == (rounded(0x4000, bits), rounded(0x8000, bits),
                                                    rounded(0xC000, bits))
    caught = error.CatchError(error.BadAccess)
    cmap.free_colors([planes_pixel], 0, onerror=caught)
    round_trip(cmap)
    assert caught.get_error() is not None and caught.get_error().resource_id == planes_pixel
    # A visual the screen does not have: BadMatch, naming the visual.
    caught = error.CatchError(error.BadMatch)
    request.CreateColormap(display=client.display, onerror=caught, alloc=X.AllocNone,
                           mid=client.display.allocate_resource_id(), window=screen.root.id, visual=0x7FFFFFFF)
    round_trip(copy)
    assert caught.get_error() is not None and caught.get_error().resource_id == 0x7FFFFFFF
    copy.free()
    cmap.free()
    with pytest.raises(error.BadColor):
        cmap.query_colors([0])


def test_the_dac_follows_the_installed_colormap(server, client):
    hide_cursor(client)
    screen = client.screen()
    cmap = screen.root.create_colormap(screen.root_visual, X.AllocAll)
    cmap.store_colors([(screen.black_pixel, 0xFFFF, 0, 0, X.DoRed | X.DoGreen | X.DoBlue),
                       (screen.white_pixel, 0, 0, 0xFFFF, X.DoRed | X.DoGreen | X.DoBlue)])
    cmap.install_colormap()
    assert installed(screen) == [cmap.id]
    _, _, rgb, _ = snapshot(server)
    assert set(rgb[i:i + 3] for i in range(0, len(rgb), 3)) == {b"\xff\x00\x00", b"\x00\x00\xff"}
    cmap.uninstall_colormap()
    assert installed(screen) == [screen.default_colormap.id]
    _, _, rgb, _ = snapshot(server)
    assert set(rgb[i:i + 3] for i in range(0, len(rgb), 3)) == {b"\xff\xff\xff", b"\x00\x00\x00"}
    # Freeing an installed colormap gives the screen its default colormap back.
    cmap.install_colormap()
    cmap.free()
    assert installed(screen) == [screen.default_colormap.id]


def test_xwd_writes_the_pixels_getimage_reads(server, client):
    screen = client.screen()
    image = screen.root.get_image(0, 0, screen.width_in_pixels, screen.height_in_pixels, X.ZPixmap, 0xFFFFFFFF)
    out = subprocess.run(["xwd", "-silent", "-root", "-display", server.display], capture_output=True, timeout=30)
    assert out.returncode == 0, out.stderr
    fields = struct.unpack(">25I", out.stdout[:100])
    header_size, height, bytes_per_line, colours = fields[0], fields[5], fields[12], fields[19]
    pixels = out.stdout[header_size + 12 * colours:]
    stride = len(image.data) // height
    for y in range(height):
        assert pixels[y * bytes_per_line:y * bytes_per_line + screen.width_in_pixels] == \
            image.data[y * stride:y * stride + screen.width_in_pixels], y


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_raw_colour_requests_in_both_byte_orders(server, order):
    c = RawClient(server, order)
    reply = c.call(84, 0, c.pack("IHHHH", c.default_colormap, 0xFFFF, 0xFFFF, 0xFFFF, 0))
    assert c.unpack("HHH", reply[8:14]) == (0xFFFF, 0xFFFF, 0xFFFF)
    white, = c.unpack("I", reply[16:20])
    mid = c.new_id()
    c.call(78, 0, c.pack("III", mid, c.root, c.root_visual))
    reply = c.call(86, 0, c.pack("IHH", mid, 2, 1))
    assert c.unpack("HH", reply[8:12]) == (2, 1)
    pixels = c.unpack("II", reply[32:40])
    mask, = c.unpack("I", reply[40:44])
    c.call(89, 0, c.pack("I", mid) + c.pack("IHHHBB", pixels[0], 0xFFFF, 0, 0, 7, 0) +
           c.pack("IHHHBB", pixels[1] | mask, 0, 0xFFFF, 0, 2, 0))
    reply = c.call(91, 0, c.pack("III", mid, pixels[0], pixels[1] | mask))
    assert c.unpack("H", reply[8:10]) == (2,)
    assert c.unpack("HHHHHHHH", reply[32:48])[:7] == (0xFFFF, 0, 0, 0, 0, 0xFFFF, 0)
    assert c.error(91, 0, c.pack("II", mid, 0x1000)) == (2, 0x1000)
    assert c.error(88, 0, c.pack("III", mid, 0x100, pixels[0])) == (2, pixels[0] | 0x100)
    assert c.error(84, 0, c.pack("IHHHH", mid + 99, 0, 0, 0, 0)) == (12, mid + 99)
    # ColormapNotify on the root, which uses the default colormap.
    c.call(2, 0, c.pack("III", c.root, 0x800, 0x800000))
    c.call(81, 0, c.pack("I", mid))
    reply = c.call(83, 0, c.pack("I", c.root))
    assert c.unpack("H", reply[8:10]) == (1,) and c.unpack("I", reply[32:36]) == (mid,)
    c.call(82, 0, c.pack("I", mid))
    notes = [c.unpack("IIBB", e[4:14]) for e in c.take_events(32)]
    assert notes == [(c.root, c.default_colormap, 0, 0), (c.root, c.default_colormap, 0, 1)]
    reply = c.call(91, 0, c.pack("II", c.default_colormap, white))
    assert c.unpack("HHH", reply[32:38]) == (0xFFFF, 0xFFFF, 0xFFFF)
    c.call(79, 0, c.pack("I", mid))
    c.close()


def true_colour(visual, rgb):
    """(pixel, shown rgb) of an AllocColor in a TrueColor visual: each
    component keeps as many top bits as its mask has, shown through the
    visual's bits per RGB value."""
    bits = visual.bits_per_rgb_value
    pixel, shown = 0, []
    for value, mask in zip(rgb, (visual.red_mask, visual.green_mask, visual.blue_mask)):
        top = mask >> ((mask & -mask).bit_length() - 1)
        index = (value * (top + 1)) >> 16
        pixel |= index * (mask & -mask)
        shown.append(rounded(index * 65535 // top, bits))
    return pixel, tuple(shown)


@pytest.mark.parametrize("depth, weight", [(16, None), (16, "555"), (32, None)])
def test_true_colour_round_trips_through_alloc_and_query(corvane, depth, weight):
    server = corvane(config=depth_config(depth), args=["-weight", weight] if weight else [])
    d = display.Display(server.display)
    try:
        screen = d.screen()
        visual = root_visual(d)
        assert visual.visual_class == X.TrueColor and screen.root_depth == depth
        assert visual.green_mask == (0x03E0 if weight else 0x07E0 if depth == 16 else 0xFF00)
        cmap = screen.default_colormap
        for rgb in ((0, 0, 0), (65535, 65535, 65535), (65535, 0, 0), (0, 65535, 0), (0, 0, 65535),
                    (0x1234, 0x5678, 0x9ABC), (0x0800, 0x0400, 0x07FF), (0xFFFF, 0x8000, 0x7FFF), (1, 2, 3)):
            reply = cmap.alloc_color(*rgb)
            pixel, shown = true_colour(visual, rgb)
            assert (reply.pixel, (reply.red, reply.green, reply.blue)) == (pixel, shown), rgb
            queried = cmap.query_colors([pixel])[0]
            assert (queried.red, queried.green, queried.blue) == shown
            assert cmap.alloc_color(*shown).pixel == pixel      # what is shown allocates the same pixel
        # Every value of every component reads back as the visual shows it.
        for mask in (visual.red_mask, visual.green_mask, visual.blue_mask):
            low = mask & -mask
            pixels = [i * low for i in range(mask // low + 1)]
            for p, c in zip(pixels, cmap.query_colors(pixels)):
                value = (p & mask) // low
                expected = rounded(value * 65535 // (mask // low), visual.bits_per_rgb_value)
                assert max(c.red, c.green, c.blue) == expected, hex(p)
        named = cmap.alloc_named_color("Red")
        assert named.pixel == visual.red_mask
        assert (named.screen_red, named.screen_green, named.screen_blue) == (65535, 0, 0)
        assert screen.white_pixel == visual.red_mask | visual.green_mask | visual.blue_mask
        # A pixel with bits outside the masks is no pixel of the colormap.
        if depth == 16:
            with pytest.raises(error.BadValue):
                cmap.query_colors([0x10000])
        with pytest.raises(error.BadValue):
            cmap.query_colors([(visual.red_mask | visual.green_mask | visual.blue_mask) + 1])
        # Its cells are read-only.
        caught = error.CatchError(error.BadAccess)
        cmap.store_colors([(named.pixel, 0, 0, 0, X.DoRed | X.DoGreen | X.DoBlue)], onerror=caught)
        round_trip(cmap)
        assert caught.get_error() is not None
        caught = error.CatchError(error.BadMatch)
        request.CreateColormap(display=d.display, onerror=caught, alloc=X.AllocAll,
                               mid=d.display.allocate_resource_id(), window=screen.root.id, visual=visual.visual_id)
        round_trip(cmap)
        assert caught.get_error() is not None
    finally:
        d.close()
