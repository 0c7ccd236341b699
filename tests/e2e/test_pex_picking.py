"""Picking through a renderer with the real binary: PickOne, PickAll and
immediate picks (BeginPick*, commands and structure levels, EndPick*) find
primitives placed at known device points through a DC hit box and an NPC
hit volume; PickAll goes on after its start path; MaxHitsReached arrives
once, and one sent to a client of the other byte order keeps its bytes;
immediate paths count BeginStructure and carry PickId; the state and id
errors; structures destroyed between picks; every client form gets the
same answers; hostile pick records are refused."""

import pytest

import pex_wire
from pex_wire import FORM_IDS, FORMS, PexClient, assert_clean_exit
from pex_output_commands import execute, marker, network
from x_drawing import create_pixmap
from x_extensions import Extension
from x_wire import RawClient

PICK_REQUESTS = {
    "BeginPickOne": (99, "#hIII"),  # method, renderer, drawable, structure id; tail: the pick record
    "EndPickOne": (100, "I"),
    "PickOne": (101, "#hIII"),  # method, renderer, drawable, structure
    "BeginPickAll": (102, "#hBxxxIIII"),  # method, send event, renderer, drawable, structure id, most hits
    "EndPickAll": (103, "I"),
    "PickAll": (104, "#hIII"),  # method, renderer, drawable, most hits
}
pex_wire.REQUESTS.update(PICK_REQUESTS)
pex_wire.OPCODES.update({name: opcode for name, (opcode, _) in PICK_REQUESTS.items()})

ORDERS = [b"l", b"B"]
SIZE = 100  # a square window: NPC 0..1 is device 0..100, y up from the bottom
PICK_ID, ADD_NAMES = 68, 73
SEND_EVENT = 25


def pick_id(c, value):
    return c.output_command(PICK_ID, "I", value)


def dc_box(c, x, y, distance):
    return c.pack("HxxhhF", 1, x, y, distance)


def npc_volume(c, low, high):
    return c.pack("Hxx6F", 2, *low, *high)


def around(c, point, d=0.01):
    return npc_volume(c, tuple(v - d for v in point), tuple(v + d for v in point))


EVERYWHERE = (50, 50, 60.0)


def name_set(c, *names):
    ns = c.new_id()
    c.call("CreateNameSet", ns)
    c.call("ChangeNameSet", ns, 2, tail=c.card32s(names))
    return ns


def picking_window(c):
    """A window and a renderer on it whose primitives all pass the pick
    filter: the pipeline context's name set {1} is every primitive's, and
    the renderer's pick inclusion set is {1}."""
    window = c.x.create_window(c.x.root, 0, 0, SIZE, SIZE, klass=1)
    c.x.call(8, 0, c.x.pack("I", window))  # MapWindow
    pickable = name_set(c, 1)
    pc = c.new_id()
    mask, values = c.pc_values({"nameSet": pickable})
    c.call("CreatePipelineContext", pc, *mask, tail=values)
    return window, c.create_renderer(window, {"pipelineContext": pc, "pickIncl": pickable})


def pick_one_reply(c, reply):
    """(status, path of (structure, offset, pick id))."""
    count, status, better = c.fields("IHB", reply)
    assert better == 0
    return status, [c.unpack("III", reply, 32 + 12 * i) for i in range(count)]


def pick_all_reply(c, reply):
    """(status, more picks, [paths])."""
    count, status, more = c.fields("IHH", reply)
    at, paths = 32, []
    for _ in range(count):
        n, = c.unpack("I", reply, at)
        paths.append([c.unpack("III", reply, at + 4 + 12 * i) for i in range(n)])
        at += 4 + 12 * n
    assert at == len(reply)
    return status, more, paths


def pick_one(c, rid, window, sid, record):
    return pick_one_reply(c, c.call("PickOne", 1, rid, window, sid, tail=record))


def pick_all(c, rid, window, record, most=10, start=None):
    """A PickAll, from the start path given (else the renderer's own)."""
    if start is not None:
        c.change_renderer(rid, {"pickStartPath": start})
    return pick_all_reply(c, c.call("PickAll", 1, rid, window, most, tail=record))


def start_at(c, rid, path):
    c.change_renderer(rid, {"pickStartPath": path})


