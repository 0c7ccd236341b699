"""Pick devices and pick measures through the real binary: the two devices of
a fresh workstation, ChangePickDevice refusing a bad value before it changes
anything, measures keeping the values they were made with, UpdatePickMeasure
finding posted primitives at known points through either device type, a
freed workstation living on while its measures use it (until its drawable
goes), the id and value errors, and the same replies in every client form."""

import pytest

import pex_wire
from pex_wire import FORM_IDS, FORMS, PexClient, assert_clean_exit, every_form

PICK_REQUESTS = {
    "GetPickDevice": (82, "#hII"),  # device type, workstation, item mask
    "ChangePickDevice": (83, "#xxIhxxI"),  # workstation, device type, item mask; tail: the list
    "CreatePickMeasure": (84, "IIhxx"),  # workstation, measure, device type
    "FreePickMeasure": (85, "I"),
    "GetPickMeasure": (86, "II"),  # measure, item mask
    "UpdatePickMeasure": (87, "II"),  # measure, byte count; tail: the record
}
pex_wire.REQUESTS.update(PICK_REQUESTS)
pex_wire.OPCODES.update({name: opcode for name, (opcode, _) in PICK_REQUESTS.items()})

W, H = 64, 48
HIT_BOX, HIT_VOLUME = 1, 2
DESTROY_WINDOW = 4
# The device attribute list by bit: a layout, "PATH" ((structure, offset,
# pick id) entries) or "DATA" (a data record: a byte count and the bytes).
DEVICE_ITEMS = [(0, "status", "I"), (1, "path", "PATH"), (2, "pathOrder", "I"), (3, "incl", "I"),
                (4, "excl", "I"), (5, "dataRecord", "DATA"), (6, "promptEcho", "I"),
                (7, "echoVolume", "hhFhhFBxxx"), (8, "echoSwitch", "I")]
DEVICE_ALL = 0x1FF
FRESH_DEVICE = {"status": 0, "path": [], "pathOrder": 0, "incl": 0, "excl": 0, "dataRecord": b"",
                "promptEcho": 1, "echoVolume": (0, 0, 0.0, 1, 1, 1.0, 1), "echoSwitch": 0}
ADD_NAMES, PICK_ID = 73, 68


def device_values(c, values):
    """(mask, bytes) of the items given, in bit order."""
    mask, data = 0, b""
    for bit, name, layout in DEVICE_ITEMS:
        if name not in values:
            continue
        mask |= 1 << bit
        value = values[name]
        if layout == "PATH":
            data += c.pack("I", len(value)) + b"".join(c.pack("3I", *entry) for entry in value)
        elif layout == "DATA":
            data += c.pack("I", len(value)) + value + bytes(-len(value) % 4)
        else:
            data += c.pack(layout, *(value if isinstance(value, tuple) else (value,)))
    return mask, data


def read_device(c, reply, mask=DEVICE_ALL):
    at, out = 32, {}
    for bit, name, layout in DEVICE_ITEMS:
        if not mask & 1 << bit:
            continue
        if layout in ("PATH", "DATA"):
            n, = c.unpack("I", reply, at)
            if layout == "PATH":
                out[name] = [c.unpack("3I", reply, at + 4 + 12 * i) for i in range(n)]
                at += 4 + 12 * n
            else:
                out[name] = reply[at + 4:at + 4 + n]
                at += 4 + (n + 3) // 4 * 4
            continue
        value = c.unpack(layout, reply, at)
        out[name] = value if len(value) > 1 else value[0]
        at += c.size(layout)
    assert at == len(reply)
    return out


def device(c, wks, dev_type, mask=DEVICE_ALL):
    return read_device(c, c.call("GetPickDevice", dev_type, wks, mask), mask)


def change(c, wks, dev_type, **values):
    mask, data = device_values(c, values)
    c.call("ChangePickDevice", wks, dev_type, mask, tail=data)


def change_error(c, wks, dev_type, **values):
    mask, data = device_values(c, values)
    return c.error("ChangePickDevice", wks, dev_type, mask, tail=data)


def measure(c, wks, dev_type):
    pm = c.new_id()
    c.call("CreatePickMeasure", wks, pm, dev_type)
    return pm


def read_measure(c, pm):
    """(status, path) of the measure."""
    reply = c.call("GetPickMeasure", pm, 3)
    status, n = c.fields("II", reply, 32)
    return status, [c.unpack("3I", reply, 40 + 12 * i) for i in range(n)]


