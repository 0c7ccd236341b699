"""Multi-Buffering through the real binary: xdpyinfo reports it; raw clients of both byte orders
make image buffers on a window, draw into them and show them in turn (the
window's pixels through GetImage), with each update action, the minimum
delay and UpdateNotify; the buffers keep or lose their contents when the
window is resized by its bit gravity; another client's buffers go when it
does; the requests' errors."""

import subprocess
import time

import pytest

from x_drawing import FOREGROUND, MAP_WINDOW, CW_BACK_PIXEL, create_gc, fill, get_pixels
from x_extensions import Extension
from x_wire import RawClient, XError

(GET_BUFFER_VERSION, CREATE_IMAGE_BUFFERS, DESTROY_IMAGE_BUFFERS, DISPLAY_IMAGE_BUFFERS, SET_MBUFFER_ATTRIBUTES,
 GET_MBUFFER_ATTRIBUTES, SET_BUFFER_ATTRIBUTES, GET_BUFFER_ATTRIBUTES, GET_BUFFER_INFO, CREATE_STEREO_WINDOW,
 CLEAR_IMAGE_BUFFER_AREA) = range(11)
UNDEFINED, BACKGROUND, UNTOUCHED, COPIED = range(4)
CONFIGURE_WINDOW, CHANGE_WINDOW_ATTRIBUTES, GET_INPUT_FOCUS, DESTROY_WINDOW = 12, 2, 43, 4
CW_BIT_GRAVITY, CONFIG_X, CONFIG_WIDTH, CONFIG_HEIGHT = 0x10, 0x1, 0x4, 0x8
FORGET, NORTH_WEST, SOUTH_EAST, STATIC = 0, 1, 9, 10
BAD_REQUEST, BAD_VALUE, BAD_WINDOW, BAD_MATCH, BAD_DRAWABLE, BAD_ACCESS, BAD_ID_CHOICE, BAD_LENGTH = (
    1, 2, 3, 8, 9, 10, 14, 16)
EXPOSE, UPDATE_MASK, EXPOSURE_MASK = 12, 0x04000000, 0x8000
W, H = 12, 8
BACK = 0x11

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])


def window_with_buffers(c, mbuf, count, action, x=20):
    window = c.create_window(c.root, x, 30, W, H, klass=1, values=[(CW_BACK_PIXEL, BACK)])
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    buffers = [c.new_id() for _ in range(count)]
    reply = mbuf.call(CREATE_IMAGE_BUFFERS, c.pack("IBB2x", window, action, 0) + b"".join(c.pack("I", b) for b in buffers))
    assert c.unpack("H", reply[8:10]) == (count,)
    return window, buffers


def solid(value, width=W, height=H):
    return [[value] * width for _ in range(height)]


def paint(c, drawable, value, rectangle=(0, 0, W, H)):
    fill(c, drawable, create_gc(c, drawable, [(FOREGROUND, value)]), [rectangle])


def display(mbuf, c, buffers, delay=0):
    mbuf.call(DISPLAY_IMAGE_BUFFERS, c.pack("HH", delay, 0) + b"".join(c.pack("I", b) for b in buffers))


