"""Windows through the real binary: CreateWindow and its errors, the tree
queries, mapping, configuring, reparenting and destroying with the events a
client that selected them sees, window attributes, xwininfo on the root and
on a client's window, windows at the 16-bit limits, and malformed requests."""

import os
import subprocess
import time

import pytest
from Xlib import X, display

from x_drawing import Z_PIXMAP, create_gc, create_pixmap, encode_z, every_depth, get_pixels, put
from x_wire import RawClient, XError

CREATE_WINDOW, CHANGE_ATTRIBUTES, GET_ATTRIBUTES, DESTROY_WINDOW = 1, 2, 3, 4
REPARENT, MAP, UNMAP, CONFIGURE, GET_GEOMETRY, QUERY_TREE, TRANSLATE = 7, 8, 10, 12, 14, 15, 40
BAD_VALUE, BAD_WINDOW, BAD_MATCH, BAD_ID_CHOICE, BAD_LENGTH = 2, 3, 8, 14, 16
CW_BACK_PIXEL, CW_BORDER_PIXEL, CW_OVERRIDE, CW_EVENT_MASK = 0x2, 0x8, 0x200, 0x800


def run_client(args, server):
    result = subprocess.run(args + ["-display", server.display], capture_output=True, timeout=30,
                            env=dict(os.environ, XAUTHORITY=os.devnull))
    assert result.returncode == 0, result.stderr.decode()
    return result.stdout.decode()


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_create_window_checks_ids_parents_classes_and_depths(server, order):
    c = RawClient(server, order)
    root = c.root
    top = c.create_window(root, 5, 6, 100, 80, values=[(CW_EVENT_MASK, 0x20000)])

    def create(wid, parent, klass=2, depth=0, border=0, visual=0, mask=0, words=b""):
        return c.error(CREATE_WINDOW, depth, c.pack("IIhhHHHHII", wid, parent, 0, 0, 10, 10, border, klass,
                                                     visual, mask) + words)

    fresh = c.new_id()
    cases = [
        (create(top, root), (BAD_ID_CHOICE, top)),                    # in use
        (create(0x7, root), (BAD_ID_CHOICE, 0x7)),                    # outside the client's range
        (create(fresh, 0x1234), (BAD_WINDOW, 0x1234)),                # no such parent
        (create(fresh, root, klass=3), (BAD_VALUE, 3)),               # no such class
        (create(fresh, root, klass=2, border=1)[0], BAD_MATCH),       # InputOnly with a border
        (create(fresh, root, klass=2, depth=8)[0], BAD_MATCH),        # InputOnly with a depth
        (create(fresh, root, klass=1, depth=7)[0], BAD_MATCH),        # no such depth on the screen
        (create(fresh, root, klass=1, visual=0x7777)[0], BAD_MATCH),  # no such visual
        (create(fresh, top, klass=1)[0], BAD_MATCH),                  # InputOutput inside InputOnly
        (create(fresh, root, mask=CW_BACK_PIXEL)[0], BAD_LENGTH),     # a mask bit without its word
        (create(fresh, root, mask=CW_BACK_PIXEL, words=c.pack("I", 0))[0], BAD_MATCH),  # not InputOnly's
        (create(fresh, root, mask=CW_OVERRIDE, words=c.pack("I", 2)), (BAD_VALUE, 2)),
    ]
    for got, expected in cases:
        assert got == expected
    if c.default_colormap:
        assert create(fresh, root, klass=1, mask=0x10000000, words=c.pack("I", 0))[0] == BAD_VALUE
        assert create(fresh, root, klass=1, mask=0x1, words=c.pack("I", 0x4321)) == (4, 0x4321)  # BadPixmap
    # None of the failures made a window: the fresh ID is still free.
    assert c.create_window(root, 0, 0, 5, 5, wid=fresh) == fresh
    c.close()


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_tree_queries_answer_in_the_clients_byte_order(server, order):
    c = RawClient(server, order)
    top = c.create_window(c.root, 30, 40, 200, 150)
    kids = [c.create_window(top, 10 * i, 5, 20, 20) for i in range(3)]

    reply = c.call(GET_GEOMETRY, 0, c.pack("I", kids[1]))
    depth = reply[1]
    root, x, y, width, height, border = c.unpack("IhhHHH", reply[8:22])
    assert (depth, root, x, y, width, height, border) == (0, c.root, 10, 5, 20, 20, 0)

    reply = c.call(QUERY_TREE, 0, c.pack("I", top))
    root, parent, count = c.unpack("IIH", reply[8:18])
    children = list(c.unpack("%dI" % count, reply[32:32 + 4 * count]))
    assert (root, parent) == (c.root, c.root)
    assert children == kids  # bottom to top

    reply = c.call(TRANSLATE, 0, c.pack("IIhh", kids[2], c.root, 1, 2))
    same_screen = reply[1]
    child, x, y = c.unpack("Ihh", reply[8:16])
    assert (same_screen, child, x, y) == (1, 0, 30 + 20 + 1, 40 + 5 + 2)
    reply = c.call(TRANSLATE, 0, c.pack("IIhh", c.root, top, 30 + 25, 40 + 8))
    child, x, y = c.unpack("Ihh", reply[8:16])
    assert (child, x, y) == (0, 25, 8)  # mapped children only: none is mapped
    c.call(MAP, 0, c.pack("I", kids[2]))
    reply = c.call(TRANSLATE, 0, c.pack("IIhh", c.root, top, 30 + 25, 40 + 8))
    assert c.unpack("Ihh", reply[8:16]) == (kids[2], 25, 8)

    assert c.error(GET_GEOMETRY, 0, c.pack("I", 0x4321)) == (9, 0x4321)  # BadDrawable
    assert c.error(QUERY_TREE, 0, c.pack("I", 0x4321)) == (BAD_WINDOW, 0x4321)
    assert c.error(TRANSLATE, 0, c.pack("IIhh", top, 0x4321, 0, 0)) == (BAD_WINDOW, 0x4321)
    c.close()