# (aperture (DC box (x, y, d) or NPC (centre, d)), the path found as
# (level, offset) with level 0 the root, [] for none).
PICKS = [
    ((20, 20, 2.0), [(0, 1)]),
    ((25, 20, 2.0), []),  # beside the marker
    ((50, 30, 1.0), [(0, 2)]),
    ((53, 30, 1.0), []),
    ((80, 80, 1.0), [(0, 3)]),  # inside the square
    ((95, 80, 1.0), []),
    ((30, 80, 2.0), [(0, 4), (1, 1)]),  # the child's marker
    (((0.6, 0.6, 0.5), 0.01), [(0, 5)]),
    (((0.6, 0.6, 0.9), 0.01), []),  # in front of it
    (((0.5, 0.5, 0.5), 0.0), [(0, 2)]),  # a hit volume without extent
    (((0.8, 0.3, 0.5), 0.05), []),
]


def record_of(c, aperture):
    if len(aperture) == 3:
        return dc_box(c, *aperture)
    return around(c, *aperture)


@pytest.mark.parametrize("order", ORDERS)
def test_one_shot_picks_find_the_primitive_under_the_aperture(server, order):
    c = PexClient(server, order)
    window, rid = picking_window(c)
    root, child = network(c)
    ids = [root, child]
    for aperture, found in PICKS:
        path = [(ids[level], offset, 0) for level, offset in found]
        record = record_of(c, aperture)
        assert pick_one(c, rid, window, root, record) == ((1, path) if path else (0, [])), aperture
        assert pick_all(c, rid, window, record, start=[(root, 0)]) == ((1, 1, [path]) if path else (0, 1, [])), \
            aperture
    # Over everything: PickOne answers the primitive walked last, PickAll
    # every one in order.
    every = [[(root, 1, 0)], [(root, 2, 0)], [(root, 3, 0)], [(root, 4, 0), (child, 1, 0)], [(root, 5, 0)]]
    assert pick_one(c, rid, window, root, dc_box(c, *EVERYWHERE)) == (1, every[-1])
    assert pick_all(c, rid, window, dc_box(c, *EVERYWHERE), start=[(root, 0)]) == (1, 1, every)
    # A pick-all that kept every hit leaves no start path behind.
    assert c.renderer_attributes(rid, 1 << 25)["pickStartPath"] == []
    assert_clean_exit(server)


@pytest.mark.parametrize("order", ORDERS)
def test_pick_all_goes_on_after_the_last_hit_it_could_keep(server, order):
    c = PexClient(server, order)
    window, rid = picking_window(c)
    root = c.create_structure()
    c.store(root, [marker(c, 0.2, 0.2, 0.5), marker(c, 0.5, 0.5, 0.5), marker(c, 0.8, 0.8, 0.5)])
    everything = dc_box(c, *EVERYWHERE)
    start_at(c, rid, [(root, 0)])
    assert pick_all(c, rid, window, everything, most=2) == (1, 0, [[(root, 1, 0)], [(root, 2, 0)]])
    assert c.renderer_attributes(rid, 1 << 25)["pickStartPath"] == [(root, 2)]
    assert pick_all(c, rid, window, everything, most=2) == (1, 1, [[(root, 3, 0)]])
    assert c.renderer_attributes(rid, 1 << 25)["pickStartPath"] == []
    assert pick_all(c, rid, window, everything, most=2) == (0, 1, [])  # nothing to start from
    # A start path into an empty structure goes on after it.
    empty = c.create_structure()
    c.store(root, [execute(c, empty), marker(c, 0.5, 0.5, 0.5)])
    assert pick_all(c, rid, window, everything, start=[(root, 4), (empty, 0)]) == (1, 1, [[(root, 5, 0)]])
    # A start path that no longer follows the network picks nothing.
    start_at(c, rid, [(root, 3)])
    c.call("DeleteElements", root, 0, 1, 0, 3)
    assert pick_all(c, rid, window, everything) == (0, 1, [])
    assert_clean_exit(server)


