"""Properties and selections through the real binary: ChangeProperty in its
three modes, GetProperty with offsets, type mismatches and delete, the
property list, rotation and deletion with their PropertyNotify events, in
both byte orders; xprop on the root and on a client's window; selection
ownership, conversion and clearing between two clients."""

import os
import select
import subprocess
import time as time_module

import pytest

from x_wire import RawClient

CHANGE_ATTRIBUTES, GET_ATTRIBUTES, DESTROY_WINDOW = 2, 3, 4
CHANGE_PROPERTY, DELETE_PROPERTY, GET_PROPERTY, LIST_PROPERTIES = 18, 19, 20, 21
SET_OWNER, GET_OWNER, CONVERT, ROTATE = 22, 23, 24, 114
BAD_VALUE, BAD_WINDOW, BAD_ATOM, BAD_MATCH, BAD_LENGTH = 2, 3, 5, 8, 16
REPLACE, PREPEND, APPEND = 0, 1, 2
STRING, CARDINAL, INTEGER, ATOM, PRIMARY = 31, 6, 19, 4, 1
PROPERTY_NOTIFY, SELECTION_CLEAR, SELECTION_REQUEST, SELECTION_NOTIFY = 28, 29, 30, 31
PROPERTY_CHANGE_MASK = 0x400000


def items(c, fmt, values):
    spec = {8: "B", 16: "H", 32: "I"}[fmt]
    return c.pack("%d%s" % (len(values), spec), *values)


def change(c, window, name, type_, fmt, mode, values):
    data = items(c, fmt, values)
    return c.call(CHANGE_PROPERTY, mode, c.pack("IIIB3xI", window, name, type_, fmt, len(values)) + data)