@ORDERS
def test_buffers_are_drawn_and_shown_in_turn(drawing_server, order):
    c = RawClient(drawing_server, order)
    mbuf = Extension(c, "Multi-Buffering")
    assert mbuf.call(GET_BUFFER_VERSION)[8:10] == bytes([1, 1])
    window, (b0, b1, b2) = window_with_buffers(c, mbuf, 3, COPIED)
    # The first buffer is the one shown: its ID draws into the window.
    paint(c, b0, 0x40)
    assert get_pixels(c, window, 8, 0, 0, W, H) == solid(0x40)
    # The others start with the background.
    assert get_pixels(c, b1, 8, 0, 0, W, H) == solid(BACK)
    paint(c, b1, 0x51, (2, 1, 4, 3))
    display(mbuf, c, [b1])
    expected = solid(BACK)
    for y in range(1, 4):
        expected[y][2:6] = [0x51] * 4
    assert get_pixels(c, window, 8, 0, 0, W, H) == expected
    # Copied: the buffer that was shown took the new one's contents.
    assert get_pixels(c, b0, 8, 0, 0, W, H) == expected
    attributes = mbuf.call(GET_MBUFFER_ATTRIBUTES, c.pack("I", window))
    assert c.unpack("I", attributes[4:8]) == (3,)
    assert c.unpack("HBBB", attributes[8:13]) == (1, COPIED, 0, 0)
    assert list(c.unpack("3I", attributes[32:44])) == [b0, b1, b2]
    info = mbuf.call(GET_BUFFER_ATTRIBUTES, c.pack("I", b2))
    assert c.unpack("IIHB", info[8:19]) == (window, 0, 2, 0)

    # Background and untouched update actions on a second window.
    other, (u0, u1) = window_with_buffers(c, mbuf, 2, BACKGROUND, x=40)
    paint(c, u0, 0x60)
    paint(c, u1, 0x61)
    display(mbuf, c, [u1])
    assert get_pixels(c, other, 8, 0, 0, W, H) == solid(0x61)
    assert get_pixels(c, u0, 8, 0, 0, W, H) == solid(BACK)
    kept, (k0, k1) = window_with_buffers(c, mbuf, 2, UNTOUCHED, x=60)
    paint(c, k0, 0x70)
    paint(c, k1, 0x71)
    display(mbuf, c, [k1])
    assert get_pixels(c, k0, 8, 0, 0, W, H) == solid(0x70)
    display(mbuf, c, [k0])
    assert get_pixels(c, kept, 8, 0, 0, W, H) == solid(0x70)

    # Destroying the buffers leaves the window with what it showed.
    mbuf.call(DESTROY_IMAGE_BUFFERS, c.pack("I", window))
    assert get_pixels(c, window, 8, 0, 0, W, H) == expected
    assert mbuf.error(GET_BUFFER_ATTRIBUTES, c.pack("I", b1)) == (mbuf.first_error, b1)
    assert mbuf.error(GET_MBUFFER_ATTRIBUTES, c.pack("I", window))[0] == BAD_ACCESS


def test_showing_the_shown_buffer_again(drawing_server):
    # Only the background action changes what the shown buffer holds.
    c = RawClient(drawing_server)
    mbuf = Extension(c, "Multi-Buffering")
    for i, (action, after) in enumerate([(UNDEFINED, 0x42), (BACKGROUND, BACK), (UNTOUCHED, 0x42), (COPIED, 0x42)]):
        window, (b0, b1) = window_with_buffers(c, mbuf, 2, action, x=20 * (i + 1))
        paint(c, b1, 0x42)
        display(mbuf, c, [b1])
        assert get_pixels(c, window, 8, 0, 0, W, H) == solid(0x42), action
        display(mbuf, c, [b1])
        assert get_pixels(c, window, 8, 0, 0, W, H) == solid(after), action


@ORDERS
def test_a_display_waits_for_its_minimum_delay(drawing_server, order):
    c = RawClient(drawing_server, order)
    mbuf = Extension(c, "Multi-Buffering")
    window, (b0, b1) = window_with_buffers(c, mbuf, 2, UNDEFINED)
    for b in (b0, b1):
        mbuf.call(SET_BUFFER_ATTRIBUTES, c.pack("III", b, 1, UPDATE_MASK))
    display(mbuf, c, [b1])
    first, = c.take_events(mbuf.first_event + 1)
    assert c.unpack("I", first[4:8]) == (b1,)
    mbuf.send(DISPLAY_IMAGE_BUFFERS, c.pack("HHI", 150, 0, b0))
    marker = c.send(GET_INPUT_FOCUS)
    # The display happens once, no sooner than the delay after the last
    # one, and the request after it was not read before.
    update = c.packet()
    assert update[0] == mbuf.first_event + 1 and c.unpack("I", update[4:8]) == (b0,)
    then, now = c.unpack("I", first[8:12])[0], c.unpack("I", update[8:12])[0]
    assert (now - then) & 0xFFFFFFFF >= 150
    reply = c.packet()
    assert reply[0] == 1 and c.unpack("H", reply[2:4])[0] == marker & 0xFFFF
    assert c.take_events(mbuf.first_event + 1) == []