@pytest.mark.parametrize("order", ORDERS)
def test_a_fill_area_is_picked_wherever_it_meets_the_aperture(server, order):
    """The square 0.55..0.65 x 0.65..0.7 as a fill area (1) and as a triangle
    strip (2): both are picked alike, whether or not the aperture's centre
    lies on them."""
    c = PexClient(server, order)
    window, rid = picking_window(c)
    root = c.create_structure()
    x1, y1, x2, y2 = 0.55, 0.65, 0.65, 0.7
    c.store(root, [c.output_command(89, "HBx", 1, 0, tail=c.floats_of([x1, y1, 0.5, x2, y1, 0.5, x2, y2, 0.5,
                                                                         x1, y2, 0.5])),
                   c.output_command(95, "hHHxxI", 1, 0, 0, 4, tail=c.floats_of([x1, y1, 0.5, x2, y1, 0.5, x1, y2,
                                                                                  0.5, x2, y2, 0.5]))])
    # (aperture, both picked)
    for record, picked in ((dc_box(c, 60, 67, 2.0), True),  # the centre on it
                           (dc_box(c, 40, 11, 60.0), True),  # all of it inside, off the centre
                           (npc_volume(c, (0.0, 0.0, 0.0), (1.0, 0.71, 1.0)), True),
                           (npc_volume(c, (0.62, 0.68, 0.0), (0.8, 0.9, 1.0)), True),  # over a corner
                           (npc_volume(c, (0.3, 0.3, 0.0), (0.5, 0.6, 1.0)), False)):
        start_at(c, rid, [(root, 0)])
        _, _, paths = pick_all(c, rid, window, record)
        assert [path[0][1] for path in paths] == ([1, 2] if picked else []), record
    assert_clean_exit(server)


IDENTITY16 = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]


@pytest.mark.parametrize("order", ORDERS)
def test_a_view_s_clipping_decides_alike_what_is_drawn_and_what_is_picked(server, order):
    """View 1 clips to 0.2..0.8 on the planes its flags name; the markers lie
    right of its x limit and in front of its back (zmax) limit."""
    c = PexClient(server, order)
    window, rid = picking_window(c)
    views = c.new_id()
    c.call("CreateLookupTable", c.x.root, views, 9)
    c.change_renderer(rid, {"viewTable": views, "clearImage": 1, "backgroundColour": (1, 0.0, 0.0, 0.0)})
    pixmap = create_pixmap(c.x, c.x.root_depth, SIZE, SIZE)
    root = c.create_structure()
    c.store(root, [c.output_command(65, "Hxx", 1), marker(c, 0.9, 0.5, 0.5), marker(c, 0.5, 0.3, 0.9)])
    # (clip flags, the markers drawn and picked)
    for flags, seen in ((0, [2, 3]), (1, [3]), (2, [2]), (3, []), (4, [2, 3]), (7, [])):
        c.call("SetTableEntries", views, 1, 1,
               tail=c.lut_entry(9, [(flags, 0.2, 0.2, 0.2, 0.8, 0.8, 0.8, *IDENTITY16, *IDENTITY16)]))
        c.call("RenderNetwork", rid, pixmap, root)
        image = c.get_image(pixmap, 0, 0, SIZE, SIZE)[2]
        drawn = [n for n, (x, y) in ((2, (90, 50)), (3, (50, 70))) if image[y * SIZE + x] != image[0]]
        start_at(c, rid, [(root, 0)])
        _, _, paths = pick_all(c, rid, window, npc_volume(c, (0.0, 0.0, 0.0), (1.0, 1.0, 1.0)))
        assert (drawn, [path[0][1] for path in paths]) == (seen, seen), flags
    assert_clean_exit(server)