def hit_box(c, x, y, distance):
    return c.pack("hhF", x, y, distance)


def hit_volume(c, low, high):
    return c.pack("6F", *low, *high)


def update(c, pm, record):
    c.call("UpdatePickMeasure", pm, len(record), tail=record)


def window(c):
    w = c.x.create_window(c.x.root, 0, 0, W, H, klass=1, values=[(0x2, 0)])
    c.x.call(8, 0, c.x.pack("I", w))  # MapWindow
    return w


def workstation(c, drawable):
    wks = c.new_id()
    c.call("CreatePhigsWks", wks, drawable, *(0,) * 15, 0)
    return wks


def marker(c, x, y, z=0.5):
    return c.output_command(79, "", tail=c.floats_of([x, y, z]))


def device_point(c, wks, point):
    """Where the workstation puts a world point on its drawable."""
    reply = c.call("MapWCtoDC", 0, wks, 1, tail=c.floats_of(point))
    assert c.fields("I", reply, 12) == (1,)
    return c.unpack("hh", reply, 32)


def scene(c):
    """A workstation on a window and three structures (not posted): root (1
    AddNames {1}, 2 marker (0.25, 0.25), 3 PickId 7, 4 execute child), child
    (1 marker (0.75, 0.75)) and lone (1 AddNames {1}, 2 marker (0.25, 0.75));
    and a name set {1} that makes them pickable."""
    w = window(c)
    wks = workstation(c, w)
    child, root, lone = c.create_structure(), c.create_structure(), c.create_structure()
    names = c.output_command(ADD_NAMES, "", tail=c.card32s([1]))
    c.store(child, [marker(c, 0.75, 0.75)])
    c.store(root, [names, marker(c, 0.25, 0.25), c.output_command(PICK_ID, "I", 7),
                   c.output_command(75, "I", child)])
    c.store(lone, [names, marker(c, 0.25, 0.75)])
    ns = c.new_id()
    c.call("CreateNameSet", ns)
    c.call("ChangeNameSet", ns, 2, tail=c.card32s([1]))
    return w, wks, root, child, lone, ns


def pickable(c, wks, ns):
    """Both devices pick what the set names."""
    for dev_type in (HIT_BOX, HIT_VOLUME):
        change(c, wks, dev_type, incl=ns)


