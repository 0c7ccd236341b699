"""The screen saver, the host list and the close-down requests through real
clients: xset's saver settings, blanking after idle time and coming back on
input or a reset, the moving logo of the saver window, a saver window that
a client destroys, raises a window above or reparents, a time-out already past that starts the saver with the
preference then in force; xhost, whose removal of this machine lasts until
the next connection without -auth; xkill and KillClient; xdpyinfo run to
its end."""

import re
import subprocess
import time

import pytest
from Xlib import X, display
from Xlib.ext import screensaver

from test_screen import hide_cursor, snapshot
from x_wire import RawClient

BAD_VALUE, BAD_LENGTH = 2, 16
SET_SCREEN_SAVER, GET_SCREEN_SAVER, FORCE_SCREEN_SAVER = 107, 108, 115
CHANGE_HOSTS, LIST_HOSTS, SET_ACCESS_CONTROL, SET_CLOSE_DOWN_MODE, KILL_CLIENT = 109, 110, 111, 112, 113
DESTROY_SUBWINDOWS, QUERY_TREE, GRAB_SERVER, UNGRAB_SERVER, CREATE_PIXMAP = 5, 15, 36, 37, 53
REPARENT_WINDOW, MAP_WINDOW, CONFIGURE_WINDOW, TRANSLATE_COORDINATES = 7, 8, 12, 40
RETAIN_PERMANENT = 1


@pytest.fixture
def monitored(corvane, tmp_path):
    """A server with the monitor and an input script; the writer appends
    lines to the script."""
    script = tmp_path / "input.txt"
    script.write_text("")
    server = corvane(env={"CORVANE_MONITOR": "monitor.png", "CORVANE_INPUT": str(script)})

    def write(*lines):
        with open(script, "a") as f:
            f.write("".join(line + "\n" for line in lines))

    server.input = write
    return server


def xset(server, *args):
    return subprocess.run(["xset", "-display", server.display, *args], capture_output=True, text=True,
                          timeout=30, check=True).stdout


def wait_for_picture(server, test, timeout=15.0, take=None):
    """The first monitor picture that passes the test, looked at until the
    timeout (take: what to look at, the picture by default)."""
    deadline = time.monotonic() + timeout
    while True:
        picture = take() if take else snapshot(server)
        if test(picture) or time.monotonic() > deadline:
            return picture
        time.sleep(0.05)


def saver_on(window):
    return screensaver.query_info(window).state == screensaver.StateOn


# The logo's ink: white or black.
INK = (b"\xff\xff\xff", b"\0\0\0")


def pixel_of(picture, x, y):
    width, _, rgb, _ = picture
    return rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]


def shown(picture):
    return picture[3].get("Display") == "on"


def solid_blocks(picture, size=6):
    """The top-left corners (on an 8-pixel grid) of size x size blocks of one
    colour: the root's weave has none, the logo's strokes do."""
    width, height, rgb, _ = picture
    found = set()
    for y in range(0, height - size, 8):
        for x in range(0, width - size, 8):
            first = rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
            if all(rgb[((y + j) * width + x + i) * 3:((y + j) * width + x + i) * 3 + 3] == first
                   for j in range(size) for i in range(size)):
                found.add((x, y))
    return found


def test_set_and_get_screen_saver(server):
    c = RawClient(server)

    def get():
        return c.unpack("HHBB", c.call(GET_SCREEN_SAVER)[8:14])

    c.call(SET_SCREEN_SAVER, 0, c.pack("hhBB2x", 90, 30, 0, 1))
    assert get() == (90, 30, 0, 1)
    c.call(SET_SCREEN_SAVER, 0, c.pack("hhBB2x", -1, -1, 2, 2))
    assert get() == (600, 600, 1, 1)
    for body, value in [(c.pack("hhBB2x", -2, 0, 0, 0), 0xFFFFFFFE), (c.pack("hhBB2x", 0, -2, 0, 0), 0xFFFFFFFE),
                        (c.pack("hhBB2x", 0, 0, 3, 0), 3), (c.pack("hhBB2x", 0, 0, 0, 3), 3)]:
        assert c.error(SET_SCREEN_SAVER, 0, body) == (BAD_VALUE, value)
    assert get() == (600, 600, 1, 1)
    assert c.error(FORCE_SCREEN_SAVER, 2) == (BAD_VALUE, 2)
    assert c.error(GET_SCREEN_SAVER, 0, b"\0" * 4)[0] == BAD_LENGTH
    assert re.search(r"timeout:\s+600\s+cycle:\s+600", xset(server, "q"))
    xset(server, "s", "5")
    assert re.search(r"timeout:\s+5\s+cycle:\s+600", xset(server, "q"))


