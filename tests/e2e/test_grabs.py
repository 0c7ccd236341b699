"""Focus, the pointer and grabs through real clients: Xlib's round trip
(XSync) and the pointer requests, GrabPointer answering
AlreadyGrabbed to a second client, GrabServer holding every other client
with two and three clients (one waiter resumed per ungrab, the grabber's
close ending the grab), and through the input script the crossing events
of the pointer, the implicit grab of a button press and a passive key
grab; with XTEST's faked input, a newer passive button grab replacing the
client's older one on the same combinations, and a keyboard replay leaving
the pointer's passive grabs to be found where the pointer now is, the
events a closing client's synchronous grab held going to the others, and
the unmapping of a grab window not letting a held key grab it again, and
the events a grab held when an unmap or destroy ended it coming from where
the pointer and the focus are once the windows have gone."""

import select

import pytest
from Xlib import X, display

from x_extensions import query_extension
from x_wire import RawClient

GET_INPUT_FOCUS, SET_INPUT_FOCUS, GRAB_SERVER, UNGRAB_SERVER, QUERY_POINTER = 43, 42, 36, 37, 38
CREATE_WINDOW, CHANGE_ATTRIBUTES, DESTROY_WINDOW, MAP_WINDOW, UNMAP_WINDOW, UNMAP_SUBWINDOWS = 1, 2, 4, 8, 10, 11
GRAB_POINTER, GRAB_BUTTON, GRAB_KEYBOARD, GRAB_KEY, ALLOW_EVENTS, KILL_CLIENT = 26, 28, 31, 33, 35, 113
SYNC_KEYBOARD, REPLAY_KEYBOARD = 4, 5
ENTER_NOTIFY, LEAVE_NOTIFY, KEY_PRESS, BUTTON_PRESS, BUTTON_RELEASE, MOTION_NOTIFY = 7, 8, 2, 4, 5, 6


def test_xlib_round_trips_and_the_pointer_requests(server):
    d = display.Display(server.display)
    d.sync()
    root = d.screen().root
    pointer = root.query_pointer()
    assert (pointer.root_x, pointer.root_y, pointer.same_screen) == (320, 240, 1)
    d.warp_pointer(100, 50)  # relative to where the pointer is
    pointer = root.query_pointer()
    assert (pointer.root_x, pointer.root_y) == (420, 290)
    d.set_input_focus(X.PointerRoot, X.RevertToNone, X.CurrentTime)
    assert d.get_input_focus().focus == X.PointerRoot
    d.close()


def test_a_second_clients_grab_pointer_is_already_grabbed(server):
    first, second = display.Display(server.display), display.Display(server.display)
    mask = X.ButtonPressMask | X.ButtonReleaseMask
    root1, root2 = first.screen().root, second.screen().root
    assert root1.grab_pointer(False, mask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                              X.CurrentTime) == X.GrabSuccess
    assert root2.grab_pointer(False, mask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                              X.CurrentTime) == X.AlreadyGrabbed
    first.ungrab_pointer(X.CurrentTime)
    first.sync()
    assert root2.grab_pointer(False, mask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                              X.CurrentTime) == X.GrabSuccess
    first.close()
    second.close()


def answered(c):
    """Whether a reply is waiting on the raw client's socket (nothing is read)."""
    return bool(select.select([c.sock], [], [], 0)[0])


def held_while(holder, waiter):
    """The waiter's GetInputFocus is not answered while the holder makes
    round trips: each would have served the waiter too."""
    sequence = waiter.send(GET_INPUT_FOCUS)
    for _ in range(3):
        holder.call(GET_INPUT_FOCUS)
    return sequence, not answered(waiter)


def test_grab_server_holds_the_other_client_until_the_ungrab(server):
    a, b = RawClient(server), RawClient(server)
    a.send(GRAB_SERVER)
    a.call(GET_INPUT_FOCUS)
    sequence, held = held_while(a, b)
    assert held
    a.send(UNGRAB_SERVER)
    a.call(GET_INPUT_FOCUS)
    reply = b.packet()
    assert reply[0] == 1 and b.unpack("H", reply[2:4])[0] == sequence
    a.close()
    b.close()