def get(c, window, name, type_=0, offset=0, length=1000, delete=0):
    """(type, format, bytes after, items) of a GetProperty reply."""
    reply = c.call(GET_PROPERTY, delete, c.pack("IIIII", window, name, type_, offset, length))
    fmt = reply[1]
    type_, after, count = c.unpack("III", reply[8:20])
    if fmt == 0 or count == 0:
        return type_, fmt, after, []
    spec = {8: "B", 16: "H", 32: "I"}[fmt]
    return type_, fmt, after, list(c.unpack("%d%s" % (count, spec), reply[32:32 + count * fmt // 8]))


def notifies(c):
    """(window, atom, state) of the PropertyNotify events received."""
    return [(c.unpack("I", e[4:8])[0], c.unpack("I", e[8:12])[0], e[16])
            for e in c.take_events(PROPERTY_NOTIFY)]


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_change_and_get_property_in_every_mode_and_format(server, order):
    c = RawClient(server, order)
    w = c.create_window(c.root, values=[(0x800, PROPERTY_CHANGE_MASK)])
    name = c.intern("CORVANE_TEXT")
    hello = list(b"hello")
    change(c, w, name, STRING, 8, REPLACE, hello)
    assert get(c, w, name) == (STRING, 8, 0, hello)
    change(c, w, name, STRING, 8, PREPEND, list(b"ab"))
    change(c, w, name, STRING, 8, APPEND, list(b"!"))
    change(c, w, name, STRING, 8, APPEND, [])
    assert get(c, w, name) == (STRING, 8, 0, list(b"abhello!"))
    assert notifies(c) == [(w, name, 0)] * 4

    # Offsets count 4-byte units; the length caps what comes back.
    assert get(c, w, name, offset=1, length=1)[2:] == (0, list(b"llo!"))
    assert get(c, w, name, offset=0, length=1)[2:] == (4, list(b"abhe"))
    assert get(c, w, name, offset=2, length=5)[2:] == (0, [])             # offset at the end: nothing
    assert c.error(GET_PROPERTY, 0, c.pack("IIIII", w, name, 0, 3, 1)) == (BAD_VALUE, 3)
    assert get(c, w, name, length=0) == (STRING, 8, 8, [])                # type and format only
    # Asking for another type: its real type and format, and its size.
    assert get(c, w, name, type_=CARDINAL) == (STRING, 8, 8, [])

    # Mode rules: prepend or append of another format or type is refused;
    # replacing with anything is not.
    assert c.error(CHANGE_PROPERTY, APPEND, c.pack("IIIB3xI", w, name, STRING, 16, 1) + items(c, 16, [1]))[0] \
        == BAD_MATCH
    assert c.error(CHANGE_PROPERTY, PREPEND, c.pack("IIIB3xI", w, name, INTEGER, 8, 1) + items(c, 8, [1]))[0] \
        == BAD_MATCH
    numbers = [1, 0xDEADBEEF, 0x01020304]
    change(c, w, name, CARDINAL, 32, REPLACE, numbers)
    assert get(c, w, name) == (CARDINAL, 32, 0, numbers)                  # in this client's byte order
    assert get(c, w, name, offset=1, length=1) == (CARDINAL, 32, 4, [0xDEADBEEF])
    shorts = [0x0102, 0xFFFE, 7]
    change(c, w, name, INTEGER, 16, REPLACE, shorts)
    change(c, w, name, INTEGER, 16, APPEND, [9])
    assert get(c, w, name) == (INTEGER, 16, 0, shorts + [9])
    assert get(c, w, name, type_=STRING) == (INTEGER, 16, 8, [])          # its size in bytes

    # Delete takes the property only when nothing is left after the part read.
    notifies(c)
    assert get(c, w, name, length=1, delete=1)[2] == 4
    assert get(c, w, name)[0] == INTEGER
    assert get(c, w, name, offset=1, delete=1)[2:] == (0, [7, 9])
    assert get(c, w, name) == (0, 0, 0, [])
    assert notifies(c) == [(w, name, 1)]
    c.close()


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_property_errors(server, order):
    c = RawClient(server, order)
    w = c.create_window(c.root)
    name = c.intern("CORVANE_E")
    head = lambda mode_fmt, count=1: c.pack("IIIB3xI", w, name, STRING, mode_fmt, count)
    assert c.error(CHANGE_PROPERTY, 3, head(8) + b"x") == (BAD_VALUE, 3)
    assert c.error(CHANGE_PROPERTY, 0, head(7) + b"x") == (BAD_VALUE, 7)
    assert c.error(CHANGE_PROPERTY, 0, head(8, 9) + b"x" * 4)[0] == BAD_LENGTH       # fewer bytes than items
    assert c.error(CHANGE_PROPERTY, 0, head(32, 0x3FFFFFFF))[0] == BAD_LENGTH       # a count that overflows
    assert c.error(CHANGE_PROPERTY, 0, head(8)[:20])[0] == BAD_LENGTH
    assert c.error(CHANGE_PROPERTY, 0, c.pack("IIIB3xI", 0x4321, name, STRING, 8, 1) + b"x") == \
        (BAD_WINDOW, 0x4321)
    assert c.error(CHANGE_PROPERTY, 0, c.pack("IIIB3xI", w, 0x4321, STRING, 8, 1) + b"x") == (BAD_ATOM, 0x4321)
    assert c.error(CHANGE_PROPERTY, 0, c.pack("IIIB3xI", w, name, 0x4321, 8, 1) + b"x") == (BAD_ATOM, 0x4321)
    assert c.error(GET_PROPERTY, 2, c.pack("IIIII", w, name, 0, 0, 1)) == (BAD_VALUE, 2)
    assert c.error(GET_PROPERTY, 0, c.pack("IIIII", w, name, 0x4321, 0, 1)) == (BAD_ATOM, 0x4321)
    assert c.error(GET_PROPERTY, 0, c.pack("IIII", w, name, 0, 0))[0] == BAD_LENGTH
    assert c.error(DELETE_PROPERTY, 0, c.pack("II", w, 0)) == (BAD_ATOM, 0)
    assert c.error(DELETE_PROPERTY, 0, c.pack("III", w, name, 0))[0] == BAD_LENGTH
    assert c.error(LIST_PROPERTIES, 0, c.pack("I", 0x4321)) == (BAD_WINDOW, 0x4321)
    # Deleting a property that is not there is no error.
    assert c.call(DELETE_PROPERTY, 0, c.pack("II", w, name)) is None
    assert get(c, w, name) == (0, 0, 0, [])
    c.close()


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_list_rotate_and_delete_properties(server, order):
    c = RawClient(server, order)
    w = c.create_window(c.root, values=[(0x800, PROPERTY_CHANGE_MASK)])
    atoms = [c.intern("CORVANE_R%d" % i) for i in range(3)]
    for i, atom in enumerate(atoms):
        change(c, w, atom, CARDINAL, 32, REPLACE, [100 + i])

    reply = c.call(LIST_PROPERTIES, 0, c.pack("I", w))
    count, = c.unpack("H", reply[8:10])
    assert list(c.unpack("%dI" % count, reply[32:32 + 4 * count])) == atoms[::-1]  # newest first
    notifies(c)

    def rotate(delta, names):
        return c.pack("IHh", w, len(names), delta) + b"".join(c.pack("I", a) for a in names)

    c.call(ROTATE, 0, rotate(1, atoms))
    # The value under atom i moves to atom i + 1.
    assert [get(c, w, a)[3] for a in atoms] == [[102], [100], [101]]
    assert notifies(c) == [(w, a, 0) for a in atoms]
    c.call(ROTATE, 0, rotate(-4, atoms))
    assert [get(c, w, a)[3] for a in atoms] == [[100], [101], [102]]
    c.call(ROTATE, 0, rotate(3, atoms))                                  # a whole turn: nothing at all
    assert [get(c, w, a)[3] for a in atoms] == [[100], [101], [102]]
    assert len(notifies(c)) == 3

    stranger = c.intern("CORVANE_NOT_SET")
    assert c.error(ROTATE, 0, rotate(1, [atoms[0], atoms[0]]))[0] == BAD_MATCH
    assert c.error(ROTATE, 0, rotate(1, [atoms[0], stranger]))[0] == BAD_MATCH
    assert c.error(ROTATE, 0, rotate(1, [atoms[0], 0x4321])) == (BAD_ATOM, 0x4321)
    assert c.error(ROTATE, 0, rotate(1, atoms)[:-4])[0] == BAD_LENGTH
    assert [get(c, w, a)[3] for a in atoms] == [[100], [101], [102]]

    c.call(DELETE_PROPERTY, 0, c.pack("II", w, atoms[1]))
    assert notifies(c) == [(w, atoms[1], 1)]
    reply = c.call(LIST_PROPERTIES, 0, c.pack("I", w))
    assert list(c.unpack("2I", reply[32:40])) == [atoms[2], atoms[0]]
    # Destroying the window reports every property deleted.
    c.call(DESTROY_WINDOW, 0, c.pack("I", w))
    assert sorted(notifies(c)) == sorted([(w, atoms[2], 1), (w, atoms[0], 1)])
    c.close()


def xprop(server, *args):
    result = subprocess.run(["xprop", "-display", server.display] + list(args), capture_output=True, timeout=30,
                            env=dict(os.environ, XAUTHORITY=os.devnull))
    assert result.returncode == 0, result.stderr.decode()
    return result.stdout.decode()


def read_line(process, timeout=20):
    ready, _, _ = select.select([process.stdout], [], [], timeout)
    assert ready, "no output from the client"
    return process.stdout.readline().decode().rstrip("\n")


def test_xprop_reads_properties_of_the_root_and_of_a_clients_window(server):
    c = RawClient(server)
    w = c.create_window(c.root)
    change(c, w, 39, STRING, 8, REPLACE, list(b"corvane probe"))           # WM_NAME
    change(c, w, c.intern("CORVANE_NUMBERS"), CARDINAL, 32, REPLACE, [1, 2, 300000])
    change(c, w, c.intern("CORVANE_ATOMS"), ATOM, 32, REPLACE, [PRIMARY, STRING])
    text = xprop(server, "-id", str(w))
    assert 'WM_NAME(STRING) = "corvane probe"' in text
    assert "CORVANE_NUMBERS(CARDINAL) = 1, 2, 300000" in text
    assert "CORVANE_ATOMS(ATOM) = PRIMARY, STRING" in text

    # xprop -spy selects PropertyNotify and prints each new value.
    spy = subprocess.Popen(["xprop", "-display", server.display, "-id", str(w), "-spy", "WM_NAME"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           env=dict(os.environ, XAUTHORITY=os.devnull))
    try:
        assert read_line(spy) == 'WM_NAME(STRING) = "corvane probe"'
        # It selects the events after its first print.
        for _ in range(500):
            all_masks, = c.unpack("I", c.call(GET_ATTRIBUTES, 0, c.pack("I", w))[32:36])
            if all_masks & PROPERTY_CHANGE_MASK:
                break
            time_module.sleep(0.02)
        change(c, w, 39, STRING, 8, REPLACE, list(b"renamed"))
        assert read_line(spy) == 'WM_NAME(STRING) = "renamed"'
    finally:
        spy.kill()
        spy.wait()

    change(c, c.root, c.intern("CORVANE_ROOT"), STRING, 8, REPLACE, list(b"on the root"))
    assert 'CORVANE_ROOT(STRING) = "on the root"' in xprop(server, "-root")
    c.call(DELETE_PROPERTY, 0, c.pack("II", c.root, c.intern("CORVANE_ROOT")))
    assert "CORVANE_ROOT" not in xprop(server, "-root")
    c.close()


def selection_event(c, kind):
    events = c.take_events(kind)
    assert len(events) == 1, events
    e = events[0]
    if kind == SELECTION_CLEAR:
        return c.unpack("III", e[4:16])                      # time, owner, selection
    if kind == SELECTION_REQUEST:
        return c.unpack("IIIIII", e[4:28])                   # time, owner, requestor, selection, target, property
    return c.unpack("IIIII", e[4:24])                        # time, requestor, selection, target, property


def owner(c, selection):
    return c.unpack("I", c.call(GET_OWNER, 0, c.pack("I", selection))[8:12])[0]


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_selections_pass_between_clients(server, order):
    a = RawClient(server, order)
    b = RawClient(server, b"B" if order == b"l" else b"l")
    wa = a.create_window(a.root, values=[(0x800, PROPERTY_CHANGE_MASK)])
    wb = b.create_window(b.root)
    selection = a.intern("CORVANE_SELECTION")
    target = a.intern("CORVANE_TARGET")
    into = a.intern("CORVANE_INTO")
    assert owner(b, selection) == 0

    # Nobody owns it: the requestor hears at once, with no property.
    b.call(CONVERT, 0, b.pack("IIIII", wb, selection, target, into, 1234))
    assert selection_event(b, SELECTION_NOTIFY) == (1234, wb, selection, target, 0)

    # The server's time, read from a PropertyNotify.
    change(a, wa, into, STRING, 8, REPLACE, [1])
    now, = a.unpack("I", a.take_events(PROPERTY_NOTIFY)[0][12:16])
    a.call(SET_OWNER, 0, a.pack("III", wa, selection, now))
    assert owner(b, selection) == wa
    # A time in the future, or before the last change, is ignored.
    b.call(SET_OWNER, 0, b.pack("III", wb, selection, now + 3600000))
    b.call(SET_OWNER, 0, b.pack("III", wb, selection, now - 1))
    assert owner(a, selection) == wa

    b.call(CONVERT, 0, b.pack("IIIII", wb, selection, target, into, 99))
    assert selection_event(a, SELECTION_REQUEST) == (99, wa, wb, selection, target, into)
    assert b.take_events(SELECTION_NOTIFY) == []

    # Another client takes it over: the old owner is told.
    b.call(SET_OWNER, 0, b.pack("III", wb, selection, 0))
    assert owner(a, selection) == wb
    time, old_owner, cleared = selection_event(a, SELECTION_CLEAR)
    assert (old_owner, cleared) == (wa, selection) and time >= now
    # The owner's window goes: nobody owns it, and nobody is told.
    b.call(DESTROY_WINDOW, 0, b.pack("I", wb))
    assert owner(a, selection) == 0
    assert a.take_events(SELECTION_CLEAR) == []

    # Ownership also ends with the owning client.
    b.call(SET_OWNER, 0, b.pack("III", b.create_window(b.root), PRIMARY, 0))
    assert owner(a, PRIMARY) != 0
    b.close()
    for _ in range(200):  # the close is handled when the server gets to it
        if owner(a, PRIMARY) == 0:
            break
        time_module.sleep(0.02)
    assert owner(a, PRIMARY) == 0

    assert a.error(SET_OWNER, 0, a.pack("III", 0x4321, selection, 0)) == (BAD_WINDOW, 0x4321)
    assert a.error(SET_OWNER, 0, a.pack("III", wa, 0, 0)) == (BAD_ATOM, 0)
    assert a.error(GET_OWNER, 0, a.pack("I", 0x4321)) == (BAD_ATOM, 0x4321)
    assert a.error(CONVERT, 0, a.pack("IIIII", 0x4321, selection, target, 0, 0)) == (BAD_WINDOW, 0x4321)
    assert a.error(CONVERT, 0, a.pack("IIIII", wa, selection, 0x4321, into, 0)) == (BAD_ATOM, 0x4321)  # the bad one
    assert a.error(SET_OWNER, 0, a.pack("II", wa, selection))[0] == BAD_LENGTH
    a.close()


def test_large_properties_and_extreme_offsets(server):
    c = RawClient(server)
    w = c.create_window(c.root)
    name = c.intern("CORVANE_BIG")
    chunk = bytes(range(256)) * 1000                    # 256000 bytes: close to the longest request
    for mode in (REPLACE, APPEND, APPEND, PREPEND):
        c.call(CHANGE_PROPERTY, mode, c.pack("IIIB3xI", w, name, STRING, 8, len(chunk)) + chunk)
    size = 4 * len(chunk)
    assert get(c, w, name, length=0)[2] == size
    # Long lengths and offsets near the top of their range must not wrap.
    reply = c.call(GET_PROPERTY, 0, c.pack("IIIII", w, name, 0, size // 4 - 1, 0xFFFFFFFF))
    assert c.unpack("III", reply[8:20]) == (STRING, 0, 4) and reply[32:36] == chunk[-4:]
    for offset in (size // 4 + 1, 0x3FFFFFFF, 0x40000000, 0xFFFFFFFF):
        assert c.error(GET_PROPERTY, 0, c.pack("IIIII", w, name, 0, offset, 1)) == (BAD_VALUE, offset)
    # Item counts whose byte size overflows 32 bits.
    for fmt, count in ((32, 0x40000001), (16, 0x80000001), (32, 0xFFFFFFFF)):
        assert c.error(CHANGE_PROPERTY, 0, c.pack("IIIB3xI", w, name, STRING, fmt, count) + b"abcd")[0] == \
            BAD_LENGTH
    reply = c.call(GET_PROPERTY, 1, c.pack("IIIII", w, name, 0, 0, 0xFFFFFFFF))
    assert c.unpack("III", reply[8:20]) == (STRING, 0, size) and reply[32:] == chunk * 4
    assert get(c, w, name) == (0, 0, 0, [])
    c.close()