@pytest.mark.parametrize("gravity", [NORTH_WEST, SOUTH_EAST, FORGET], ids=["north-west", "south-east", "forget"])
def test_resizing_keeps_the_contents_by_the_bit_gravity(drawing_server, gravity):
    c = RawClient(drawing_server)
    mbuf = Extension(c, "Multi-Buffering")
    window, buffers = window_with_buffers(c, mbuf, 2, UNDEFINED)
    c.call(CHANGE_WINDOW_ATTRIBUTES, 0, c.pack("III", window, CW_BIT_GRAVITY, gravity))
    for i, b in enumerate(buffers):
        paint(c, b, 0x30 + i)
        paint(c, b, 0x50 + i, (0, 0, 3, 2))
    c.call(CONFIGURE_WINDOW, 0, c.pack("IH2xII", window, CONFIG_WIDTH | CONFIG_HEIGHT, W + 4, H + 2))
    # The shown buffer is the window itself; the others are the buffers' own.
    for i, b in enumerate(buffers[1:], 1):
        pixels = get_pixels(c, b, 8, 0, 0, W + 4, H + 2)
        if gravity == FORGET:
            assert pixels == solid(BACK, W + 4, H + 2)
            continue
        dx, dy = (0, 0) if gravity == NORTH_WEST else (4, 2)
        expected = solid(BACK, W + 4, H + 2)
        for y in range(H):
            for x in range(W):
                expected[y + dy][x + dx] = 0x50 + i if x < 3 and y < 2 else 0x30 + i
        assert pixels == expected, "buffer %d" % i
    # Smaller: the kept part is clipped to the new size.
    c.call(CONFIGURE_WINDOW, 0, c.pack("IH2xII", window, CONFIG_WIDTH | CONFIG_HEIGHT, 2, 1))
    if gravity == NORTH_WEST:
        assert get_pixels(c, buffers[1], 8, 0, 0, 2, 1) == [[0x51, 0x51]]


@pytest.mark.parametrize("moved", ["window", "parent"])
def test_a_move_before_a_resize_keeps_static_contents_in_place(drawing_server, moved):
    c = RawClient(drawing_server)
    mbuf = Extension(c, "Multi-Buffering")
    parent = c.create_window(c.root, 0, 0, 300, 200, klass=1, values=[(CW_BACK_PIXEL, 9)])
    c.call(MAP_WINDOW, 0, c.pack("I", parent))
    window = c.create_window(parent, 10, 40, W, H, klass=1, values=[(CW_BACK_PIXEL, BACK), (CW_BIT_GRAVITY, STATIC)])
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    b0, b1 = c.new_id(), c.new_id()
    mbuf.call(CREATE_IMAGE_BUFFERS, c.pack("IBB2xII", window, UNDEFINED, 0, b0, b1))
    paint(c, b1, 0x50, (0, 0, 3, 2))
    c.call(CONFIGURE_WINDOW, 0, c.pack("IH2xI", window if moved == "window" else parent, CONFIG_X, 30))
    # Grown in place: what the buffer held stays where it was on the screen.
    c.call(CONFIGURE_WINDOW, 0, c.pack("IH2xII", window, CONFIG_WIDTH | CONFIG_HEIGHT, W + 2, H + 1))
    expected = solid(BACK, W + 2, H + 1)
    for y in range(2):
        expected[y][0:3] = [0x50] * 3
    assert get_pixels(c, b1, 8, 0, 0, W + 2, H + 1) == expected


