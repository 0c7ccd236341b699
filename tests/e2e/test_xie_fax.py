"""XIE in the bitonal codings, through the real binary with raw clients in
both byte orders: CCITT G3 (1D and 2D), G4, TIFF-2 and PackBits streams
made by libtiff's tiffcp, netpbm's pbmtog3 and PIL import, fed in pieces
from one byte up and in either encoded bit order, to the bitmap they were
made from; the server's own encodings decode with fax2tiff, g3topbm and
tifftopnm (or, for PackBits, a plain unpacker) to the bitmap sent; a table
of corrupt streams answers FloValue with the decoder's status x 65536 +
the lines decoded and leaves the server serving; and photomaps keep the
coded stream."""

import struct

import pytest
from PIL import Image

from xie_client import single_params
from xie_images import Scratch, Session, bitonal_page, pbm_raster, read_pnm, run, tiff_strips, write_tiff

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])
WIDTH, HEIGHT = 301, 60
REVERSED = bytes(int("{:08b}".format(v)[::-1], 2) for v in range(256))


def fax_import(s, technique, params, width=WIDTH, height=HEIGHT):
    return s.xie.element("ImportClientPhoto", data_class=1, width=(width,), height=(height,), levels=(2,),
                         technique=technique, params=bytes(params) + bytes(-len(params) % 4))


def raster_import(s, width=WIDTH, height=HEIGHT):
    """The PBM raster as it is: MSFirst fill, one bit a pixel, byte pad."""
    return s.xie.element("ImportClientPhoto", data_class=1, width=(width,), height=(height,), levels=(2,),
                         technique="UNCOMPRESSED-SINGLE", params=single_params(fill=2, stride=1, pad=1))


def raster_export(s, src=1):
    return s.xie.element("ExportClientPhoto", src=src, notify=1, technique="UNCOMPRESSED-SINGLE",
                         params=bytes([2, 1, 1, 1]))


def fax_export(s, technique, params, src=1):
    return s.xie.element("ExportClientPhoto", src=src, notify=1, technique=technique,
                         params=bytes(params) + bytes(-len(params) % 4))