@pytest.mark.parametrize("order", ORDERS)
def test_begin_pick_all_with_send_event_sends_max_hits_reached_once(server, order):
    c = PexClient(server, order)
    window, rid = picking_window(c)
    c.call("BeginPickAll", 1, 1, rid, window, 7, 1, tail=dc_box(c, *EVERYWHERE))
    c.render(rid, [marker(c, 0.2, 0.2, 0.5), marker(c, 0.5, 0.5, 0.5), marker(c, 0.8, 0.8, 0.5)])
    assert pick_all_reply(c, c.call("EndPickAll", rid)) == (1, 0, [[(7, 1, 0)]])
    assert [c.max_hits_reached(e) for e in c.events()] == [rid]
    # Without send-event, and for one-shot picks, nothing is sent.
    c.call("BeginPickAll", 1, 0, rid, window, 7, 1, tail=dc_box(c, *EVERYWHERE))
    c.render(rid, [marker(c, 0.2, 0.2, 0.5), marker(c, 0.5, 0.5, 0.5)])
    assert pick_all_reply(c, c.call("EndPickAll", rid))[1] == 0
    root = c.create_structure()
    c.store(root, [marker(c, 0.2, 0.2, 0.5), marker(c, 0.5, 0.5, 0.5)])
    start_at(c, rid, [(root, 0)])
    assert pick_all(c, rid, window, dc_box(c, *EVERYWHERE), most=1)[1] == 0
    c.call("GetRendererDynamics", rid)  # a round trip after every request
    assert c.events() == []
    # The client that asked for the event goes before the pick fills up:
    # nothing is sent, and the renderer's owner ends the pick.
    other = PexClient(server, order)
    other.call("BeginPickAll", 1, 1, rid, window, 7, 1, tail=dc_box(other, *EVERYWHERE))
    other.close()
    c.render(rid, [hit(c), hit(c)])
    assert pick_all_reply(c, c.call("EndPickAll", rid)) == (1, 0, [[(7, 1, 0)]])
    assert c.events() == []
    assert_clean_exit(server)


@pytest.mark.parametrize("sender, receiver", [(b"l", b"B"), (b"B", b"l")], ids=["l-to-B", "B-to-l"])
def test_a_max_hits_reached_sent_to_the_other_byte_order_keeps_the_senders_bytes(server, sender, receiver):
    # The renderer (bytes 4-7) arrives reversed, the detail byte and bytes
    # 8-31 as the sender wrote them.
    to, by = RawClient(server, receiver), RawClient(server, sender)
    window = to.create_window(to.root)
    code = Extension(by, "X3D-PEX").first_event
    event = bytes([code, 0x41, 0, 0]) + by.pack("I", 0x01020304) + bytes(range(8, 32))
    by.call(SEND_EVENT, 0, by.pack("II", window, 0) + event)  # mask 0: to the window's creator
    got, = to.take_events()
    assert got[0] == code | 0x80 and to.unpack("I", got[4:8]) == (0x01020304,)
    assert got[1] == 0x41 and got[8:] == event[8:]


def miss(c):
    return marker(c, 0.9, 0.1, 0.5)


def hit(c):
    return marker(c, 0.2, 0.2, 0.5)


@pytest.mark.parametrize("order", ORDERS)
def test_immediate_pick_paths_count_structure_levels_and_carry_pick_ids(server, order):
    c = PexClient(server, order)
    window, rid = picking_window(c)
    stored = c.create_structure()
    c.store(stored, [miss(c), pick_id(c, 5), hit(c), miss(c)])
    child = c.create_structure()
    c.store(child, [miss(c), hit(c)])
    # Steps: ("begin", id), ("end",), ("commands", [...]), ("elements", first, last).
    cases = [
        ([("begin", 9), ("commands", [miss(c), hit(c), miss(c)]), ("end",)], [(7, 1, 0), (9, 2, 0)]),
        ([("commands", [miss(c), miss(c)]), ("begin", 9), ("commands", [miss(c), pick_id(c, 42), hit(c)]),
          ("end",), ("commands", [miss(c)])], [(7, 3, 0), (9, 3, 42)]),
        ([("commands", [pick_id(c, 3)]), ("begin", 9), ("begin", 11), ("commands", [hit(c)]), ("end",), ("end",)],
         [(7, 2, 3), (9, 1, 0), (11, 1, 0)]),  # each level opened has its own pick id
        ([("commands", [miss(c)]), ("elements", 1, 4)], [(7, 4, 5)]),
        ([("begin", 9), ("commands", [miss(c)]), ("elements", 2, 3)], [(7, 1, 0), (9, 3, 5)]),
        ([("commands", [miss(c), execute(c, child), miss(c)])], [(7, 2, 0), (child, 2, 0)]),
        ([("end",), ("commands", [hit(c)])], [(7, 1, 0)]),  # an EndStructure with none open
        ([("begin", 9), ("commands", [miss(c)]), ("end",)], None),
    ]
    for steps, path in cases:
        for kind in ("one", "all"):
            if kind == "one":
                c.call("BeginPickOne", 1, rid, window, 7, tail=dc_box(c, 20, 20, 2.0))
            else:
                c.call("BeginPickAll", 1, 0, rid, window, 7, 10, tail=dc_box(c, 20, 20, 2.0))
            for step in steps:
                if step[0] == "begin":
                    c.call("BeginStructure", rid, step[1])
                elif step[0] == "end":
                    c.call("EndStructure", rid)
                elif step[0] == "commands":
                    c.render(rid, step[1])
                else:
                    c.call("RenderElements", rid, stored, 0, step[1], 0, step[2])
            if kind == "one":
                assert pick_one_reply(c, c.call("EndPickOne", rid)) == ((1, path) if path else (0, [])), steps
            else:
                assert pick_all_reply(c, c.call("EndPickAll", rid)) == (
                    (1, 1, [path]) if path else (0, 1, [])), steps
    assert_clean_exit(server)