def event_types(events):
    return [e.type for e in events]


def sync(d):
    """A round trip (python-xlib's own sync asks for the pointer control,
    which is not served yet)."""
    d.screen().root.get_geometry()


def drain(d):
    sync(d)
    events = []
    while d.pending_events():
        events.append(d.next_event())
    return events


def input_only(parent, x, y, width, height, **attributes):
    return parent.create_window(x, y, width, height, 0, 0, window_class=X.InputOnly, **attributes)


def test_structure_events_reach_the_clients_that_selected_them(server):
    watcher = display.Display(server.display)
    actor = display.Display(server.display)
    root = actor.screen().root
    parent = input_only(root, 10, 10, 300, 200)
    parent.map()
    sync(actor)
    # The watcher selects structure events on the parent's children and on a child.
    watched_parent = watcher.create_resource_object("window", parent.id)
    watched_parent.change_attributes(event_mask=X.SubstructureNotifyMask)
    sync(watcher)
    child = input_only(parent, 5, 5, 50, 40, override_redirect=1)
    sync(actor)
    watched_child = watcher.create_resource_object("window", child.id)
    watched_child.change_attributes(event_mask=X.StructureNotifyMask)
    created = drain(watcher)
    assert event_types(created) == [X.CreateNotify]
    e = created[0]
    assert (e.parent.id, e.window.id, e.x, e.y, e.width, e.height, e.override) == \
        (parent.id, child.id, 5, 5, 50, 40, 1)

    child.map()
    sync(actor)
    maps = [e for e in drain(watcher) if e.type == X.MapNotify]
    # To the child's own selection and to the parent's.
    assert sorted((e.event.id, e.window.id) for e in maps) == sorted([(child.id, child.id), (parent.id, child.id)])
    assert child.get_attributes().map_state == X.IsViewable

    child.configure(x=20, y=30, width=60, height=45)
    sync(actor)
    configures = [e for e in drain(watcher) if e.type == X.ConfigureNotify]
    assert sorted((e.event.id, e.window.id, e.x, e.y, e.width, e.height) for e in configures) == \
        sorted((w, child.id, 20, 30, 60, 45) for w in (child.id, parent.id))
    # Configuring to the same geometry reports nothing.
    child.configure(x=20, y=30, width=60, height=45)
    sync(actor)
    assert [e for e in drain(watcher) if e.type == X.ConfigureNotify] == []

    sibling = input_only(parent, 0, 0, 10, 10)
    sibling.map()
    sync(actor)
    assert [w.id for w in parent.query_tree().children] == [child.id, sibling.id]
    drain(watcher)
    child.configure(stack_mode=X.Above)
    sync(actor)
    assert [w.id for w in parent.query_tree().children] == [sibling.id, child.id]
    stacked = [e for e in drain(watcher) if e.type == X.ConfigureNotify and e.event.id == child.id]
    assert len(stacked) == 1 and stacked[0].above_sibling.id == sibling.id
    child.configure(sibling=sibling, stack_mode=X.Below)
    sync(actor)
    assert [w.id for w in parent.query_tree().children] == [child.id, sibling.id]

    child.unmap()
    sync(actor)
    unmaps = [e for e in drain(watcher) if e.type == X.UnmapNotify]
    assert sorted(e.event.id for e in unmaps) == sorted([child.id, parent.id])
    assert child.get_attributes().map_state == X.IsUnmapped

    # Put back under its own parent, the window tells that parent once.
    child.reparent(parent, 3, 4)
    sync(actor)
    reparents = [e for e in drain(watcher) if e.type == X.ReparentNotify]
    assert sorted((e.event.id, e.parent.id, e.x, e.y) for e in reparents) == \
        sorted([(child.id, parent.id, 3, 4), (parent.id, parent.id, 3, 4)])

    child.reparent(root, 7, 8)
    sync(actor)
    reparents = [e for e in drain(watcher) if e.type == X.ReparentNotify]
    assert sorted((e.event.id, e.parent.id, e.x, e.y) for e in reparents) == \
        sorted([(child.id, root.id, 7, 8), (parent.id, root.id, 7, 8)])
    assert child.query_tree().parent.id == root.id
    geometry = child.get_geometry()
    assert (geometry.x, geometry.y, geometry.width, geometry.height) == (7, 8, 60, 45)

    child.destroy()
    sync(actor)
    destroys = [e for e in drain(watcher) if e.type == X.DestroyNotify]
    assert [(e.event.id, e.window.id) for e in destroys] == [(child.id, child.id)]
    assert child.id not in [w.id for w in root.query_tree().children]

    # Destroying the parent takes its subwindows along, the children first.
    watched_parent.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
    sync(watcher)
    parent.destroy()
    sync(actor)
    destroys = [(e.event.id, e.window.id) for e in drain(watcher) if e.type == X.DestroyNotify]
    assert destroys == [(parent.id, sibling.id), (parent.id, parent.id)]
    watcher.close()
    actor.close()


