"""XIE images in and out of windows and pixmaps through the real binary, raw
clients in both byte orders: client photos in uncompressed layouts drawn
by ExportDrawable and read back by GetImage byte for byte (numpy the
reference) at 8 and 16 bits per pixel, triple photos band by band through
BandSelect, ImportDrawable copying them back out, the planes of a 32-bit
window through ImportDrawablePlane and ExportDrawablePlane (solid and stippled GCs), the monitor picture of an
exported image, covered parts of a window read as the fill value and
reported with ImportObscured, an xlogo window read back, and drawables
freed and made again under their IDs while a flo runs."""

import random
import subprocess
import time

import numpy as np
import pytest

from corvane_harness import DEFAULT_CONFIG
from monitor_picture import snapshot
from test_screen import assert_picture_shows, hide_cursor, root_of
from x_drawing import (BACKGROUND, CREATE_PIXMAP, CW_BACK_PIXEL, FILL_STYLE, FOREGROUND, MAP_WINDOW, STIPPLE, XY_BITMAP,
                       Z_PIXMAP, create_gc, create_pixmap, fill, get_pixels, put)
from x_wire import RawClient, xlib_connect
from xie_client import (ELEMENT_TYPE, PHOTOFLO_DONE, PHOTOFLO_ERROR, XieClient, encode_single, single_params,
                        triple_params)

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])
CW_BACKING_STORE = 0x40
FREE_PIXMAP, FREE_GC = 54, 60
FILL_STIPPLED = 2


class Session:
    """One raw connection with XIE, a photospace and a counter of flos."""

    def __init__(self, server, order=b"l"):
        self.c = RawClient(server, order)
        self.xie = XieClient(self.c)
        self.space = self.c.new_id()
        assert self.xie.create("Photospace", self.space) is None

    def run(self, elements, data=None, cuts=(), element=1):
        """Executes the flo (sending `data` to `element` in pieces); the
        Flo errors and the PhotofloDone outcomes.  The other XIE events are
        kept in `events`."""
        flo = self.c.new_id()
        packets = [self.xie.execute_immediate(self.space, flo, elements)]
        if data is not None:
            packets += self.xie.put_in_pieces(self.space, flo, element, data, cuts)
        errors = [self.xie.flo_error_of(p) for p in packets if p is not None]
        events = self.xie.events()
        self.events = [e for e in events if e.name != "PhotofloDone"]
        return errors, [e.detail for e in events if e.name == "PhotofloDone"]

    def ok(self, elements, data=None, cuts=(), element=1):
        errors, done = self.run(elements, data, cuts, element)
        assert (errors, done) == ([], [PHOTOFLO_DONE]), errors

    def photo(self, width, height, levels, params, notify=0):
        return self.xie.element("ImportClientPhoto", notify=notify, data_class=1, width=(width,), height=(height,),
                                levels=(levels,), technique="UNCOMPRESSED-SINGLE", params=params)

    def window(self, x, y, width, height, background=0, values=()):
        c = self.c
        window = c.create_window(c.root, x, y, width, height, klass=1,
                                 values=[(CW_BACK_PIXEL, background)] + list(values))
        c.call(MAP_WINDOW, 0, c.pack("I", window))
        return window


def pixels(session, drawable, depth, width, height):
    return np.array(get_pixels(session.c, drawable, depth, 0, 0, width, height))


def dtype_of(depth):
    return np.uint8 if depth <= 8 else np.uint16


# The layout each depth's image is sent in: 8 bits with a left pad and
# MSFirst fill, lines padded to 4 bytes; 16 bits most significant byte
# first, lines padded to 2.
LAYOUTS = {8: dict(stride=8, fill=2, pixel=1, left_pad=8, pad=4), 16: dict(stride=16, fill=1, pixel=2, pad=2)}