@pytest.mark.parametrize("form", FORMS, ids=FORM_IDS)
def test_a_fresh_workstation_has_two_default_devices(server, form):
    c = PexClient(server, *form)
    wks = workstation(c, window(c))
    for dev_type in (HIT_BOX, HIT_VOLUME):
        assert device(c, wks, dev_type) == FRESH_DEVICE
        assert device(c, wks, dev_type, 0x82) == {"path": [], "echoVolume": (0, 0, 0.0, 1, 1, 1.0, 1)}
    # An exclusion set without an inclusion set reports its id; the other
    # device is left as it was.
    ns = c.new_id()
    c.call("CreateNameSet", ns)
    change(c, wks, HIT_VOLUME, excl=ns)
    assert device(c, wks, HIT_VOLUME, 0x18) == {"incl": 0, "excl": ns}
    assert device(c, wks, HIT_BOX) == FRESH_DEVICE
    assert_clean_exit(server)


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_change_pick_device_checks_every_value_before_changing_anything(server, order):
    c = PexClient(server, order)
    w, wks, root, child, lone, ns = scene(c)
    missing = c.new_id()
    valid = dict(status=1, pathOrder=1, promptEcho=3, echoSwitch=1, incl=ns)
    refused = [
        (dict(echoSwitch=2), ("BadValue", 2)),
        (dict(status=2), ("BadValue", 2)),
        (dict(pathOrder=0x10001), ("BadValue", 0x10001)),
        (dict(promptEcho=0), ("BadValue", 0)),
        (dict(promptEcho=4), ("BadValue", 4)),
        (dict(path=[(root, 4, 7), (missing, 1, 7)]), ("Structure", missing)),
        (dict(excl=missing), ("NameSet", missing)),
    ]
    for bad, expected in refused:
        assert change_error(c, wks, HIT_BOX, **dict(valid, **bad)) == expected, bad
        assert device(c, wks, HIT_BOX) == FRESH_DEVICE, bad
    # Counts are whole 32-bit values bounded by the request (257 entries are
    # not 1).
    mask, data = device_values(c, dict(status=1, path=[(root, 1, 0)]))
    for tail in (data[:-4], data[:4] + c.pack("I", 0x40000001) + data[8:],
                 data[:4] + c.pack("I", 257) + data[8:]):
        assert c.error("ChangePickDevice", wks, HIT_BOX, mask, tail=tail) == ("BadLength", 0)
    mask, data = device_values(c, dict(dataRecord=b"", echoSwitch=1))
    too_long = c.pack("I", 0xFFFFFFFD) + data[4:]
    assert c.error("ChangePickDevice", wks, HIT_BOX, mask, tail=too_long) == ("BadLength", 0)
    assert device(c, wks, HIT_BOX) == FRESH_DEVICE
    # Every item at once; the data record is passed over, not kept.
    values = dict(valid, path=[(root, 4, 7), (child, 1, 7)], excl=ns, dataRecord=b"12345",
                  echoVolume=(-3, 4, 0.25, 30, 40, 0.75, 0))
    change(c, wks, HIT_BOX, **values)
    assert device(c, wks, HIT_BOX) == dict(values, dataRecord=b"")
    assert device(c, wks, HIT_VOLUME) == FRESH_DEVICE
    # A path off the network, or with a pick id other than the one in
    # effect, fails and stays set.
    for path in ([(root, 1, 0), (child, 1, 0)], [(root, 4, 0), (child, 1, 0)], [(root, 3, 7)],
                 [(root, 9, 0)], [(lone, 1, 0), (child, 0, 0)]):
        assert change_error(c, wks, HIT_BOX, path=path) == ("Path", 0), path
        assert device(c, wks, HIT_BOX, 0x2) == {"path": path}
    change(c, wks, HIT_BOX, path=[(root, 3, 0)])
    change(c, wks, HIT_BOX, path=[(root, 4, 7)])
    assert_clean_exit(server)


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_a_measure_keeps_the_values_it_was_made_with(server, order):
    c = PexClient(server, order)
    w, wks, root, child, lone, names = scene(c)
    early = measure(c, wks, HIT_BOX)
    change(c, wks, HIT_BOX, status=1, path=[(root, 4, 7), (child, 1, 7)])
    late, other = measure(c, wks, HIT_BOX), measure(c, wks, HIT_VOLUME)
    assert read_measure(c, early) == (0, [])
    assert read_measure(c, late) == (1, [(root, 4, 7), (child, 1, 7)])
    assert read_measure(c, other) == (0, [])
    reply = c.call("GetPickMeasure", late, 2)
    assert len(reply) == 32 + 4 + 24
    assert c.call("GetPickMeasure", late, 0)[4:8] == bytes(4)
    # The measure's references keep its path readable once its structures
    # are destroyed.
    change(c, wks, HIT_BOX, path=[])
    c.call("DestroyStructures", 2, tail=c.card32s([root, child]))
    status, path = read_measure(c, late)
    assert status == 1 and [entry[1:] for entry in path] == [(4, 7), (1, 7)]
    c.call("FreePickMeasure", late)
    assert_clean_exit(server)


