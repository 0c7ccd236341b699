"""The 3-D extension's front door through the real binary, for clients of
both byte orders with IEEE and DEC floats: registration as xdpyinfo sees
it, the information requests, the escapes, the PEX fonts (the generated
Roman fonts and small fixture fonts through PEX_FONTPATH, hostile ones
among them), text extents, and requests that are short, over-counted or
not served."""

import struct
import subprocess

import pytest

from pex_font_files import font_bytes, square, write_font
from pex_wire import DEC, IEEE, PexClient, assert_clean_exit, dec_from_float, every_form, float_from_dec

BAD_REQUEST, BAD_VALUE, BAD_LENGTH = "BadRequest", "BadValue", "BadLength"


@pytest.fixture
def fixture_fonts(corvane, tmp_path):
    """A server reading its PEX fonts from a directory of the test's own:
    the default font (a square at 42 and a glyph 65 of advance 70), and a
    font with properties."""
    directory = tmp_path / "pexfonts"
    directory.mkdir()
    write_font(directory / "Roman_M.pho", "Roman_M", {42: square(60), 65: (70.0, [[(0, 0), (70, 100)]])},
               top=100.0, bottom=-25.0)
    write_font(directory / "props.pho", "Props", {65: square(50)}, props=[("FAMILY", "Test"), ("WEIGHT", "Bold")])
    return corvane(env={"PEX_FONTPATH": str(directory)}), directory


def test_xdpyinfo_lists_x3d_pex_with_its_event_and_errors(server):
    out = subprocess.run(["xdpyinfo", "-display", server.display, "-queryExtensions"], capture_output=True,
                         text=True, timeout=30).stdout
    c = PexClient(server)
    line = "X3D-PEX  (opcode: %d, base event: %d, base error: %d)" % (c.major, c.first_event, c.first_error)
    assert line in out
    assert c.major == 129  # right after SHAPE


def test_get_extension_info(server):
    for c in every_form(server):
        reply = c.call("GetExtensionInfo", 5, 1)
        major, minor, release, name_length, subset = c.fields("HHIII", reply)
        assert (major, minor, release, name_length, subset) == (5, 1, 0, 29, 0)
        assert c.fields("I", reply, 4) == (8,)
        assert reply[32:] == b"X3D-PEX Sample Implementation\0\0\0"
        assert reply[1] == 0 and reply[24:32] == bytes(8)


def test_get_enumerated_type_info(server):
    for c in every_form(server):
        root = c.x.root

        def lists(mask, types):
            reply = c.call("GetEnumeratedTypeInfo", root, mask, len(types), tail=c.card16s(types))
            return c.fields("I", reply)[0], reply[32:]

        count, data = lists(1, [1])
        assert count == 1 and len(data) == 16
        assert c.unpack("I5H", data) == (5, 1, 2, 3, 4, 5) and data[14:] == b"\0\0"
        count, data = lists(3, [1])
        assert c.unpack("IHH", data) == (5, 1, 3) and data[8:12] == b"Dot\0"
        assert c.unpack("HH", data, 12) == (2, 5) and data[16:24] == b"Cross\0\0\0"
        count, data = lists(2, [16])
        assert c.unpack("IH", data) == (2, 11) and data[6:17] == b"IEEE_754_32"
        assert c.unpack("H", data, 20) == (14,) and data[22:36] == b"DEC_F_Floating"
        # HatchStyle lists nothing; type 31 gives no list; mask 0 the counts alone.
        count, data = lists(1, [4, 31, 15])
        assert count == 2 and c.unpack("II2H", data) == (0, 2, 0, 1)
        count, data = lists(0, [1, 3])
        assert count == 2 and c.unpack("II", data) == (5, 3) and len(data) == 8
        assert c.error("GetEnumeratedTypeInfo", 0x1234, 1, 1, tail=c.card16s([1])) == ("BadDrawable", 0x1234)


def test_get_imp_dep_constants(server):
    for c in every_form(server):
        names = [6, 21, 22, 23, 34, 2]
        reply = c.call("GetImpDepConstants", c.x.root, len(names), tail=c.card16s(names))
        values = c.unpack("IIIFFi", reply, 32)
        assert values[:3] == (256, 1, 1) and values[5] == -1
        assert values[3] == pytest.approx(0.628, abs=1e-6) and values[4] == pytest.approx(1.0)
        for name in (0, 35, 0xFFFF):
            assert c.error("GetImpDepConstants", c.x.root, 1, tail=c.card16s([name])) == (BAD_VALUE, name)