def test_what_static_gravity_leaves_uncovered_shows_the_background(drawing_server):
    c = RawClient(drawing_server)
    mbuf = Extension(c, "Multi-Buffering")
    window = c.create_window(c.root, 20, 30, W, H, klass=1, values=[(CW_BACK_PIXEL, BACK), (CW_BIT_GRAVITY, STATIC)])
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    b0, b1 = c.new_id(), c.new_id()
    mbuf.call(CREATE_IMAGE_BUFFERS, c.pack("IBB2xII", window, UNDEFINED, 0, b0, b1))
    paint(c, b1, 0x50)
    # Smaller and moved 3 left and 2 up: the old contents stay where they
    # were on the screen and leave the new left and top edges uncovered.
    c.call(CONFIGURE_WINDOW, 0, c.pack("IH2xiiII", window, 0xF, 17, 28, W - 4, H - 3))
    expected = solid(BACK, W - 4, H - 3)
    for y in range(2, H - 3):
        expected[y][3:] = [0x50] * (W - 4 - 3)
    assert get_pixels(c, b1, 8, 0, 0, W - 4, H - 3) == expected


@ORDERS
def test_another_clients_buffers_and_selections(drawing_server, order):
    owner, other = RawClient(drawing_server, order), RawClient(drawing_server)
    mbuf, other_mbuf = Extension(owner, "Multi-Buffering"), Extension(other, "Multi-Buffering")
    window = owner.create_window(owner.root, 5, 5, W, H, klass=1, values=[(CW_BACK_PIXEL, BACK)])
    owner.call(MAP_WINDOW, 0, owner.pack("I", window))
    buffers = [other.new_id(), other.new_id()]
    other_mbuf.call(CREATE_IMAGE_BUFFERS, other.pack("IBB2xII", window, UNTOUCHED, 1, *buffers))
    mbuf.call(SET_BUFFER_ATTRIBUTES, owner.pack("III", buffers[0], 1, EXPOSURE_MASK | UPDATE_MASK))
    info = mbuf.call(GET_BUFFER_ATTRIBUTES, owner.pack("I", buffers[0]))
    assert owner.unpack("II", info[8:16]) == (window, EXPOSURE_MASK | UPDATE_MASK)
    other_mbuf.call(CLEAR_IMAGE_BUFFER_AREA, other.pack("IhhHH3xB", buffers[0], 1, 2, 3, 0, 1))
    exposures = [owner.unpack("IHHHHH", e[4:18]) for e in owner.take_events(EXPOSE)]
    assert exposures == [(buffers[0], 1, 2, 3, H - 2, 0)]
    # The creator goes: so do its buffers, and the window no longer has any.
    other.close()
    for _ in range(500):
        try:
            mbuf.call(GET_MBUFFER_ATTRIBUTES, owner.pack("I", window))
        except XError as e:
            assert e.code == BAD_ACCESS
            break
        time.sleep(0.01)
    else:
        raise AssertionError("the closed client's buffers stayed")
    # Nothing of them is left to touch when the window changes or goes.
    owner.call(CONFIGURE_WINDOW, 0, owner.pack("IH2xI", window, CONFIG_WIDTH, W + 1))
    owner.call(DESTROY_WINDOW, 0, owner.pack("I", window))
    assert get_pixels(owner, owner.root, 8, 0, 0, 1, 1)