# (device type, what the aperture covers: a world point for a hit box, or a
# box for a hit volume; the path found as (structure, offset, pick id) with
# 0 the root, 1 the child, 2 the lone structure; None: nothing found).
PICKS = [
    (HIT_BOX, (0.25, 0.25, 0.5), [(0, 2, 0)]),
    (HIT_BOX, (0.75, 0.75, 0.5), [(0, 4, 7), (1, 1, 7)]),
    (HIT_BOX, (0.25, 0.75, 0.5), [(2, 2, 0)]),
    (HIT_BOX, (0.5, 0.5, 0.5), None),
    (HIT_VOLUME, ((0.2, 0.2, 0.0), (0.3, 0.3, 1.0)), [(0, 2, 0)]),
    (HIT_VOLUME, ((0.7, 0.7, 0.0), (0.8, 0.8, 1.0)), [(0, 4, 7), (1, 1, 7)]),
    (HIT_VOLUME, ((0.7, 0.7, 0.6), (0.8, 0.8, 1.0)), None),  # in front of the marker
    (HIT_VOLUME, ((0.4, 0.4, 0.0), (0.6, 0.6, 1.0)), None),
    (HIT_VOLUME, ((0.0, 0.0, 0.0), (1.0, 1.0, 1.0)), [(2, 2, 0)]),  # the last walked wins
]


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_update_pick_measure_finds_posted_primitives(server, order):
    c = PexClient(server, order)
    w, wks, root, child, lone, names = scene(c)
    ids = [root, child, lone]
    pickable(c, wks, names)
    box, volume = measure(c, wks, HIT_BOX), measure(c, wks, HIT_VOLUME)
    # Nothing posted: status and path stay as the device gave them.
    change(c, wks, HIT_BOX, status=1, path=[(lone, 2, 0)])
    kept = measure(c, wks, HIT_BOX)
    update(c, kept, hit_box(c, 16, 12, 2.0))
    assert read_measure(c, kept) == (1, [(lone, 2, 0)])
    # Without an inclusion set nothing passes the pick filter.
    change(c, wks, HIT_VOLUME, incl=0)
    unfiltered = measure(c, wks, HIT_VOLUME)
    change(c, wks, HIT_VOLUME, incl=names)
    c.call("PostStructure", wks, root, 1.0)
    c.call("PostStructure", wks, lone, 2.0)
    update(c, unfiltered, hit_volume(c, (0, 0, 0), (1, 1, 1)))
    assert read_measure(c, unfiltered) == (0, [])
    previous = {box: [], volume: []}
    for dev_type, where, found in PICKS:
        pm = box if dev_type == HIT_BOX else volume
        record = hit_box(c, *device_point(c, wks, where), 2.0) if dev_type == HIT_BOX else hit_volume(c, *where)
        update(c, pm, record)
        if found is None:
            assert read_measure(c, pm) == (0, previous[pm]), where  # the old path stays
        else:
            path = [(ids[s], offset, pick_id) for s, offset, pick_id in found]
            assert read_measure(c, pm) == (1, path), where
            previous[pm] = path
    # The device's path order: bottom first.
    change(c, wks, HIT_VOLUME, pathOrder=1)
    reversed_order = measure(c, wks, HIT_VOLUME)
    update(c, reversed_order, hit_volume(c, (0.7, 0.7, 0.0), (0.8, 0.8, 1.0)))
    assert read_measure(c, reversed_order) == (1, [(child, 1, 7), (root, 4, 7)])
    assert_clean_exit(server)


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_a_freed_workstation_serves_its_measures_until_its_drawable_goes(server, order):
    c = PexClient(server, order)
    w, wks, root, child, lone, names = scene(c)
    c.call("PostStructure", wks, root, 1.0)
    pickable(c, wks, names)
    pm, second = measure(c, wks, HIT_VOLUME), measure(c, wks, HIT_BOX)
    c.call("FreePhigsWks", wks)
    assert c.error("GetPickDevice", HIT_BOX, wks, DEVICE_ALL) == ("PhigsWks", wks)
    assert c.error("CreatePickMeasure", wks, c.new_id(), HIT_BOX) == ("PhigsWks", wks)
    update(c, pm, hit_volume(c, (0.2, 0.2, 0.0), (0.3, 0.3, 1.0)))
    assert read_measure(c, pm) == (1, [(root, 2, 0)])
    # A new workstation on the same window leaves the freed one in its list.
    other = workstation(c, w)
    c.call("FreePickMeasure", second)
    c.x.call(DESTROY_WINDOW, 0, c.x.pack("I", w))
    assert c.error("UpdatePickMeasure", pm, 24, tail=hit_volume(c, (0, 0, 0), (1, 1, 1))) == ("BadDrawable", 0)
    assert c.error("RedrawAllStructures", other) == ("BadDrawable", 0)
    assert read_measure(c, pm) == (1, [(root, 2, 0)])
    c.call("FreePickMeasure", pm)
    assert c.error("GetPickMeasure", pm, 3) == ("PickMeasure", pm)
    c.call("FreePhigsWks", other)
    assert_clean_exit(server)


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_ids_device_types_and_byte_counts_answer_their_errors(server, order):
    c = PexClient(server, order)
    w, wks, root, child, lone, names = scene(c)
    c.call("PostStructure", wks, root, 1.0)
    pm, volume = measure(c, wks, HIT_BOX), measure(c, wks, HIT_VOLUME)
    missing = c.new_id()
    # An id in use, by a measure or any other resource.
    assert c.error("CreatePickMeasure", wks, pm, HIT_BOX) == ("BadIDChoice", pm)
    assert c.error("CreatePickMeasure", wks, wks, HIT_BOX) == ("BadIDChoice", wks)
    assert c.error("CreatePickMeasure", missing, c.new_id(), HIT_BOX) == ("PhigsWks", missing)
    for dev_type in (0, 3, -1):
        assert c.error("GetPickDevice", dev_type, wks, DEVICE_ALL) == ("BadValue", dev_type & 0xFFFF)
        assert c.error("ChangePickDevice", wks, dev_type, 1, tail=c.pack("I", 0)) == ("BadValue", dev_type & 0xFFFF)
        fresh = c.new_id()
        assert c.error("CreatePickMeasure", wks, fresh, dev_type) == ("BadValue", dev_type & 0xFFFF)
        assert c.error("GetPickMeasure", fresh, 3) == ("PickMeasure", fresh)
    assert c.error("GetPickDevice", HIT_BOX, wks, DEVICE_ALL, fp_format=9)[0] == "FloatingPointFormat"
    assert c.error("GetPickDevice", HIT_BOX, missing, DEVICE_ALL) == ("PhigsWks", missing)
    assert c.error("ChangePickDevice", missing, HIT_BOX, 0) == ("PhigsWks", missing)
    for name, values in (("FreePickMeasure", (missing,)), ("FreePickMeasure", (0,)), ("GetPickMeasure", (missing, 3)),
                         ("UpdatePickMeasure", (missing, 8))):
        tail = hit_box(c, 0, 0, 1.0) if name == "UpdatePickMeasure" else b""
        assert c.error(name, *values, tail=tail) == ("PickMeasure", values[0]), name
    # The byte count is the record of the measure's device type, inside the
    # request.
    for target, count, tail in ((pm, 24, hit_volume(c, (0, 0, 0), (1, 1, 1))), (volume, 8, hit_box(c, 1, 1, 1.0)),
                                (pm, 12, hit_box(c, 1, 1, 1.0) + bytes(4)), (pm, 8, b""),
                                (volume, 24, hit_volume(c, (0, 0, 0), (1, 1, 1))[:16])):
        assert c.error("UpdatePickMeasure", target, count, tail=tail) == ("BadLength", 0), (count, len(tail))
    assert read_measure(c, pm) == (0, [])
    c.call("FreePickMeasure", pm)
    assert c.error("FreePickMeasure", pm) == ("PickMeasure", pm)
    assert_clean_exit(server)


