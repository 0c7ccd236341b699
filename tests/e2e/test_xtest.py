"""XTEST through the real binary, with clients that speak only XTEST: xte
moves, clicks and types while xev sees the events and the monitor shows the
cursor where it went; xev sees the pointer motion, buttons and keys a
python-xlib client fakes; a raw client's requests and errors in both byte
orders; a delayed event holds the client's later requests back until it
has been processed; -tst leaves the extension out."""

import subprocess

import pytest
from Xlib import X, XK, display as xlib_display
from Xlib.ext import xtest

from monitor_picture import snapshot
from test_cursors import pixel_of
from test_screen import start
from x_extensions import Extension, query_extension
from x_wire import RawClient
from xev_client import Xev

GET_VERSION, COMPARE_CURSOR, FAKE_INPUT, GRAB_CONTROL = range(4)
CHANGE_WINDOW_ATTRIBUTES, GET_INPUT_FOCUS = 2, 43
KEY_PRESS, KEY_RELEASE, BUTTON_PRESS, BUTTON_RELEASE, MOTION_NOTIFY = 2, 3, 4, 5, 6
BAD_VALUE, BAD_WINDOW, BAD_LENGTH = 2, 3, 16
CW_EVENT_MASK, POINTER_MOTION = 0x800, 0x40

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])


def fake(c, type_, detail=0, root=0, x=0, y=0, delay=0):
    return c.pack("BBxxII8xhh8x", type_, detail, delay, root, x, y)


def xte(server, *commands):
    done = subprocess.run(["xte", "-x", server.display] + list(commands), capture_output=True, text=True,
                          timeout=30)
    assert done.returncode == 0 and not done.stderr, (commands, done.stderr)


def key_presses(text):
    """The keysym names of the KeyPress events in xev's output, with the byte
    XLookupString made of each ("(68)"; empty for none)."""
    presses, lines = [], text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("KeyPress event"):
            name = lines[i + 2].split("keysym ")[1].split(", ")[1].rstrip(")")
            presses.append((name, lines[i + 3].split("bytes: ")[1].split(" ")[0]))
    return presses


def near(points, x, y):
    return bool(points) and all(abs(px - x) <= 16 and abs(py - y) <= 16 for px, py in points)


def test_xte_drives_the_server_and_xev_sees_it(corvane):
    server = start(corvane)
    # A client that stays keeps the server from resetting between the xte
    # runs (the pointer would be centred again).
    d = xlib_display.Display(server.display)
    xev = Xev(server)
    try:
        xev.wait_until_selected(d)
        xtest.fake_input(d, X.MotionNotify, x=400, y=300)
        d.sync()
        xev.read_until("root:(400,300)")
        before = snapshot(server)
        xte(server, "mousemove 100 80")
        xev.read_until("root:(100,80)")
        pointer = d.screen().root.query_pointer()
        assert (pointer.root_x, pointer.root_y) == (100, 80)
        # The monitor: the cursor left (400, 300) and shows at (100, 80).
        after = snapshot(server)
        moved = {(x, y) for y in range(after[1]) for x in range(after[0])
                 if pixel_of(before, x, y) != pixel_of(after, x, y)}
        assert near({p for p in moved if p[0] < 250}, 100, 80), moved
        assert near({p for p in moved if p[0] >= 250}, 400, 300), moved

        xte(server, "mouseclick 1")
        out = xev.read_until("ButtonRelease")
        assert "ButtonPress event" in out and "button 1," in out

        # xte's str looks each character up in the key map as the server
        # lists it: letters stand there as one upper-case keysym, which
        # Xlib (and so xte's key command) makes into both cases.
        xte(server, "str 1;!", "key h", "key e", "key l", "key l", "key o")
        out = xev.read_until('"o"')
        assert key_presses(out) == [("1", "(31)"), ("semicolon", "(3b)"), ("Shift_L", ""), ("exclam", "(21)"),
                                    ("h", "(68)"), ("e", "(65)"), ("l", "(6c)"), ("l", "(6c)"), ("o", "(6f)")]

        xte(server, "keydown Control_L", "key a", "keyup Control_L")
        out = xev.read_until("keysym 0xffe3, Control_L")
        out += xev.read_until("keysym 0xffe3, Control_L")
        assert key_presses(out) == [("Control_L", ""), ("a", "(01)")], out
        assert "state 0x4, keycode 38 (keysym 0x61, a)" in out
    finally:
        xev.stop()
        d.close()


