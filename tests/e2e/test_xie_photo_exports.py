"""XIE photo exports in the uncompressed encodings, through the real binary
with raw clients in both byte orders: single bands of every pixel class in
a table of layouts (strides, both fill and pixel orders, scanline pads,
lines that end inside a byte) and three bands band by pixel and band by
plane, checked against an independent bit writer and read back with PIL's
raw modes and numpy's bit unpacking; photomaps that keep a band as the
server's own lines or as packed bytes, read back through ImportPhotomap;
and ExportAvailable under FirstData and NewData."""

import random

import numpy as np
import pytest
from PIL import Image

from xie_client import single_params, triple_params
from xie_images import Session, pack_fields

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])


def import_single(s, width, height, levels, notify=0):
    """ImportClientPhoto of one band in the server's own layout for its
    class: bits LSFirst, bytes, 16-bit and 32-bit units low byte first."""
    depth = max(1, (levels - 1).bit_length())
    stride = 1 if depth == 1 else 8 if depth <= 8 else 16 if depth <= 16 else 32
    element = s.xie.element("ImportClientPhoto", notify=notify, data_class=1, width=(width,), height=(height,),
                            levels=(levels,), technique="UNCOMPRESSED-SINGLE",
                            params=single_params(stride=stride, pad=1))
    return element, depth, stride


def source_bytes(rows, depth, stride):
    return pack_fields([[[(v, depth)] for v in row] for row in rows], stride, pad=1)


def export_single(s, fill, pixel, stride, pad, notify=1):
    return s.xie.element("ExportClientPhoto", src=1, notify=notify, technique="UNCOMPRESSED-SINGLE",
                         params=bytes([fill, pixel, stride, pad]))


# (what, levels, width, stride, fill, pixel, pad, PIL raw mode or None)
SINGLE = [
    ("bits as they are", 2, 21, 1, 1, 1, 4, None),
    ("bits MSFirst, byte pad", 2, 21, 1, 2, 1, 1, "1"),
    ("bits LSFirst, byte pad", 2, 21, 1, 1, 1, 1, "1;R"),
    ("bits without pad: lines end inside bytes", 2, 10, 1, 1, 1, 0, None),
    ("bits without pad, MSFirst", 2, 13, 1, 2, 2, 0, None),
    ("bits 3 apart", 2, 9, 3, 2, 1, 1, None),
    ("bits a byte each", 2, 9, 8, 1, 1, 1, "L"),
    ("bytes as they are", 256, 13, 8, 1, 1, 1, "L"),
    ("bytes padded to 4", 256, 13, 8, 2, 2, 4, None),
    ("bytes at 12 bits, pad 1: 15 bytes a line", 256, 10, 12, 1, 1, 1, None),
    ("bytes at 12 bits, no pad, MSFirst", 256, 5, 12, 2, 2, 0, None),
    ("bytes at 16 bits, high byte first", 256, 7, 16, 1, 2, 1, None),
    ("bytes at 16 bits, low byte first", 256, 7, 16, 1, 1, 1, "I;16"),
    ("bytes at 11 bits, mixed orders", 256, 6, 11, 1, 2, 0, None),
    ("nibbles LSFirst", 16, 9, 4, 1, 1, 1, None),
    ("nibbles MSFirst", 16, 9, 4, 2, 1, 1, "L;4"),
    ("6-bit values at 6", 64, 11, 6, 2, 1, 0, None),
    ("pairs as they are", 4096, 9, 16, 1, 1, 1, "I;16"),
    ("pairs high byte first", 4096, 9, 16, 2, 2, 2, None),
    ("pairs at 12 bits, no pad: the image ends on a half byte", 4096, 5, 12, 1, 1, 0, None),
    ("pairs at 32 bits", 65536, 4, 32, 1, 2, 1, None),
    ("pairs at 16, depth 16, high byte first", 65536, 5, 16, 2, 2, 1, "I;16B"),
    ("quads as they are", 1 << 20, 6, 32, 1, 1, 1, "I;32"),
    ("quads at 24 bits MSFirst", 1 << 20, 6, 24, 2, 2, 1, None),
    ("quads at 22 bits", 1 << 20, 7, 22, 1, 1, 0, None),
]