def test_mapping_an_input_output_window_exposes_it(server):
    d = display.Display(server.display)
    root = d.screen().root
    w = root.create_window(10, 10, 50, 40, 1, X.CopyFromParent, background_pixel=0,
                           event_mask=X.ExposureMask | X.StructureNotifyMask)
    w.map()
    events = drain(d)
    assert events[0].type == X.MapNotify
    exposes = [e for e in events if e.type == X.Expose]
    assert exposes and exposes[-1].count == 0 and all(e.window.id == w.id for e in exposes)
    covered = set()
    for e in exposes:
        covered |= {(x, y) for x in range(e.x, e.x + e.width) for y in range(e.y, e.y + e.height)}
    assert covered == {(x, y) for x in range(50) for y in range(40)}
    # A window on top hides part of it; taking it away exposes that part again.
    cover = root.create_window(20, 20, 10, 10, 0, X.CopyFromParent, background_pixel=1)
    cover.map()
    drain(d)
    cover.unmap()
    exposes = [e for e in drain(d) if e.type == X.Expose]
    assert [(e.x, e.y, e.width, e.height) for e in exposes] == [(9, 9, 10, 10)]
    # Enormous borders and extreme positions are clipped, not crashed on.
    big = root.create_window(-32768, -32768, 65535, 65535, 65535, X.CopyFromParent, background_pixel=2)
    big.map()
    big.configure(x=32767, y=32767)
    big.configure(x=-100, y=-100, width=1, height=1)
    big.destroy()
    sync(d)
    d.close()


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_configure_and_reparent_errors(server, order):
    c = RawClient(server, order)
    top = c.create_window(c.root, 0, 0, 50, 50)
    child = c.create_window(top, 0, 0, 10, 10)
    other = c.create_window(c.root, 0, 0, 10, 10)

    def configure(window, mask, *words):
        return c.pack("IH2x", window, mask) + b"".join(c.pack("I", w) for w in words)

    assert c.error(CONFIGURE, 0, configure(top, 0x4, 0)) == (BAD_VALUE, 0)            # width 0
    assert c.error(CONFIGURE, 0, configure(top, 0x20, other))[0] == BAD_MATCH         # sibling, no mode
    assert c.error(CONFIGURE, 0, configure(top, 0x60, child, 0))[0] == BAD_MATCH      # not a sibling
    assert c.error(CONFIGURE, 0, configure(top, 0x40, 5)) == (BAD_VALUE, 5)           # no such mode
    assert c.error(CONFIGURE, 0, configure(top, 0x4))[0] == BAD_LENGTH               # missing word
    assert c.error(CONFIGURE, 0, configure(0x4321, 0)) == (BAD_WINDOW, 0x4321)
    assert c.error(REPARENT, 0, c.pack("IIhh", top, child, 0, 0))[0] == BAD_MATCH     # into its child
    assert c.error(REPARENT, 0, c.pack("IIhh", top, top, 0, 0))[0] == BAD_MATCH       # into itself
    assert c.error(REPARENT, 0, c.pack("IIhh", c.root, top, 0, 0))[0] == BAD_MATCH    # the root
    assert c.error(REPARENT, 0, c.pack("IIhh", top, 0x4321, 0, 0)) == (BAD_WINDOW, 0x4321)
    assert c.error(CONFIGURE, 0, configure(top, 0x10, 2))[0] == BAD_MATCH            # InputOnly border
    c.call(CONFIGURE, 0, configure(top, 0x1 | 0x2 | 0x4 | 0x8 | 0x40, -3 & 0xFFFFFFFF, 4, 70, 80, 1))
    reply = c.call(GET_GEOMETRY, 0, c.pack("I", top))
    assert c.unpack("hhHHH", reply[12:22]) == (-3, 4, 70, 80, 0)
    reply = c.call(QUERY_TREE, 0, c.pack("I", c.root))
    count, = c.unpack("H", reply[16:18])
    assert c.unpack("%dI" % count, reply[32:32 + 4 * count])[0] == top  # Below: at the bottom
    c.close()


def test_window_attributes_read_back_what_was_set(server):
    d = display.Display(server.display)
    root = d.screen().root
    w = input_only(root, 0, 0, 40, 30, win_gravity=X.SouthEastGravity, override_redirect=1,
                   event_mask=X.ExposureMask | X.KeyPressMask, do_not_propagate_mask=X.ButtonPressMask)
    a = w.get_attributes()
    assert (a.win_class, a.win_gravity, a.override_redirect, a.map_state) == \
        (X.InputOnly, X.SouthEastGravity, 1, X.IsUnmapped)
    assert a.your_event_mask == X.ExposureMask | X.KeyPressMask
    assert a.all_event_masks == X.ExposureMask | X.KeyPressMask
    assert a.do_not_propagate_mask == X.ButtonPressMask
    assert a.visual == d.screen().root_visual

    w.change_attributes(override_redirect=0, event_mask=X.StructureNotifyMask)
    w.map()
    a = w.get_attributes()
    assert (a.override_redirect, a.your_event_mask, a.map_state) == (0, X.StructureNotifyMask, X.IsViewable)

    errors = []
    catch = lambda err, *rest: errors.append(type(err).__name__)
    w.change_attributes(background_pixel=1, onerror=catch)   # nothing to paint on an InputOnly window
    w.change_attributes(event_mask=0x80000000, onerror=catch)  # no such event
    sync(d)
    assert errors == ["BadMatch", "BadValue"]

    # Another client's selection adds to all_event_masks, not to your_event_mask.
    other = display.Display(server.display)
    theirs = other.create_resource_object("window", w.id)
    theirs.change_attributes(event_mask=X.PropertyChangeMask)
    sync(other)
    a = w.get_attributes()
    assert a.your_event_mask == X.StructureNotifyMask
    assert a.all_event_masks == X.StructureNotifyMask | X.PropertyChangeMask

    # Only one client at a time may select button presses on a window.
    w.change_attributes(event_mask=X.ButtonPressMask)
    sync(d)
    errors = []
    theirs.change_attributes(event_mask=X.ButtonPressMask, onerror=catch)
    sync(other)
    assert errors == ["BadAccess"]
    other.close()
    d.close()


