"""Photoflo life cycles through the real binary, raw clients in both byte
orders: photospaces, immediate and stored photoflos executed, queried,
awaited and aborted, the client-data requests on flos that are not running
(FloID, FloAccess and BadLength), and import elements whose definitions the
server refuses (a table of Flo errors, by CreatePhotoflo and
ExecuteImmediate alike).  Until export elements exist a flo's imports are
not reached by any export, so a valid flo ends at once."""

import pytest

from xie_client import ELEMENT_TYPE, PHOTOFLO_DONE, PHOTOFLO_ERROR, XieClient
from x_wire import RawClient

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])
BAD_ID_CHOICE, BAD_LENGTH = 14, 16
SINGLE_8 = [0x00080101, 0]  # UNCOMPRESSED-SINGLE: fill order 1, pixel order 1, stride 8, no pads


def photo(xie, **fields):
    fields = {"data_class": 1, "width": (8,), "height": (4,), "levels": (256,), "technique": "UNCOMPRESSED-SINGLE",
              "params": SINGLE_8, **fields}
    return xie.element("ImportClientPhoto", **fields)


@ORDERS
def test_photospaces_live_die_and_hold_immediate_flos_for_their_run(server, order):
    c = RawClient(server, order)
    xie = XieClient(c)
    space, flo = c.new_id(), c.new_id()
    assert xie.create("Photospace", space) is None
    error = xie.error_of(xie.create("Photospace", space))
    assert (error.code, error.value) == (BAD_ID_CHOICE, space)
    # A flo whose import no export reads has nothing to do: it ends at once,
    # and its ID is free again in the photospace.
    for _ in range(2):
        assert xie.execute_immediate(space, flo, [photo(xie)]) is None
        assert xie.done_outcomes() == [PHOTOFLO_DONE]
    assert xie.execute_immediate(space, flo, [photo(xie)], notify=False) is None
    assert xie.done_outcomes() == []
    assert xie.query_photoflo(space, flo) == (3, [], [])
    assert xie.destroy("Photospace", space) is None
    error = xie.error_of(xie.destroy("Photospace", space))
    assert (error.code, error.value, error.minor) == ("Photospace", space, 15)
    error = xie.flo_error_of(xie.execute_immediate(space, flo, [photo(xie)]))
    assert (error.flo_class, error.space, error.value, error.minor) == ("FloID", space, flo, 16)
    assert xie.done_outcomes() == [], "no run, no event"


@ORDERS
def test_a_stored_flo_runs_at_every_execution_and_answers_queries_between(server, order):
    c = RawClient(server, order)
    xie = XieClient(c)
    flo, missing = c.new_id(), c.new_id()
    assert xie.create_photoflo(flo, [photo(xie)]) is None
    for notify in [True, True, False]:
        assert xie.execute_photoflo(flo, notify) is None
    assert xie.done_outcomes() == [PHOTOFLO_DONE, PHOTOFLO_DONE]
    assert xie.query_photoflo(0, flo) == (1, [], [])
    assert xie.query_photoflo(0, missing) == (3, [], [])
    for request in [xie.await_flo(0, flo), xie.await_flo(0, missing), xie.abort(0, flo), xie.abort(0, missing)]:
        assert request is None, "nothing to wait for or to stop"
    assert xie.query_image_extension().major == 5, "the client is still served"
    error = xie.error_of(xie.execute_photoflo(missing))
    assert (error.code, error.value, error.minor) == ("Photoflo", missing, 19)
    assert xie.modify_photoflo(flo, 1, [photo(xie, width=(16,))]) is None
    assert xie.execute_photoflo(flo) is None
    assert xie.done_outcomes() == [PHOTOFLO_DONE]


@ORDERS
def test_client_data_requests_need_a_running_flo(server, order):
    c = RawClient(server, order)
    xie = XieClient(c)
    space, flo, stored = c.new_id(), c.new_id(), c.new_id()
    xie.create("Photospace", space)
    assert xie.create_photoflo(stored, [photo(xie)]) is None
    cases = [
        ("data for a flo not in the photospace", xie.put_client_data(space, flo, 1, b"\1\2\3\4"), "FloID", flo, 22),
        ("data from a flo not in the photospace", xie.get_client_data(space, flo, 1, 100), "FloID", flo, 23),
        ("data for a stored flo not running", xie.put_client_data(0, stored, 1, b"\1\2\3\4"), "FloAccess", stored,
         22),
        ("data from a stored flo not running", xie.get_client_data(0, stored, 1, 100), "FloAccess", stored, 23),
        ("a missing photospace", xie.put_client_data(c.new_id(), flo, 1, b""), "FloID", flo, 22),
    ]
    for what, packet, flo_class, value, minor in cases:
        error = xie.flo_error_of(packet)
        assert (error.flo_class, error.value, error.minor, error.phototag) == (flo_class, value, minor, 0), what
    # A byte count past the request is refused before anything is read.
    error = xie.error_of(xie.put_client_data(0, stored, 1, b"\1\2\3\4", count=5))
    assert (error.code, error.minor) == (BAD_LENGTH, 22)
    error = xie.error_of(xie.outcome("PutClientData", c.pack("IIHBB", 0, stored, 1, 1, 0)))
    assert error.code == BAD_LENGTH
    assert xie.query_photoflo(0, stored) == (1, [], [])


def refused_imports(xie):
    """(what, element, flo error class, element type, technique fields)."""
    lut = xie.element("ImportClientLUT", data_class=1, band_order=1, lengths=(4,), levels=(256,))
    drawable = xie.element("ImportDrawable", drawable=1, width=4, height=4)
    return [
        ("technique words past the element", photo(xie, words=3), "FloLength", "ImportClientPhoto", None),
        ("an unknown decode technique", photo(xie, technique=99, params=[]), "FloTechnique", "ImportClientPhoto",
         {"technique": 99, "words": 0, "group": 12}),
        ("too few parameter words", photo(xie, params=[0x00080101]), "FloTechnique", "ImportClientPhoto",
         {"technique": 2, "words": 1, "group": 12}),
        ("a client LUT one word long", lut + b"\0" * 4, "FloLength", "ImportClientLUT", None),
        ("a drawable import one word short", drawable[:-4], "FloLength", "ImportDrawable", None),
        ("a LUT import one word long", xie.element("ImportLUT", lut=1) + b"\0" * 4, "FloLength", "ImportLUT", None),
    ]


def with_length(xie, element):
    """The element with its header length set to what it holds."""
    return element[:2] + xie.c.pack("H", len(element) // 4) + element[4:]


@ORDERS
def test_refused_import_definitions_answer_their_flo_error(server, order):
    c = RawClient(server, order)
    xie = XieClient(c)
    space = c.new_id()
    xie.create("Photospace", space)
    for what, element, flo_class, element_type, fields in refused_imports(xie):
        element = with_length(xie, element)
        for immediate in [False, True]:
            flo = c.new_id()
            packet = (xie.execute_immediate(space, flo, [element]) if immediate
                      else xie.create_photoflo(flo, [element]))
            error = xie.flo_error_of(packet)
            assert (error.flo_class, error.phototag, error.element_type) == (flo_class, 1,
                                                                             ELEMENT_TYPE[element_type]), what
            assert error.minor == (16 if immediate else 17), what
            if fields:
                assert error.fields == fields, what
            assert xie.done_outcomes() == ([PHOTOFLO_ERROR] if immediate else []), what
            assert xie.query_photoflo(space if immediate else 0, flo)[0] == 3, what + ": nothing kept"
