"""MIT-SCREEN-SAVER through the real binary: the version and QueryInfo's
state, idle time and kind in both byte orders, xprintidle's idle time, the
selections and the saver window attributes with their errors; the events
when the core's saver turns on and off."""

import subprocess

import pytest

from x_extensions import Extension
from x_wire import RawClient

QUERY_VERSION, QUERY_INFO, SELECT_INPUT, SET_ATTRIBUTES, UNSET_ATTRIBUTES = range(5)
FORCE_SCREEN_SAVER = 115
OFF, ON, DISABLED = 0, 1, 3
BAD_VALUE, BAD_MATCH, BAD_DRAWABLE, BAD_ACCESS, BAD_LENGTH, BAD_REQUEST = 2, 8, 9, 10, 16, 1
NOTIFY_MASK = 1
CYCLE_MASK = 2
CW_BACK_PIXEL = 0x2

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])


def info(saver):
    c = saver.c
    reply = saver.call(QUERY_INFO, c.pack("I", c.root))
    window, til, idle, mask = c.unpack("IIII", reply[8:24])
    return reply[1], window, til, idle, mask, reply[24]


def attributes(c, width, height, klass=1, values=()):
    mask = 0
    for bit, _ in values:
        mask |= bit
    return (c.pack("IhhHHHBBII", c.root, 0, 0, width, height, 0, klass, 0, 0, mask) +
            b"".join(c.pack("I", v) for _, v in values))


@ORDERS
def test_version_and_info(server, order):
    c = RawClient(server, order)
    saver = Extension(c, "MIT-SCREEN-SAVER")
    assert c.unpack("HH", saver.call(QUERY_VERSION, bytes([1, 0, 0, 0]))[8:12]) == (1, 0)
    state, window, til, idle, mask, kind = info(saver)
    # Ten minutes by default: off, due when ten minutes without input have
    # passed (at once when they have), blanking preferred.
    assert state == OFF and window != 0 and kind == 0 and mask == 0
    assert til == max(0, 600000 - idle)
    saver.call(SELECT_INPUT, c.pack("II", c.root, NOTIFY_MASK))
    assert info(saver)[4] == NOTIFY_MASK
    assert saver.error(QUERY_INFO, c.pack("I", c.id_base | 0x99)) == (BAD_DRAWABLE, c.id_base | 0x99)
    assert saver.error(5, c.pack("I", c.root))[0] == BAD_REQUEST


def test_a_disabled_saver_is_reported_so(corvane):
    server = corvane(args=["-s", "0"])
    assert info(Extension(RawClient(server), "MIT-SCREEN-SAVER"))[0] == DISABLED


def test_xprintidle_reads_the_idle_time(server):
    out = subprocess.run(["xprintidle"], env={"DISPLAY": server.display}, capture_output=True, text=True,
                         timeout=30, check=True).stdout
    assert 0 <= int(out) < 600000


def test_saver_attributes_belong_to_one_client(server):
    owner, other = RawClient(server), RawClient(server)
    mine = Extension(owner, "MIT-SCREEN-SAVER")
    theirs = Extension(other, "MIT-SCREEN-SAVER")
    assert mine.error(SET_ATTRIBUTES, attributes(owner, 0, 10, klass=5)) == (BAD_VALUE, 0)
    assert mine.error(SET_ATTRIBUTES, attributes(owner, 10, 10, klass=3)) == (BAD_VALUE, 3)
    assert mine.error(SET_ATTRIBUTES, attributes(owner, 10, 10, values=[(CW_BACK_PIXEL, 1)])[:-4])[0] == \
        BAD_LENGTH
    mine.call(SET_ATTRIBUTES, attributes(owner, 50, 40, values=[(CW_BACK_PIXEL, 1)]))
    assert info(mine)[5] == 2  # External
    assert theirs.error(SET_ATTRIBUTES, attributes(other, 10, 10))[0] == BAD_ACCESS
    theirs.call(UNSET_ATTRIBUTES, other.pack("I", other.root))  # not its own: nothing happens
    assert info(theirs)[5] == 2
    mine.call(UNSET_ATTRIBUTES, owner.pack("I", owner.root))
    theirs.call(SET_ATTRIBUTES, attributes(other, 10, 10))


def test_forcing_the_saver_sends_screen_saver_notify(server):
    c = RawClient(server)
    saver = Extension(c, "MIT-SCREEN-SAVER")
    saver.call(SELECT_INPUT, c.pack("II", c.root, NOTIFY_MASK))
    c.call(FORCE_SCREEN_SAVER, 1)
    c.call(FORCE_SCREEN_SAVER, 0)
    events = c.take_events(saver.first_event)
    assert [e[1] for e in events] == [ON, OFF]
    assert all(e[17] == 1 for e in events)


@pytest.mark.parametrize("mask", [4, 0x80000000, 0xFFFFFFFF], ids=["bit-2", "bit-31", "all-bits"])
def test_select_input_refuses_undefined_event_bits(server, mask):
    c = RawClient(server)
    saver = Extension(c, "MIT-SCREEN-SAVER")
    saver.call(SELECT_INPUT, c.pack("II", c.root, CYCLE_MASK))
    assert saver.error(SELECT_INPUT, c.pack("II", c.root, mask)) == (BAD_VALUE, mask)
    assert info(saver)[4] == CYCLE_MASK