def test_the_saver_blanks_after_the_idle_time_and_input_brings_the_screen_back(monitored):
    keep = display.Display(monitored.display)
    xset(monitored, "s", "1")
    assert not shown(wait_for_picture(monitored, lambda p: not shown(p)))
    xset(monitored, "s", "reset")
    assert shown(snapshot(monitored))
    assert not shown(wait_for_picture(monitored, lambda p: not shown(p)))
    monitored.input("move 3 0")
    assert shown(wait_for_picture(monitored, shown))
    keep.close()


def test_without_blanking_a_saver_window_covers_the_screen(monitored):
    keep = display.Display(monitored.display)
    screen = keep.screen()
    subprocess.run(["xsetroot", "-display", monitored.display, "-solid", "red"], check=True, timeout=30)
    window = screen.root.create_window(100, 100, 50, 50, 0, screen.root_depth, background_pixel=screen.black_pixel)
    window.map()
    keep.sync()
    assert pixel_of(snapshot(monitored), 120, 120) == b"\0\0\0"
    xset(monitored, "s", "noblank")
    xset(monitored, "s", "activate")
    covered = snapshot(monitored)
    assert shown(covered)
    # The root's background over everything, the client's window and the
    # pointer's cursor included.
    assert all(pixel_of(covered, x, y) in (b"\xff\0\0",) + INK for x in range(0, 640, 7) for y in range(0, 480, 7))
    xset(monitored, "s", "reset")
    assert pixel_of(snapshot(monitored), 120, 120) == b"\0\0\0"
    keep.close()


def test_the_saver_logo_moves_at_every_cycle(monitored):
    keep = display.Display(monitored.display)
    hide_cursor(keep)
    assert solid_blocks(snapshot(monitored)) == set()
    xset(monitored, "s", "noblank")
    xset(monitored, "s", "1", "1")
    first = wait_for_picture(monitored, lambda p: solid_blocks(p) != set())
    assert shown(first) and solid_blocks(first)
    moved = wait_for_picture(monitored, lambda p: solid_blocks(p) not in (set(), solid_blocks(first)))
    assert solid_blocks(moved) not in (set(), solid_blocks(first))
    keep.close()


def test_a_time_out_already_past_starts_the_saver_with_the_preference_then_in_force(monitored):
    # The idle time counts from the last input, not from SetScreenSaver: a
    # time-out shorter than the idle time so far starts the saver at once.
    # xset sends each setting with a round trip of its own, so "s 1 1"
    # starts it blanking before "s noblank" arrives; the next start takes
    # the new preference.
    logo = subprocess.Popen(["xlogo", "-display", monitored.display])
    try:
        keep = display.Display(monitored.display)
        time.sleep(1.5)
        xset(monitored, "s", "1", "1", "s", "noblank")
        assert "prefer blanking:  no" in xset(monitored, "q")
        assert not shown(snapshot(monitored))
        xset(monitored, "s", "reset")
        root = keep.screen().root

        def take():
            # The saver's state, asked before the picture is taken: the
            # picture then shows the saver, not xlogo.
            on = saver_on(root)
            return snapshot(monitored) + (on,)

        def saver_window(picture):
            return picture[4] and shown(picture) and solid_blocks(picture[:4]) != set()

        covered = wait_for_picture(monitored, saver_window, take=take)
        assert saver_window(covered), "no saver window with its logo"
        keep.close()
    finally:
        logo.kill()
        logo.wait()


