"""The image extension's protocol core through the real binary, raw clients
in both byte orders: QueryImageExtension, the techniques by group, the
life cycles of ColorList, LUT, Photomap and ROI resources with their IDs
used again, element lists that cannot be built (and the Flo error each
answers), and a reset after XIE use that reports no leak, also when a
retained client's resources are still there."""

import pytest

from xie_client import ELEMENT_TYPE, ERROR, XieClient
from x_wire import RawClient

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])
BAD_VALUE, BAD_ID_CHOICE, BAD_LENGTH = 2, 14, 16
SET_CLOSE_DOWN_MODE, RETAIN_PERMANENT = 112, 1


@ORDERS
def test_query_image_extension_answers_version_5_with_full_service(server, order):
    xie = XieClient(RawClient(server, order))
    reply = xie.query_image_extension()
    assert (reply.major, reply.minor, reply.service_class, reply.alignment) == (5, 0, 1, 2)
    assert (reply.mantissa, reply.max_exponent, reply.min_exponent) == (24, 128, -126)
    assert reply.levels == (2, 256, 65536, 1 << 24)
    error = xie.error_of(xie.outcome("QueryImageExtension", xie.c.pack("HHI", 5, 0, 0)))
    assert error.code == BAD_LENGTH


@ORDERS
def test_techniques_are_listed_by_group(server, order):
    xie = XieClient(RawClient(server, order))
    defaults = xie.query_techniques(0)
    assert [(t.group, t.name) for t in defaults] == [
        (2, "ALLOC-ALL"), (10, "CONSTANT"), (14, "ERROR-DIFFUSION"), (18, "NONE"), (20, "NEAREST-NEIGHBOR"),
        (24, "NONE")]
    everything = xie.query_techniques(1)
    assert len(everything) == 41 and all(t.speed == 128 for t in everything)
    decode = xie.query_techniques("Decode")
    assert [t.number for t in decode] == [2, 3, 4, 6, 8, 10, 14, 16]
    assert all(t.needs_params for t in decode)
    geometry = {t.name: t for t in xie.query_techniques("Geometry")}
    assert not geometry["BILINEAR-INTERPOLATION"].needs_params and geometry["GAUSSIAN"].needs_params
    error = xie.error_of(xie.outcome("QueryTechniques", xie.c.pack("B3x", 3)))
    assert (error.code, error.value) == (BAD_VALUE, 3)


@ORDERS
def test_resources_live_die_and_come_back_under_their_ids(server, order):
    c = RawClient(server, order)
    xie = XieClient(c)
    for kind in ["ColorList", "LUT", "Photomap", "ROI"]:
        rid = c.new_id()
        assert xie.create(kind, rid) is None
        error = xie.error_of(xie.create(kind, rid))
        assert (error.code, error.value) == (BAD_ID_CHOICE, rid)
        assert xie.destroy(kind, rid) is None
        error = xie.error_of(xie.destroy(kind, rid))
        assert (error.code, error.value, error.major) == (kind, rid, xie.ext.major)
        assert error.minor == {"ColorList": 4, "LUT": 8, "Photomap": 10, "ROI": 13}[kind]
        assert xie.create(kind, rid) is None, "the ID is free again"
    colorlist, photomap = c.new_id(), c.new_id()
    xie.create("ColorList", colorlist)
    assert xie.query_color_list(colorlist) == (0, [])
    assert xie.outcome("PurgeColorList", c.pack("I", colorlist)) is None
    xie.create("Photomap", photomap)
    assert xie.query_photomap(photomap) == (False, 0, 0, 0, (0, 0, 0), (0, 0, 0), (0, 0, 0))
    error = xie.error_of(xie.outcome("QueryPhotomap", c.pack("I", colorlist)))
    assert (error.code, error.value) == ("Photomap", colorlist)
    assert xie.error_of(xie.outcome("QueryColorList", c.pack("I", photomap))).code == "ColorList"


def bad_lists(xie):
    """(what, elements, element count, flo error class, phototag, element type).  Only framing and
    unknown types: what later element definitions will not change."""
    photo = xie.element("ImportClientPhoto", data_class=1, width=(8,), height=(4,), levels=(256,),
                        technique="UNCOMPRESSED-SINGLE", params=[0, 0], length=40)
    return [
        ("an element of length 0", [xie.element("ExportROI", src=1, length=0)], 1, "FloLength", 1,
         ELEMENT_TYPE["ExportROI"]),
        ("an element past the request", [photo], 1, "FloLength", 1, ELEMENT_TYPE["ImportClientPhoto"]),
        ("fewer elements than counted", [], 2, "FloLength", 1, 0),
        ("a header cut short", [b"\0\0"], 1, "FloLength", 1, 0),
        ("element type 0", [xie.raw_element(0, b"\0" * 4)], 1, "FloElement", 1, 0),
        ("a type past the last", [xie.raw_element(38, b"\0" * 4)], 1, "FloElement", 1, 38),
        ("type 0xFFFF", [xie.raw_element(0xFFFF)], 1, "FloElement", 1, 0xFFFF),
    ]


@ORDERS
def test_element_lists_that_cannot_be_built_answer_a_flo_error(server, order):
    c = RawClient(server, order)
    xie = XieClient(c)
    for what, elements, count, flo_class, phototag, element_type in bad_lists(xie):
        flo = c.new_id()
        error = xie.flo_error_of(xie.create_photoflo(flo, elements, count))
        assert (error.flo_class, error.phototag, error.element_type) == (flo_class, phototag, element_type), what
        assert (error.value, error.minor, error.major, error.space) == (flo, 17, xie.ext.major, 0), what
        assert xie.error_of(xie.destroy("Photoflo", flo)).code == "Photoflo", what + ": nothing is kept"
    # The connection goes on: the stream stayed in step.
    assert xie.query_image_extension().major == 5


@ORDERS
def test_modify_and_redefine_of_an_unknown_photoflo_answer_the_photoflo_error(server, order):
    c = RawClient(server, order)
    xie = XieClient(c)
    missing = c.new_id()
    for error in [xie.modify_photoflo(missing, 1, []), xie.redefine_photoflo(missing, [])]:
        error = xie.error_of(error)
        assert (error.code, error.value) == ("Photoflo", missing)


def test_the_end_of_a_generation_after_xie_use_reports_no_leak(corvane):
    """A retained client's resources are still there when the extension closes down; they are not
    leaks."""
    server = corvane(args=["-terminate"])
    keeper = RawClient(server, b"B")
    keeper.call(SET_CLOSE_DOWN_MODE, RETAIN_PERMANENT)
    xie = XieClient(keeper)
    for kind in ["ColorList", "LUT", "Photomap", "ROI"]:
        assert xie.create(kind, keeper.new_id()) is None
    keeper.close()
    other = XieClient(RawClient(server))
    assert other.create("LUT", other.c.new_id()) is None
    other.c.close()
    assert server.wait(timeout=20) == 0, server.output()
    assert "XieReset" not in server.output(), server.output()
