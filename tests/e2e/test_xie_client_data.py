"""XIE data that is not drawn, through the real binary, raw clients in both
byte orders: client photos in a table of uncompressed layouts drawn and
read back against an independent bit-by-bit encoder, data that ends early
(DecodeNotify), LUTs and ROIs through the client and through LUT and ROI
resources, histograms against netpbm's pgmhist and PIL, data split
anywhere between PutClientData requests (the reproducers of a partial
line or rectangle left queued), and flos that run side by side over the
same resources."""

import random
import subprocess

import numpy as np
import pytest
from PIL import Image

from x_drawing import CW_BACK_PIXEL, MAP_WINDOW, create_gc, create_pixmap, get_pixels
from x_wire import RawClient
from xie_client import (PHOTOFLO_ABORTED, PHOTOFLO_DONE, PHOTOFLO_ERROR, XieClient, encode_single, rectangles,
                        single_params, triple_params)

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])


class Session:
    def __init__(self, server, order=b"l"):
        self.c = RawClient(server, order)
        self.xie = XieClient(self.c)
        self.space = self.c.new_id()
        assert self.xie.create("Photospace", self.space) is None

    def start(self, elements):
        flo = self.c.new_id()
        packet = self.xie.execute_immediate(self.space, flo, elements)
        assert packet is None, self.xie.error_of(packet)
        return flo

    def put(self, flo, element, data, cuts=(), band=0):
        """The data in pieces, the last one final."""
        for packet in self.xie.put_in_pieces(self.space, flo, element, data, cuts, band):
            raise AssertionError(self.xie.error_of(packet))

    def put_more(self, flo, element, data, final=False):
        packet = self.xie.put_client_data(self.space, flo, element, data, final=final)
        assert packet is None, self.xie.error_of(packet)

    def get(self, flo, element, band=0):
        """Everything the export has for the band, in pieces of 24 bytes."""
        data = b""
        while True:
            state, piece = self.xie.get_client_data(self.space, flo, element, 24, band=band)
            data += piece
            if state != 2:
                return state, data

    def error_of_run(self, elements):
        flo = self.c.new_id()
        return self.xie.flo_error_of(self.xie.execute_immediate(self.space, flo, elements))

    def photo(self, width, height, levels, params, notify=0):
        return self.xie.element("ImportClientPhoto", notify=notify, data_class=1, width=(width,), height=(height,),
                                levels=(levels,), technique="UNCOMPRESSED-SINGLE", params=params)

    def client_lut(self, lengths, levels, band_order=1):
        return self.xie.element("ImportClientLUT", data_class=1 if len(lengths) == 1 else 2, band_order=band_order,
                                lengths=tuple(lengths), levels=tuple(levels))


# (what, levels, width, layout): each image goes into a pixmap of its depth
# (1 or 8) and is read back.
LAYOUTS = [
    ("bits, no pad: line 1 begins in the middle of byte 1", 2, 10, dict(stride=1)),
    ("bits in MSFirst fill", 2, 10, dict(stride=1, fill=2)),
    ("bits 3 apart after a left pad of 5", 2, 13, dict(stride=3, left_pad=5, fill=2, pad=1)),
    ("bytes in 12-bit steps, no pad", 256, 9, dict(stride=12, fill=2)),
    ("bytes in 16-bit steps, MSFirst pixel order", 256, 7, dict(stride=16, pixel=2, pad=8)),
    ("bytes in 16-bit steps, both orders MSFirst", 256, 7, dict(stride=16, pixel=2, fill=2, pad=2)),
    ("bytes after a left pad of 3, pad 1", 256, 11, dict(stride=8, left_pad=3, pad=1)),
    ("bytes split over three bytes at stride 20", 256, 5, dict(stride=20, fill=1, pixel=2, left_pad=7)),
]