@ORDERS
def test_single_band_layouts(server, order):
    s = Session(server, order)
    rng = random.Random(5)
    for what, levels, width, stride, fill, pixel, pad, mode in SINGLE:
        height = 5
        rows = [[rng.randrange(levels) for _ in range(width)] for _ in range(height)]
        source, depth, source_stride = import_single(s, width, height, levels)
        flo = s.start([source, export_single(s, fill, pixel, stride, pad)])
        s.put(flo, 1, source_bytes(rows, depth, source_stride), piece=7)
        state, got = s.get(flo, 2)
        want = pack_fields([[[(v, depth)] for v in row] for row in rows], stride, fill, pixel, pad)
        assert (state, got) == (1, want), what
        if mode:
            image_mode = "1" if mode in ("1", "1;R") else "L" if mode in ("L", "L;4") else "I"
            read = Image.frombytes(image_mode, (width, height), got, "raw", mode)
            values = np.array(read).astype(np.int64) // (17 if mode == "L;4" else 1)
            assert values.tolist() == rows, what
        if levels == 2 and stride == 1 and pad == 0:
            bits = np.unpackbits(np.frombuffer(got, np.uint8), bitorder="little" if fill == 1 else "big")
            assert bits[:width * height].tolist() == [v for row in rows for v in row], what


def import_triple(s, width, height, levels):
    depths = [max(1, (lv - 1).bit_length()) for lv in levels]
    strides = [1 if d == 1 else 8 if d <= 8 else 16 for d in depths]
    element = s.xie.element("ImportClientPhoto", data_class=2, width=(width,) * 3, height=(height,) * 3,
                            levels=tuple(levels), technique="UNCOMPRESSED-TRIPLE",
                            params=triple_params(strides=strides, pads=(1, 1, 1), interleave=2))
    return element, depths, strides


def triple_encode_params(strides, pixel, pads, fill, band_order, interleave):
    return bytes(list(strides) + [pixel] + list(pads) + [fill, band_order, interleave, 0, 0])


# (what, levels, stride, fill, pixel, pad, band order, PIL raw mode)
BY_PIXEL = [
    ("8-8-8 at 24", (256, 256, 256), 24, 1, 1, 1, 1, "RGB"),
    ("8-8-8 at 32, band order MSFirst: band 2 first", (256, 256, 256), 32, 1, 1, 1, 2, "BGRX"),
    ("5-6-5 at 16", (32, 64, 32), 16, 1, 1, 1, 1, None),
    ("5-6-5 at 16, both MSFirst", (32, 64, 32), 16, 2, 2, 1, 1, None),
    ("1-2-2 at 5, MSFirst", (2, 4, 4), 5, 2, 1, 0, 1, None),
    ("1-2-2 at 8, LSFirst", (2, 4, 4), 8, 1, 1, 1, 1, None),
    ("4-4-4 at 12", (16, 16, 16), 12, 1, 1, 1, 1, None),
    ("4-4-4 at 16, MSFirst, band order MSFirst", (16, 16, 16), 16, 2, 1, 2, 2, None),
    ("12-12-12 at 36, no pad", (4096, 4096, 4096), 36, 1, 1, 0, 1, None),
    ("16-16-16 at 48, high bytes first", (65536, 65536, 65536), 48, 1, 2, 1, 1, None),
    ("1-8-8 at 17", (2, 256, 256), 17, 1, 1, 1, 1, None),
    ("10-3-9 at 24, mixed orders", (1024, 8, 512), 24, 2, 1, 2, 2, None),
]


@ORDERS
def test_three_bands_by_pixel(server, order):
    s = Session(server, order)
    rng = random.Random(9)
    for what, levels, stride, fill, pixel, pad, band_order, mode in BY_PIXEL:
        width, height = 7, 4
        bands = [[[rng.randrange(lv) for _ in range(width)] for _ in range(height)] for lv in levels]
        source, depths, strides = import_triple(s, width, height, levels)
        flo = s.start([source, s.xie.element("ExportClientPhoto", src=1, notify=1, technique="UNCOMPRESSED-TRIPLE",
                                             params=triple_encode_params((stride, 0, 0), pixel, (pad, 0, 0), fill,
                                                                         band_order, 1))])
        for b in range(3):
            data = pack_fields([[[(v, depths[b])] for v in row] for row in bands[b]], strides[b], pad=1)
            s.put(flo, 1, data, piece=5, band=b)
        state, got = s.get(flo, 2)
        positions = [0, 1, 2] if band_order == 1 else [2, 1, 0]
        rows = [[[(bands[k][y][x], depths[k]) for k in positions] for x in range(width)] for y in range(height)]
        assert (state, got) == (1, pack_fields(rows, stride, fill, pixel, pad)), what
        if mode:
            read = np.array(Image.frombytes("RGB", (width, height), got, "raw", mode))
            assert read.transpose(2, 0, 1).tolist() == bands, what


