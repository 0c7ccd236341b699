"""XKEYBOARD through the real binary: xdotool, whose library reads the key
map through it, drives the server by XTEST while xev sees the events and
the monitor shows the cursor where it moved; xset reads and sets the
controls and xterm rings the bell through it; a raw client's GetMap and
GetNames in both byte orders and a table of malformed requests; -kb leaves
the extension out."""

import subprocess

import pytest
from Xlib import X, display as xlib_display
from Xlib.ext import xtest

from test_cursors import pixel_of
from test_screen import snapshot, start

from x_extensions import Extension, query_extension
from x_wire import RawClient
from xev_client import Xev

USE_EXTENSION, SELECT_EVENTS, BELL, GET_STATE, LATCH_LOCK_STATE, GET_CONTROLS, GET_MAP = 0, 1, 3, 4, 5, 6, 8
GET_NAMES, SET_NAMES = 17, 18
CORE_KBD = 0x100
BAD_REQUEST, BAD_VALUE, BAD_ATOM, BAD_MATCH, BAD_ACCESS, BAD_LENGTH = 1, 2, 5, 8, 10, 16

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])


def xdotool(server, *args):
    done = subprocess.run(["xdotool"] + list(args), capture_output=True, text=True, timeout=30,
                          env={"DISPLAY": server.display})
    assert done.returncode == 0, (args, done.returncode, done.stderr)
    assert "X Error" not in done.stderr, done.stderr
    return done.stdout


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
    return all(abs(px - x) <= 16 and abs(py - y) <= 16 for px, py in points)


def test_xdotool_drives_the_server_and_xev_sees_it(corvane):
    server = start(corvane)
    # A client that stays keeps the server from resetting between the
    # xdotool runs (the pointer would be centred again).
    d = xlib_display.Display(server.display)
    root = d.screen().root
    xev = Xev(server)
    try:
        xev.wait_until_selected(d)
        xtest.fake_input(d, X.MotionNotify, x=400, y=300)
        d.sync()
        xev.read_until("root:(400,300)")
        before = snapshot(server)
        xdotool(server, "mousemove", "100", "100")
        assert "root:(100,100)" in xev.read_until("root:(100,100)")
        # The monitor: the cursor left (400, 300) and shows at (100, 100).
        after = snapshot(server)
        width, height = after[0], after[1]
        moved = {(x, y) for y in range(height) for x in range(width)
                 if pixel_of(before, x, y) != pixel_of(after, x, y)}
        assert moved and near({p for p in moved if p[0] < 250}, 100, 100)
        assert near({p for p in moved if p[0] >= 250}, 400, 300)
        assert any(p[0] < 250 for p in moved) and any(p[0] >= 250 for p in moved)
        assert xdotool(server, "getmouselocation").startswith("x:100 y:100 ")
        pointer = root.query_pointer()
        assert (pointer.root_x, pointer.root_y) == (100, 100)

        xdotool(server, "click", "1")
        out = xev.read_until("ButtonRelease")
        assert "ButtonPress event" in out and "button 1," in out

        xdotool(server, "type", "hello")
        out = xev.read_until('"o"')
        # Each letter alone, without a modifier key around it.
        assert key_presses(out) == [("h", "(68)"), ("e", "(65)"), ("l", "(6c)"), ("l", "(6c)"), ("o", "(6f)")]

        xdotool(server, "key", "ctrl+a")
        out = xev.read_until("keysym 0x61, a")
        out += xev.read_until("XLookupString")
        assert key_presses(out) == [("Control_L", ""), ("a", "(01)")], out
        assert "state 0x4, keycode 38 (keysym 0x61, a)" in out
    finally:
        xev.stop()
        d.close()


def get_map_request(c, device=CORE_KBD, full=7, partial=0, types=(0, 0), syms=(0, 0), rest=b"\0" * 8,
                    modmap=(0, 0)):
    return c.pack("HHHBBBB", device, full, partial, types[0], types[1], syms[0], syms[1]) + rest[:6] + \
        c.pack("BB", modmap[0], modmap[1]) + rest[6:8] + b"\0\0"


@ORDERS
def test_get_map_gives_the_core_keyboard_in_both_byte_orders(server, order):
    c = RawClient(server, order)
    k = Extension(c, "XKEYBOARD")
    assert k.error(GET_STATE, c.pack("HH", CORE_KBD, 0)) == (BAD_ACCESS, 0)
    reply = k.call(USE_EXTENSION, c.pack("HH", 1, 0))
    assert reply[1] == 1 and c.unpack("HH", reply[8:12]) == (1, 0)

    # The 'a' key (keycode 38) alone: one group of the ALPHABETIC type.
    reply = k.call(GET_MAP, get_map_request(c, full=0, partial=2, syms=(38, 1)))
    length, = c.unpack("I", reply[4:8])
    assert len(reply) == 32 + 4 * length == 40 + 8 + 8
    assert (reply[10], reply[11]) == (c.min_keycode, c.max_keycode)
    present, = c.unpack("H", reply[12:14])
    assert present == 2 and reply[17] == 38 and reply[20] == 1
    assert c.unpack("H", reply[18:20]) == (2,)
    assert list(reply[40:44]) == [2, 0, 0, 0] and reply[44] == 1 and reply[45] == 2
    assert c.unpack("HII", reply[46:56]) == (2, ord("a"), ord("A"))

    # The whole client map: the four types, every key, the modifier map.
    reply = k.call(GET_MAP, get_map_request(c))
    assert c.unpack("H", reply[12:14]) == (7,) and (reply[15], reply[16]) == (4, 4)
    assert reply[20] == c.max_keycode - c.min_keycode + 1
    assert len(reply) == 32 + 4 * c.unpack("I", reply[4:8])[0]

    # GetState: no key is held.
    state = k.call(GET_STATE, c.pack("HH", CORE_KBD, 0))
    assert state[8] == 0 and state[12] == 0

    # GetNames: the key types' names, no indicator names.
    reply = k.call(GET_NAMES, c.pack("HHI", CORE_KBD, 0, 0x140))
    assert c.unpack("I", reply[8:12]) == (0x140,) and reply[14] == 4 and c.unpack("I", reply[20:24]) == (0,)
    assert len(reply) == 32 + 4 * 4
    types = [c.intern(name) for name in ("ONE_LEVEL", "TWO_LEVEL", "ALPHABETIC", "KEYPAD")]
    assert list(c.unpack("IIII", reply[32:48])) == types