def test_xev_sees_faked_motion_buttons_and_keys(server):
    xev = Xev(server)
    try:
        d = xlib_display.Display(server.display)
        # python-xlib looks keysyms up as the server lists them, without
        # the case rule Xlib applies: the 'a' key is found by "A".
        key_a = d.keysym_to_keycode(XK.string_to_keysym("A"))
        assert key_a == 38 and d.keysym_to_keycode(XK.string_to_keysym("a")) == 0
        xev.wait_until_selected(d)
        xtest.fake_input(d, X.MotionNotify, x=200, y=150)
        xtest.fake_input(d, X.ButtonPress, 1)
        xtest.fake_input(d, X.ButtonRelease, 1)
        xtest.fake_input(d, X.KeyPress, key_a)
        xtest.fake_input(d, X.KeyRelease, key_a)
        d.sync()
        out = xev.read_until("KeyRelease")
        out += xev.read_until("keycode 38")
        assert "root:(200,150)" in out
        press = out[out.index("ButtonPress"):]
        assert "button 1," in press and "root:(200,150)" in press
        release = out[out.index("ButtonRelease"):]
        assert "state 0x100, button 1," in release
        assert "keycode 38 (keysym 0x61, a)" in out[out.index("KeyPress"):]
        d.close()
    finally:
        xev.stop()


@ORDERS
def test_xtest_requests_and_errors(server, order):
    c = RawClient(server, order)
    x = Extension(c, "XTEST")
    reply = x.call(GET_VERSION, c.pack("BxH", 2, 1))
    assert reply[1] == 2 and c.unpack("H", reply[8:10])[0] == 2
    window = c.create_window(c.root, 0, 0, 10, 10)
    assert x.call(COMPARE_CURSOR, c.pack("II", window, 0))[1] in (0, 1)
    errors = [
        (FAKE_INPUT, fake(c, KEY_PRESS, 7), (BAD_VALUE, 7)),
        (FAKE_INPUT, fake(c, BUTTON_PRESS, 9), (BAD_VALUE, 9)),
        (FAKE_INPUT, fake(c, 7), (BAD_VALUE, 7)),
        (FAKE_INPUT, fake(c, 0xFF), (BAD_VALUE, 0xFF)),  # the whole type byte, in either byte order
        (FAKE_INPUT, fake(c, MOTION_NOTIFY, 0, window), (BAD_VALUE, window)),
        (FAKE_INPUT, fake(c, MOTION_NOTIFY, 0, c.id_base | 0x555), (BAD_WINDOW, c.id_base | 0x555)),
        (FAKE_INPUT, fake(c, KEY_PRESS, 38) * 2, (BAD_LENGTH, None)),
        (FAKE_INPUT, fake(c, KEY_PRESS, 38) + b"\0" * 4, (BAD_LENGTH, None)),
        (GRAB_CONTROL, bytes([2, 0, 0, 0]), (BAD_VALUE, 2)),
    ]
    for minor, body, (code, value) in errors:
        got = x.error(minor, body)
        assert got[0] == code and (value is None or got[1] == value), (minor, got)
    x.call(GRAB_CONTROL, bytes([1, 0, 0, 0]))
    x.call(GRAB_CONTROL, bytes([0, 0, 0, 0]))


@ORDERS
def test_a_delayed_event_holds_the_clients_requests_back(server, order):
    c = RawClient(server, order)
    x = Extension(c, "XTEST")
    c.call(CHANGE_WINDOW_ATTRIBUTES, 0, c.pack("III", c.root, CW_EVENT_MASK, POINTER_MOTION))
    x.send(FAKE_INPUT, fake(c, MOTION_NOTIFY, 0, 0, 33, 44, delay=300))
    marker = c.send(GET_INPUT_FOCUS)
    # The motion comes first: the request after the delayed one was not
    # read before the event was processed.
    packet = c.packet()
    assert packet[0] & 0x7F == MOTION_NOTIFY, packet[:4]
    assert c.unpack("hh", packet[20:24]) == (33, 44)
    reply = c.packet()
    assert reply[0] == 1 and c.unpack("H", reply[2:4])[0] == marker & 0xFFFF


def test_tst_leaves_xtest_out(corvane):
    server = corvane(args=["-tst"])
    c = RawClient(server)
    assert query_extension(c, "XTEST")[0] == 0
    assert query_extension(c, "SHAPE")[0] == 1