def test_xwininfo_describes_the_root_and_a_clients_window(server):
    d = display.Display(server.display)
    w = input_only(d.screen().root, 12, 34, 123, 45)
    w.set_wm_name("corvane probe")
    w.map()
    sync(d)
    text = run_client(["xwininfo", "-root"], server)
    assert "(the root window)" in text
    assert "Width: %d" % d.screen().width_in_pixels in text
    assert "Height: %d" % d.screen().height_in_pixels in text
    text = run_client(["xwininfo", "-id", str(w.id)], server)
    assert '"corvane probe"' in text
    for line in ("Absolute upper-left X:  12", "Absolute upper-left Y:  34", "Width: 123", "Height: 45",
                 "Class: InputOnly", "Map State: IsViewable"):
        assert line in text
    tree = run_client(["xwininfo", "-root", "-children"], server)
    assert "0x%x" % w.id in tree
    d.close()


def test_windows_at_the_16_bit_limits_are_served(server):
    c = RawClient(server)
    big = c.create_window(c.root, -32768, -32768, 65535, 65535)
    far = c.create_window(c.root, 32767, 32767, 65535, 65535, 0)
    inner = c.create_window(big, 32767, 32767, 65535, 65535, 0)
    for w in (big, far, inner):
        c.call(MAP, 0, c.pack("I", w))
    reply = c.call(GET_GEOMETRY, 0, c.pack("I", big))
    assert c.unpack("hhHHH", reply[12:22]) == (-32768, -32768, 65535, 65535, 0)
    reply = c.call(TRANSLATE, 0, c.pack("IIhh", inner, c.root, 0, 0))
    assert reply[1] == 1
    # Moves and resizes to the extremes, back and forth.
    for x, y, width in ((32767, -32768, 1), (-32768, 32767, 65535), (0, 0, 65535)):
        c.call(CONFIGURE, 0, c.pack("IH2xIII", big, 0x1 | 0x2 | 0x4, x & 0xFFFFFFFF, y & 0xFFFFFFFF, width))
    c.call(DESTROY_WINDOW, 0, c.pack("I", big))
    c.call(UNMAP, 0, c.pack("I", far))
    other = RawClient(server, b"B")
    assert other.call(QUERY_TREE, 0, other.pack("I", other.root))[0] == 1
    other.close()
    c.close()
    assert server.running()


def test_positions_near_the_16_bit_limit_read_back_with_their_borders(server):
    # The position plus the border passes 16 bits; the client still reads
    # back what it gave, from GetGeometry and from ConfigureNotify.
    d = display.Display(server.display)
    root = d.screen().root
    parent = root.create_window(0, 0, 10, 10, 0, X.CopyFromParent)
    w = root.create_window(32767, 32766, 10, 10, 5, X.CopyFromParent, event_mask=X.StructureNotifyMask)
    g = w.get_geometry()
    assert (g.x, g.y, g.border_width) == (32767, 32766, 5)
    for x, y, border in ((32767, -32768, 3), (32760, 32767, 30000), (-32768, 32767, 9)):
        w.configure(x=x, y=y, border_width=border)
        g = w.get_geometry()
        assert (g.x, g.y, g.border_width) == (x, y, border)
        e = d.next_event()
        while e.type != X.ConfigureNotify:
            e = d.next_event()
        assert (e.x, e.y, e.border_width) == (x, y, border)
    w.reparent(parent, 32765, 32764)
    g = w.get_geometry()
    assert (g.x, g.y) == (32765, 32764)
    d.close()


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_malformed_requests_give_bad_length_and_the_server_serves_on(server, order):
    keeper = RawClient(server)
    c = RawClient(server, order)
    top = c.create_window(c.root)
    word = c.pack("I", top)
    cases = [
        (GET_ATTRIBUTES, word + word),          # one word too many
        (DESTROY_WINDOW, b""),                  # one too few
        (MAP, word * 3),
        (GET_GEOMETRY, b""),
        (QUERY_TREE, word + word),
        (TRANSLATE, word),
        (REPARENT, word + word),
        (CREATE_WINDOW, word * 3),              # shorter than the fixed part
        (CHANGE_ATTRIBUTES, c.pack("II", top, CW_BACK_PIXEL)),     # value missing
        (CHANGE_ATTRIBUTES, c.pack("III", top, 0, 0)),              # value too many
    ]
    for opcode, body in cases:
        assert c.error(opcode, 0, body)[0] == BAD_LENGTH, opcode
    # A length field of 0 (a big request, which is not on offer) and one
    # beyond what follows are refused too.
    assert c.error(MAP, 0, b"", length=0)[0] == BAD_LENGTH
    assert c.error(CONFIGURE, 0, c.pack("IH2x", top, 0x1), length=3)[0] == BAD_LENGTH
    # The connection still works, and so does everybody else's.
    assert c.call(GET_GEOMETRY, 0, word)[0] == 1
    assert keeper.call(QUERY_TREE, 0, keeper.pack("I", keeper.root))[0] == 1
    c.close()
    keeper.close()
    assert server.running()