@ORDERS
def test_requests_and_their_errors(drawing_server, order):
    c = RawClient(drawing_server, order)
    mbuf = Extension(c, "Multi-Buffering")
    window, (b0, b1) = window_with_buffers(c, mbuf, 2, UNDEFINED)
    other, (o0,) = window_with_buffers(c, mbuf, 1, UNDEFINED, x=40)
    input_only = c.create_window(c.root)
    fresh, bad = c.new_id(), c.new_id() + 100
    cases = [
        (CREATE_IMAGE_BUFFERS, c.pack("IBB2x", window, 0, 0), None, BAD_LENGTH),
        (CREATE_IMAGE_BUFFERS, c.pack("IBB2xI", bad, 0, 0, fresh), None, (BAD_WINDOW, bad)),
        (CREATE_IMAGE_BUFFERS, c.pack("IBB2xI", input_only, 0, 0, fresh), None, BAD_MATCH),
        (CREATE_IMAGE_BUFFERS, c.pack("IBB2xI", window, 4, 0, fresh), None, (BAD_VALUE, 4)),
        (CREATE_IMAGE_BUFFERS, c.pack("IBB2xI", window, 0, 3, fresh), None, (BAD_VALUE, 3)),
        (CREATE_IMAGE_BUFFERS, c.pack("IBB2xII", window, 0, 0, fresh, fresh), None, (BAD_ID_CHOICE, fresh)),
        (CREATE_IMAGE_BUFFERS, c.pack("IBB2xI", window, 0, 0, b0), None, (BAD_ID_CHOICE, b0)),
        (DISPLAY_IMAGE_BUFFERS, c.pack("HHII", 0, 0, b0, b1), None, (BAD_MATCH, b1)),
        (DISPLAY_IMAGE_BUFFERS, c.pack("HHII", 0, 0, o0, bad), None, (mbuf.first_error, bad)),
        (SET_MBUFFER_ATTRIBUTES, c.pack("III", window, 1, 3), None, (BAD_VALUE, 3)),
        (SET_MBUFFER_ATTRIBUTES, c.pack("III", window, 2, 0), None, (BAD_VALUE, 2)),
        (SET_MBUFFER_ATTRIBUTES, c.pack("II", window, 1), None, BAD_LENGTH),
        (SET_MBUFFER_ATTRIBUTES, c.pack("III", input_only, 1, 0), None, BAD_MATCH),
        (SET_BUFFER_ATTRIBUTES, c.pack("III", b0, 1, 0x10), None, (BAD_VALUE, 0x10)),
        (SET_BUFFER_ATTRIBUTES, c.pack("III", bad, 1, 0), None, (mbuf.first_error, bad)),
        (GET_BUFFER_INFO, c.pack("I", bad), None, (BAD_DRAWABLE, bad)),
        (CREATE_STEREO_WINDOW, b"\0" * 40, None, BAD_REQUEST),
        (CLEAR_IMAGE_BUFFER_AREA, c.pack("IhhHH3xB", b0, 0, 0, 0, 0, 2), None, (BAD_VALUE, 2)),
        (CLEAR_IMAGE_BUFFER_AREA, c.pack("IhhHH", b0, 0, 0, 0, 0), None, BAD_LENGTH),
    ]
    for minor, body, length, expected in cases:
        code, value = mbuf.error(minor, body, length)
        if isinstance(expected, tuple):
            assert (code, value) == expected, (minor, body)
        else:
            assert code == expected, (minor, body)
    # Nothing was changed by the refused requests.
    assert c.unpack("HBBB", mbuf.call(GET_MBUFFER_ATTRIBUTES, c.pack("I", window))[8:13]) == (0, UNDEFINED, 0, 0)
    info = mbuf.call(GET_BUFFER_INFO, c.pack("I", c.root))
    normal, stereo = c.unpack("HH", info[8:12])
    assert normal >= 1 and stereo == 0 and c.unpack("I", info[4:8]) == (2 * normal,)
    records = [c.unpack("IHB", info[32 + 8 * i:32 + 8 * i + 7]) for i in range(normal)]
    assert (c.root_visual, 0, 8) in records
    display(mbuf, c, [])


def test_xdpyinfo_reports_multi_buffering(server):
    out = subprocess.run(["xdpyinfo", "-display", server.display, "-ext", "Multi-Buffering"], capture_output=True,
                         text=True, timeout=30).stdout
    assert "Multi-Buffering version 1.1 opcode:" in out
    assert "visual id, max buffers, depth:" in out and "number of stereo multibuffer types:    0" in out