def test_dec_words_on_the_wire(server):
    """A DEC client's floats travel as DEC words in its byte order: the
    constant 1.0 arrives as the word 0x00004080."""
    for order, fmt in ((b"l", "<I"), (b"B", ">I")):
        c = PexClient(server, order, DEC)
        reply = c.call("GetImpDepConstants", c.x.root, 2, tail=c.card16s([25, 23]))
        assert struct.unpack(fmt, reply[32:36])[0] == 0x00004080
        assert float_from_dec(struct.unpack(fmt, reply[36:40])[0]) == pytest.approx(0.628, abs=1e-6)


def test_unknown_float_formats_are_refused_with_the_format(server):
    for order in (b"l", b"B"):
        c = PexClient(server, order)
        for fmt, value in ((0, 0), (3, 3), (0x8001, 0xFFFF8001)):
            assert c.error("GetImpDepConstants", c.x.root, 0, fp_format=fmt) == ("FloatingPointFormat", value)


def test_match_renderer_targets(server):
    for c in every_form(server):
        visual = c.x.root_visual
        reply = c.call("MatchRendererTargets", c.x.root, 0, 0, 0, 2)
        assert [c.unpack("BxHI", reply, 32 + 8 * i) for i in range(2)] == [(8, 1, visual), (8, 2, visual)]
        assert len(reply) == 48
        reply = c.call("MatchRendererTargets", c.x.root, 8, 3, visual, 10)
        assert reply[32:] == c.pack("BxHI", 8, 3, visual)
        assert len(c.call("MatchRendererTargets", c.x.root, 7, 0, 0, 10)) == 32
        assert c.error("MatchRendererTargets", 0x55, 0, 0, 0, 1) == ("BadDrawable", 0x55)


def test_escapes(server):
    for c in every_form(server):
        assert c.error("Escape", 7) == (BAD_VALUE, 0)
        assert c.error("EscapeWithReply", 1) == (BAD_VALUE, 0)
        renderer = c.new_id()
        for fmt in (IEEE, DEC):
            echo = c.pack("HxxI", fmt, renderer) + c.colour(1, 1.0, 0.5, 0.25)
            assert c.error("Escape", 1, tail=echo) == ("Renderer", renderer)
        echo = c.pack("HxxI", 9, renderer) + c.colour(0, 3)
        assert c.error("Escape", 1, tail=echo) == ("FloatingPointFormat", 9)
        assert c.error("Escape", 1, tail=c.pack("HxxI", IEEE, renderer) + c.pack("hxx", 1)) == (BAD_LENGTH, 0)


def test_the_generated_roman_fonts(server):
    for c in every_form(server):
        assert c.list_fonts("*") == ["roman", "roman_m"]
        assert c.list_fonts("ROMAN_?") == ["roman_m"]
        assert c.list_fonts("*", maximum=1) == ["roman"]
        for name in ("Roman_M", "roman"):
            first, last, default, all_exist, stroke, props = c.query_font(c.open_font(name))
            # Space has no strokes, so '!' is the first glyph; every code up to
            # the last slot has one.
            assert (first, default, all_exist, stroke, props) == (33, 42, 1, 1, [])
            assert last == 127


def test_fixture_fonts_list_and_query(fixture_fonts):
    server, _ = fixture_fonts
    for c in every_form(server):
        # In directory order, which sorts "Roman_M.pho" first.
        assert c.list_fonts("*") == ["roman_m", "props"]
        assert c.list_fonts("r*m?m") == [] and c.list_fonts("r*_m") == ["roman_m"]
        fid = c.open_font("PROPS")
        first, last, default, all_exist, stroke, props = c.query_font(fid)
        assert (first, last, default, all_exist, stroke) == (65, 65, 42, 0, 1)
        assert c.x.intern("FAMILY") == props[0][0] and c.x.intern("Bold") == props[1][1]
        assert c.fields("I", c.call("QueryFont", fid)) == (20 + 8 * 2,)
        pattern = b"*"
        reply = c.call("ListFontsWithInfo", 10, 1, tail=pattern)
        names, at = c.names(reply, c.fields("I", reply)[0], 32)
        assert names == ["roman_m", "props"]
        assert c.unpack("I", reply, at) == (2,)
        info1, at = c.font_info(reply, at + 4)
        info2, at = c.font_info(reply, at)
        assert info1[:5] == (42, 65, 42, 0, 1) and info2[5] == props
        assert at == len(reply)
    assert_clean_exit(server)