CHANGE_SAVE_SET, DESTROY_SUBWINDOWS, MAP_SUBWINDOWS, UNMAP_SUBWINDOWS, CIRCULATE = 6, 5, 9, 11, 13
SUBSTRUCTURE_REDIRECT, SUBSTRUCTURE_NOTIFY, STRUCTURE_NOTIFY = 0x100000, 0x80000, 0x20000
UNMAP_NOTIFY, DESTROY_NOTIFY, MAP_NOTIFY, MAP_REQUEST, REPARENT_NOTIFY = 18, 17, 19, 20, 21
CONFIGURE_NOTIFY, CONFIGURE_REQUEST, GRAVITY_NOTIFY, CIRCULATE_NOTIFY, CIRCULATE_REQUEST = 22, 23, 24, 26, 27


def select(c, window, mask):
    c.call(CHANGE_ATTRIBUTES, 0, c.pack("III", window, CW_EVENT_MASK, mask))


def children(c, window):
    reply = c.call(QUERY_TREE, 0, c.pack("I", window))
    count, = c.unpack("H", reply[16:18])
    return list(c.unpack("%dI" % count, reply[32:32 + 4 * count]))


def map_state(c, window):
    return c.call(GET_ATTRIBUTES, 0, c.pack("I", window))[26]


def wait_until(predicate):
    for _ in range(200):  # a close is handled when the server gets to it
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_a_redirecting_client_takes_map_and_configure_requests(server, order):
    manager = RawClient(server, order)
    app = RawClient(server, b"B" if order == b"l" else b"l")
    select(manager, manager.root, SUBSTRUCTURE_REDIRECT | SUBSTRUCTURE_NOTIFY)
    # Only one client at a time may redirect a window's children.
    assert app.error(CHANGE_ATTRIBUTES, 0, app.pack("III", app.root, CW_EVENT_MASK, SUBSTRUCTURE_REDIRECT))[0] == 10

    w = app.create_window(app.root, 10, 20, 30, 40)
    manager.take_events()
    app.call(MAP, 0, app.pack("I", w))
    requests = manager.take_events(MAP_REQUEST)
    assert [manager.unpack("II", e[4:12]) for e in requests] == [(manager.root, w)]
    assert map_state(app, w) == 0  # still unmapped: the manager decides
    app.call(CONFIGURE, 0, app.pack("IH2xII", w, 0x1 | 0x4, 15, 50))
    requests = manager.take_events(CONFIGURE_REQUEST)
    assert len(requests) == 1
    parent, window, sibling, x, y, width, height, border, mask = manager.unpack("IIIhhHHHH", requests[0][4:28])
    assert (parent, window, x, width, mask) == (manager.root, w, 15, 50, 0x5)
    reply = app.call(GET_GEOMETRY, 0, app.pack("I", w))
    assert app.unpack("hhHH", reply[12:20]) == (10, 20, 30, 40)  # unchanged

    # The manager's own requests are carried out, and reported to it.
    frame = manager.create_window(manager.root, 0, 0, 100, 100, values=[(CW_OVERRIDE, 1)])
    manager.call(CHANGE_SAVE_SET, 0, manager.pack("I", w))
    manager.call(REPARENT, 0, manager.pack("IIhh", w, frame, 5, 6))
    manager.call(MAP, 0, manager.pack("I", w))
    manager.call(MAP, 0, manager.pack("I", frame))   # override-redirect: no request
    assert manager.take_events(MAP_REQUEST) == []
    assert map_state(app, w) == 2                    # viewable
    assert children(app, frame) == [w]
    assert manager.error(CHANGE_SAVE_SET, 0, manager.pack("I", frame))[0] == BAD_MATCH  # its own window

    # The manager goes: the saved window returns to the root where it was
    # on the screen, mapped; the frame is destroyed.
    select(app, app.root, SUBSTRUCTURE_NOTIFY)
    manager.close()
    assert wait_until(lambda: w in children(app, app.root))
    assert frame not in children(app, app.root)
    reply = app.call(GET_GEOMETRY, 0, app.pack("I", w))
    assert app.unpack("hhHH", reply[12:20]) == (5, 6, 30, 40)
    assert map_state(app, w) == 2
    kinds = [e[0] & 0x7F for e in app.take_events()]
    assert REPARENT_NOTIFY in kinds and DESTROY_NOTIFY in kinds
    app.close()


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_subwindow_requests_and_circulation_report_in_order(server, order):
    c = RawClient(server, order)
    top = c.create_window(c.root, 0, 0, 100, 100)
    kids = [c.create_window(top, 10 * i, 10 * i, 30, 30) for i in range(3)]
    select(c, top, SUBSTRUCTURE_NOTIFY)
    c.call(MAP, 0, c.pack("I", top))
    c.call(MAP_SUBWINDOWS, 0, c.pack("I", top))
    maps = [c.unpack("I", e[8:12])[0] for e in c.take_events(MAP_NOTIFY)]
    assert sorted(maps) == sorted(kids)
    assert all(map_state(c, k) == 2 for k in kids)

    # Circulating: the lowest overlapping child goes to the top, and back.
    c.call(CIRCULATE, 0, c.pack("I", top))           # RaiseLowest
    assert children(c, top) == kids[1:] + kids[:1]
    events = c.take_events(CIRCULATE_NOTIFY)
    assert [(c.unpack("I", e[8:12])[0], e[16]) for e in events] == [(kids[0], 0)]  # PlaceOnTop
    c.call(CIRCULATE, 1, c.pack("I", top))           # LowerHighest
    assert children(c, top) == kids
    assert c.error(CIRCULATE, 2, c.pack("I", top)) == (BAD_VALUE, 2)

    c.call(UNMAP_SUBWINDOWS, 0, c.pack("I", top))
    unmaps = [c.unpack("I", e[8:12])[0] for e in c.take_events(UNMAP_NOTIFY)]
    assert unmaps == kids                            # from the bottom of the stack up
    c.call(MAP_SUBWINDOWS, 0, c.pack("I", top))
    c.take_events()

    c.call(DESTROY_SUBWINDOWS, 0, c.pack("I", top))
    events = [(e[0] & 0x7F, c.unpack("I", e[8:12])[0]) for e in c.take_events()]
    # Every child is unmapped before the first is destroyed, from the bottom up.
    assert sorted(events[:3]) == sorted((UNMAP_NOTIFY, k) for k in kids)
    assert events[3:] == [(DESTROY_NOTIFY, k) for k in kids]
    assert children(c, top) == []
    c.close()