@ORDERS
def test_three_bands_by_plane(server, order):
    """Band order MSFirst puts source band 0 into output band 2."""
    s = Session(server, order)
    rng = random.Random(2)
    width, height = 11, 3
    levels = (256, 16, 2)
    bands = [[[rng.randrange(lv) for _ in range(width)] for _ in range(height)] for lv in levels]
    source, depths, strides = import_triple(s, width, height, levels)
    out_strides, pads = (8, 5, 9), (1, 0, 2)
    for band_order in (1, 2):
        flo = s.start([source, s.xie.element("ExportClientPhoto", src=1, notify=1, technique="UNCOMPRESSED-TRIPLE",
                                             params=triple_encode_params(out_strides, 2, pads, 2, band_order, 2))])
        for b in range(3):
            s.put(flo, 1, pack_fields([[[(v, depths[b])] for v in row] for row in bands[b]], strides[b], pad=1),
                  band=b)
        for out in range(3):
            b = out if band_order == 1 else 2 - out
            want = pack_fields([[[(v, depths[b])] for v in row] for row in bands[b]], out_strides[out], 2, 2,
                               pads[out])
            assert s.get(flo, 2, band=out) == (1, want), (band_order, out)
    # Each output band's stride must hold the band it gets.
    flo = s.c.new_id()
    error = s.xie.flo_error_of(s.xie.execute_immediate(s.space, flo, [
        source, s.xie.element("ExportClientPhoto", src=1, notify=1, technique="UNCOMPRESSED-TRIPLE",
                              params=triple_encode_params((8, 5, 2), 2, pads, 2, 2, 2))]))
    assert (error.flo_class, error.phototag, error.fields["technique"]) == ("FloTechnique", 2, 3)


@ORDERS
def test_by_plane_strides_fit_the_bands_they_carry(server, order):
    """In MSFirst band order output band 0 carries the 1-bit source band 2,
    so a stride of 1 there is enough although source band 0 is 8 bits deep."""
    s = Session(server, order)
    rng = random.Random(5)
    width, height = 13, 2
    levels = (256, 16, 2)
    bands = [[[rng.randrange(lv) for _ in range(width)] for _ in range(height)] for lv in levels]
    source, depths, strides = import_triple(s, width, height, levels)
    out_strides, pads = (1, 4, 8), (1, 1, 1)
    flo = s.start([source, s.xie.element("ExportClientPhoto", src=1, notify=1, technique="UNCOMPRESSED-TRIPLE",
                                         params=triple_encode_params(out_strides, 1, pads, 1, 2, 2))])
    for b in range(3):
        s.put(flo, 1, pack_fields([[[(v, depths[b])] for v in row] for row in bands[b]], strides[b], pad=1), band=b)
    for out in range(3):
        b = 2 - out
        want = pack_fields([[[(v, depths[b])] for v in row] for row in bands[b]], out_strides[out], 1, 1, pads[out])
        assert s.get(flo, 2, band=out) == (1, want), out


@ORDERS
def test_by_plane_bands_of_different_sizes_in_msfirst_band_order(server, order):
    """Three bands of different widths, heights and depths, band by plane
    in MSFirst band order (client band i carries band 2 - i): the client's
    data is read, and a photomap written in that layout (stored as sent, or
    packed anew) reports each band's own size and reads back band for
    band."""
    s = Session(server, order)
    xie = s.xie
    rng = random.Random(4)
    widths, heights, levels = (5, 9, 12), (3, 4, 6), (256, 16, 2)
    depths = (8, 4, 1)
    bands = [[[rng.randrange(lv) for _ in range(w)] for _ in range(h)] for w, h, lv in zip(widths, heights, levels)]
    strides, pads = (8, 8, 8), (1, 2, 4)

    def planes(fill, strides, pads):
        return [pack_fields([[[(v, depths[2 - i])] for v in row] for row in bands[2 - i]], strides[i], fill, 1,
                            pads[i]) for i in range(3)]

    source = xie.element("ImportClientPhoto", data_class=2, width=widths, height=heights, levels=levels,
                         technique="UNCOMPRESSED-TRIPLE",
                         params=triple_params(fill=2, strides=strides, pads=pads, band_order=2))
    # The client's own layout (stored as sent) and another one.
    for layout in ((strides, 1, pads, 2, 2, 2), ((1, 4, 8), 1, (0, 1, 2), 1, 2, 2)):
        photomap = s.c.new_id()
        assert xie.create("Photomap", photomap) is None
        flo = s.start([source, xie.element("ExportPhotomap", src=1, photomap=photomap,
                                           technique="UNCOMPRESSED-TRIPLE", params=triple_encode_params(*layout))])
        for i, data in enumerate(planes(2, strides, pads)):
            s.put(flo, 1, data, band=i)
        assert xie.done_outcomes() == [1], layout
        assert xie.query_photomap(photomap)[4:] == (widths, heights, levels), layout
        flo = s.start([xie.element("ImportPhotomap", photomap=photomap),
                       xie.element("ExportClientPhoto", src=1, notify=1, technique="UNCOMPRESSED-TRIPLE",
                                   params=triple_encode_params((8, 8, 8), 1, (1, 1, 1), 1, 1, 2))])
        for b in range(3):
            want = pack_fields([[[(v, depths[b])] for v in row] for row in bands[b]], 8, 1, 1, 1)
            assert s.get(flo, 2, band=b) == (1, want), (layout, b)
        assert xie.done_outcomes() == [1], layout