@ORDERS
def test_uncompressed_layouts_read_as_their_encoder_wrote_them(server, order):
    s = Session(server, order)
    c, xie = s.c, s.xie
    rng = random.Random(11)
    for what, levels, width, layout in LAYOUTS:
        depth = 1 if levels == 2 else 8
        height = 6
        rows = [[rng.randrange(levels) for _ in range(width)] for _ in range(height)]
        data = encode_single(rows, depth, garbage=rng, **layout)
        target = create_pixmap(c, depth, width, height)
        flo = s.start([s.photo(width, height, levels, single_params(**layout)),
                       xie.element("ExportDrawable", src=1, drawable=target, gc=create_gc(c, target))])
        s.put(flo, 1, data, cuts=[1, len(data) // 2])
        assert xie.done_outcomes() == [PHOTOFLO_DONE], what
        assert get_pixels(c, target, depth, 0, 0, width, height) == rows, what


@ORDERS
def test_data_that_ends_a_byte_short_of_the_last_line(server, order):
    s = Session(server, order)
    c, xie = s.c, s.xie
    target = create_pixmap(c, 8, 16, 4)
    flo = s.start([s.photo(16, 4, 256, single_params(), notify=1),
                   xie.element("ExportDrawable", src=1, drawable=target, gc=create_gc(c, target))])
    assert xie.put_client_data(s.space, flo, 1, bytes(40), final=False) is None
    error = xie.flo_error_of(xie.put_client_data(s.space, flo, 1, bytes(23), final=True))
    assert (error.flo_class, error.phototag, error.fields) == ("FloValue", 1, {"value": 4})
    [notice] = [e for e in xie.events() if e.name == "DecodeNotify"]
    assert (notice.detail, notice.fields) == (0, {"phototag": 1, "element_type": 2, "technique": 2, "aborted": 1,
                                                  "width": 16, "height": 3})


@ORDERS
def test_pixel_interleaved_data_that_ends_early_names_client_band_0(server, order):
    """One stream carries all three bands: its DecodeNotify names band 0
    in either band order."""
    s = Session(server, order)
    xie = s.xie
    for band_order in (1, 2):
        source = xie.element("ImportClientPhoto", notify=1, data_class=2, width=(4,) * 3, height=(3,) * 3,
                             levels=(256,) * 3, technique="UNCOMPRESSED-TRIPLE",
                             params=triple_params(strides=(24, 0, 0), band_order=band_order, interleave=1))
        flo = s.start([source, xie.element("ExportClientPhoto", src=1, notify=1, technique="UNCOMPRESSED-TRIPLE",
                                           params=bytes([24, 0, 0, 1, 0, 0, 0, 2, 1, 1, 0, 0]))])
        error = xie.flo_error_of(xie.put_client_data(s.space, flo, 1, bytes(30), final=True))
        assert (error.flo_class, error.fields) == ("FloValue", {"value": 3}), band_order
        [notice] = [e for e in xie.events() if e.name == "DecodeNotify"]
        assert (notice.detail, notice.fields["technique"], notice.fields["height"]) == (0, 3, 2), band_order


@ORDERS
def test_a_run_error_reaches_its_executor_in_the_middle_of_a_long_request(server, order):
    """Client A executes a stored flo and sends half of a long request (its
    input buffer grows for it); client B's data then ends the run with
    FloValue.  A is sent the error naming its last XIE request, not read
    out of the buffer its unfinished request moved."""
    a, b = Session(server, order), Session(server, order)
    target = create_pixmap(a.c, 8, 16, 4)
    flo = a.c.new_id()
    assert a.xie.create_photoflo(flo, [a.photo(16, 4, 256, single_params()),
                                       a.xie.element("ExportDrawable", src=1, drawable=target,
                                                     gc=create_gc(a.c, target))]) is None
    assert a.xie.execute_photoflo(flo, notify=False) is None
    no_operation = a.c.pack("BBH", 127, 0, 16384) + bytes(65532)
    a.c.sock.sendall(no_operation[:32000])
    a.c.sequence += 1
    # B's round trips come after the server has read A's half request.
    b.c.call(43)
    b.c.call(43)
    error = b.xie.flo_error_of(b.xie.put_client_data(0, flo, 1, bytes(23), final=True))
    assert (error.flo_class, error.minor) == ("FloValue", 22)
    a.c.sock.sendall(no_operation[32000:])
    marker, packets = a.c.send(43), []
    while not packets or packets[-1][0] != 1:
        packets.append(a.c.packet())
    assert a.c.unpack("H", packets[-1][2:4])[0] == marker & 0xFFFF
    errors = [a.xie.error_of(p) for p in packets if p[0] == 0]
    assert [(e.flo_class, e.value, e.major, e.minor) for e in errors] == [("FloValue", flo, a.xie.ext.major, 19)]


@ORDERS
def test_a_partial_line_left_queued_is_kept_until_the_next_request(server, order):
    """ImportClientPhoto 100x2 bytes, sent as 50 and then 150 bytes: the
    half line of the first request is read after that request's buffer
    has been reused, also with empty PutClientData requests queued behind
    it (pieces of no bytes that keep no buffer)."""
    s = Session(server, order)
    c, xie = s.c, s.xie
    data = bytes(random.Random(4).randrange(256) for _ in range(200))
    target = create_pixmap(c, 8, 100, 2)
    gc = create_gc(c, target)
    for empty in (0, 1, 2):
        flo = s.start([s.photo(100, 2, 256, single_params()),
                       xie.element("ExportDrawable", src=1, drawable=target, gc=gc)])
        s.put_more(flo, 1, data[:50])
        for _ in range(empty):
            s.put_more(flo, 1, b"")
        # Other requests in between overwrite the request buffer.
        for _ in range(3):
            c.intern("x" * 200)
        s.put_more(flo, 1, data[50:], final=True)
        assert xie.done_outcomes() == [PHOTOFLO_DONE], empty
        assert bytes(v for row in get_pixels(c, target, 8, 0, 0, 100, 2) for v in row) == data, empty


# (what, bytes asked for by the terminating GetClientData, lines sent
# before it): an 8 x 2048 byte image, two strips of export.
TERMINATIONS = [
    ("part of the first strip", 5, 2048),
    ("no bytes", 0, 2048),
    ("the whole first strip", 8192, 2048),
    ("before the image is complete", 3, 1024),
]


@ORDERS
def test_get_client_data_with_terminate_ends_the_export(server, order):
    """Terminate drops what the band still holds: the reply says done, and
    the run ends (PhotofloDone) once the imports have their data."""
    s = Session(server, order)
    xie = s.xie
    data = bytes(random.Random(6).randrange(256) for _ in range(8 * 2048))
    for what, max_bytes, lines in TERMINATIONS:
        flo = s.start([s.photo(8, 2048, 256, single_params()),
                       xie.element("ExportClientPhoto", src=1, notify=1, technique="UNCOMPRESSED-SINGLE",
                                   params=bytes([1, 1, 8, 4]))])
        s.put_more(flo, 1, data[:8 * lines], final=lines == 2048)
        state, got = xie.get_client_data(s.space, flo, 2, max_bytes, terminate=True)
        assert (state, got) == (1, data[:len(got)]) and len(got) <= max_bytes, what
        if lines < 2048:
            assert xie.done_outcomes() == [], what
            s.put_more(flo, 1, data[8 * lines:], final=True)
        assert xie.done_outcomes() == [PHOTOFLO_DONE], what
        assert xie.query_photoflo(s.space, flo)[0] == 3, what


@ORDERS
def test_terminating_one_band_of_three_lets_the_others_finish(server, order):
    """Band 1 of a band-by-plane export is terminated before its data
    comes: the data for it is dropped and bands 0 and 2 come out whole."""
    s = Session(server, order)
    xie = s.xie
    rng = random.Random(3)
    planes = [bytes(rng.randrange(256) for _ in range(8 * 6)) for _ in range(3)]
    for band_order in (1, 2):
        flo = s.start([xie.element("ImportClientPhoto", data_class=2, width=(8,) * 3, height=(6,) * 3,
                                   levels=(256,) * 3, technique="UNCOMPRESSED-TRIPLE", params=triple_params()),
                       xie.element("ExportClientPhoto", src=1, notify=1, technique="UNCOMPRESSED-TRIPLE",
                                   params=bytes([8, 8, 8, 1, 4, 4, 4, 1, band_order, 2, 0, 0]))])
        assert xie.get_client_data(s.space, flo, 2, 100, terminate=True, band=1) == (1, b"")
        for b, data in enumerate(planes):
            s.put(flo, 1, data, cuts=[20], band=b)
        for out in (0, 2):
            assert s.get(flo, 2, band=out) == (1, planes[out if band_order == 1 else 2 - out]), band_order
        assert xie.done_outcomes() == [PHOTOFLO_DONE], band_order


@ORDERS
def test_a_run_that_ends_early_leaves_no_data_for_the_next(server, order):
    """A stored flo whose run ends (Abort, or data one byte short) while
    its export still holds strips: the next run's export starts empty (no
    data, its FirstData event to come) and gives only the next run's
    data."""
    s = Session(server, order)
    xie = s.xie
    rng = random.Random(7)
    first, second = (bytes(rng.randrange(256) for _ in range(8 * 2048)) for _ in range(2))
    export = xie.element("ExportClientPhoto", src=1, notify=2, technique="UNCOMPRESSED-SINGLE",
                         params=bytes([1, 1, 8, 4]))
    for how in ("abort", "short"):
        flo = s.c.new_id()
        assert xie.create_photoflo(flo, [s.photo(8, 2048, 256, single_params()), export]) is None
        assert xie.execute_photoflo(flo) is None
        if how == "abort":
            assert xie.put_client_data(0, flo, 1, first) is None
            assert xie.get_client_data(0, flo, 2, 5) == (2, first[:5])
            assert xie.abort(0, flo) is None
        else:
            assert xie.flo_error_of(xie.put_client_data(0, flo, 1, first[:-1])).flo_class == "FloValue"
        xie.done_outcomes()
        assert xie.execute_photoflo(flo) is None
        assert xie.get_client_data(0, flo, 2, 100) == (3, b""), how
        assert xie.put_client_data(0, flo, 1, second) is None
        assert [e.name for e in xie.events()] == ["ExportAvailable"], how
        got, state = b"", 2
        while state == 2:
            reply = xie.get_client_data(0, flo, 2, 5000)
            assert not isinstance(reply, bytes), (how, xie.error_of(reply))
            state, piece = reply
            got += piece
        assert (state, got) == (1, second), how
        assert xie.done_outcomes() == [PHOTOFLO_DONE], how


def entries(c, data, size):
    return list(c.unpack("%d%s" % (len(data) // size, {1: "B", 2: "H", 4: "I"}[size]), data))


@ORDERS
def test_client_luts_come_back_with_their_missing_entries_zero(server, order):
    s = Session(server, order)
    c, xie = s.c, s.xie
    rng = random.Random(6)
    for levels, size in [(256, 1), (257, 2), (65537, 4)]:
        table = [rng.randrange(levels) for _ in range(60)]
        flo = s.start([s.client_lut([100], [levels]), xie.element("ExportClientLUT", src=1, notify=3, band_order=1)])
        packed = b"".join(c.pack({1: "B", 2: "H", 4: "I"}[size], v) for v in table)
        s.put(flo, 1, packed, cuts=[size * 7])
        state, got = s.get(flo, 2)
        assert state == 1 and entries(c, got, size) == table + [0] * 40, levels
        [available, done] = xie.events()
        assert (available.name, available.detail, available.fields["data0"]) == ("ExportAvailable", 0, 100)
        assert (done.name, done.detail) == ("PhotofloDone", PHOTOFLO_DONE)
    # A range of the table: start 2, length 4.
    flo = s.start([s.client_lut([8], [256]), xie.element("ExportClientLUT", src=1, notify=1, band_order=1,
                                                          start=(2,), lengths=(4,))])
    s.put(flo, 1, bytes(range(10, 18)))
    assert s.get(flo, 2) == (1, bytes([12, 13, 14, 15]))
    # Three bands sent in MSFirst band order come back as they were sent in
    # that order, and in LSFirst order reversed.
    bands = [bytes([b * 16 + i for i in range(4)]) for b in range(3)]
    for export_order, expected in [(2, bands), (1, bands[::-1])]:
        flo = s.start([s.client_lut([4, 4, 4], [256, 256, 256], band_order=2),
                       xie.element("ExportClientLUT", src=1, notify=1, band_order=export_order)])
        for band in range(3):
            s.put(flo, 1, bands[band], band=band)
        assert [s.get(flo, 2, band)[1] for band in range(3)] == expected, export_order


@ORDERS
def test_refused_lut_exports(server, order):
    s = Session(server, order)
    xie = s.xie
    lut = s.client_lut([8], [256])
    photo = s.photo(4, 4, 256, single_params())
    cases = [
        ("a range past the table", [lut, xie.element("ExportClientLUT", src=1, notify=1, band_order=1, start=(5,),
                                        lengths=(4,))],
         "FloMatch", 2),
        ("a source that is not a table", [photo, xie.element("ExportClientLUT", src=1, notify=1, band_order=1)], "FloSource", 1),
        ("notify 4", [lut, xie.element("ExportClientLUT", src=1, notify=4, band_order=1)], "FloValue", 2),
        ("no merge and a start of 5", [lut, xie.element("ExportLUT", src=1, lut=0, start=(0, 5))], "FloLUT", 2),
        ("an ROI export of a photo", [photo, xie.element("ExportClientROI", src=1, notify=1)], "FloSource", 1),
        ("the server's encoding of a table", [lut, xie.element("ExportPhotomap", src=1, photomap=0, technique=1)],
         "FloPhotomap", 2),
    ]
    for what, elements, flo_class, phototag in cases:
        error = s.error_of_run(elements)
        assert (error.flo_class, error.phototag) == (flo_class, phototag), what
        assert xie.done_outcomes() == [PHOTOFLO_ERROR], what
    # With resources there: the start, and the class checked before the
    # server chooses an encoding.
    lut_id, photomap = s.c.new_id(), s.c.new_id()
    xie.create("LUT", lut_id)
    xie.create("Photomap", photomap)
    error = s.error_of_run([lut, xie.element("ExportLUT", src=1, lut=lut_id, start=(0, 5))])
    assert (error.flo_class, error.fields) == ("FloValue", {"value": 5})
    error = s.error_of_run([lut, xie.element("ExportPhotomap", src=1, photomap=photomap, technique=1)])
    assert (error.flo_class, error.phototag) == ("FloMatch", 2)
    assert xie.query_photomap(photomap)[0] is False, "nothing was stored"


@ORDERS
def test_luts_and_rois_round_trip_through_their_resources(server, order):
    s = Session(server, order)
    c, xie = s.c, s.xie
    lut, roi = c.new_id(), c.new_id()
    xie.create("LUT", lut)
    xie.create("ROI", roi)
    table = bytes(random.Random(8).randrange(256) for _ in range(50))
    flo = s.start([s.client_lut([50], [256]), xie.element("ExportLUT", src=1, lut=lut)])
    s.put(flo, 1, table)
    assert xie.done_outcomes() == [PHOTOFLO_DONE]
    flo = s.start([xie.element("ImportLUT", lut=lut), xie.element("ExportClientLUT", src=1, notify=1, band_order=1)])
    assert s.get(flo, 2) == (1, table)
    assert xie.done_outcomes() == [PHOTOFLO_DONE]
    # A merge writes entries 10 .. 13 and leaves the others.
    flo = s.start([s.client_lut([4], [256]), xie.element("ExportLUT", src=1, merge=1, lut=lut, start=(10,))])
    s.put(flo, 1, b"\xA0\xA1\xA2\xA3")
    assert xie.done_outcomes() == [PHOTOFLO_DONE]
    flo = s.start([xie.element("ImportLUT", lut=lut), xie.element("ExportClientLUT", src=1, notify=1, band_order=1)])
    assert s.get(flo, 2) == (1, table[:10] + b"\xA0\xA1\xA2\xA3" + table[14:])
    assert xie.done_outcomes() == [PHOTOFLO_DONE]
    # A merge of another level count does not match.
    error = s.error_of_run([s.client_lut([4], [16]), xie.element("ExportLUT", src=1, merge=1, lut=lut)])
    assert error.flo_class == "FloMatch" and xie.done_outcomes() == [PHOTOFLO_ERROR]
    boxes = [(0, 0, 10, 10), (5, 5, 10, 10)]
    flo = s.start([xie.element("ImportClientROI", rectangles=2), xie.element("ExportROI", src=1, roi=roi)])
    s.put(flo, 1, rectangles(c, boxes))
    assert xie.done_outcomes() == [PHOTOFLO_DONE]
    flo = s.start([xie.element("ImportROI", roi=roi), xie.element("ExportClientROI", src=1, notify=3)])
    state, got = s.get(flo, 2)
    assert unpack_boxes(c, got) == [(0, 0, 10, 5), (0, 5, 15, 5), (5, 10, 10, 5)]
    assert [(e.name, e.fields.get("data0")) for e in xie.events()] == [("ExportAvailable", 3), ("PhotofloDone", None)]


def unpack_boxes(c, data):
    values = c.unpack("%di" % (len(data) // 4), data)
    return [tuple(values[i:i + 4]) for i in range(0, len(values), 4)]


def banded(boxes):
    """The y-x banded form of a union of boxes: bands of rows with the same
    x spans, each span a box, bands that touch with the same spans merged."""
    ys = sorted({y for _, y, _, h in boxes for y in (y, y + h)})
    bands = []
    for top, bottom in zip(ys, ys[1:]):
        spans = []
        for x, y, w, h in sorted(b for b in boxes if b[1] <= top and b[1] + b[3] >= bottom):
            if spans and x <= spans[-1][1]:
                spans[-1][1] = max(spans[-1][1], x + w)
            else:
                spans.append([x, x + w])
        if not spans:
            continue
        if bands and bands[-1][1] == top and bands[-1][2] == spans:
            bands[-1][1] = bottom
        else:
            bands.append([top, bottom, spans])
    return [(x1, top, x2 - x1, bottom - top) for top, bottom, spans in bands for x1, x2 in spans]


@ORDERS
def test_client_rectangles_become_a_banded_region_whichever_way_they_arrive(server, order):
    s = Session(server, order)
    c, xie = s.c, s.xie
    rng = random.Random(9)
    boxes = [(rng.randrange(-50, 50), rng.randrange(-50, 50), rng.randrange(1, 40), rng.randrange(1, 40))
             for _ in range(30)]
    # Rectangles of no width or height cover nothing; one past the largest
    # x ends at the largest x.
    edge = (2 ** 31 - 10, 0, 100, 3)
    sent = boxes + [(3, 3, 0, 5), (7, 7, 5, 0), edge]
    data = rectangles(c, sent)
    flo = s.start([xie.element("ImportClientROI", rectangles=len(sent)), xie.element("ExportClientROI", src=1,
                                                                                     notify=1)])
    # Pieces of whole rectangles (PutClientData takes whole units), each
    # read after its request is gone.
    s.put(flo, 1, data, cuts=[16, 16 * 3, 16 * 20, len(data) - 16])
    state, got = s.get(flo, 2)
    assert unpack_boxes(c, got) == banded(boxes + [(edge[0], 0, 9, 3)])
    assert xie.done_outcomes() == [PHOTOFLO_DONE]
    # Fewer rectangles than the count by the time the data is final.
    flo = s.start([xie.element("ImportClientROI", rectangles=3), xie.element("ExportClientROI", src=1, notify=1)])
    error = xie.flo_error_of(xie.put_client_data(s.space, flo, 1, rectangles(c, boxes[:2])))
    assert (error.flo_class, error.fields) == ("FloValue", {"value": 3})


# (what, maximum bytes of the terminating GetClientData, rectangles it gets)
TERMINATIONS = [
    ("before anything is taken, asking for none", 0, 0),
    ("before anything is taken, asking for less than a rectangle", 8, 0),
    ("in the middle of the data", 16, 1),
]


@ORDERS
def test_a_terminating_fetch_ends_the_export_and_drops_the_rest(server, order):
    s = Session(server, order)
    c, xie = s.c, s.xie
    roi = c.new_id()
    xie.create("ROI", roi)
    boxes = [(1, 0, 4, 2), (3, 5, 6, 2)]
    flo = s.start([xie.element("ImportClientROI", rectangles=2), xie.element("ExportROI", src=1, roi=roi)])
    s.put(flo, 1, rectangles(c, boxes))
    assert xie.done_outcomes() == [PHOTOFLO_DONE]
    for what, max_bytes, taken in TERMINATIONS:
        flo = s.start([xie.element("ImportROI", roi=roi), xie.element("ExportClientROI", src=1, notify=1)])
        state, got = xie.get_client_data(s.space, flo, 2, max_bytes, terminate=True)
        assert (state, unpack_boxes(c, got)) == (1, boxes[:taken]), what
        assert xie.done_outcomes() == [PHOTOFLO_DONE], what + ": the run ends with its last export"
        assert xie.query_photoflo(s.space, flo)[0] == 3, what
    # An import still waiting keeps the run going, and the dropped
    # rectangle does not come back.
    flo = s.start([xie.element("ImportClientROI", rectangles=2), xie.element("ExportClientROI", src=1, notify=1)])
    s.put_more(flo, 1, rectangles(c, boxes))
    assert xie.get_client_data(s.space, flo, 2, 16, terminate=True) == (1, rectangles(c, boxes[:1]))
    assert xie.query_photoflo(s.space, flo) == (2, [1], [])
    assert xie.get_client_data(s.space, flo, 2, 100) == (1, b"")
    s.put_more(flo, 1, b"", final=True)
    assert xie.done_outcomes() == [PHOTOFLO_DONE]


@ORDERS
def test_a_stored_flo_run_again_gives_only_what_the_new_run_made(server, order):
    """A run that ends before its client took the export's data (aborted,
    or failed on a bad request) leaves none of it to the next run."""
    s = Session(server, order)
    c, xie = s.c, s.xie
    lut, flo = c.new_id(), c.new_id()
    xie.create("LUT", lut)
    filler = s.start([s.client_lut([4], [256]), xie.element("ExportLUT", src=1, lut=lut)])
    s.put(filler, 1, b"\1\2\3\4")
    assert xie.done_outcomes() == [PHOTOFLO_DONE]
    reader = [xie.element("ImportLUT", lut=lut), xie.element("ExportClientLUT", src=1, notify=1, band_order=1)]
    assert xie.create_photoflo(flo, reader) is None
    endings = [
        ("aborted", lambda: xie.abort(0, flo), PHOTOFLO_ABORTED),
        ("failed", lambda: xie.flo_error_of(xie.get_client_data(0, flo, 2, 4, band=1)), PHOTOFLO_ERROR),
        ("ended by a terminating fetch", lambda: xie.get_client_data(0, flo, 2, 2, terminate=True), PHOTOFLO_DONE),
    ]
    for what, end, outcome in endings:
        assert xie.execute_photoflo(flo) is None
        end()
        assert xie.done_outcomes() == [outcome], what
        assert xie.execute_photoflo(flo) is None
        assert xie.get_client_data(0, flo, 2, 100) == (1, b"\1\2\3\4"), what
        assert xie.done_outcomes() == [PHOTOFLO_DONE], what


def pgm(image, path):
    Image.fromarray(image).save(path)


@ORDERS
def test_histograms_match_pgmhist_and_pil(server, order, tmp_path):
    s = Session(server, order)
    c, xie = s.c, s.xie
    rng = np.random.default_rng(12)
    width, height = 97, 61
    image = np.clip(rng.normal(120, 30, (height, width)), 0, 255).astype(np.uint8)
    flo = s.start([s.photo(width, height, 256, single_params()), xie.element("ExportClientHistogram", src=1,
                                                                             notify=2)])
    s.put(flo, 1, image.tobytes(), cuts=[1000, 3001])
    state, got = s.get(flo, 2)
    pairs = dict(zip(*[iter(c.unpack("%dI" % (len(got) // 4), got))] * 2))
    pil = Image.fromarray(image).histogram()
    assert pairs == {level: count for level, count in enumerate(pil) if count}
    assert [(e.name, e.fields.get("data0")) for e in xie.events()] == [("ExportAvailable", len(pairs)),
                                                                         ("PhotofloDone", None)]
    pgm(image, tmp_path / "image.pgm")
    listing = subprocess.run(["pgmhist", "-machine", str(tmp_path / "image.pgm")], capture_output=True, text=True,
                             check=True).stdout
    assert pairs == {int(v): int(n) for v, n in (line.split()[:2] for line in listing.splitlines()) if int(n)}
    # Levels that are no power of two: values past the last level are
    # counted nowhere and reach past no table.
    small = np.array([[0, 5, 99, 100, 127, 5]], dtype=np.uint8)
    flo = s.start([s.photo(6, 1, 100, single_params()), xie.element("ExportClientHistogram", src=1, notify=1)])
    s.put(flo, 1, small.tobytes())
    state, got = s.get(flo, 2)
    assert c.unpack("6I", got) == (0, 1, 5, 2, 99, 1)
    assert xie.done_outcomes() == [PHOTOFLO_DONE]
    # Inside a domain only: an ROI of two rectangles; one that misses gives
    # no data (the flo ends) but still the event.
    for boxes in ([(10, 5, 20, 7), (50, 40, 9, 9)], [(200, 200, 5, 5)]):
        flo = s.start([s.photo(width, height, 256, single_params()),
                       xie.element("ImportClientROI", rectangles=len(boxes)),
                       xie.element("ExportClientHistogram", src=1, notify=3, domain=2, domain_x=0, domain_y=0)])
        s.put(flo, 2, rectangles(c, boxes))
        s.put(flo, 1, image.tobytes())
        inside = np.concatenate([image[y:y + h, x:x + w].ravel() for x, y, w, h in boxes])
        values, counts = np.unique(inside, return_counts=True)
        if len(values):
            state, got = s.get(flo, 3)
            assert list(c.unpack("%dI" % (len(got) // 4), got)) == [int(v) for p in zip(values, counts) for v in p]
        assert [(e.name, e.fields.get("data0")) for e in xie.events()] == [("ExportAvailable", len(values)),
                                                                             ("PhotofloDone", None)]


@ORDERS
def test_16_bit_histograms_in_either_byte_order(server, order):
    s = Session(server, order)
    c = s.c
    rng = np.random.default_rng(13)
    image = rng.integers(0, 70, (20, 30)).astype(np.uint16) * 900
    flo = s.start([s.photo(30, 20, 65536, single_params(stride=16, pixel=2)),
                   s.xie.element("ExportClientHistogram", src=1, notify=1)])
    s.put(flo, 1, image.astype(">u2").tobytes())
    state, got = s.get(flo, 2)
    values, counts = np.unique(image, return_counts=True)
    assert list(c.unpack("%dI" % (len(got) // 4), got)) == [int(v) for pair in zip(values, counts) for v in pair]


@ORDERS
def test_flos_side_by_side_over_the_same_resources(server, order):
    """A flo that holds a LUT's table for its client still gives the table
    it took after another flo stored a new one and the LUT was destroyed;
    two flos take their data in turns; a second connection's flo draws into
    the same window meanwhile."""
    s = Session(server, order)
    c, xie = s.c, s.xie
    lut = c.new_id()
    xie.create("LUT", lut)
    old, new = bytes(range(16)), bytes(range(100, 116))
    flo = s.start([s.client_lut([16], [256]), xie.element("ExportLUT", src=1, lut=lut)])
    s.put(flo, 1, old)
    reader = s.start([xie.element("ImportLUT", lut=lut), xie.element("ExportClientLUT", src=1, notify=1, band_order=1)])
    writer = s.start([s.client_lut([16], [256]), xie.element("ExportLUT", src=1, lut=lut)])
    s.put(writer, 1, new)
    assert xie.destroy("LUT", lut) is None
    assert s.get(reader, 2) == (1, old)
    # Two photos in turns, each split; and another client's flo into the
    # same window.
    other = Session(server, b"B" if order == b"l" else b"l")
    window = c.create_window(c.root, 0, 0, 64, 8, klass=1, values=[(CW_BACK_PIXEL, 0)])
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    gc = create_gc(c, window)
    images = [bytes(random.Random(k).randrange(256) for _ in range(32 * 4)) for k in range(3)]
    sessions = [s, s, other]
    flos = [sess.start([sess.photo(32, 4, 256, single_params()),
                        sess.xie.element("ExportDrawable", src=1, x=32 * (k % 2), y=4 * (k // 2), drawable=window,
                                         gc=gc if sess is s else create_gc(sess.c, window))])
            for k, sess in enumerate(sessions)]
    edges = [0, 5, 40, 90, 128]
    for piece in range(4):
        for sess, flo, data in zip(sessions, flos, images):
            sess.put_more(flo, 1, data[edges[piece]:edges[piece + 1]], final=piece == 3)
    rows = get_pixels(c, window, 8, 0, 0, 64, 8)
    for k, data in enumerate(images):
        x, y = 32 * (k % 2), 4 * (k // 2)
        assert bytes(v for row in rows[y:y + 4] for v in row[x:x + 32]) == data, k
