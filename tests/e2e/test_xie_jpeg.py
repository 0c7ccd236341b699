"""XIE in JPEG baseline, through the real binary with raw clients in both
byte orders: grey and three-component streams made by cjpeg (sampling
factors, restart intervals, optimised and client tables, 16-bit tables of
an extended frame) import strip by strip, fed in pieces from one byte
up, to within one level of djpeg
(the two inverse transforms round in different orders); one stream per
band and band order; the server's exports (one stream, three streams,
one interleaved stream) decode with djpeg -strict without a warning to
within the quantisation error, and read with rdjpgcom and jpegtran; a
table of corrupt and unsupported streams (progressive, arithmetic,
12-bit samples, truncated, the wrong size) answers FloValue or
FloImplementation and leaves the server serving; photomaps keep the
stream."""

import random

import numpy as np
import pytest

from xie_client import single_params, triple_params
from xie_images import Scratch, Session, read_pnm, run

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])
W, H = 67, 45


def picture(width=W, height=H, seed=4):
    """A textured RGB picture: gradients, edges and noise."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    r = (x * 255 // max(width - 1, 1)) ^ ((y // 5) * 37 % 256)
    g = (y * 255 // max(height - 1, 1) + rng.integers(0, 40, (height, width))) % 256
    b = np.where((x // 9 + y // 7) % 2 == 0, 200, 30) + rng.integers(0, 20, (height, width))
    return np.stack([r, g, b], -1).clip(0, 255).astype(np.uint8)


def ppm(rgb):
    h, w, _ = rgb.shape
    return b"P6\n%d %d\n255\n" % (w, h) + rgb.tobytes()


def pgm(grey):
    h, w = grey.shape
    return b"P5\n%d %d\n255\n" % (w, h) + grey.tobytes()


def djpeg(stream, *switches):
    out, err = run(["djpeg", "-dct", "int"] + list(switches) + ["-pnm"], stream)
    kind, w, h, _, raster = read_pnm(out)
    return np.frombuffer(raster, np.uint8).reshape(h, w, 3 if kind == b"P6" else 1).squeeze(), err


def ycc_to_rgb(y, cb, cr):
    y, cb, cr = (a.astype(np.float64) for a in (y, cb, cr))
    rgb = np.stack([y + 1.402 * (cr - 128), y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128),
                    y + 1.772 * (cb - 128)], -1)
    return np.round(rgb).clip(0, 255).astype(np.uint8)


def rgb_to_ycc(rgb):
    r, g, b = (rgb[..., i].astype(np.float64) for i in range(3))
    y = 0.299 * r + 0.587 * g + 0.114 * b
    cb = -0.168736 * r - 0.331264 * g + 0.5 * b + 128
    cr = 0.5 * r - 0.418688 * g - 0.081312 * b + 128
    return [np.round(c).clip(0, 255).astype(np.uint8) for c in (y, cb, cr)]


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 99.0 if mse == 0 else 10 * np.log10(255 ** 2 / mse)


def jpeg_import(s, params, widths=(W,), heights=(H,), notify=0):
    triple = len(widths) == 3
    return s.xie.element("ImportClientPhoto", notify=notify, data_class=2 if triple else 1, width=widths,
                         height=heights, levels=(256,) * len(widths), technique="JPEG-BASELINE",
                         params=bytes(params) + bytes(-len(params) % 4))


def byte_export(s, bands=1):
    if bands == 1:
        return s.xie.element("ExportClientPhoto", src=1, notify=1, technique="UNCOMPRESSED-SINGLE",
                             params=bytes([1, 1, 8, 1]))
    return s.xie.element("ExportClientPhoto", src=1, notify=1, technique="UNCOMPRESSED-TRIPLE",
                         params=bytes([8, 8, 8, 1, 1, 1, 1, 1, 1, 2, 0, 0]))


def plane(data, width, height):
    return np.frombuffer(data, np.uint8).reshape(height, width)


def within_one(ours, theirs, what):
    diff = np.abs(ours.astype(int) - theirs.astype(int))
    assert diff.max() <= 1, what
    assert np.mean(diff) < 0.05, what


@pytest.fixture(scope="module")
def sources():
    scratch = Scratch()
    rgb = picture()
    grey = rgb_to_ycc(rgb)[0]
    scratch.write("grey.pgm", pgm(grey))
    scratch.write("colour.ppm", ppm(rgb))
    scratch.write("q.txt", b" ".join(b"%d" % (1 + (i * 7) % 40) for i in range(64)) + b"\n")
    scratch.write("q16.txt", b" ".join(b"%d" % (1 + (i * 97) % 700) for i in range(64)) + b"\n")
    made = {}
    for name, switches, source in [
        ("grey", [], "grey.pgm"), ("grey optimized", ["-optimize"], "grey.pgm"),
        ("grey restart 1", ["-restart", "1"], "grey.pgm"), ("grey quality 30", ["-quality", "30"], "grey.pgm"),
        ("grey qtables", ["-qtables", scratch.path("q.txt")], "grey.pgm"),
        ("grey 16-bit qtables (SOF1)", ["-qtables", scratch.path("q16.txt")], "grey.pgm"),
        ("colour 1x1", ["-sample", "1x1"], "colour.ppm"), ("colour 2x1", ["-sample", "2x1"], "colour.ppm"),
        ("colour 2x2", ["-sample", "2x2"], "colour.ppm"),
        ("colour 2x2 restart 1", ["-sample", "2x2", "-restart", "1"], "colour.ppm"),
        ("colour optimized", ["-sample", "2x2", "-optimize"], "colour.ppm"),
        ("progressive", ["-progressive"], "grey.pgm"), ("arithmetic", ["-arithmetic"], "grey.pgm"),
    ]:
        made[name], _ = run(["cjpeg", "-dct", "int"] + switches + [scratch.path(source)])
    made["rgb"], made["grey pixels"] = rgb, grey
    return made


@ORDERS
def test_cjpeg_grey_streams_import(server, order, sources):
    s = Session(server, order)
    for name in ("grey", "grey optimized", "grey restart 1", "grey quality 30", "grey qtables",
                 "grey 16-bit qtables (SOF1)"):
        theirs, _ = djpeg(sources[name], "-grayscale")
        for piece in (1, 7, 4096, None):
            flo = s.start([jpeg_import(s, [1, 1, 0]), byte_export(s)])
            s.put(flo, 1, sources[name], piece=piece)
            state, data = s.get(flo, 2)
            assert state == 1, name
            within_one(plane(data, W, H), theirs, (name, piece))


@ORDERS
def test_cjpeg_colour_streams_import(server, order, sources):
    """Up-sampled to full size, converted from YCbCr here: within the
    rounding of the two decoders, which up-sample alike (djpeg's fancy
    up-sampling)."""
    s = Session(server, order)
    for name in ("colour 1x1", "colour 2x1", "colour 2x2", "colour 2x2 restart 1", "colour optimized"):
        theirs, _ = djpeg(sources[name])
        flo = s.start([jpeg_import(s, [1, 1, 1], widths=(W,) * 3, heights=(H,) * 3), byte_export(s, 3)])
        s.put(flo, 1, sources[name], piece=33)
        bands = [plane(s.get(flo, 2, band=b)[1], W, H) for b in range(3)]
        ours = ycc_to_rgb(*bands)
        if name == "colour 1x1":
            assert np.abs(ours.astype(int) - theirs.astype(int)).max() <= 3, name
        else:
            assert psnr(ours, theirs) > 40, name
    # Without up-sampling each component comes at its own size.
    hw, hh = (W + 1) // 2, (H + 1) // 2
    flo = s.start([jpeg_import(s, [1, 1, 0], widths=(W, hw, hw), heights=(H, hh, hh)), byte_export(s, 3)])
    s.put(flo, 1, sources["colour 2x2"], piece=100)
    luma = plane(s.get(flo, 2, band=0)[1], W, H)
    chroma = [plane(s.get(flo, 2, band=b)[1], hw, hh) for b in (1, 2)]
    full = s.start([jpeg_import(s, [1, 1, 1], widths=(W,) * 3, heights=(H,) * 3), byte_export(s, 3)])
    s.put(full, 1, sources["colour 2x2"])
    assert np.array_equal(luma, plane(s.get(full, 2, band=0)[1], W, H))
    assert all(c.shape == (hh, hw) and 0 < c.mean() < 255 for c in chroma)


@ORDERS
def test_one_stream_a_band(server, order, sources):
    """Three grey streams in bands 0, 1, 2; band order MSFirst puts stream i
    into band 2 - i."""
    s = Session(server, order)
    streams = [sources["grey"], sources["grey optimized"], sources["grey quality 30"]]
    decoded = [djpeg(x, "-grayscale")[0] for x in streams]
    for band_order in (1, 2):
        flo = s.start([jpeg_import(s, [2, band_order, 0], widths=(W,) * 3, heights=(H,) * 3), byte_export(s, 3)])
        for b, stream in enumerate(streams):
            s.put(flo, 1, stream, piece=500, band=b)
        for b in range(3):
            source = b if band_order == 1 else 2 - b
            within_one(plane(s.get(flo, 2, band=b)[1], W, H), decoded[source], (band_order, b))


def jpeg_params(c, interleave=1, band_order=1, h=(1, 1, 1), v=(1, 1, 1), q=b"", ac=b"", dc=b""):
    head = bytes([interleave, band_order] + list(h) + list(v)) + c.pack("HHH", len(q), len(ac), len(dc)) + b"\0\0"
    return head + q + ac + dc


def raster_import(s, bands):
    if len(bands) == 1:
        return s.xie.element("ImportClientPhoto", data_class=1, width=(W,), height=(H,), levels=(256,),
                             technique="UNCOMPRESSED-SINGLE", params=single_params(pad=1))
    return s.xie.element("ImportClientPhoto", data_class=2, width=(W,) * 3, height=(H,) * 3, levels=(256,) * 3,
                         technique="UNCOMPRESSED-TRIPLE", params=triple_params(pads=(1, 1, 1), interleave=2))


def send_planes(s, flo, planes):
    for b, p in enumerate(planes):
        s.put(flo, 1, p.tobytes(), piece=W * 7 + 3, band=b)


def strict(stream, *switches):
    image, err = djpeg(stream, "-strict", *switches)
    assert err == b"", err
    return image


@ORDERS
def test_server_exports_decode_with_djpeg(server, order, sources):
    s = Session(server, order)
    c = s.c
    rgb, grey = sources["rgb"], sources["grey pixels"]
    ycc = rgb_to_ycc(rgb)
    scratch = Scratch()
    # One grey stream: Annex K tables, then client tables.
    for what, params, floor in [("defaults", jpeg_params(c), 30),
                                ("Q of ones", jpeg_params(c, q=bytes([1] * 64)), 45)]:
        flo = s.start([raster_import(s, [grey]), s.xie.element("ExportClientPhoto", src=1, notify=1,
                                                                technique="JPEG-BASELINE", params=params)])
        send_planes(s, flo, [grey])
        state, stream = s.get(flo, 2, piece=1000)
        assert state == 1 and stream[:2] == b"\xff\xd8" and stream[-2:] == b"\xff\xd9", what
        assert psnr(strict(stream, "-grayscale"), grey) > floor, what
        comments, _ = run(["rdjpgcom", "-verbose", scratch.write("g.jpg", stream)])
        assert b"Baseline" in comments and b"%dw * %dh" % (W, H) in comments, what
        _, err = run(["jpegtran", "-copy", "all", scratch.path("g.jpg")])
        assert err == b"", what
    # One interleaved stream of three bands: as close to the picture as
    # cjpeg's stream of the same sampling (a noisy picture: about 24 dB).
    for h, v in [((1, 1, 1), (1, 1, 1)), ((2, 1, 1), (2, 1, 1)), ((2, 1, 1), (1, 1, 1))]:
        reference, _ = run(["cjpeg", "-dct", "int", "-sample", "%dx%d" % (h[0], v[0])], ppm(rgb))
        flo = s.start([raster_import(s, ycc), s.xie.element("ExportClientPhoto", src=1, notify=1,
                                                             technique="JPEG-BASELINE",
                                                             params=jpeg_params(c, h=h, v=v))])
        send_planes(s, flo, ycc)
        state, stream = s.get(flo, 2)
        assert state == 1, (h, v)
        assert psnr(strict(stream), rgb) > psnr(djpeg(reference)[0], rgb) - 0.5, (h, v)
    # Three streams, band order MSFirst: band i's stream in output band 2 - i.
    flo = s.start([raster_import(s, ycc), s.xie.element("ExportClientPhoto", src=1, notify=3,
                                                         technique="JPEG-BASELINE",
                                                         params=jpeg_params(c, interleave=2, band_order=2))])
    send_planes(s, flo, ycc)
    for out in range(3):
        state, stream = s.get(flo, 2, band=out)
        assert psnr(strict(stream, "-grayscale"), ycc[2 - out]) > 27, out
    bands = sorted(e.detail for e in s.xie.events() if e.name == "ExportAvailable")
    assert bands == [0, 1, 2]


@ORDERS
def test_tall_pictures_go_through_in_batches(server, order):
    """More rows than an activation may offer the encoder at once, and a
    stream of many strips decoded back."""
    s = Session(server, order)
    width, height = 64, 3000
    grey = (np.add.outer(np.arange(height) * 3, np.arange(width) * 5) % 251).astype(np.uint8)
    flo = s.start([s.xie.element("ImportClientPhoto", data_class=1, width=(width,), height=(height,),
                                 levels=(256,), technique="UNCOMPRESSED-SINGLE", params=single_params(pad=1)),
                   s.xie.element("ExportClientPhoto", src=1, notify=1, technique="JPEG-BASELINE",
                                 params=jpeg_params(s.c))])
    s.put(flo, 1, grey.tobytes(), piece=8000)
    state, stream = s.get(flo, 2)
    assert state == 1 and psnr(strict(stream, "-grayscale"), grey) > 35
    back = s.start([jpeg_import(s, [1, 1, 0], widths=(width,), heights=(height,)), byte_export(s)])
    s.put(back, 1, stream, piece=3000)
    within_one(plane(s.get(back, 2)[1], width, height), djpeg(stream, "-grayscale")[0], "tall")


@ORDERS
def test_refused_export_tables(server, order):
    s = Session(server, order)
    c = s.c
    overfull = bytes([3] + [0] * 15) + bytes(3) + bytes([0] * 16)  # three codes of one bit
    good_dc = bytes([0, 1, 5, 1, 1, 1, 1, 1, 1] + [0] * 7) + bytes(range(12))
    for what, params in [("over-full AC table", jpeg_params(c, ac=overfull + bytes(3), dc=good_dc * 2)),
                         ("AC list cut short", jpeg_params(c, ac=bytes([0, 0, 4] + [0] * 13), dc=good_dc * 2)),
                         ("Q list of 60", jpeg_params(c, q=bytes([1] * 60)))]:
        flo = c.new_id()
        error = s.xie.flo_error_of(s.xie.execute_immediate(s.space, flo, [
            raster_import(s, [None]), s.xie.element("ExportClientPhoto", src=1, notify=1, technique="JPEG-BASELINE",
                                                    params=params)]))
        assert (error.flo_class, error.phototag, error.fields["technique"]) == ("FloTechnique", 2, 10), what
    s.alive()


@ORDERS
def test_corrupt_and_unsupported_streams(server, order, sources):
    s = Session(server, order)
    grey = sources["grey"]
    sos = grey.index(b"\xff\xda")
    cases = [
        ("progressive", sources["progressive"], "FloValue"),
        ("arithmetic", sources["arithmetic"], "FloValue"),
        ("12-bit samples (SOF1)", grey.replace(b"\xff\xc0\x00\x0b\x08", b"\xff\xc1\x00\x0b\x0c", 1), "FloValue"),
        ("truncated in the headers", grey[:sos // 2], "FloValue"),
        ("truncated in the data", grey[:sos + (len(grey) - sos) // 2], "FloValue"),
        ("no SOI", grey[2:], "FloValue"),
        ("garbage", bytes(random.Random(3).randrange(256) for _ in range(300)), "FloValue"),
        ("a DQT table number above 3", grey.replace(b"\xff\xdb\x00\x43\x00", b"\xff\xdb\x00\x43\x07", 1),
         "FloValue"),
        ("a huge COM segment before the frame", grey[:2] + b"\xff\xfe\xff\xff" + bytes(65533) + grey[2:], None),
        ("another size than the element's", run(["cjpeg"], b"P5\n9 9\n255\n" + bytes(81))[0], "FloImplementation"),
        ("colour where one band is declared", sources["colour 1x1"], "FloImplementation"),
    ]
    # Samples are 8 bits: a band of fewer levels is refused before any row
    # is copied.
    flo = s.c.new_id()
    error = s.xie.flo_error_of(s.xie.execute_immediate(s.space, flo, [
        s.xie.element("ImportClientPhoto", data_class=1, width=(W,), height=(H,), levels=(16,),
                      technique="JPEG-BASELINE", params=bytes([1, 1, 0, 0])), byte_export(s)]))
    assert (error.flo_class, error.phototag) == ("FloMatch", 1)
    for what, stream, outcome in cases:
        flo = s.start([jpeg_import(s, [1, 1, 0], notify=1), byte_export(s)])
        packets = s.xie.put_in_pieces(s.space, flo, 1, stream, list(range(1000, len(stream), 1000)))
        if outcome is None:
            assert not packets, what
            assert s.get(flo, 2)[0] == 1, what
            continue
        assert packets, what
        error = s.xie.flo_error_of(packets[0])
        assert (error.flo_class, error.phototag) == (outcome, 1), what
        if outcome == "FloValue":
            assert error.fields["value"] == H, what
            notices = [e for e in s.xie.events() if e.name == "DecodeNotify"]
            assert [(n.fields["technique"], n.fields["aborted"], n.fields["width"]) for n in notices] == [(10, 1, W)]
        s.alive()
    # A stream of one row group is decoded whole by one call: its frame is
    # checked against the bands all the same.
    for what, pixels, bands in [("grey where three bands are declared", b"P5\n16 8\n255\n" + bytes(128), 3),
                                ("colour where one band is declared", b"P6\n16 8\n255\n" + bytes(384), 1)]:
        flo = s.start([jpeg_import(s, [1, 1, 0], widths=(16,) * bands, heights=(8,) * bands), byte_export(s, bands)])
        error = s.xie.flo_error_of(s.xie.put_client_data(s.space, flo, 1, run(["cjpeg"], pixels)[0]))
        assert (error.flo_class, error.phototag) == ("FloImplementation", 1), what
    s.alive()


@ORDERS
def test_photomaps_keep_the_stream(server, order, sources):
    s = Session(server, order)
    xie = s.xie
    photomap = s.c.new_id()
    assert xie.create("Photomap", photomap) is None
    grey = sources["grey pixels"]
    flo = s.start([raster_import(s, [grey]), xie.element("ExportPhotomap", src=1, photomap=photomap,
                                                          technique="JPEG-BASELINE", params=jpeg_params(s.c))])
    send_planes(s, flo, [grey])
    assert xie.query_photomap(photomap)[3] == 10
    same = s.start([xie.element("ImportPhotomap", photomap=photomap),
                    xie.element("ExportClientPhoto", src=1, notify=1, technique="JPEG-BASELINE",
                                params=jpeg_params(s.c))])
    state, stream = s.get(same, 2)
    assert state == 1 and psnr(strict(stream, "-grayscale"), grey) > 30
    decoded = s.start([xie.element("ImportPhotomap", photomap=photomap), byte_export(s)])
    within_one(plane(s.get(decoded, 2)[1], W, H), djpeg(stream, "-grayscale")[0], "photomap")