@pytest.mark.parametrize("order, viewable", [(b"l", True), (b"B", True), (b"l", False)])
def test_window_gravity_moves_children_when_the_parent_is_resized(server, order, viewable):
    c = RawClient(server, order)
    # InputOutput windows, so that a mapped parent is viewable; the children
    # follow their gravity whether the parent is viewable or not.
    top = c.create_window(c.root, 0, 0, 100, 100, klass=1)
    gravities = [1, 3, 5, 9, 10]  # NorthWest, NorthEast, Center, SouthEast, Static
    kids = {g: c.create_window(top, 10, 10, 20, 20, klass=1, values=[(0x20, g), (CW_EVENT_MASK, STRUCTURE_NOTIFY)])
            for g in gravities}
    unmapped = c.create_window(top, 10, 10, 20, 20, klass=1,                        # Unmap gravity
                               values=[(0x20, 0), (CW_EVENT_MASK, STRUCTURE_NOTIFY)])
    for w in list(kids.values()) + [unmapped] + [top] * viewable:
        c.call(MAP, 0, c.pack("I", w))
    c.take_events()
    # Grow by 60 to the right and down; the parent stays where it is.
    c.call(CONFIGURE, 0, c.pack("IH2xII", top, 0x4 | 0x8, 160, 160))
    for g in gravities:
        reply = c.call(GET_GEOMETRY, 0, c.pack("I", kids[g]))
        got = c.unpack("hh", reply[12:16])
        shift = {1: (0, 0), 3: (60, 0), 5: (30, 30), 9: (60, 60), 10: (0, 0)}[g]
        assert got == (10 + shift[0], 10 + shift[1]), g
    events = c.take_events()
    moved = {c.unpack("I", e[8:12])[0]: c.unpack("hh", e[12:16]) for e in events if e[0] == GRAVITY_NOTIFY}
    assert moved == {kids[3]: (70, 10), kids[5]: (40, 40), kids[9]: (70, 70)}
    # UnmapNotify (event, window, from-configure) to the child's own selection.
    assert [c.unpack("IIB", e[4:13]) for e in events if e[0] == UNMAP_NOTIFY] == [(unmapped, unmapped, 1)]
    assert map_state(c, unmapped) == 0
    # Static gravity keeps the child's place on the screen when the parent moves and shrinks.
    c.call(CONFIGURE, 0, c.pack("IH2xIIII", top, 0x1 | 0x2 | 0x4 | 0x8, 5, 7, 150, 150))
    reply = c.call(TRANSLATE, 0, c.pack("IIhh", kids[10], c.root, 0, 0))
    assert c.unpack("hh", reply[12:16]) == (10, 10)
    c.close()


def test_a_closing_client_takes_its_windows_along(server):
    owner = RawClient(server)
    watcher = RawClient(server, b"B")
    w = owner.create_window(owner.root)
    select(watcher, watcher.root, SUBSTRUCTURE_NOTIFY)
    owner.close()
    assert wait_until(lambda: w not in children(watcher, watcher.root))
    assert (DESTROY_NOTIFY, w) in [(e[0] & 0x7F, watcher.unpack("I", e[8:12])[0]) for e in watcher.take_events()]
    watcher.close()