@pytest.mark.parametrize("order", ORDERS)
def test_pick_requests_answer_their_state_and_id_errors(server, order):
    c = PexClient(server, order)
    window, rid = picking_window(c)
    root, _ = network(c)
    missing = c.new_id()
    box = dc_box(c, 20, 20, 2.0)
    assert c.error("EndPickOne", rid) == ("RendererState", 0)
    assert c.error("EndPickAll", rid) == ("RendererState", 0)
    c.call("BeginPickOne", 1, rid, window, 7, tail=box)
    for name, values in (("EndPickAll", (rid,)), ("BeginPickOne", (1, rid, window, 7)),
                         ("BeginPickAll", (1, 0, rid, window, 7, 1)), ("PickOne", (1, rid, window, root)),
                         ("PickAll", (1, rid, window, 1))):
        assert c.error(name, *values, tail=box if name != "EndPickAll" else b"") == ("RendererState", 0), name
    assert c.error("BeginRendering", rid, window) == ("RendererState", rid)
    # The pick refused around it goes on.
    c.render(rid, [hit(c)])
    assert pick_one_reply(c, c.call("EndPickOne", rid)) == (1, [(7, 1, 0)])
    assert c.error("EndPickOne", rid) == ("RendererState", 0)
    c.call("BeginPickAll", 1, 0, rid, window, 7, 1, tail=box)
    assert c.error("EndPickOne", rid) == ("RendererState", 0)
    assert pick_all_reply(c, c.call("EndPickAll", rid)) == (0, 1, [])
    for name, values, error in (
            ("PickOne", (1, missing, window, root), ("Renderer", missing)),
            ("PickOne", (1, rid, missing, root), ("BadDrawable", missing)),
            ("PickOne", (1, rid, window, missing), ("Structure", missing)),
            ("PickAll", (1, missing, window, 1), ("Renderer", missing)),
            ("BeginPickOne", (1, rid, missing, 7), ("BadDrawable", missing)),
            ("BeginPickAll", (1, 0, missing, window, 7, 1), ("Renderer", missing)),
            ("EndPickOne", (missing,), ("Renderer", missing)),
            ("EndPickAll", (missing,), ("Renderer", missing))):
        tail = box if name not in ("EndPickOne", "EndPickAll") else b""
        assert c.error(name, *values, tail=tail) == error, (name, values)
    # The renderer's filters choose what is picked: an inclusion set {2}
    # picks the marker named 2 only, an exclusion set {1} nothing.
    ns = name_set(c, 2)
    c.change_renderer(rid, {"pickIncl": ns})
    named = c.create_structure()
    c.store(named, [hit(c), c.output_command(ADD_NAMES, "", tail=c.card32s([2])), hit(c)])
    assert pick_one(c, rid, window, named, box) == (1, [(named, 3, 0)])
    start_at(c, rid, [(named, 0)])
    assert pick_all(c, rid, window, box) == (1, 1, [[(named, 3, 0)]])
    c.call("FreeNameSet", ns)  # the renderer keeps it
    assert pick_one(c, rid, window, named, box) == (1, [(named, 3, 0)])
    c.change_renderer(rid, {"pickExcl": name_set(c, 1)})
    assert pick_one(c, rid, window, named, box) == (0, [])
    assert_clean_exit(server)


