"""The definitions of ConvertToIndex, Convolve, Dither, Geometry and
MatchHistogram through the real binary, raw clients in both byte
orders: each element refused where it is defined answers its Flo error
with the offending value or technique, whether the flo is stored or
immediate.  (Without export elements no flo reaches validation or the run
time here; those are tested in the unit tests, with a test source and
sink.)"""

import pytest

from xie_client import ELEMENT_TYPE, XieClient
from x_wire import RawClient

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])
SINGLE_8 = [0x00080101, 0]


def photo(xie):
    return xie.element("ImportClientPhoto", data_class=1, width=(8,), height=(4,), levels=(256,),
                       technique="UNCOMPRESSED-SINGLE", params=SINGLE_8)


def words(xie, *values):
    """Parameter bytes: ints as 32-bit words, floats as IEEE singles, bytes as given."""
    out = b""
    for v in values:
        out += v if isinstance(v, bytes) else xie.c.pack("f" if isinstance(v, float) else "I", v)
    return out


def refused(xie):
    """(what, element, flo class, element name, fields)."""
    nine = [1.0] * 9
    return [
        ("an even kernel", xie.element("Convolve", src=1, band_mask=1, kernel=[1.0] * 16, technique="CONSTANT",
                                        params=words(xie, 0.0, 0.0, 0.0)),
         "FloValue", "Convolve", {"value": 4}),
        ("an unknown edge technique", xie.element("Convolve", src=1, band_mask=1, kernel=nine, technique=9),
         "FloTechnique", "Convolve", {"technique": 9, "words": 0, "group": 10}),
        ("a kernel past the element", xie.element("Convolve", src=1, band_mask=1, kernel_size=5, kernel=nine),
         "FloLength", "Convolve", None),
        ("error diffusion with a parameter word", xie.element("Dither", src=1, band_mask=1, levels=(2,),
                                                              technique="ERROR-DIFFUSION", params=[0]),
         "FloTechnique", "Dither", {"technique": 2, "words": 1, "group": 14}),
        ("an unknown dither", xie.element("Dither", src=1, band_mask=1, levels=(2,), technique=3),
         "FloTechnique", "Dither", {"technique": 3, "words": 0, "group": 14}),
        ("a Gaussian of radius 0", xie.element("Geometry", src=1, band_mask=1, width=4, height=4,
                                               coefficients=(1, 0, 0, 1, 0, 0), technique="GAUSSIAN",
                                               params=bytes([0, 0, 0, 0]) + words(xie, 1.0, 1.0)),
         "FloTechnique", "Geometry", {"technique": 10, "words": 3, "group": 20}),
        ("an unknown histogram shape", xie.element("MatchHistogram", src=1, technique=3),
         "FloTechnique", "MatchHistogram", {"technique": 3, "words": 0, "group": 22}),
        ("an unknown colour allocation", xie.element("ConvertToIndex", src=1, colormap=1, colorlist=1, technique=4),
         "FloTechnique", "ConvertToIndex", {"technique": 4, "words": 0, "group": 2}),
    ]


@ORDERS
def test_refused_definitions_answer_their_flo_error(server, order):
    c = RawClient(server, order)
    xie = XieClient(c)
    space = c.new_id()
    xie.create("Photospace", space)
    for what, element, flo_class, name, fields in refused(xie):
        for immediate in [False, True]:
            flo = c.new_id()
            elements = [photo(xie), element]
            packet = xie.execute_immediate(space, flo, elements) if immediate else xie.create_photoflo(flo, elements)
            error = xie.flo_error_of(packet)
            assert (error.flo_class, error.phototag, error.element_type) == (flo_class, 2, ELEMENT_TYPE[name]), what
            if fields:
                assert error.fields == fields, what