def test_a_deep_and_wide_window_tree_is_served_and_torn_down(server):
    c = RawClient(server)
    watcher = RawClient(server, b"B")
    # InputOutput windows where the screen allows them: their clips are
    # computed level by level.
    klass = 1 if c.default_colormap else 2
    top = c.create_window(c.root, 0, 0, 50, 50, klass=klass)
    parent = top
    for _ in range(999):
        parent = c.create_window(parent, 1, 1, 50, 50, klass=klass)
        c.send(MAP, 0, c.pack("I", parent))
    deepest = parent
    # A thousand levels below the root is as deep as windows go.
    bad_alloc = 11
    assert c.error(CREATE_WINDOW, 0, c.pack("IIhhHHHHII", c.new_id(), deepest, 0, 0, 5, 5, 0, 2, 0, 0))[0] == \
        bad_alloc
    pair = c.create_window(c.root)
    c.create_window(pair)
    assert c.error(REPARENT, 0, c.pack("IIhh", pair, deepest, 0, 0))[0] == bad_alloc
    for i in range(500):
        c.send(MAP, 0, c.pack("I", c.create_window(top, i % 40, i % 30, 5, 5, klass=klass)))
    c.call(MAP, 0, c.pack("I", top))
    reply = c.call(TRANSLATE, 0, c.pack("IIhh", deepest, c.root, 0, 0))
    assert c.unpack("hh", reply[12:16]) == (999, 999)
    assert len(children(watcher, top)) == 501
    c.call(CONFIGURE, 0, c.pack("IH2xII", top, 0x1 | 0x4, 7, 60))
    c.call(UNMAP, 0, c.pack("I", top))
    c.call(MAP, 0, c.pack("I", top))
    select(watcher, top, SUBSTRUCTURE_NOTIFY)
    c.call(DESTROY_WINDOW, 0, c.pack("I", top))
    assert top not in children(watcher, watcher.root)
    assert watcher.error(GET_GEOMETRY, 0, watcher.pack("I", deepest))[0] == 9
    assert len(watcher.take_events(DESTROY_NOTIFY)) == 501  # the children of the window
    c.close()
    watcher.close()


def test_event_selections_and_save_sets_of_a_closed_client_are_forgotten(server):
    actor = RawClient(server)
    w = actor.create_window(actor.root)
    frame = actor.create_window(actor.root)
    for _ in range(3):
        watcher = RawClient(server, b"B")
        select(watcher, w, STRUCTURE_NOTIFY)
        select(watcher, actor.root, SUBSTRUCTURE_NOTIFY)
        watcher.call(CHANGE_SAVE_SET, 0, watcher.pack("I", w))
        watcher.close()
        # Whatever happens to the window later reaches nobody who has gone.
        assert wait_until(lambda: actor.call(GET_ATTRIBUTES, 0, actor.pack("I", w))[32:36] == b"\0\0\0\0")
        actor.call(MAP, 0, actor.pack("I", w))
        actor.call(REPARENT, 0, actor.pack("IIhh", w, frame, 1, 1))
        actor.call(REPARENT, 0, actor.pack("IIhh", w, actor.root, 1, 1))
        actor.call(CONFIGURE, 0, actor.pack("IH2xI", w, 0x1, 3))
        actor.call(UNMAP, 0, actor.pack("I", w))
    actor.call(DESTROY_WINDOW, 0, actor.pack("I", w))
    assert actor.call(QUERY_TREE, 0, actor.pack("I", actor.root))[0] == 1
    actor.close()


def root_pixels(c, x, y, width, height):
    return get_pixels(c, c.root, c.root_depth, x, y, width, height)


@every_depth
@pytest.mark.parametrize("order", [b"l", b"B"])
def test_windows_paint_their_border_and_background_and_give_the_screen_back(drawing_server, order):
    c = RawClient(drawing_server, order)
    before = root_pixels(c, 0, 0, 80, 60)
    w = c.create_window(c.root, 10, 10, 20, 10, 2, klass=1, values=[(CW_BACK_PIXEL, 3), (CW_BORDER_PIXEL, 5)])
    c.call(MAP, 0, c.pack("I", w))

    def expected_window(x, y):
        picture = [row[:] for row in before]
        for r in range(y, y + 14):
            for col in range(x, x + 24):
                inside = y + 2 <= r < y + 12 and x + 2 <= col < x + 22
                picture[r][col] = 3 if inside else 5
        return picture

    assert root_pixels(c, 0, 0, 80, 60) == expected_window(10, 10)
    # A window laid over it and taken away: the background is painted again.
    cover = c.create_window(c.root, 15, 12, 5, 5, klass=1, values=[(CW_BACK_PIXEL, 7)])
    c.call(MAP, 0, c.pack("I", cover))
    assert root_pixels(c, 15, 12, 1, 1) == [[7]]
    c.call(DESTROY_WINDOW, 0, c.pack("I", cover))
    assert root_pixels(c, 0, 0, 80, 60) == expected_window(10, 10)
    # Something drawn inside travels with the window; the old place shows
    # the root again.
    gc = c.new_id()
    c.call(55, 0, c.pack("IIII", gc, w, 0x4, 9))                            # CreateGC, foreground 9
    c.call(70, 0, c.pack("II", w, gc) + c.pack("hhHH", 1, 2, 4, 3))         # PolyFillRectangle

    def with_square(picture, x, y):
        for r in range(y + 2 + 2, y + 2 + 5):
            for col in range(x + 2 + 1, x + 2 + 5):
                picture[r][col] = 9
        return picture

    assert root_pixels(c, 0, 0, 80, 60) == with_square(expected_window(10, 10), 10, 10)
    c.call(CONFIGURE, 0, c.pack("IH2xII", w, 0x1 | 0x2, 40, 30))
    assert root_pixels(c, 0, 0, 80, 60) == with_square(expected_window(40, 30), 40, 30)
    # Resized with the default bit gravity (Forget): the inside is cleared.
    c.call(CONFIGURE, 0, c.pack("IH2xI", w, 0x4, 21))
    c.call(CONFIGURE, 0, c.pack("IH2xI", w, 0x4, 20))
    assert root_pixels(c, 0, 0, 80, 60) == expected_window(40, 30)
    # With bit gravity NorthWest the contents stay through a resize.
    c.call(CHANGE_ATTRIBUTES, 0, c.pack("III", w, 0x10, 1))
    c.call(70, 0, c.pack("II", w, gc) + c.pack("hhHH", 1, 2, 4, 3))
    c.call(CONFIGURE, 0, c.pack("IH2xI", w, 0x4, 30))
    c.call(CONFIGURE, 0, c.pack("IH2xI", w, 0x4, 20))
    assert root_pixels(c, 0, 0, 80, 60) == with_square(expected_window(40, 30), 40, 30)
    c.call(UNMAP, 0, c.pack("I", w))
    assert root_pixels(c, 0, 0, 80, 60) == before
    c.close()