def test_fonts_open_and_close(fixture_fonts):
    server, _ = fixture_fonts
    c = PexClient(server)
    fid = c.open_font("roman_m")
    assert c.error("OpenFont", fid, 7, tail=b"roman_m") == ("BadIDChoice", fid)
    c.call("CloseFont", fid)
    assert c.error("CloseFont", fid) == ("Font", fid)
    assert c.error("QueryFont", fid) == ("Font", fid)
    assert c.error("CloseFont", 0) == ("Font", 0)
    for name in (b"nothere", b"props.pho", b"x" * 300):
        assert c.error("OpenFont", c.new_id(), len(name), tail=name) == ("Font", 0)
    # The server's default font, the one font among the server's own ids, is no client's to close.
    default = [i for i in range(1, 256) if c.outcome(c.send("QueryFont", i))[0] == 1]
    assert len(default) == 1
    assert c.error("CloseFont", default[0]) == ("Font", default[0])
    assert c.outcome(c.send("QueryFont", default[0]))[0] == 1


HOSTILE_FONTS = [
    # (what, how the file is written, the error opening or listing it gives)
    ("short header", {"truncate": 100}, "Font"),
    ("no glyph slots", {"glyph_slots": 0}, "BadAlloc"),
    ("more glyph slots than the file holds", {"glyph_slots": 0x7FFFFFFF}, "Font"),
    ("more properties than the file holds", {"prop_count": 0x7FFFFFFF}, "Font"),
    ("more strokes than the file holds", {"stroke_counts": {42: 0xFFFFFFFF}}, "BadAlloc"),
    ("more points than the file holds", {"point_counts": {42: 0x20000000}}, "BadAlloc"),
    ("a glyph offset past the end", {"truncate": 256 + 12 * 128 + 6}, "Font"),
]


def test_hostile_font_files_fail_to_open(corvane, tmp_path):
    directory = tmp_path / "pexfonts"
    directory.mkdir()
    write_font(directory / "roman_m.pho", "Roman_M", {42: square(60)})
    for n, (what, kw, _) in enumerate(HOSTILE_FONTS):
        kw = dict(kw)
        truncate = kw.pop("truncate", None)
        # An 80-byte name field without its terminating zero.
        data = font_bytes("Hostile" * 20, {42: square(60)}, **kw)
        (directory / ("hostile%d.pho" % n)).write_bytes(data[:truncate] if truncate else data)
    server = corvane(env={"PEX_FONTPATH": str(directory)})
    c = PexClient(server)
    for n, (what, _, error) in enumerate(HOSTILE_FONTS):
        name = b"hostile%d" % n
        assert c.error("OpenFont", c.new_id(), len(name), tail=name) == (error, 0), what
        assert c.error("ListFontsWithInfo", 10, len(name), tail=name) == (error, 0), what
    assert c.list_fonts("h*") == ["hostile%d" % n for n in range(len(HOSTILE_FONTS))]
    assert_clean_exit(server)


def test_a_missing_default_font_leaves_the_extension_out(corvane, tmp_path):
    server = corvane(env={"PEX_FONTPATH": str(tmp_path)})
    out = subprocess.run(["xdpyinfo", "-display", server.display, "-queryExtensions"], capture_output=True,
                         text=True, timeout=30).stdout
    assert "X3D-PEX" not in out and "SHAPE" in out
    # The message ends without a newline: the log has it whole once the
    # server has stopped.
    server.stop()
    assert "PEXExtensionInit: Couldn't open default PEX font file  Roman_M" in server.log()


def test_query_text_extents_without_a_text_font_source(fixture_fonts):
    server, _ = fixture_fonts
    for c in every_form(server):
        strings = c.text_strings([[c.mono_encoding(b"AB")]])
        # No lookup table, workstation or renderer exists: no id resolves.
        assert c.error("QueryTextExtents", 0, 1, 0x77, 1.0, 0.0, 1.0, 0, 0, 1, tail=strings) == (BAD_VALUE, 0x77)
        wide = c.text_strings([[c.mono_encoding(b"AB", width=3)]])
        assert c.error("QueryTextExtents", 0, 1, 0x77, 1.0, 0.0, 1.0, 0, 0, 1, tail=wide) == (BAD_VALUE, 3)
        assert c.error("QueryTextExtents", 4, 1, 0x77, 1.0, 0.0, 1.0, 0, 0, 1, tail=strings) == (BAD_VALUE, 4)
        assert c.error("QueryTextExtents", 0, 1, 0x77, 1.0, 0.0, 1.0, 0, 0, 2, tail=strings) == (BAD_LENGTH, 0)