def test_xset_reads_and_sets_the_repeat_and_xterm_rings_the_bell(server):
    def xset(*args):
        done = subprocess.run(["xset", "-display", server.display] + list(args), capture_output=True, text=True,
                              timeout=30)
        assert done.returncode == 0 and "X Error" not in done.stderr, (args, done.stderr)
        return done.stdout

    # A client that stays keeps the server from resetting (and taking the
    # Keyboard section's timing back) between the xset runs.
    d = xlib_display.Display(server.display)
    shown = xset("q")
    assert "XKB indicators:\n    None" in shown and "auto repeat delay:  500    repeat rate:  30" in shown
    xset("r", "rate", "300", "25")
    assert "auto repeat delay:  300    repeat rate:  25" in xset("q")
    # xterm rings the bell through XKEYBOARD; an X error would end it with
    # a message and a failure status.
    done = subprocess.run(["xterm", "-display", server.display, "-e", "sh", "-c", "printf '\\a'; sleep 0.5"],
                          capture_output=True, text=True, timeout=30)
    assert done.returncode == 0 and "X Error" not in done.stderr, done.stderr
    d.close()


@ORDERS
def test_malformed_xkb_requests(server, order):
    c = RawClient(server, order)
    k = Extension(c, "XKEYBOARD")
    keyboard = k.first_error
    k.call(USE_EXTENSION, c.pack("HH", 1, 0))
    errors = [
        (USE_EXTENSION, b"", None, (BAD_LENGTH, None)),
        (GET_STATE, c.pack("HH", 5, 0), None, (keyboard, 0xFF000005)),
        (GET_STATE, c.pack("HHI", CORE_KBD, 0, 0), None, (BAD_LENGTH, None)),
        (GET_MAP, get_map_request(c)[:20], None, (BAD_LENGTH, None)),
        (GET_MAP, get_map_request(c, full=0xFF), None, (BAD_VALUE, 0xF8)),
        (GET_MAP, get_map_request(c, full=0x100), None, (BAD_VALUE, 0x100)),
        (GET_MAP, get_map_request(c, partial=1), None, (BAD_MATCH, None)),
        (GET_MAP, get_map_request(c, full=5, partial=2, syms=(200, 100)), None, (BAD_VALUE, 200)),
        (GET_MAP, get_map_request(c, full=7, syms=(8, 1)), None, (BAD_MATCH, None)),
        (GET_MAP, get_map_request(c, device=0x200), None, (keyboard, 0xFF000000)),
        (LATCH_LOCK_STATE, c.pack("HBBBBBBBBh", CORE_KBD, 2, 2, 0, 0, 0, 0, 0, 0, 0), None, (BAD_VALUE, 2)),
        (LATCH_LOCK_STATE, c.pack("HBBBBBBBBh", CORE_KBD, 0, 1, 0, 0, 0, 0, 0, 0, 0), None, (BAD_MATCH, None)),
        (SELECT_EVENTS, c.pack("HHHHHH", CORE_KBD, 4, 0, 0, 0, 0), None, (BAD_LENGTH, None)),
        (SELECT_EVENTS, c.pack("HHHHHH", CORE_KBD, 4, 4, 4, 0, 0), None, (BAD_MATCH, None)),
        (BELL, c.pack("HHHbBBBhhHII", CORE_KBD, 0, 0, -101, 0, 0, 0, -1, -1, 0, 0, 0), None, (BAD_VALUE, None)),
        (BELL, c.pack("HHHbBBBhhHII", CORE_KBD, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0x7FFFFFF, 0), None, (BAD_ATOM, 0x7FFFFFF)),
        (GET_NAMES, c.pack("HHI", CORE_KBD, 0, 0x4000), None, (BAD_VALUE, 0x4000)),
        (SET_NAMES, b"\0" * 24, None, (BAD_REQUEST, None)),
        (GET_CONTROLS, c.pack("HH", 6, 0), None, (keyboard, 0xFF000006)),
        (GET_MAP, get_map_request(c)[:4], None, (BAD_LENGTH, None)),
    ]
    for minor, body, length, (code, value) in errors:
        got = k.error(minor, body, length)
        assert got[0] == code and (value is None or got[1] == value), (minor, got)
    # Locking the one group there is, and selecting events, are taken.
    k.call(LATCH_LOCK_STATE, c.pack("HBBBBBBBBh", CORE_KBD, 0, 0, 1, 2, 0, 0, 0, 1, -1))
    k.call(SELECT_EVENTS, c.pack("HHHHHHHH", CORE_KBD, 4, 0, 0, 0, 0, 0xFF, 1))
    assert k.call(GET_STATE, c.pack("HH", 0, 0))[12] == 0


def test_kb_leaves_xkeyboard_out(corvane):
    server = corvane(args=["-kb"])
    c = RawClient(server)
    assert query_extension(c, "XKEYBOARD")[0] == 0
    assert query_extension(c, "XTEST")[0] == 1