def test_every_client_form_gets_the_same_replies(server):
    """The same requests in the four forms: each client decodes the same
    devices and measures from its replies."""
    results = []
    for c in every_form(server):
        w, wks, root, child, lone, ns = scene(c)
        c.call("PostStructure", wks, root, 1.0)
        pickable(c, wks, ns)
        change(c, wks, HIT_BOX, status=1, path=[(root, 4, 7), (child, 1, 7)], pathOrder=1, incl=ns,
               dataRecord=b"abcdef", promptEcho=2, echoVolume=(-3, 4, 0.25, 30, 40, 0.75, 0), echoSwitch=1)
        devices = [device(c, wks, t) for t in (HIT_BOX, HIT_VOLUME)]
        box, volume = measure(c, wks, HIT_BOX), measure(c, wks, HIT_VOLUME)
        before = read_measure(c, box)
        update(c, box, hit_box(c, *device_point(c, wks, (0.25, 0.25, 0.5)), 2.0))
        update(c, volume, hit_volume(c, (0.7, 0.7, 0.0), (0.8, 0.8, 1.0)))
        ids = {root: "root", child: "child", lone: "lone", ns: "ns"}
        named = lambda path: [(ids[s], o, p) for s, o, p in path]
        for d in devices:
            d["path"], d["incl"] = named(d["path"]), ids.get(d["incl"], d["incl"])
        measures = [(s, named(p)) for s, p in (before, read_measure(c, box), read_measure(c, volume))]
        results.append((devices, measures))
    assert results[0][1] == [(1, [("root", 4, 7), ("child", 1, 7)]), (1, [("root", 2, 0)]),
                             (1, [("root", 4, 7), ("child", 1, 7)])]
    assert all(r == results[0] for r in results[1:])
    assert_clean_exit(server)