def test_a_saver_window_destroyed_by_a_client_is_forgotten(monitored):
    c = RawClient(monitored)
    xset(monitored, "s", "noblank")
    c.call(FORCE_SCREEN_SAVER, 1)
    # The saver window is left out of the root's children, yet it goes with them.
    assert c.unpack("H", c.call(QUERY_TREE, 0, c.pack("I", c.root))[16:18]) == (0,)
    c.call(DESTROY_SUBWINDOWS, 0, c.pack("I", c.root))
    c.call(FORCE_SCREEN_SAVER, 1)  # a cycle with no saver window
    c.call(FORCE_SCREEN_SAVER, 0)
    c.call(FORCE_SCREEN_SAVER, 1)
    c.call(FORCE_SCREEN_SAVER, 0)
    assert shown(snapshot(monitored))
    assert RawClient(monitored).call(GET_SCREEN_SAVER) is not None


def children_of_root(c):
    reply = c.call(QUERY_TREE, 0, c.pack("I", c.root))
    count, = c.unpack("H", reply[16:18])
    return list(c.unpack("%dI" % count, reply[32:32 + 4 * count]))


@pytest.mark.parametrize("move", ["raise above it", "reparent it"])
def test_a_client_moving_the_saver_window_keeps_its_own_windows_listed(server, move):
    c = RawClient(server)
    c.call(SET_SCREEN_SAVER, 0, c.pack("hhBB2x", 0, 0, 0, 1))  # no blanking: a saver window
    window = c.create_window(c.root, 0, 0, 50, 50, klass=1)
    c.call(MAP_WINDOW, 0, c.pack("I", window))
    c.call(FORCE_SCREEN_SAVER, 1)
    saver, = c.unpack("I", c.call(TRANSLATE_COORDINATES, 0, c.pack("IIhh", c.root, c.root, 100, 100))[8:12])
    assert saver != window and children_of_root(c) == [window]
    if move == "raise above it":
        c.call(CONFIGURE_WINDOW, 0, c.pack("IH2xII", window, 0x60, saver, 0))  # sibling, Above
        assert children_of_root(c) == [saver, window]
        later = c.create_window(c.root, 0, 0, 5, 5)
        assert children_of_root(c) == [saver, window, later]
    else:
        c.call(REPARENT_WINDOW, 0, c.pack("IIhh", saver, window, 0, 0))
        assert children_of_root(c) == [window]
    c.call(FORCE_SCREEN_SAVER, 0)
    assert window in children_of_root(c)


def xhost(server, *args):
    out = subprocess.run(["xhost", *args], capture_output=True, text=True, timeout=30,
                         env={"DISPLAY": server.display, "PATH": "/usr/bin:/bin"})
    assert out.returncode == 0, out.stderr
    return out.stdout


def test_xhost_changes_and_lists_the_access_list(server):
    keep = display.Display(server.display)  # the list lasts while a client stays
    assert "access control enabled" in xhost(server)
    xhost(server, "+127.0.0.1")
    assert "INET:localhost" in xhost(server)
    xhost(server, "+192.0.2.1")
    assert "INET:192.0.2.1" in xhost(server)
    xhost(server, "-192.0.2.1")
    assert "INET:192.0.2.1" not in xhost(server)
    xhost(server, "+")
    assert "access control disabled" in xhost(server)
    xhost(server, "-")
    assert "access control enabled" in xhost(server)
    keep.close()


def test_xhost_minus_localhost_holds_until_the_next_connection(server):
    # Without -auth this machine is let in by its addresses: each new
    # connection puts them back on the list, xhost's own included.
    d = display.Display(server.display)
    own = (X.FamilyInternet, [127, 0, 0, 1])
    hosts = lambda: [(h.family, list(h.name)) for h in d.list_hosts().hosts]
    assert own in hosts()
    assert "localhost being removed" in xhost(server, "-localhost")
    assert "INET:localhost" in xhost(server)
    d.change_hosts(X.HostDelete, *own)
    assert own not in hosts()
    display.Display(server.display).close()
    assert own in hosts()
    d.close()


