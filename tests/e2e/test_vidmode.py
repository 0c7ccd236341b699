"""Tessary-VidModeExtension through the real binary: a raw client reads the
current mode line and the monitor, switches to the next mode of the ring
(the monitor's picture takes the new size), is refused timings no monitor
could show, and holds switching off with a lock that goes with it."""

import pytest

from corvane_harness import DEFAULT_CONFIG
from test_screen import snapshot
from x_extensions import Extension
from x_wire import RawClient

QUERY_VERSION, GET_MODE_LINE, MOD_MODE_LINE, SWITCH_MODE, GET_MONITOR, LOCK_MODE_SWITCH = range(6)
GET_POWER_SAVE_TIMES, SET_POWER_SAVE_TIMES = 6, 7
BAD_VALUE, BAD_LENGTH = 2, 16
CHANGE_WINDOW_ATTRIBUTES, CW_EVENT_MASK, STRUCTURE_NOTIFY, DESTROY_NOTIFY = 2, 0x800, 0x20000, 17

TWO_MODES = DEFAULT_CONFIG.replace('Modes "640x480"', 'Modes "640x480" "800x600"')
assert TWO_MODES != DEFAULT_CONFIG

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])


def mode_line(vidmode):
    c = vidmode.c
    reply = vidmode.call(GET_MODE_LINE, c.pack("HH", 0, 0))
    return c.unpack("I8HII", reply[8:36])


@pytest.fixture
def two_modes(corvane):
    return corvane(config=TWO_MODES, env={"CORVANE_MONITOR": "monitor.png"})


@ORDERS
def test_the_mode_line_and_the_monitor_are_read(two_modes, order):
    c = RawClient(two_modes, order)
    vidmode = Extension(c, "Tessary-VidModeExtension")
    assert c.unpack("HH", vidmode.call(QUERY_VERSION)[8:12]) == (0, 4)
    clock, *timings, flags, private = mode_line(vidmode)
    assert clock == 25175 and timings == [640, 664, 760, 800, 480, 491, 493, 525]
    monitor = vidmode.call(GET_MONITOR, c.pack("HH", 0, 0))
    assert monitor[8:12] == bytes([0, 0, 1, 1])  # no vendor or model, one range each
    assert c.unpack("II", monitor[32:40]) == (3150 | 8200 << 16, 5000 | 9000 << 16)
    assert vidmode.error(GET_MODE_LINE, c.pack("HH", 1, 0)) == (BAD_VALUE, 1)
    vidmode.call(SET_POWER_SAVE_TIMES, c.pack("HHII", 0, 0, 60000, 120000))
    assert c.unpack("II", vidmode.call(GET_POWER_SAVE_TIMES, c.pack("HH", 0, 0))[8:16]) == (60000, 120000)


@ORDERS
def test_switching_to_the_next_mode_shows_it_on_the_monitor(two_modes, order):
    c = RawClient(two_modes, order)
    vidmode = Extension(c, "Tessary-VidModeExtension")
    assert snapshot(two_modes)[:2] == (640, 480)
    vidmode.call(SWITCH_MODE, c.pack("Hh", 0, 1))
    assert mode_line(vidmode)[1:3] == (800, 840)
    assert snapshot(two_modes)[:2] == (800, 600)
    vidmode.call(SWITCH_MODE, c.pack("Hh", 0, -1))
    assert snapshot(two_modes)[:2] == (640, 480)


def test_timings_no_monitor_check_can_judge_are_refused(two_modes):
    c = RawClient(two_modes)
    vidmode = Extension(c, "Tessary-VidModeExtension")

    def modify(h, v):
        return c.pack("HH8HII", 0, 0, *h, *v, 0, 0)

    assert vidmode.error(MOD_MODE_LINE, modify((640, 664, 760, 0), (480, 491, 493, 525)))[0] == BAD_VALUE
    assert vidmode.error(MOD_MODE_LINE, modify((640, 664, 760, 800), (480, 491, 493, 0)))[0] == BAD_VALUE
    assert vidmode.error(MOD_MODE_LINE, modify((640, 600, 760, 800), (480, 491, 493, 525)))[0] == BAD_VALUE
    # A horizontal sync of 15.7 kHz: the first of the extension's errors
    # after "bad clock".
    assert vidmode.error(MOD_MODE_LINE, modify((640, 664, 760, 1600), (480, 491, 493, 525)))[0] == \
        vidmode.first_error + 1
    assert vidmode.error(MOD_MODE_LINE, modify((640, 664, 760, 800), (480, 491, 493, 525)) + b"\0" * 4)[0] == \
        BAD_LENGTH
    assert mode_line(vidmode)[1:9] == (640, 664, 760, 800, 480, 491, 493, 525)
    # Moving the sync pulse within the monitor's ranges is taken.
    vidmode.call(MOD_MODE_LINE, modify((640, 672, 768, 800), (480, 491, 493, 525)))
    assert mode_line(vidmode)[1:5] == (640, 672, 768, 800)


def test_a_lock_holds_switching_until_its_client_goes(two_modes):
    holder, other = RawClient(two_modes), RawClient(two_modes)
    locking = Extension(holder, "Tessary-VidModeExtension")
    switching = Extension(other, "Tessary-VidModeExtension")
    # The holder's window tells the other client when the holder has gone.
    window = holder.create_window(holder.root)
    other.call(CHANGE_WINDOW_ATTRIBUTES, 0, other.pack("III", window, CW_EVENT_MASK, STRUCTURE_NOTIFY))
    locking.call(LOCK_MODE_SWITCH, holder.pack("Hh", 0, 1))
    switching.call(SWITCH_MODE, other.pack("Hh", 0, 1))
    assert mode_line(switching)[1] == 640
    holder.close()
    while not other.events:
        other.events.append(other.packet())
    assert other.events[0][0] & 0x7F == DESTROY_NOTIFY
    switching.call(SWITCH_MODE, other.pack("Hh", 0, 1))
    assert mode_line(switching)[1] == 800


def test_timings_wider_than_the_virtual_screen_are_refused(corvane):
    # The monitor and the VESA mode list take an 800x600 picture, but the
    # 640-pixel lines of the virtual screen cannot hold it.
    server = corvane(env={"CORVANE_MONITOR": "monitor.png"})
    c = RawClient(server)
    vidmode = Extension(c, "Tessary-VidModeExtension")
    wide = c.pack("HH8HII", 0, 0, 800, 800, 800, 800, 600, 600, 600, 628, 0, 0)
    assert vidmode.error(MOD_MODE_LINE, wide)[0] == vidmode.first_error + 3
    assert mode_line(vidmode)[1:9] == (640, 664, 760, 800, 480, 491, 493, 525)
    assert snapshot(server)[:2] == (640, 480)
    # The mode still switches as it was.
    vidmode.call(MOD_MODE_LINE, c.pack("HH8HII", 0, 0, 640, 672, 768, 800, 480, 491, 493, 525, 0, 0))
    assert mode_line(vidmode)[1:5] == (640, 672, 768, 800)