@pytest.mark.parametrize("order", ORDERS)
def test_structures_destroyed_between_picks_are_never_read(server, order):
    c = PexClient(server, order)
    window, rid = picking_window(c)
    everything = dc_box(c, *EVERYWHERE)
    root = c.create_structure()
    c.store(root, [hit(c), hit(c)])
    start_at(c, rid, [(root, 0)])
    assert pick_all(c, rid, window, everything, most=1) == (1, 0, [[(root, 1, 0)]])
    c.call("DestroyStructures", 1, tail=c.card32s([root]))
    assert pick_all(c, rid, window, everything) == (0, 1, [])
    # A hit below an ExecuteStructure names the child; destroyed before the
    # end, the child is reported as none.
    for kind in ("one", "all"):
        child = c.create_structure()
        c.store(child, [hit(c)])
        if kind == "one":
            c.call("BeginPickOne", 1, rid, window, 7, tail=everything)
        else:
            c.call("BeginPickAll", 1, 0, rid, window, 7, 5, tail=everything)
        c.render(rid, [execute(c, child)])
        c.call("DestroyStructures", 1, tail=c.card32s([child]))
        c.render(rid, [hit(c)] if kind == "all" else [])
        if kind == "one":
            assert pick_one_reply(c, c.call("EndPickOne", rid)) == (1, [(7, 1, 0), (0, 1, 0)])
        else:
            assert pick_all_reply(c, c.call("EndPickAll", rid)) == (1, 1, [[(7, 1, 0), (0, 1, 0)], [(7, 2, 0)]])
    # A renderer freed in the middle of a pick takes its scratch structures
    # and hits along; a client that goes takes its renderer.
    c.call("BeginPickAll", 1, 0, rid, window, 7, 5, tail=everything)
    c.call("BeginStructure", rid, 9)
    c.render(rid, [hit(c), execute(c, c.create_structure())])
    c.call("FreeRenderer", rid)
    other = PexClient(server, order)
    window, rid = picking_window(other)
    other.call("BeginPickOne", 1, rid, window, 7, tail=dc_box(other, *EVERYWHERE))
    other.call("BeginStructure", rid, 9)
    other.render(rid, [hit(other)])
    other.close()
    assert_clean_exit(server)


def annotation(c, origin, offset, codes):
    return c.output_command(83, "6FHxx", *origin, *offset, 1 if codes else 0,
                            tail=c.mono_encoding(codes) if codes else b"")


@pytest.mark.parametrize("order", ORDERS)
def test_annotation_text_is_picked_by_its_characters_where_its_origin_is_seen(server, order):
    c = PexClient(server, order)
    window, rid = picking_window(c)
    # "HH" 0.01 high in NPC from its origin plus its offset.
    cases = [
        ((0.3, 0.3, 0.5), (0, 0, 0), b"HH", (31, 31, 1.0), True),
        ((0.3, 0.3, 0.5), (0, 0, 0), b"HH", (31, 36, 1.0), False),  # above the characters
        ((0.3, 0.3, 0.5), (0.2, 0.2, 0), b"HH", (51, 51, 1.0), True),  # moved by the offset
        ((0.3, 0.3, 0.5), (0.2, 0.2, 0), b"HH", (31, 31, 1.0), False),  # no longer at the origin
        ((1.2, 0.5, 0.5), (-0.5, 0, 0), b"HH", (71, 51, 3.0), False),  # the origin is outside the view
        ((0.3, 0.3, 0.5), (0, 0, 0), b"", (31, 31, 5.0), False),  # no characters
    ]
    for origin, offset, codes, box, picked in cases:
        root = c.create_structure()
        c.store(root, [annotation(c, origin, offset, codes)])
        assert pick_one(c, rid, window, root, dc_box(c, *box)) == ((1, [(root, 1, 0)]) if picked else (0, [])), \
            (origin, offset, codes, box)
    assert_clean_exit(server)