@pytest.mark.parametrize("drawing_server", [8, 16], indirect=True, ids=lambda d: "depth%d" % d)
@ORDERS
def test_client_photos_reach_windows_and_pixmaps_and_come_back(drawing_server, order):
    s = Session(drawing_server, order)
    c, xie, depth = s.c, s.xie, s.c.root_depth
    rng = np.random.default_rng(depth + len(order))
    width, height = 37, 23
    image = rng.integers(0, 1 << depth, (height, width), dtype=dtype_of(depth))
    layout = LAYOUTS[depth]
    data = encode_single(image.tolist(), depth, garbage=random.Random(1), **layout)
    window = s.window(5, 5, 64, 40)
    pixmap = create_pixmap(c, depth, 64, 40)
    gc = create_gc(c, window)
    fill(c, pixmap, create_gc(c, pixmap, [(FOREGROUND, 0x11)]), [(0, 0, 64, 40)])
    # One import feeding two exports; the pixmap's copy hangs off its left
    # and bottom edges.  The bytes come in pieces that split lines.
    s.ok([s.photo(width, height, 1 << depth, single_params(**layout)),
          xie.element("ExportDrawable", src=1, x=3, y=2, drawable=window, gc=gc),
          xie.element("ExportDrawable", src=1, x=-4, y=30, drawable=pixmap, gc=gc)],
         data, cuts=[1, 50, 333, len(data) - 1])
    expected = np.zeros((40, 64), dtype=np.int64)
    expected[2:2 + height, 3:3 + width] = image
    assert (pixels(s, window, depth, 64, 40) == expected).all()
    expected = np.full((40, 64), 0x11, dtype=np.int64)
    expected[30:, 0:width - 4] = image[:10, 4:]
    assert (pixels(s, pixmap, depth, 64, 40) == expected).all()
    # The window's image read back out into a pixmap and counted.
    copy = create_pixmap(c, depth, width, height)
    s.ok([xie.element("ImportDrawable", drawable=window, x=3, y=2, width=width, height=height),
          xie.element("ExportDrawable", src=1, drawable=copy, gc=gc)])
    assert (pixels(s, copy, depth, width, height) == image).all()
    flo = c.new_id()
    assert xie.execute_immediate(s.space, flo, [
        xie.element("ImportDrawable", drawable=copy, width=width, height=height),
        xie.element("ExportClientHistogram", src=1, notify=1)]) is None
    state, got = xie.get_client_data(s.space, flo, 2, 1 << 20)
    values, counts = np.unique(image, return_counts=True)
    assert list(c.unpack("%dI" % (len(got) // 4), got)) == [v for pair in zip(values, counts) for v in pair]
    assert xie.done_outcomes() == [PHOTOFLO_DONE]
    # An image of another depth, or a GC of another depth, does not match.
    other = 256 if depth == 16 else 65536
    bitmap_gc = create_gc(c, create_pixmap(c, 1, 1, 1))
    for what, elements in [
            ("image depth", [s.photo(4, 4, other, single_params(stride=16)),
                             xie.element("ExportDrawable", src=1, drawable=window, gc=gc)]),
            ("GC depth", [s.photo(4, 4, 1 << depth, single_params(stride=depth)),
                          xie.element("ExportDrawable", src=1, drawable=window, gc=bitmap_gc)])]:
        errors, done = s.run(elements)
        assert [(e.flo_class, e.phototag) for e in errors] == [("FloMatch", 2)], what
        assert done == [PHOTOFLO_ERROR], what


@pytest.mark.parametrize("drawing_server", [32], indirect=True, ids=["depth32"])
@ORDERS
def test_planes_of_a_32_bit_window_come_in_and_go_out_as_bitmaps(drawing_server, order):
    s = Session(drawing_server, order)
    c, xie = s.c, s.xie
    rng = np.random.default_rng(7)
    width, height = 45, 19
    image = rng.integers(0, 1 << 32, (height, width), dtype=np.uint64)
    source = s.window(2, 2, width, height)
    gc = create_gc(c, source)
    put(c, source, gc, Z_PIXMAP, 32, 0, 0, width, height, b"".join(int(v).to_bytes(4, "little") for v in
                                                                    image.flatten()))
    target = s.window(2, 30, width, height)
    colours = create_gc(c, target, [(FOREGROUND, 0xAABBCCDD), (BACKGROUND, 0x11223344)])
    bitmap = create_pixmap(c, 1, width, height)
    bitmap_gc = create_gc(c, bitmap)
    for plane in (0, 13, 31):
        bits = (image >> plane) & 1
        s.ok([xie.element("ImportDrawablePlane", drawable=source, width=width, height=height, bit_plane=1 << plane),
              xie.element("ExportDrawablePlane", src=1, drawable=target, gc=colours),
              xie.element("ExportDrawablePlane", src=1, drawable=bitmap, gc=bitmap_gc)])
        assert (pixels(s, target, 32, width, height) == np.where(bits, 0xAABBCCDD, 0x11223344)).all(), plane
        assert (pixels(s, bitmap, 1, width, height) == bits).all(), plane
    # A stippled GC paints the set bits and leaves the rest; its fill style
    # is its own again afterwards (a fill with it is stippled).
    stipple = create_pixmap(c, 1, 2, 1)
    put(c, stipple, create_gc(c, stipple), XY_BITMAP, 1, 0, 0, 2, 1, b"\x01\0\0\0")
    stippled = create_gc(c, target, [(FOREGROUND, 0x00FF00FF), (FILL_STYLE, FILL_STIPPLED), (STIPPLE, stipple)])
    background = create_gc(c, target, [(FOREGROUND, 0x55)])
    fill(c, target, background, [(0, 0, width, height)])
    bits = (image >> 5) & 1
    s.ok([xie.element("ImportDrawablePlane", drawable=source, width=width, height=height, bit_plane=1 << 5),
          xie.element("ExportDrawablePlane", src=1, drawable=target, gc=stippled)])
    assert (pixels(s, target, 32, width, height) == np.where(bits, 0x00FF00FF, 0x55)).all()
    control = create_gc(c, target, [(FOREGROUND, 0x00FF00FF), (FILL_STYLE, FILL_STIPPLED), (STIPPLE, stipple)])
    rows = []
    for used in (stippled, control):
        fill(c, target, background, [(0, 0, 4, 1)])
        fill(c, target, used, [(0, 0, 4, 1)])
        rows.append(get_pixels(c, target, 32, 0, 0, 4, 1)[0])
    assert rows[0] == rows[1] and set(rows[0]) == {0x55, 0x00FF00FF}, "the GC still fills stippled"
    # Pixels of 32 bits are no image of this extension.
    for elements in ([xie.element("ImportDrawable", drawable=source, width=4, height=4),
                      xie.element("ExportDrawable", src=1, drawable=target, gc=gc)],
                     [s.photo(4, 4, 1 << 24, single_params(stride=32)),
                      xie.element("ExportDrawable", src=1, drawable=target, gc=gc)]):
        errors, done = s.run(elements)
        assert [e.flo_class for e in errors] == ["FloMatch"] and done == [PHOTOFLO_ERROR]


def test_an_exported_image_shows_on_the_monitor(corvane):
    server = corvane(config=DEFAULT_CONFIG, env={"CORVANE_MONITOR": "monitor.png"})
    s = Session(server)
    c, xie = s.c, s.xie
    rng = np.random.default_rng(3)
    width, height = 120, 70
    image = rng.integers(0, 256, (height, width), dtype=np.uint8)
    window = s.window(200, 100, width, height)
    s.ok([s.photo(width, height, 256, single_params()),
          xie.element("ExportDrawable", src=1, drawable=window, gc=create_gc(c, window))], image.tobytes(),
         cuts=[4000])
    d = xlib_connect(server.display)
    try:
        hide_cursor(d)
        rows = get_pixels(c, c.root, 8, 0, 0, c.root_width, c.root_height)
        assert (np.array(rows)[100:100 + height, 200:200 + width] == image).all()
        assert_picture_shows(snapshot(server), root_of(d, rows))
    finally:
        d.close()


def obscured_boxes(session):
    return sorted((e.fields["x"], e.fields["y"], e.fields["width"], e.fields["height"], e.fields["window"],
                   e.fields["phototag"], e.fields["element_type"])
                  for e in session.events if e.name == "ImportObscured")


def covered(boxes, width, height):
    mask = np.zeros((height, width), dtype=bool)
    for x, y, w, h in boxes:
        mask[max(y, 0):y + h, max(x, 0):x + w] = True
    return mask


@ORDERS
def test_covered_parts_read_as_the_fill_value_and_are_reported(server, order):
    s = Session(server, order)
    c, xie = s.c, s.xie
    width, height = 40, 30
    rng = np.random.default_rng(5)
    image = rng.integers(0, 256, (height, width), dtype=np.uint8)
    window = s.window(10, 10, width, height)
    gc = create_gc(c, window)
    put(c, window, gc, Z_PIXMAP, 8, 0, 0, width, height, b"".join(bytes(r) + b"\0" * (-width % 4) for r in
                                                                  image.tolist()))
    # Two siblings on top: one over the right edge, one over the bottom
    # left corner and off the window.
    s.window(30, 15, 30, 10, background=1)
    s.window(0, 32, 20, 20, background=2)
    cover = covered([(20, 5, 20, 10), (0, 22, 10, 8)], width, height)
    target = create_pixmap(c, 8, width, height)
    s.ok([xie.element("ImportDrawable", drawable=window, width=width, height=height, fill=0xEE, notify=1),
          xie.element("ExportDrawable", src=1, drawable=target, gc=gc)])
    assert (pixels(s, target, 8, width, height) == np.where(cover, 0xEE, image)).all()
    boxes = obscured_boxes(s)
    assert {box[4:] for box in boxes} == {(window, 1, 4)}
    assert (covered([box[:4] for box in boxes], width, height) == cover).all()
    assert sum(w * h for _, _, w, h, *_ in boxes) == cover.sum(), "each covered pixel is reported once"
    # Without notify, or from a pixmap, nothing is reported.
    for drawable in (window, target):
        s.ok([xie.element("ImportDrawable", drawable=drawable, width=width, height=height, fill=0xEE,
                          notify=int(drawable == target)),
              xie.element("ExportDrawable", src=1, drawable=create_pixmap(c, 8, width, height), gc=gc)])
        assert obscured_boxes(s) == []
    # A part that stays readable through the window's backing store comes
    # from there and is not reported.
    kept = s.window(300, 300, width, height, values=[(CW_BACKING_STORE, 2)])
    put(c, kept, gc, Z_PIXMAP, 8, 0, 0, width, height, b"".join(bytes(r) + b"\0" * (-width % 4) for r in
                                                                image.tolist()))
    s.window(310, 290, 10, 20, background=3)
    s.ok([xie.element("ImportDrawable", drawable=kept, width=width, height=height, fill=0xEE, notify=1),
          xie.element("ExportDrawable", src=1, drawable=target, gc=gc)])
    assert (pixels(s, target, 8, width, height) == image).all()
    assert obscured_boxes(s) == []


def test_an_xlogo_window_reads_back_as_getimage_shows_it(server):
    s = Session(server)
    c, xie = s.c, s.xie
    logo = subprocess.Popen(["xlogo", "-display", server.display, "-geometry", "80x60+20+20"])
    try:
        window = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            found = subprocess.run(["xwininfo", "-display", server.display, "-name", "xlogo"], capture_output=True,
                                   text=True)
            ids = [w for w in found.stdout.split() if w.startswith("0x")]
            if ids:
                window = int(ids[0], 16)
                shown = pixels(s, window, 8, 80, 60)
                if len(np.unique(shown)) > 1:
                    break
            time.sleep(0.1)
        assert window is not None, "no xlogo window"
        copy = create_pixmap(c, 8, 80, 60)
        s.ok([xie.element("ImportDrawable", drawable=window, width=80, height=60),
              xie.element("ExportDrawable", src=1, drawable=copy, gc=create_gc(c, copy))])
        assert (pixels(s, copy, 8, 80, 60) == pixels(s, window, 8, 80, 60)).all()
    finally:
        logo.terminate()
        logo.wait()


@pytest.mark.parametrize("drawing_server", [16], indirect=True, ids=["depth16"])
def test_a_drawable_freed_or_made_deeper_under_its_id_stops_the_flo(drawing_server):
    """Another client frees the pixmap (and its GC) a waiting flo draws into
    and makes them again 16 planes deep under the same IDs: the flo ends
    with FloMatch instead of drawing 1-bit lines as 16-bit pixels; freed
    for good, it ends with FloDrawable."""
    s = Session(drawing_server)
    owner = RawClient(drawing_server)
    c, xie = s.c, s.xie
    width, height = 64, 16
    data = bytes(random.Random(2).randrange(256) for _ in range(width // 8 * height))
    for remake, expected in [(True, "FloMatch"), (False, "FloDrawable")]:
        pixmap = create_pixmap(owner, 1, width, height)
        gc = create_gc(owner, pixmap)
        flo = c.new_id()
        assert xie.execute_immediate(s.space, flo, [
            s.photo(width, height, 2, single_params(stride=1)),
            xie.element("ExportDrawable", src=1, drawable=pixmap, gc=gc)]) is None
        assert xie.put_client_data(s.space, flo, 1, data[:100], final=False) is None
        owner.call(FREE_GC, 0, owner.pack("I", gc))
        owner.call(FREE_PIXMAP, 0, owner.pack("I", pixmap))
        if remake:
            owner.call(CREATE_PIXMAP, 16, owner.pack("IIHH", pixmap, owner.root, width, height))
            create_gc(owner, pixmap, gc=gc)
        error = xie.flo_error_of(xie.put_client_data(s.space, flo, 1, data[100:], final=True))
        assert (error.flo_class, error.phototag) == (expected, 2)
        if not remake:
            assert error.fields == {"drawable": pixmap}
        assert xie.done_outcomes() == [PHOTOFLO_ERROR]
        if remake:
            assert (pixels(s, pixmap, 16, width, height) == 0).all(), "nothing was drawn into the new pixmap"


@ORDERS
def test_lines_and_pixels_past_the_coordinate_range_are_not_drawn(server, order):
    """Positions are worked out in 32 bits and clipped to the 16-bit range:
    line 65536 of a tall image and pixel 65536 of a wide one, which would
    wrap onto the top left of the pixmap in 16 bits, are not drawn."""
    s = Session(server, order)
    c, xie = s.c, s.xie
    extent = 65536 + 8
    for what, width, height, data in [("tall", 8, extent, bytes(8) + b"\xff" * (extent - 8)),
                                      ("wide", extent, 1, bytes(1) + b"\xff" * (extent // 8 - 1))]:
        target = create_pixmap(c, 1, 8, 1 if what == "wide" else 8)
        s.ok([s.photo(width, height, 2, single_params(stride=1)),
              xie.element("ExportDrawable", src=1, drawable=target, gc=create_gc(c, target))], data, cuts=[40000])
        assert (pixels(s, target, 1, 8, 1 if what == "wide" else 8) == 0).all(), what


# The widest output line the server makes (one line is made in one turn).
WIDEST_LINE = 1 << 20


def wide_lines(xie):
    """(what, element of source 1): outputs of one bit band whose lines are
    wider than the server makes, from an 8 x 8 image."""
    shear = (1, 0.5, 0, 1, 0, 0)
    gaussian = bytes([2, 0, 0, 0]) + xie.c.pack("ff", 1.0, 1.0)

    def geometry(technique, width, params=b""):
        return xie.element("Geometry", src=1, band_mask=1, width=width, height=4, coefficients=shear,
                           technique=technique, params=params)

    return [(technique, geometry(technique, 0x7FFFFFFF, params))
            for technique, params in [("ANTIALIAS", b""), ("GAUSSIAN", gaussian), ("NEAREST-NEIGHBOR", b""),
                                      ("BILINEAR-INTERPOLATION", b"")]] + [
        ("a pixel past the widest", geometry("ANTIALIAS", WIDEST_LINE + 1)),
        ("PasteUp", xie.element("PasteUp", width=0x7FFFFFFF, height=64, constant=(1.0,), tiles=[(1, 5, 0)]))]


@ORDERS
def test_an_output_line_wider_than_the_server_makes_is_refused(server, order):
    """An element whose lines are wider than the server makes is refused
    with FloAlloc when its flo starts: one such line, made in one turn,
    kept every client waiting for minutes.  Another client is answered
    after each; lines as wide as the server makes are drawn."""
    s, other = Session(server, order), Session(server, order)
    c, xie = s.c, s.xie
    bitmap = create_pixmap(c, 1, 8, 8)
    gc = create_gc(c, bitmap)
    put(c, bitmap, gc, XY_BITMAP, 1, 0, 0, 8, 8, b"".join(bytes([0x5A, 0, 0, 0]) for _ in range(8)))
    target = create_pixmap(c, 1, 16, 4)

    def flo(element):
        return [xie.element("ImportDrawablePlane", drawable=bitmap, width=8, height=8, bit_plane=1), element,
                xie.element("ExportDrawablePlane", src=2, drawable=target, gc=gc)]

    for what, element in wide_lines(xie):
        errors, done = s.run(flo(element))
        assert [(e.flo_class, e.phototag, e.element_type) for e in errors] == [
            ("FloAlloc", 2, ELEMENT_TYPE["PasteUp" if what == "PasteUp" else "Geometry"])], what
        assert done == [PHOTOFLO_ERROR], what
        assert other.xie.query_image_extension().major == 5, what
    s.ok(flo(xie.element("Geometry", src=1, band_mask=1, width=WIDEST_LINE, height=4, technique="NEAREST-NEIGHBOR",
                         coefficients=(1, 0, 0, 1, 0, 0))))
    source = pixels(s, bitmap, 1, 8, 4)
    assert source.any() and (pixels(s, target, 1, 16, 4) == np.hstack([source, np.zeros((4, 8))])).all()


@ORDERS
def test_triple_client_photos_reach_a_pixmap_band_by_band(server, order):
    """UNCOMPRESSED-TRIPLE in both interleaves, each band picked out by
    BandSelect and drawn by ExportDrawable, byte for byte (numpy the
    reference); MSFirst band order sends the first byte of a pixel to
    band 2."""
    s = Session(server, order)
    c, xie = s.c, s.xie
    width, height = 21, 9
    image = np.random.default_rng(len(order)).integers(0, 256, (3, height, width), dtype=np.uint8)
    by_pixel = np.moveaxis(image, 0, -1)
    for what, params, data, bands in [
            ("by pixel", triple_params(strides=(24, 8, 8), interleave=1), by_pixel.tobytes(), image),
            ("by pixel, MSFirst", triple_params(strides=(24, 8, 8), band_order=2, interleave=1),
             by_pixel.tobytes(), image[::-1]),
            ("by plane, pad 4", triple_params(pads=(4, 4, 4)), None, image)]:
        for band in range(3):
            target = create_pixmap(c, 8, width, height)
            flo = c.new_id()
            assert xie.execute_immediate(s.space, flo, [
                xie.element("ImportClientPhoto", data_class=2, width=(width,) * 3, height=(height,) * 3,
                            levels=(256,) * 3, technique="UNCOMPRESSED-TRIPLE", params=params),
                xie.element("BandSelect", src=1, band=band),
                xie.element("ExportDrawable", src=2, drawable=target, gc=create_gc(c, target))]) is None
            if data is not None:
                assert xie.put_client_data(s.space, flo, 1, data) is None
            else:
                padded = [b"".join(bytes(row) + bytes(-width % 4) for row in plane) for plane in image]
                for plane, bytes_ in enumerate(padded):
                    assert xie.put_client_data(s.space, flo, 1, bytes_, band=plane) is None
            assert xie.done_outcomes() == [PHOTOFLO_DONE], (what, band)
            assert (pixels(s, target, 8, width, height) == bands[band]).all(), (what, band)