def test_grab_server_with_three_clients_serves_one_waiter_per_ungrab(server):
    a, b, c = RawClient(server), RawClient(server), RawClient(server)
    a.send(GRAB_SERVER)
    a.call(GET_INPUT_FOCUS)
    focus = {}
    for waiter in (b, c):
        waiter.send(GRAB_SERVER)
        focus[waiter], held = held_while(a, waiter)
        assert held
    # The ungrab lets one of them through, whose GrabServer holds the other
    # (and A too, from then on).
    a.send(UNGRAB_SERVER)
    ready = [w for w in (b, c) if select.select([w.sock], [], [], 10)[0]]
    assert len(ready) >= 1
    first = ready[0]
    second = c if first is b else b
    assert first.unpack("H", first.packet()[2:4])[0] == focus[first]
    first.call(GET_INPUT_FOCUS)
    assert not answered(second)
    # The grabber's close ends the grab too.
    first.close()
    assert second.unpack("H", second.packet()[2:4])[0] == focus[second]
    second.send(UNGRAB_SERVER)
    assert second.call(GET_INPUT_FOCUS)[0] == 1
    a.close()
    second.close()


def make_window(c, x, y, width, height, mask):
    w = c.create_window(c.root, x, y, width, height, values=[(0x800, mask)])  # CWEventMask
    c.call(MAP_WINDOW, 0, c.pack("I", w))
    return w


def test_the_pointer_crosses_into_a_window_and_a_press_grabs_it(scripted):
    server, write = scripted
    c = RawClient(server)
    mask = X.EnterWindowMask | X.LeaveWindowMask | X.ButtonPressMask | X.ButtonReleaseMask | X.PointerMotionMask
    # The pointer starts at the centre, (320, 240); moves below 4 mickeys
    # are not accelerated, the big one is doubled.  Motions queued in a row
    # are one, so each waits for the one before to be taken.
    w = make_window(c, 322, 242, 30, 30, mask)
    c.take_events()
    write("move 1 1", "move 1 1", "buttons 1", "move 1 1", "sleep 20", "move -30 0", "sleep 20", "move -1 0",
          "buttons 0")
    events = c.wait_for_events(7)
    assert [(e[0], e[1]) for e in events] == [
        (ENTER_NOTIFY, 0),    # into the window from its parent: Ancestor
        (BUTTON_PRESS, 1),    # which grabs the pointer for this client
        (MOTION_NOTIFY, 0),
        (LEAVE_NOTIFY, 0),    # out again, still grabbed
        (MOTION_NOTIFY, 0),   # outside, reported on the grab window
        (BUTTON_RELEASE, 1),  # the grab ends...
        (LEAVE_NOTIFY, 0)]    # ...and the pointer leaves for good
    assert all(c.unpack("I", e[12:16])[0] == w for e in events)
    assert c.unpack("hh", events[4][24:28]) == (-60, 1)
    assert [e[30] for e in (events[0], events[3], events[6])] == [0, 0, 2]  # Normal, Normal, Ungrab
    c.close()


def test_a_passive_key_grab_takes_the_key_from_the_focus(scripted):
    server, write = scripted
    grabber, other = RawClient(server), RawClient(server)
    other.call(CHANGE_ATTRIBUTES, 0, other.pack("III", other.root, 0x800, X.KeyPressMask))
    # GrabKey on the root: key 38 (a) with any modifiers, asynchronous.
    grabber.call(GRAB_KEY, 1, grabber.pack("IHBBB3x", grabber.root, 0x8000, 38, 1, 1))
    write("scan 1e", "scan 9e", "scan 1f", "scan 9f")
    events = grabber.wait_for_events(2)
    assert [(e[0], e[1]) for e in events[:2]] == [(KEY_PRESS, 38), (3, 38)]
    others = other.wait_for_events(1)
    assert [(e[0], e[1]) for e in others] == [(KEY_PRESS, 39)]
    grabber.close()
    other.close()


def faker(c):
    """Sends one XTEST FakeInput event (type, detail, root position)."""
    opcode = query_extension(c, "XTEST")[1]
    return lambda kind, detail=0, x=0, y=0: c.call(opcode, 2, c.pack("BBxxII8xhh8x", kind, detail, 0, 0, x, y))