@pytest.fixture(scope="module")
def streams():
    """(name, technique, decode parameters, stream, the raster it decodes to)."""
    page = bitonal_page(WIDTH, HEIGHT)
    raster = pbm_raster(page)
    scratch = Scratch()
    write_tiff(scratch.path("page.tif"), WIDTH, HEIGHT, raster, 1)
    made = []
    for name, switch, technique in [("tiffcp g4", "g4", "CCITT-G42D"), ("tiffcp g3", "g3", "CCITT-G31D"),
                                    ("tiffcp g3 fill", "g3:fill", "CCITT-G31D"),
                                    ("tiffcp g3 2d", "g3:2d", "CCITT-G32D"),
                                    ("tiffcp g3 2d fill", "g3:2d:fill", "CCITT-G32D"),
                                    ("tiffcp packbits", "packbits", "TIFF-PACKBITS")]:
        out = scratch.path(switch.replace(":", "_") + ".tif")
        run(["tiffcp", "-c", switch, "-r", "100000", scratch.path("page.tif"), out])
        strip, tags = tiff_strips(out)
        encoded = 2 if tags.get(266, [1])[0] == 1 else 1
        # PackBits keeps the TIFF's MSFirst pixels in its bytes: normal 0
        # turns them into the server's order.
        params = [encoded, 0] if technique == "TIFF-PACKBITS" else [encoded, 1, 0]
        made.append((name, technique, params, strip, raster))
    with open(scratch.path("page.pbm"), "wb") as f:
        f.write(b"P4\n%d %d\n" % (WIDTH, HEIGHT) + raster)
    g3, _ = run(["pbmtog3", "-nofixedwidth", scratch.path("page.pbm")])
    made.append(("pbmtog3", "CCITT-G31D", [2, 1, 0], g3, raster))
    # PIL's TIFF-2 of a mode "1" image (1 white): its raw bits come back.
    image = Image.frombytes("1", (WIDTH, HEIGHT), bytes(255 - v for v in raster))
    image.save(scratch.path("pil.tif"), compression="tiff_ccitt")
    strip, _ = tiff_strips(scratch.path("pil.tif"))
    made.append(("PIL tiff_ccitt", "TIFF-2", [2, 1, 0], strip, image.tobytes()))
    # Normal 0 turns every byte of a line around: white as 1, the pixels of
    # the last byte that come from past the width are white, and nothing is
    # left past the width.
    turned = bytearray(REVERSED[255 - v] for v in raster)
    for end in range((WIDTH + 7) // 8, len(turned) + 1, (WIDTH + 7) // 8):
        turned[end - 1] &= 0xFF << (8 - WIDTH % 8) & 0xFF
    made.append(("tiffcp g4 turned, white 1", "CCITT-G42D", [2, 0, 1], made[0][3], bytes(turned)))
    return made


@ORDERS
def test_tool_streams_import_to_their_bitmap(server, order, streams):
    s = Session(server, order)
    for name, technique, params, stream, raster in streams:
        for piece in (1, 3, 64, None):
            flo = s.start([fax_import(s, technique, params), raster_export(s)])
            s.put(flo, 1, stream, piece=piece)
            assert s.get(flo, 2) == (1, raster), (name, piece)
    # The LSFirst encoded order is the stream with every byte reversed.
    name, technique, params, stream, raster = streams[0]
    flo = s.start([fax_import(s, technique, [1] + params[1:]), raster_export(s)])
    s.put(flo, 1, stream.translate(REVERSED), piece=5)
    assert s.get(flo, 2) == (1, raster)


def unpack_bits(data, row_bytes, rows):
    out, at = bytearray(), 0
    for _ in range(rows):
        line = bytearray()
        while len(line) < row_bytes:
            n = data[at] if data[at] < 128 else data[at] - 256
            at += 1
            if n >= 0:
                line += data[at:at + n + 1]
                at += n + 1
            elif n != -128:
                line += bytes([data[at]]) * (1 - n)
                at += 1
        assert len(line) == row_bytes
        out += line
    assert at == len(data)
    return bytes(out)


def tifftopnm(scratch, name, path):
    pnm, _ = run(["tifftopnm", path])
    return read_pnm(pnm)


@ORDERS
def test_server_encodings_decode_with_the_tools(server, order):
    s = Session(server, order)
    page = bitonal_page(WIDTH, HEIGHT, seed=7)
    raster = pbm_raster(page)
    row = (WIDTH + 7) // 8
    scratch = Scratch()
    k4 = s.c.pack("I", 4)
    cases = [
        ("G4 MSFirst", "CCITT-G42D", [2, 0, 0], ["-4", "-M"]),
        ("G4 LSFirst", "CCITT-G42D", [1, 0, 0], ["-4", "-L"]),
        ("G3 1D", "CCITT-G31D", [2, 0, 0], ["-3", "-1", "-M", "-P"]),
        ("G3 1D aligned LSFirst", "CCITT-G31D", [1, 1, 0], ["-3", "-1", "-L", "-A"]),
        ("G3 2D K 4", "CCITT-G32D", bytes([2, 0, 0, 0]) + k4, ["-3", "-2", "-M", "-P"]),
        ("G3 2D K 4 aligned", "CCITT-G32D", bytes([2, 1, 0, 0]) + k4, ["-3", "-2", "-M", "-A"]),
    ]
    for what, technique, params, switches in cases:
        flo = s.start([raster_import(s), fax_export(s, technique, params)])
        s.put(flo, 1, raster, piece=97)
        state, stream = s.get(flo, 2, piece=1000)
        assert state == 1 and stream, what
        path = scratch.write("out.fax", stream)
        run(["fax2tiff"] + switches + ["-X", str(WIDTH), "-o", scratch.path("out.tif"), path])
        kind, width, height, _, got = tifftopnm(scratch, what, scratch.path("out.tif"))
        assert (kind, width) == (b"P4", WIDTH) and height in (HEIGHT, HEIGHT + 1), what
        assert got[:len(raster)] == raster, what
        if technique == "CCITT-G31D" and params[0] == 2:
            pbm, _ = run(["g3topbm", "-width", str(WIDTH)], stream)
            assert read_pnm(pbm)[4][:len(raster)] == raster, what
    # TIFF-2 in a TIFF of compression 2; PackBits unpacked by hand.
    flo = s.start([raster_import(s), fax_export(s, "TIFF-2", [2, 0])])
    s.put(flo, 1, raster)
    state, stream = s.get(flo, 2)
    write_tiff(scratch.path("t2.tif"), WIDTH, HEIGHT, stream, 2)
    assert tifftopnm(scratch, "TIFF-2", scratch.path("t2.tif"))[4] == raster
    flo = s.start([raster_import(s), fax_export(s, "TIFF-PACKBITS", [2])])
    s.put(flo, 1, raster)
    state, stream = s.get(flo, 2)
    assert unpack_bits(stream, row, HEIGHT).translate(REVERSED) == raster


@ORDERS
def test_g32d_without_a_k_factor_is_refused(server, order):
    s = Session(server, order)
    flo = s.c.new_id()
    error = s.xie.flo_error_of(s.xie.execute_immediate(s.space, flo, [
        raster_import(s), fax_export(s, "CCITT-G32D", bytes([2, 0, 0, 0]) + s.c.pack("I", 0))]))
    assert (error.flo_class, error.phototag, error.fields["technique"]) == ("FloTechnique", 2, 6)
    s.alive()


# Statuses of the cases whose fault the decoder names: a changing element
# behind a0 (14), runs or packets past the line (7), zero bits where a run
# code begins (10), no strip at the first call (6).
STATUS = {"G4 vertical code behind a0": 14, "G4 horizontal runs past the width": 7, "TIFF-2 runs past the row": 7,
          "TIFF-2 of zero bits": 10, "PackBits literal past the row": 7, "PackBits repeat past the row": 7,
          "nothing at all": 6}


@ORDERS
def test_corrupt_streams_answer_flo_value(server, order, streams):
    s = Session(server, order)
    g4 = streams[0][3]
    g3 = streams[1][3]
    # (what, technique, parameters, width, height, stream, fed in pieces of)
    cases = [
        ("G4 cut in half", "CCITT-G42D", [2, 1, 0], WIDTH, HEIGHT, g4[:len(g4) // 2], 7),
        ("G4 of zero bytes", "CCITT-G42D", [2, 1, 0], WIDTH, HEIGHT, bytes(40), None),
        ("G4 vertical code behind a0", "CCITT-G42D", [2, 1, 0], 16, 4, b"\x04\x08\x00\x00", 1),
        ("G4 horizontal runs past the width", "CCITT-G42D", [2, 1, 0], 8, 2, b"\x33\xc0\x00", None),
        ("G3 1D garbage", "CCITT-G31D", [2, 1, 0], WIDTH, HEIGHT, bytes(range(7, 250, 3)) * 3, 3),
        ("G3 1D cut after a few lines", "CCITT-G31D", [2, 1, 0], WIDTH, HEIGHT, g3[:len(g3) // 5], None),
        ("G3 2D of ones", "CCITT-G32D", [2, 1, 0], 64, 4, b"\x00\x18" + b"\xff" * 30, 2),
        ("TIFF-2 runs past the row", "TIFF-2", [2, 1, 0], 8, 2, b"\xc6\x00", 1),
        ("TIFF-2 of zero bits", "TIFF-2", [2, 1, 0], 8, 2, bytes(4), 1),
        ("PackBits literal past the row", "TIFF-PACKBITS", [2, 1], 16, 2, b"\x7f" + bytes(128), None),
        ("PackBits repeat past the row", "TIFF-PACKBITS", [2, 1], 16, 2, b"\x81\x55", None),
        ("PackBits cut short", "TIFF-PACKBITS", [2, 1], 16, 2, b"\x01\x55", 1),
        ("nothing at all", "CCITT-G42D", [2, 1, 0], 16, 2, b"", None),
    ]
    for what, technique, params, width, height, stream, piece in cases:
        flo = s.start([fax_import(s, technique, params, width, height), raster_export(s)])
        error = s.flo_error(flo, 1, stream, piece)
        assert (error.flo_class, error.phototag) == ("FloValue", 1), what
        status, lines = error.fields["value"] >> 16, error.fields["value"] & 0xFFFF
        assert status == STATUS.get(what, status), (what, status)
        assert status >= 1 and lines < height, (what, status, lines)
        s.alive()


@ORDERS
def test_photomaps_keep_the_coded_stream(server, order):
    s = Session(server, order)
    xie = s.xie
    raster = pbm_raster(bitonal_page(WIDTH, HEIGHT, seed=11))
    flo = s.start([raster_import(s), fax_export(s, "CCITT-G42D", [2, 0, 0])])
    s.put(flo, 1, raster)
    _, g4 = s.get(flo, 2)
    photomap = s.c.new_id()
    assert xie.create("Photomap", photomap) is None
    s.put(s.start([raster_import(s), xie.element("ExportPhotomap", src=1, photomap=photomap,
                                                   technique="CCITT-G42D", params=bytes([2, 0, 0, 0]))]), 1, raster)
    assert xie.query_photomap(photomap)[3] == 8
    decoded = s.start([xie.element("ImportPhotomap", photomap=photomap), raster_export(s)])
    assert s.get(decoded, 2) == (1, raster)
    unchanged = s.start([xie.element("ImportPhotomap", photomap=photomap), fax_export(s, "CCITT-G42D", [2, 0, 0])])
    assert s.get(unchanged, 2) == (1, g4)
    # A stream already in the photomap's coding is stored as it came.
    kept = s.c.new_id()
    assert xie.create("Photomap", kept) is None
    s.put(s.start([fax_import(s, "CCITT-G42D", [2, 1, 0]), xie.element("ExportPhotomap", src=1, photomap=kept,
                                                                        technique="CCITT-G42D",
                                                                        params=bytes([2, 0, 0, 0]))]), 1, g4, piece=999)
    assert s.get(s.start([xie.element("ImportPhotomap", photomap=kept), fax_export(s, "CCITT-G42D", [2, 0, 0])]),
                 2) == (1, g4)
    assert s.get(s.start([xie.element("ImportPhotomap", photomap=kept), raster_export(s)]), 2) == (1, raster)


@ORDERS
def test_lsfirst_strips_read_by_a_second_consumer_stay_as_sent(server, order, streams):
    """An LSFirst stream decoded for one export and passed on unchanged to
    another: the bytes are reversed for the decoder in a private buffer,
    never in the strips the other consumer gets."""
    s = Session(server, order)
    _, technique, params, stream, raster = streams[0]
    lsfirst = stream.translate(REVERSED)
    flo = s.start([fax_import(s, technique, [1] + params[1:]), raster_export(s),
                   fax_export(s, technique, [1, 0, 0])])
    s.put(flo, 1, lsfirst, piece=300)
    assert s.get(flo, 2) == (1, raster)
    assert s.get(flo, 3) == (1, lsfirst)


@ORDERS
def test_tall_pages_go_through_in_batches(server, order):
    """More lines than an activation may hand the coder at once: G4 out and
    back in, each way in many batches."""
    s = Session(server, order)
    width, height = 64, 3000
    raster = pbm_raster(bitonal_page(width, height, seed=5))
    flo = s.start([raster_import(s, width, height), fax_export(s, "CCITT-G42D", [2, 0, 0])])
    s.put(flo, 1, raster, piece=4096)
    state, g4 = s.get(flo, 2)
    back = s.start([fax_import(s, "CCITT-G42D", [2, 1, 0], width, height), raster_export(s)])
    s.put(back, 1, g4, piece=1000)
    assert s.get(back, 2) == (1, raster)