def test_host_requests_check_their_values(server):
    c = RawClient(server)
    internet = 0
    cases = [
        (CHANGE_HOSTS, 2, c.pack("BxH", internet, 4) + bytes(4), (BAD_VALUE, 2)),        # mode
        (CHANGE_HOSTS, 0, c.pack("BxH", internet, 3) + bytes(4), (BAD_VALUE, 3)),        # an address of 3 bytes
        (CHANGE_HOSTS, 0, c.pack("BxH", 9, 4) + bytes(4), (BAD_VALUE, 9)),               # no such family
        (SET_ACCESS_CONTROL, 2, b"", (BAD_VALUE, 2)),
        (SET_CLOSE_DOWN_MODE, 3, b"", (BAD_VALUE, 3)),
    ]
    for opcode, data, body, expected in cases:
        assert c.error(opcode, data, body) == expected
    assert c.error(CHANGE_HOSTS, 0, c.pack("BxH", internet, 8) + bytes(4))[0] == BAD_LENGTH
    c.call(CHANGE_HOSTS, 0, c.pack("BxH", internet, 4) + bytes([10, 1, 2, 3]))
    reply = c.call(LIST_HOSTS)
    count, = c.unpack("H", reply[8:10])
    entries = reply[32:]
    hosts = []
    for _ in range(count):
        family, length = c.unpack("BxH", entries[:4])
        hosts.append((family, entries[4:4 + length]))
        entries = entries[4 + (length + 3) // 4 * 4:]
    assert (internet, bytes([10, 1, 2, 3])) in hosts


def test_kill_client_ends_the_owner_of_a_resource(server):
    victim, killer = RawClient(server), RawClient(server)
    window = victim.create_window(victim.root)
    subprocess.run(["xkill", "-display", server.display, "-id", hex(window)], check=True, timeout=30,
                   capture_output=True)
    with pytest.raises((AssertionError, ConnectionError)):
        victim.call(GET_SCREEN_SAVER)
    assert killer.error(KILL_CLIENT, 0, killer.pack("I", window)) == (BAD_VALUE, window)
    assert killer.error(KILL_CLIENT, 0, killer.pack("I", killer.root)) == (BAD_VALUE, killer.root)
    # A client killing itself is closed and told nothing.
    own = killer.create_window(killer.root)
    killer.send(KILL_CLIENT, 0, killer.pack("I", own))
    with pytest.raises((AssertionError, ConnectionError)):
        killer.packet()
    # ... and the server goes on serving others.
    assert RawClient(server).intern("PRIMARY") == 1


def test_a_retained_client_killed_while_its_request_waits_is_not_served(server):
    """The killer and the retained victim are served in one pass: the
    grab holds both requests back until it ends."""
    grabber, victim, killer = RawClient(server), RawClient(server), RawClient(server)
    pixmap = victim.new_id()
    victim.call(CREATE_PIXMAP, 1, victim.pack("IIHH", pixmap, victim.root, 1, 1))
    victim.call(SET_CLOSE_DOWN_MODE, RETAIN_PERMANENT)
    grabber.call(GRAB_SERVER)
    victim.send(GET_SCREEN_SAVER)
    killer.send(KILL_CLIENT, 0, killer.pack("I", pixmap))
    time.sleep(0.3)
    grabber.call(UNGRAB_SERVER)
    assert killer.call(GET_SCREEN_SAVER) is not None
    with pytest.raises((AssertionError, ConnectionError)):
        victim.packet()
    assert RawClient(server).intern("PRIMARY") == 1


def test_xdpyinfo_runs_to_the_end(server):
    out = subprocess.run(["xdpyinfo", "-display", server.display], capture_output=True, text=True, timeout=30)
    assert out.returncode == 0, out.stderr
    assert "screen #0:" in out.stdout and "number of visuals:" in out.stdout
    assert "largest cursor:" in out.stdout
