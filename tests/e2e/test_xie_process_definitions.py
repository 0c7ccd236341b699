"""The process elements that take no technique, defined by raw XIE clients
in both byte orders through the real binary: every type is accepted at its
length with its sources, and a length off by a word, a missing source
phototag or a PasteUp whose tiles do not fit its length is refused with its
Flo error, by CreatePhotoflo and ExecuteImmediate alike.  (What the elements
compute is checked in the unit tests of their run time: no export element
reads pixels back out of a flo yet.)"""

import pytest

from xie_client import ELEMENT_TYPE, PHOTOFLO_DONE, XieClient
from x_wire import RawClient

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])
SINGLE_8 = [0x00080101, 0]  # UNCOMPRESSED-SINGLE: fill order 1, pixel order 1, stride 8, no pads


def photo(xie):
    return xie.element("ImportClientPhoto", data_class=1, width=(8,), height=(4,), levels=(256,),
                       technique="UNCOMPRESSED-SINGLE", params=SINGLE_8)


def accepted(xie):
    """Each type with its sources given (phototag 1 is a photo import)."""
    return {
        "Arithmetic": xie.element("Arithmetic", src1=1, operator=1, band_mask=1, constant=(float("nan"), 2.0, 3.0)),
        "BandCombine": xie.element("BandCombine", src1=1, src2=1, src3=1),
        "BandExtract": xie.element("BandExtract", src=1, levels=256, coefficient=(0.3, 0.6, 0.1)),
        "BandSelect": xie.element("BandSelect", src=1, band=2),
        "Blend": xie.element("Blend", src1=1, band_mask=1, alpha_constant=0.5),
        "Compare": xie.element("Compare", src1=1, src2=1, operator=3, band_mask=1),
        "ConvertFromIndex": xie.element("ConvertFromIndex", src=1, data_class=1, precision=8, colormap=1),
        "Logical": xie.element("Logical", src1=1, domain=1, operator=6, band_mask=7),
        "Math": xie.element("Math", src=1, operator=6, band_mask=1),
        "PasteUp": xie.element("PasteUp", width=8, height=8, tiles=[(1, 0, 0), (1, 4, 4)]),
        "Point": xie.element("Point", src=1, lut=1, band_mask=1),
        "Unconstrain": xie.element("Unconstrain", src=1),
    }


SOURCE_FIELDS = {"Arithmetic": "src1", "BandCombine": "src2", "BandExtract": "src", "BandSelect": "src",
                 "Blend": "src1", "Compare": "src1", "ConvertFromIndex": "src", "Logical": "src1", "Math": "src",
                 "Point": "lut", "Unconstrain": "src"}


def with_length(xie, element, words):
    return element[:2] + xie.c.pack("H", words) + element[4:]


def refused(xie):
    """(what, element, Flo error class)."""
    cases = []
    for name, element in accepted(xie).items():
        words = len(element) // 4
        cases.append((name + " a word long", with_length(xie, element + b"\0" * 4, words + 1),
                      "FloLength" if name not in ("ConvertFromIndex", "PasteUp") else None))
        cases.append((name + " a word short", with_length(xie, element[:-4], words - 1), "FloLength"))
        if name in SOURCE_FIELDS:
            fields = {"Arithmetic": dict(src1=0, operator=1), "BandCombine": dict(src1=1, src2=0, src3=1),
                      "Point": dict(src=1, lut=0)}.get(name, {SOURCE_FIELDS[name]: 0})
            cases.append((name + " without its source", xie.element(name, **fields), "FloSource"))
    tiles = [(1, 0, 0), (1, 4, 4)]
    cases += [
        ("PasteUp without tiles", xie.element("PasteUp", width=8, height=8), "FloSource"),
        ("PasteUp counting a tile more than it holds",
         xie.element("PasteUp", width=8, height=8, tiles=tiles, tile_count=3), "FloLength"),
        ("PasteUp counting 65535 tiles", xie.element("PasteUp", width=8, height=8, tiles=tiles, tile_count=65535),
         "FloLength"),
    ]
    return [case for case in cases if case[2]]


@ORDERS
def test_every_process_element_without_a_technique_is_accepted_with_its_sources(server, order):
    c = RawClient(server, order)
    xie = XieClient(c)
    for name, element in accepted(xie).items():
        flo = c.new_id()
        assert xie.create_photoflo(flo, [photo(xie), element]) is None, name
        assert xie.execute_photoflo(flo) is None, name
        assert xie.done_outcomes() == [PHOTOFLO_DONE], name + ": with no export nothing runs"
        assert xie.query_photoflo(0, flo)[0] == 1, name


@ORDERS
def test_refused_definitions_answer_their_flo_error(server, order):
    c = RawClient(server, order)
    xie = XieClient(c)
    space = c.new_id()
    xie.create("Photospace", space)
    for what, element, flo_class in refused(xie):
        element_type = int.from_bytes(element[:2], "little" if order == b"l" else "big")
        for immediate in [False, True]:
            flo = c.new_id()
            elements = [photo(xie), element]
            packet = (xie.execute_immediate(space, flo, elements) if immediate
                      else xie.create_photoflo(flo, elements))
            error = xie.flo_error_of(packet)
            assert (error.flo_class, error.phototag, error.element_type) == (flo_class, 2, element_type), what
            assert xie.query_photoflo(space if immediate else 0, flo)[0] == 3, what + ": nothing kept"
    assert xie.query_image_extension().major == 5, "the client is still served"
    assert set(ELEMENT_TYPE[name] for name in accepted(xie)) == {9, 10, 11, 12, 13, 14, 16, 23, 25, 26, 27, 28}