def grab_button(c, window, button, confine=0):
    """An asynchronous passive grab of the button with any modifiers."""
    c.call(GRAB_BUTTON, 0, c.pack("IHBBIIBxH", window, X.ButtonPressMask | X.ButtonReleaseMask, 1, 1, confine, 0,
                                  button, 0x8000))


def event_windows(c, kind):
    """The event windows of the events of that kind the client has had."""
    return [c.unpack("I", e[12:16])[0] for e in c.take_events(kind)]


def pointer_grab_status(c, pointer_mode=1):
    return c.call(GRAB_POINTER, 0, c.pack("IHBBIII", c.root, X.ButtonPressMask, pointer_mode, 1, 0, 0, 0))[1]


def test_a_newer_passive_button_grab_replaces_the_older_one(server):
    c, other = RawClient(server), RawClient(server)
    fake = faker(c)
    hidden = c.create_window(c.root, 500, 400, 20, 20)  # never mapped
    w = make_window(c, 100, 100, 50, 50, 0)
    grab_button(c, w, 1)
    # Any button, confined to a window that is not viewable: it never
    # activates, and the grab of button 1 it replaced must not either.
    grab_button(c, w, 0, confine=hidden)
    fake(MOTION_NOTIFY, 0, 120, 120)
    fake(BUTTON_PRESS, 1)
    assert c.take_events(BUTTON_PRESS) == []
    assert pointer_grab_status(other) == X.GrabSuccess
    c.close()
    other.close()


def test_a_keyboard_replay_leaves_the_pointer_where_it_is(server):
    c, grabber = RawClient(server), RawClient(server)
    fake = faker(c)
    w = make_window(c, 100, 100, 50, 50, 0)
    grab_button(grabber, w, 0)
    # A synchronous keyboard grab saves a key press; the pointer then moves
    # into the window before the press is replayed.
    assert c.call(GRAB_KEYBOARD, 0, c.pack("IIBB2x", c.root, 0, 1, 0))[1] == X.GrabSuccess
    fake(KEY_PRESS, 38)
    c.call(ALLOW_EVENTS, SYNC_KEYBOARD, c.pack("I", 0))
    fake(MOTION_NOTIFY, 0, 120, 120)
    c.call(ALLOW_EVENTS, REPLAY_KEYBOARD, c.pack("I", 0))
    fake(BUTTON_PRESS, 1)
    assert event_windows(grabber, BUTTON_PRESS) == [w]
    c.close()
    grabber.close()


def test_the_events_a_closing_clients_grab_held_go_to_the_others(server):
    c, closing = RawClient(server), RawClient(server)
    fake = faker(c)
    w = make_window(c, 100, 100, 50, 50, X.ButtonPressMask)
    grab_button(closing, w, 0)
    # A synchronous pointer grab holds a motion into the window and a press.
    assert pointer_grab_status(closing, pointer_mode=0) == X.GrabSuccess
    fake(MOTION_NOTIFY, 0, 120, 120)
    fake(BUTTON_PRESS, 1)
    assert c.take_events(BUTTON_PRESS) == []
    # Its close replays them: the press is not taken by its passive grab.
    c.call(KILL_CLIENT, 0, c.pack("I", closing.create_window(closing.root)))
    assert event_windows(c, BUTTON_PRESS) == [w]
    c.close()
    closing.close()


def test_a_key_held_by_a_grab_on_a_window_being_unmapped_does_not_grab_it_again(server):
    c, grabber = RawClient(server), RawClient(server)
    fake = faker(c)
    w = make_window(c, 100, 100, 50, 50, 0)
    fake(MOTION_NOTIFY, 0, 120, 120)
    # Any key, synchronous keyboard: the first press grabs and freezes it,
    # the second waits in the queue.
    grabber.call(GRAB_KEY, 1, grabber.pack("IHBBB3x", w, 0x8000, 0, 1, 0))
    fake(KEY_PRESS, 38)
    fake(KEY_PRESS, 39)
    c.call(UNMAP_WINDOW, 0, c.pack("I", w))
    assert c.call(GRAB_KEYBOARD, 0, c.pack("IIBB2x", c.root, 0, 1, 1))[1] == X.GrabSuccess
    assert [e[1] for e in grabber.take_events(KEY_PRESS)] == [38]
    c.close()
    grabber.close()


