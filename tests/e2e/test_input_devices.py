"""The core keyboard and pointer through real clients: python-xlib's
Display() reads the keyboard mapping at connect, xmodmap reads and changes
the modifier and keysym maps (every client is told), xset changes
auto-repeat, acceleration and the bell and the Get requests read them back,
xset q shows which keys repeat and xset -r stops one; xterm rings the bell;
the mapping requests in both byte orders with their error values; and key,
button and motion events typed through the input script reach the clients
that select them."""

import os
import re
import subprocess
import time

import pytest
from Xlib import X, display

from x_wire import RawClient

GET_KEYBOARD_MAPPING, CHANGE_KEYBOARD_CONTROL, GET_KEYBOARD_CONTROL, BELL = 101, 102, 103, 104
SET_MODIFIER_MAPPING, GET_MODIFIER_MAPPING = 118, 119
CHANGE_KEYBOARD_MAPPING, SET_POINTER_MAPPING = 100, 116
BAD_VALUE, BAD_LENGTH, BAD_MATCH = 2, 16, 8
KEY_PRESS, KEY_RELEASE, BUTTON_PRESS, BUTTON_RELEASE, MOTION_NOTIFY, MAPPING_NOTIFY = 2, 3, 4, 5, 6, 34


def run(server, *command):
    result = subprocess.run(command, env=dict(os.environ, DISPLAY=server.display), capture_output=True,
                            text=True, timeout=30)
    assert result.returncode == 0, result.stderr
    return result.stdout


@pytest.fixture
def client(server):
    d = display.Display(server.display)
    yield d
    d.close()


def test_python_xlib_connects_and_reads_the_key_map(server, client):
    # The PC keyboard's map: four keysyms a key, letters as one upper-case
    # keysym (clients make the lower-case one), keycodes 8 to 134 without
    # the server's own Num Lock.
    assert (client.display.info.min_keycode, client.display.info.max_keycode) == (8, 134)
    assert client.keycode_to_keysym(38, 0) == ord("A")
    assert client.keycode_to_keysym(38, 1) == 0
    assert client.keycode_to_keysym(11, 1) == ord("@")
    assert client.keysym_to_keycode(0xFFE1) == 50  # Shift_L
    assert client.get_pointer_mapping() == [1, 2, 3]
    assert client.get_input_focus().focus == X.PointerRoot


def test_xmodmap_reads_and_changes_the_maps(server, client):
    modifiers = run(server, "xmodmap", "-pm")
    assert "shift       Shift_L (0x32),  Shift_R (0x3e)" in modifiers
    assert "control     Control_L (0x25),  Control_R (0x6d)" in modifiers
    assert "mod1        Alt_L (0x40),  Alt_R (0x71)" in modifiers
    assert re.search(r"^\s*38\s+0x0041 \(A\)\s", run(server, "xmodmap", "-pk"), re.M)
    run(server, "xmodmap", "-e", "keycode 38 = q Q")
    assert list(client.get_keyboard_mapping(38, 1)[0][:2]) == [ord("q"), ord("Q")]
    run(server, "xmodmap", "-e", "keycode 38 = a A")
    assert list(client.get_keyboard_mapping(38, 1)[0][:2]) == [ord("a"), ord("A")]
    # Every client hears of each change.
    notes = []
    while client.pending_events():
        event = client.next_event()
        if event.type == X.MappingNotify:
            notes.append((event.request, event.first_keycode, event.count))
    assert notes == [(X.MappingKeyboard, 38, 1)] * 2
    run(server, "xmodmap", "-e", "clear mod1")
    assert not any(client.get_modifier_mapping()[X.Mod1MapIndex])


def test_xset_controls_read_back(server, client):
    run(server, "xset", "r", "off")
    assert client.get_keyboard_control().global_auto_repeat == X.AutoRepeatModeOff
    run(server, "xset", "r", "on")
    assert client.get_keyboard_control().global_auto_repeat == X.AutoRepeatModeOn
    run(server, "xset", "m", "3/1", "4")
    p = client.get_pointer_control()
    assert (p.accel_num, p.accel_denom, p.threshold) == (3, 1, 4)
    run(server, "xset", "b", "50")
    assert client.get_keyboard_control().bell_percent == 50
    run(server, "xset", "b", "70", "880", "250")
    k = client.get_keyboard_control()
    assert (k.bell_percent, k.bell_pitch, k.bell_duration) == (70, 880, 250)