@pytest.mark.parametrize("order", ORDERS)
def test_generalized_drawing_primitives_are_never_picked_and_log_once(server, order):
    c = PexClient(server, order)
    window, rid = picking_window(c)
    root = c.create_structure()
    gdp = c.output_command(102, "III", 42, 1, 0, tail=c.floats_of([0.5, 0.5, 0.5]))
    gdp2d = c.output_command(103, "III", 43, 1, 0, tail=c.floats_of([0.5, 0.5]))
    c.store(root, [gdp, gdp2d, marker(c, 0.5, 0.5, 0.5)])
    for _ in range(3):
        assert pick_one(c, rid, window, root, dc_box(c, 50, 50, 5.0)) == (1, [(root, 3, 0)])
        assert pick_all(c, rid, window, dc_box(c, 50, 50, 5.0), start=[(root, 0)]) == (1, 1, [[(root, 3, 0)]])
    server.stop()
    output = server.output()
    assert output.count("miTestPickGdp3d\n") == 1 and output.count("miTestPickGdp2d\n") == 1, output[-2000:]


def scenario(c):
    """Every reply of a fixed sequence of picks, decoded in the client's form."""
    window, rid = picking_window(c)
    root, child = network(c)
    ids = {root: "root", child: "child", 7: 7, 9: 9, 0: 0}
    named = lambda paths: [[(ids[s], o, p) for s, o, p in path] for path in paths]
    out = []
    for aperture, _ in PICKS[:8]:
        status, path = pick_one(c, rid, window, root, record_of(c, aperture))
        out.append(("one", status, named([path])))
    status, more, paths = pick_all(c, rid, window, dc_box(c, *EVERYWHERE), most=3, start=[(root, 0)])
    out.append(("all", status, more, named(paths)))
    status, more, paths = pick_all(c, rid, window, around(c, (0.5, 0.5, 0.5), 0.5), most=3)
    out.append(("all", status, more, named(paths)))
    c.call("BeginPickAll", 1, 0, rid, window, 7, 4, tail=around(c, (0.5, 0.5, 0.5), 0.5))
    c.render(rid, [hit(c), pick_id(c, 0x01020304)])
    c.call("BeginStructure", rid, 9)
    c.render(rid, [hit(c), execute(c, child)])
    out.append(("all", *pick_all_reply(c, c.call("EndPickAll", rid))))
    out[-1] = out[-1][:3] + (named(out[-1][3]),)
    c.call("BeginPickOne", 1, rid, window, 7, tail=dc_box(c, 20, 20, 1.5))
    c.render(rid, [pick_id(c, 0x0A0B0C0D), hit(c)])
    out.append(("one", *pick_one_reply(c, c.call("EndPickOne", rid))))
    return out


@pytest.mark.parametrize("form", FORMS, ids=FORM_IDS)
def test_every_client_form_gets_the_same_answers(server, form):
    native = scenario(PexClient(server))
    assert scenario(PexClient(server, *form)) == native
    assert native[-1] == ("one", 1, [(7, 2, 0x0A0B0C0D)])
    assert_clean_exit(server)


@pytest.mark.parametrize("form", FORMS, ids=FORM_IDS)
def test_hostile_pick_records_are_refused(server, form):
    c = PexClient(server, *form)
    window, rid = picking_window(c)
    root, _ = network(c)
    box, volume = dc_box(c, 20, 20, 2.0), around(c, (0.2, 0.2, 0.5))
    cases = [
        ("PickOne", (1, rid, window, root), b"", "BadLength"),  # no record
        ("PickOne", (1, rid, window, root), box[:4], "BadLength"),  # a DC box without its aperture
        ("PickAll", (1, rid, window, 1), volume[:24], "BadLength"),  # a hit volume cut short
        ("BeginPickOne", (1, rid, window, 7), box[:4], "BadLength"),
        ("BeginPickAll", (1, 0, rid, window, 7, 1), volume[:12], "BadLength"),
        ("PickOne", (1, rid, window, root), c.pack("Hxx", 3), "BadValue"),  # no such device
        ("BeginPickAll", (1, 0, rid, window, 7, 1), c.pack("Hxx6F", 0, *[0.0] * 6), "BadValue"),
    ]
    for name, values, tail, error in cases:
        assert c.error(name, *values, tail=tail)[0] == error, (name, tail)
    # Nothing began: an end is refused, a whole record picks.
    assert c.error("EndPickOne", rid) == ("RendererState", 0)
    assert pick_one(c, rid, window, root, box) == (1, [(root, 1, 0)])
    assert_clean_exit(server)