def hold_a_press(grabber, fake, grab, window):
    """A synchronous grab of the grabber that ends with the window and
    holds a press of button 1 in the queue."""
    if grab == "passive":
        grabber.call(GRAB_BUTTON, 0, grabber.pack("IHBBIIBxH", window, X.ButtonPressMask, 0, 1, 0, 0, 3, 0x8000))
        fake(BUTTON_PRESS, 3)
    elif grab == "keyboard":  # which freezes the pointer
        assert grabber.call(GRAB_KEYBOARD, 0, grabber.pack("IIBB2x", window, 0, 0, 1))[1] == X.GrabSuccess
    else:
        grab_window, confine = (grabber.root, window) if grab == "confine" else (window, 0)
        status = grabber.call(GRAB_POINTER, 0, grabber.pack("IHBBIII", grab_window, X.ButtonPressMask, 0, 1,
                                                            confine, 0, 0))[1]
        assert status == X.GrabSuccess
    fake(BUTTON_PRESS, 1)


@pytest.mark.parametrize("grab, grabbed, opcode, target", [
    ("window", "child", UNMAP_WINDOW, "child"), ("window", "child", DESTROY_WINDOW, "child"),
    ("window", "child", UNMAP_WINDOW, "parent"), ("window", "parent", UNMAP_WINDOW, "parent"),
    ("window", "parent", DESTROY_WINDOW, "parent"), ("window", "child", UNMAP_SUBWINDOWS, "parent"),
    ("confine", "child", UNMAP_WINDOW, "child"), ("passive", "child", UNMAP_WINDOW, "parent"),
    ("keyboard", "child", UNMAP_WINDOW, "child")])
def test_a_press_held_by_a_grab_that_an_unmap_ends_comes_from_where_the_pointer_is_now(server, grab, grabbed,
                                                                                       opcode, target):
    c, grabber, other = RawClient(server), RawClient(server), RawClient(server)
    fake = faker(c)
    parent = make_window(c, 100, 100, 50, 50, 0)
    child = c.create_window(parent, 0, 0, 50, 50, values=[(0x800, X.ButtonPressMask)])
    c.call(MAP_WINDOW, 0, c.pack("I", child))
    c.call(CHANGE_ATTRIBUTES, 0, c.pack("III", c.root, 0x800, X.ButtonPressMask))
    fake(MOTION_NOTIFY, 0, 120, 120)
    grab_button(other, child, 1)
    windows = {"child": child, "parent": parent}
    hold_a_press(grabber, fake, grab, windows[grabbed])
    c.call(opcode, 0, c.pack("I", windows[target]))
    # The press is taken where the pointer is once the window has gone,
    # not by the unmapped window's selection or passive grab.
    assert event_windows(c, BUTTON_PRESS) == [c.root]
    assert other.take_events(BUTTON_PRESS) == []
    c.close()
    grabber.close()
    other.close()


def test_a_key_held_by_a_grab_on_the_focus_being_unmapped_goes_to_the_focus_it_reverts_to(server):
    c, grabber = RawClient(server), RawClient(server)
    fake = faker(c)
    w = make_window(c, 100, 100, 50, 50, X.KeyPressMask)
    c.call(CHANGE_ATTRIBUTES, 0, c.pack("III", c.root, 0x800, X.KeyPressMask))
    c.call(SET_INPUT_FOCUS, 2, c.pack("II", w, 0))  # RevertToParent
    assert grabber.call(GRAB_KEYBOARD, 0, grabber.pack("IIBB2x", w, 0, 1, 0))[1] == X.GrabSuccess
    fake(KEY_PRESS, 38)
    c.call(UNMAP_WINDOW, 0, c.pack("I", w))
    assert event_windows(c, KEY_PRESS) == [c.root]
    c.close()
    grabber.close()