def test_short_over_counted_and_unserved_requests(server):
    for c in every_form(server):
        root = c.x.root
        cases = [
            # (request, values, tail, length in 4-byte units or None)
            ("GetExtensionInfo", (5, 1), b"", 1),
            ("GetEnumeratedTypeInfo", (root, 1, 3), c.card16s([1, 2]), None),
            ("GetEnumeratedTypeInfo", (root, 1, 0xFFFFFFFF), b"", None),
            ("GetEnumeratedTypeInfo", (root, 1, 0), b"", 3),
            ("GetImpDepConstants", (root, 0x80000000), c.card16s([1]), None),
            ("GetImpDepConstants", (root, 0), b"", 2),
            ("OpenFont", (c.new_id(), 9), b"roman", None),
            ("OpenFont", (c.new_id(), 0xFFFFFFFF), b"roman", None),
            ("CloseFont", (1,), b"", 1),
            ("ListFonts", (10, 9), b"*", None),
            ("ListFontsWithInfo", (10, 0xFFFF), b"", None),
            ("QueryTextExtents", (0, 1, 1, 1.0, 0.0, 1.0, 0, 0, 1), b"", None),
            ("QueryTextExtents", (0, 1, 1, 1.0, 0.0, 1.0, 0, 0, 1), c.pack("I", 3) + c.mono_encoding(b"A"), None),
            ("QueryTextExtents", (0, 1, 1, 1.0, 0.0, 1.0, 0, 0, 1), c.pack("IHBBxxH", 1, 1, 0, 0, 200), None),
            ("MatchRendererTargets", (root, 0, 0, 0, 1), b"", 4),
            ("Escape", (1,), c.pack("Hxx", IEEE), None),
        ]
        for name, values, tail, length in cases:
            assert c.error(name, *values, tail=tail, length=length) == (BAD_LENGTH, 0), (name, values, length)
        for opcode in (0, 105, 200):
            assert c.error_raw(opcode, bytes(36)) == (BAD_REQUEST, 0), opcode
        # The connection still serves.
        assert c.call("GetExtensionInfo", 5, 1)[0] == 1
    assert_clean_exit(server)


def test_dec_clients_and_other_clients_side_by_side(server):
    """Each request is set up afresh: a DEC client's replies never reach an
    IEEE client in DEC form, and the pad bytes of the shared reply buffer
    are zero whatever came before."""
    dec, ieee = PexClient(server, b"B", DEC), PexClient(server, b"l", IEEE)
    for _ in range(2):
        big = dec.call("GetEnumeratedTypeInfo", dec.x.root, 3, 30, tail=dec.card16s(range(1, 31)))
        assert len(big) > 600
        reply = ieee.call("GetImpDepConstants", ieee.x.root, 1, tail=ieee.card16s([23]))
        assert ieee.fields("F", reply, 32)[0] == pytest.approx(0.628, abs=1e-6) and reply[8:32] == bytes(24)
        reply = ieee.call("GetEnumeratedTypeInfo", ieee.x.root, 2, 1, tail=ieee.card16s([1]))
        assert reply[32 + 4:32 + 4 + 8] == ieee.pack("H", 3) + b"Dot\0\0\0"
        assert dec.fields("F", dec.call("GetImpDepConstants", dec.x.root, 1, tail=dec.card16s([32])), 32)[0] == \
            pytest.approx(0.313, abs=1e-6)


def test_the_extension_comes_back_in_the_next_generation(server):
    c = PexClient(server)
    major = c.major
    c.open_font("roman_m")
    c.close()  # the last client: the server resets
    c = PexClient(server)
    assert c.major == major
    assert c.query_font(c.open_font("roman"))[1] == 127
    assert_clean_exit(server)


def test_dec_conversion_of_edge_values_matches_the_encoder():
    # The client's own encoder, checked against known words before the
    # server is compared with it.
    assert dec_from_float(1.0) == 0x00004080 and dec_from_float(-1.0) == 0x0000C080
    assert float_from_dec(0x00000180) == pytest.approx(2.0 ** -126)
    assert dec_from_float(float("inf")) == 0xFFFF7FFF and dec_from_float(0.0) == 0