@ORDERS
def test_photomap_keeps_packed_or_own_lines(server, order):
    """ExportPhotomap in a layout equal to the server's own lines keeps them
    by reference, in any other it stores packed bytes; both read back
    through ImportPhotomap into a third layout, and an export in the stored
    layout gives the stored bytes unchanged."""
    s = Session(server, order)
    xie = s.xie
    rng = random.Random(8)
    cases = [(2, 45, (1, 1, 1, 4)), (2, 45, (2, 1, 1, 1)), (256, 9, (1, 1, 8, 4)), (256, 9, (2, 1, 12, 0)),
             (4096, 6, (1, 1, 16, 4)), (4096, 6, (1, 2, 16, 4))]
    for levels, width, layout in cases:
        height = 6
        rows = [[rng.randrange(levels) for _ in range(width)] for _ in range(height)]
        source, depth, source_stride = import_single(s, width, height, levels)
        photomap = s.c.new_id()
        assert xie.create("Photomap", photomap) is None
        flo = s.start([source, xie.element("ExportPhotomap", src=1, photomap=photomap,
                                           technique="UNCOMPRESSED-SINGLE", params=bytes(layout))])
        s.put(flo, 1, source_bytes(rows, depth, source_stride))
        populated, data_class, _, technique, widths, heights, _ = xie.query_photomap(photomap)
        assert (populated, technique, widths[0], heights[0]) == (True, 2, width, height)
        fill, pixel, stride, pad = layout
        stored = pack_fields([[[(v, depth)] for v in row] for row in rows], stride, fill, pixel, pad)
        again = s.start([xie.element("ImportPhotomap", photomap=photomap),
                         export_single(s, fill, pixel, stride, pad)])
        assert s.get(again, 2) == (1, stored), layout
        other = s.start([xie.element("ImportPhotomap", photomap=photomap), export_single(s, 2, 2, 20, 1)])
        want = pack_fields([[[(v, depth)] for v in row] for row in rows], 20, 2, 2, 1)
        assert s.get(other, 2) == (1, want), layout


@ORDERS
def test_export_available_first_and_new_data(server, order):
    """NewData: an event whenever data becomes available again after the
    client took all there was; FirstData: only while none of the band's
    data has been taken."""
    s = Session(server, order)
    xie = s.xie
    width, height = 8, 4096  # four strips of output
    data = bytes(random.Random(1).randrange(256) for _ in range(width * height))
    counts = {}
    for notify in (2, 3):
        source, _, _ = import_single(s, width, height, 256)
        flo = s.start([source, export_single(s, 1, 1, 8, 1, notify=notify)])
        half = len(data) // 2
        assert xie.put_client_data(s.space, flo, 1, data[:half], final=False) is None
        first = [e for e in xie.events() if e.name == "ExportAvailable"]
        got = b""
        while True:
            state, piece = xie.get_client_data(s.space, flo, 2, 5000)
            got += piece
            if state != 2:
                break
        assert state == 3 and got == data[:len(got)] and got
        assert xie.put_client_data(s.space, flo, 1, data[half:], final=True) is None
        later = [e for e in xie.events() if e.name == "ExportAvailable"]
        assert got + s.get(flo, 2)[1] == data
        counts[notify] = (len(first), len(later))
        assert all((e.detail, e.fields["phototag"], e.fields["element_type"]) == (0, 2, 31) for e in first + later)
    assert counts == {2: (1, 0), 3: (1, 1)}