def test_a_long_bell_does_not_hold_the_server(server):
    # A 30-second bell; the round trips after it answer within the clients'
    # 10-second time-out.
    c, other = RawClient(server), RawClient(server)
    c.call(CHANGE_KEYBOARD_CONTROL, 0, c.pack("IIII", 0xE, 100, 1000, 30000))
    c.call(BELL, 100)
    assert other.call(GET_KEYBOARD_CONTROL)[13] == 100
    c.close()
    other.close()


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_mapping_requests_in_both_byte_orders(server, order):
    c = RawClient(server, order)
    reply = c.call(GET_KEYBOARD_MAPPING, 0, c.pack("BB2x", 37, 2))
    assert reply[1] == 4 and c.unpack("I", reply[4:8])[0] == 8
    assert c.unpack("8I", reply[32:64]) == (0xFFE3, 0, 0, 0, ord("A"), 0, 0, 0)
    assert c.error(GET_KEYBOARD_MAPPING, 0, c.pack("BB2x", 7, 1)) == (BAD_VALUE, 7)
    assert c.error(GET_KEYBOARD_MAPPING, 0, c.pack("BB2x", 130, 7)) == (BAD_VALUE, 7)
    assert c.error(CHANGE_KEYBOARD_MAPPING, 1, c.pack("BB2x", 38, 0)) == (BAD_VALUE, 0)
    assert c.error(CHANGE_KEYBOARD_MAPPING, 1, c.pack("BB2xI", 38, 2, 0)) == (BAD_LENGTH, 0)
    # Setting the modifier map answers with a status after MappingNotify.
    table = bytes([50, 62, 66, 0, 37, 109, 64, 113, 77, 0, 0, 0, 0, 0, 78, 0])
    assert c.call(SET_MODIFIER_MAPPING, 2, table)[1] == 0
    assert [e[0] for e in c.take_events()] == [MAPPING_NOTIFY]
    assert c.call(GET_MODIFIER_MAPPING)[32:48] == table
    assert c.error(SET_MODIFIER_MAPPING, 1, bytes([9, 0, 0, 0, 0, 0, 0, 3])) == (BAD_VALUE, 3)
    assert c.error(SET_POINTER_MAPPING, 3, bytes([1, 1, 2])) == (BAD_VALUE, 1)
    assert c.error(SET_POINTER_MAPPING, 2, bytes([1, 2])) == (BAD_VALUE, 2)
    assert c.error(BELL, 0x9B) == (BAD_VALUE, 0xFFFFFF9B)  # -101
    c.close()


def test_typed_keys_and_mouse_reach_the_selecting_client(scripted):
    server, write = scripted
    c = RawClient(server)
    mask = X.KeyPressMask | X.KeyReleaseMask | X.ButtonPressMask | X.ButtonReleaseMask | X.PointerMotionMask
    c.call(2, 0, c.pack("III", c.root, X.CWEventMask, mask))  # ChangeWindowAttributes
    write("# a, then a click of the middle button after a small move", "scan 1e", "scan 9e", "move 2 1",
          "buttons 4", "buttons 0", "scan 1z")
    events = c.wait_for_events(5)
    kinds = [(e[0], e[1]) for e in events]
    assert kinds == [(KEY_PRESS, 38), (KEY_RELEASE, 38), (MOTION_NOTIFY, 0), (BUTTON_PRESS, 2),
                     (BUTTON_RELEASE, 2)]
    root_x, root_y = c.unpack("hh", events[2][20:24])
    assert (root_x, root_y) == (c.root_width // 2 + 2, c.root_height // 2 + 1)
    assert c.unpack("I", events[0][8:12])[0] == c.root
    state, = c.unpack("H", events[4][28:30])
    assert state == 0x200  # button 2 was down
    assert server.wait_for_log("Input script line 7 not understood"), server.output()
    c.close()


def test_xset_q_shows_the_keys_that_repeat_and_xset_r_turns_them_off(scripted):
    server, write = scripted
    c = RawClient(server)
    c.call(2, 0, c.pack("III", c.root, X.CWEventMask, X.KeyPressMask | X.KeyReleaseMask))

    def typed(*scans):
        """The key events of the scan codes, up to a space typed after them."""
        write(*("scan %02x" % code for code in scans + (0x39, 0xB9)))
        events, deadline = [], time.monotonic() + 10
        while (KEY_RELEASE, 65) not in events:
            assert time.monotonic() < deadline, events
            events += [(e[0], e[1]) for e in c.take_events()]
            time.sleep(0.005)
        assert events[-2:] == [(KEY_PRESS, 65), (KEY_RELEASE, 65)]
        return events[:-2]

    def repeating_keys():
        shown = run(server, "xset", "q")
        lines = shown.split("auto repeating keys:")[1].split("bell percent")[0].split()
        return "".join(lines)

    # Every key's bit is set, and a held 'a' (three make codes) repeats as
    # a release and a press.
    assert "auto repeat:  on" in run(server, "xset", "q")
    assert repeating_keys() == "ff" * 32
    press, release = (KEY_PRESS, 38), (KEY_RELEASE, 38)
    assert typed(0x1E, 0x1E, 0x1E, 0x9E) == [press, release, press, release, press, release]
    # xset -r 38 turns the 'a' key's bit off: it stops repeating, 's' goes on.
    run(server, "xset", "-r", "38")
    assert repeating_keys() == "ff" * 4 + "bf" + "ff" * 27
    assert typed(0x1E, 0x1E, 0x9E) == [press, release]
    assert typed(0x1F, 0x1F, 0x9F) == [(KEY_PRESS, 39), (KEY_RELEASE, 39)] * 2
    # xset r off stops every key; the bits stay as they were.
    run(server, "xset", "r", "off")
    assert "auto repeat:  off" in run(server, "xset", "q") and repeating_keys()[8:10] == "bf"
    assert typed(0x1F, 0x1F, 0x9F) == [(KEY_PRESS, 39), (KEY_RELEASE, 39)]
    c.close()


def test_xterm_rings_the_core_bell_without_an_x_error(server):
    done = subprocess.run(["xterm", "-display", server.display, "-e", "sh", "-c", "printf '\\a'; sleep 0.5"],
                          capture_output=True, text=True, timeout=30)
    assert done.returncode == 0 and "X Error" not in done.stderr, done.stderr