def test_a_window_brought_back_from_far_off_paints_its_whole_border(drawing_server):
    # Its child's gravity lines the old and new insides up across almost
    # the whole coordinate range; the inside must survive that.
    c = RawClient(drawing_server)
    before = root_pixels(c, 0, 280, 80, 60)
    w = c.create_window(c.root, 10, 10, 20, 10, 2, klass=1, values=[(CW_BACK_PIXEL, 3), (CW_BORDER_PIXEL, 5)])
    c.create_window(w, 600, 400, 5, 5, klass=1, values=[(CW_BACK_PIXEL, 7)])
    c.call(MAP, 0, c.pack("I", w))
    for x, y, width, height in ((-32000, -32600, 32700, 33100), (40, 300, 20, 10)):
        c.call(CONFIGURE, 0, c.pack("IH2xiiII", w, 0xF, x, y, width, height))
    picture = [row[:] for row in before]
    for r in range(20, 34):
        for col in range(40, 64):
            picture[r][col] = 3 if 22 <= r < 32 and 42 <= col < 62 else 5
    assert root_pixels(c, 0, 280, 80, 60) == picture
    c.close()


@pytest.mark.parametrize("change", ["move the child", "resize the parent"])
def test_a_border_tiled_from_the_parents_background_stays_aligned_with_the_parent(drawing_server, change):
    # With a ParentRelative background the border tile starts at the
    # parent's origin, so a child that moves inside its parent repaints its
    # border rather than carrying the old bits along.
    c = RawClient(drawing_server)
    tile = [[80, 81, 82, 83, 84, 85, 86]]
    border = create_pixmap(c, 8, 7, 1)
    put(c, border, create_gc(c, border), Z_PIXMAP, 8, 0, 0, 7, 1, encode_z(tile, 8, 8))
    parent = c.create_window(c.root, 20, 20, 100, 60, klass=1, values=[(CW_BACK_PIXEL, 3)])
    child = c.create_window(parent, 20, 10, 30, 20, 3, klass=1,
                            values=[(0x1, 1), (0x4, border), (0x20, 9)])  # ParentRelative, SouthEast gravity
    c.call(MAP, 0, c.pack("I", child))
    c.call(MAP, 0, c.pack("I", parent))
    if change == "move the child":
        c.call(CONFIGURE, 0, c.pack("IH2xI", child, 0x1, 21))
    else:
        c.call(CONFIGURE, 0, c.pack("IH2xI", parent, 0x4, 101))
    left, top = 20 + 21, 20 + 10
    got = get_pixels(c, c.root, 8, left, top, 36, 26)
    border_pixels = [(x, y) for y in range(26) for x in range(36) if not (3 <= x < 33 and 3 <= y < 23)]
    assert [got[y][x] for x, y in border_pixels] == [tile[0][(left + x - 20) % 7] for x, y in border_pixels]
    c.close()


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_expose_events_count_down_and_many_boxes_come_as_one(drawing_server, order):
    c = RawClient(drawing_server, order)
    exposure = 0x8000

    def exposes(window):
        return [c.unpack("HHHHH", e[8:18]) for e in c.take_events(12) if c.unpack("I", e[4:8])[0] == window]

    # One child in the middle: four boxes around it, the count running down.
    w = c.create_window(c.root, 300, 10, 100, 100, klass=1, values=[(CW_BACK_PIXEL, 3), (CW_EVENT_MASK, exposure)])
    c.create_window(w, 40, 40, 20, 20, klass=1, values=[(CW_BACK_PIXEL, 4)])
    c.call(MAP_SUBWINDOWS, 0, c.pack("I", w))
    c.call(MAP, 0, c.pack("I", w))
    assert exposes(w) == [(0, 0, 100, 40, 3), (0, 40, 40, 20, 2), (60, 40, 40, 20, 1), (0, 60, 100, 40, 0)]

    # Thirty-six children: the exposed region has too many boxes and is
    # reported as its bounding box; each child hears of itself.
    w = c.create_window(c.root, 10, 10, 200, 200, klass=1, values=[(CW_BACK_PIXEL, 3), (CW_EVENT_MASK, exposure)])
    kids = [c.create_window(w, 10 + 30 * i, 10 + 30 * j, 5, 5, klass=1,
                            values=[(CW_BACK_PIXEL, 4), (CW_EVENT_MASK, exposure)])
            for i in range(6) for j in range(6)]
    c.call(MAP_SUBWINDOWS, 0, c.pack("I", w))
    c.call(MAP, 0, c.pack("I", w))
    events = c.take_events(12)
    assert [c.unpack("HHHHH", e[8:18]) for e in events if c.unpack("I", e[4:8])[0] == w] == [(0, 0, 200, 200, 0)]
    assert sorted(c.unpack("I", e[4:8])[0] for e in events if c.unpack("I", e[4:8])[0] != w) == sorted(kids)
    c.close()
