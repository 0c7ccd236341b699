"""Search contexts and SearchNetwork through the real binary, for clients of
both byte orders: a table of searches finding primitives placed at known
world points (markers, polylines, fill areas, a child structure's marker)
and missing the ones out of reach; searches that go on after the path
found, the ceiling, name-set filters; the attribute list read back; and the
state and id cases, including structures and name sets freed while a
context still names them."""

import pytest

import pex_wire
from pex_wire import PexClient, assert_clean_exit
from pex_output_commands import execute, marker, network

FORMS = [b"l", b"B"]
SEARCH_REQUESTS = {
    "CreateSearchContext": (54, "#xxII"),  # context, item mask; tail: the list
    "CopySearchContext": (55, "III"),  # source, destination, item mask
    "FreeSearchContext": (56, "I"),
    "GetSearchContext": (57, "#xxII"),  # context, item mask
    "ChangeSearchContext": (58, "#xxII"),
    "SearchNetwork": (59, "I"),
}
pex_wire.REQUESTS.update(SEARCH_REQUESTS)
pex_wire.OPCODES.update({name: opcode for name, (opcode, _) in SEARCH_REQUESTS.items()})

POSITION, DISTANCE, CEILING, MODEL_CLIP, START_PATH, NORMAL, INVERTED = (1 << i for i in range(7))
ALL = 0x7F
ADD_NAMES, REMOVE_NAMES = 73, 74


def names(c, oc_type, *values):
    return c.output_command(oc_type, "", tail=c.card32s(values))


def items(c, position=None, distance=None, ceiling=None, model_clip=None, path=None, normal=None, inverted=None):
    """(mask, list) of the items given, in bit order."""
    mask, data = 0, b""
    for bit, value, layout in ((POSITION, position, "3F"), (DISTANCE, distance, "F"), (CEILING, ceiling, "I"),
                               (MODEL_CLIP, model_clip, "I")):
        if value is not None:
            mask |= bit
            data += c.pack(layout, *(value if isinstance(value, tuple) else (value,)))
    for bit, pairs in ((START_PATH, path), (NORMAL, normal), (INVERTED, inverted)):
        if pairs is not None:
            mask |= bit
            data += c.pack("I", len(pairs)) + b"".join(c.pack("II", *p) for p in pairs)
    return mask, data


def create(c, **values):
    sc = c.new_id()
    mask, data = items(c, **values)
    c.call("CreateSearchContext", sc, mask, tail=data)
    return sc


def change(c, sc, **values):
    mask, data = items(c, **values)
    c.call("ChangeSearchContext", sc, mask, tail=data)


def read(c, sc, mask=ALL):
    """The items of the mask as a dict."""
    reply = c.call("GetSearchContext", sc, mask)
    at, out = 32, {}
    for bit, key, layout in ((POSITION, "position", "3F"), (DISTANCE, "distance", "F"), (CEILING, "ceiling", "I"),
                             (MODEL_CLIP, "model_clip", "I")):
        if mask & bit:
            value = c.unpack(layout, reply, at)
            out[key] = value if len(value) > 1 else value[0]
            at += c.size(layout)
    for bit, key in ((START_PATH, "path"), (NORMAL, "normal"), (INVERTED, "inverted")):
        if mask & bit:
            n, = c.unpack("I", reply, at)
            out[key] = [c.unpack("II", reply, at + 4 + 8 * i) for i in range(n)]
            at += 4 + 8 * n
    return out


def search(c, sc):
    reply = c.call("SearchNetwork", sc)
    n, = c.fields("I", reply)
    return [c.unpack("II", reply, 32 + 8 * i) for i in range(n)]


# (position, distance, start path as (level, offset) with level 0 the root,
# the path found as such pairs or [] for none).
SEARCHES = [
    ((0.2, 0.2, 0.5), 0.01, [(0, 0)], [(0, 1)]),
    ((0.205, 0.2, 0.5), 0.01, [(0, 0)], [(0, 1)]),
    ((0.23, 0.2, 0.5), 0.01, [(0, 0)], []),  # the marker out of reach
    ((0.5, 0.3, 0.5), 0.01, [(0, 0)], [(0, 2)]),
    ((0.52, 0.3, 0.5), 0.01, [(0, 0)], []),  # beside the line
    ((0.5, 0.3, 0.8), 0.01, [(0, 0)], []),  # in front of it
    ((0.8, 0.8, 0.5), 0.01, [(0, 0)], [(0, 3)]),  # inside the square
    ((0.95, 0.8, 0.5), 0.01, [(0, 0)], []),
    ((0.3, 0.8, 0.5), 0.01, [(0, 0)], [(0, 4), (1, 1)]),  # in the child
    ((0.6, 0.6, 0.5), 0.0, [(0, 0)], [(0, 5)]),  # distance 0: a tiny cube
    ((0.6, 0.601, 0.5), 0.0, [(0, 0)], []),
    ((0.2, 0.2, 0.5), 0.01, [(0, 1)], []),  # starts after the marker
    ((0.3, 0.8, 0.5), 0.01, [(0, 3)], [(0, 4), (1, 1)]),
    ((0.6, 0.6, 0.5), 0.01, [(0, 4), (1, 1)], [(0, 5)]),  # on in the root after the child
]


@pytest.mark.parametrize("order", FORMS)
def test_searches_find_the_primitives_within_reach(server, order):
    c = PexClient(server, order)
    root, child = network(c)
    ids = [root, child]
    for position, distance, start, found in SEARCHES:
        sc = create(c, position=position, distance=distance, path=[(ids[l], o) for l, o in start])
        assert search(c, sc) == [(ids[l], o) for l, o in found], (position, distance, start)
        # The found path is the start path now; none found leaves it empty.
        assert read(c, sc, START_PATH)["path"] == [(ids[l], o) for l, o in found]
        c.call("FreeSearchContext", sc)
    assert_clean_exit(server)


def text(c, origin, codes):
    return c.output_command(81, "9FHxx", *origin, 1, 0, 0, 0, 1, 0, 1, tail=c.mono_encoding(codes))


def triangle_strip(c, *points):
    return c.output_command(95, "hHHxxI", 1, 0, 0, len(points), tail=c.floats_of([v for p in points for v in p]))


@pytest.mark.parametrize("order", FORMS)
def test_text_and_surfaces_are_found_where_they_lie(server, order):
    c = PexClient(server, order)
    root = c.create_structure()
    # Strokes of "HH" from (0.1, 0.1), 0.01 high by default; a triangle
    # with corners (0.5, 0.1), (0.9, 0.1), (0.7, 0.5).
    c.store(root, [text(c, (0.1, 0.1, 0.5), b"HH"),
                   triangle_strip(c, (0.5, 0.1, 0.5), (0.9, 0.1, 0.5), (0.7, 0.5, 0.5))])
    cases = [((0.105, 0.105, 0.5), 0.01, [1]), ((0.3, 0.105, 0.5), 0.01, []), ((0.105, 0.3, 0.5), 0.01, []),
             ((0.7, 0.2, 0.5), 0.01, [2]), ((0.7, 0.2, 0.7), 0.01, []), ((0.55, 0.45, 0.5), 0.01, [])]
    for position, distance, expected in cases:
        sc = create(c, position=position, distance=distance, path=[(root, 0)])
        assert [p[0][1] for p in [search(c, sc)] if p] == expected, position
        c.call("FreeSearchContext", sc)
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_each_search_goes_on_after_the_last_one_found(server, order):
    c = PexClient(server, order)
    root, child = network(c)
    sc = create(c, position=(0.5, 0.5, 0.5), distance=1.0, path=[(root, 0)])
    found = [search(c, sc) for _ in range(6)]
    assert found == [[(root, 1)], [(root, 2)], [(root, 3)], [(root, 4), (child, 1)], [(root, 5)], []]
    assert read(c, sc, START_PATH)["path"] == []
    assert c.error("SearchNetwork", sc) == ("Path", 0)
    # A ceiling of 2 ends the search at the end of the child.
    change(c, sc, position=(0.6, 0.6, 0.5), distance=0.01, ceiling=2, path=[(root, 4), (child, 0)])
    assert search(c, sc) == []
    change(c, sc, ceiling=1, path=[(root, 4), (child, 0)])
    assert search(c, sc) == [(root, 5)]


@pytest.mark.parametrize("order", FORMS)
def test_a_start_path_into_an_empty_structure_goes_on_after_it(server, order):
    c = PexClient(server, order)
    empty = c.create_structure()
    root = c.create_structure()
    c.store(root, [execute(c, empty), marker(c, 0.2, 0.2, 0.5)])
    # (ceiling, path found): at the ceiling the empty level ends the search.
    for ceiling, found in ((1, [(root, 2)]), (3, [(root, 2)]), (2, [])):
        sc = create(c, position=(0.2, 0.2, 0.5), distance=0.01, ceiling=ceiling, path=[(root, 1), (empty, 0)])
        assert search(c, sc) == found, ceiling
        c.call("FreeSearchContext", sc)
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_name_set_filters_choose_what_is_searched(server, order):
    c = PexClient(server, order)
    root = c.create_structure()
    # 2: a marker named 1; 5: the same place, no name; 7: named 2.
    c.store(root, [names(c, ADD_NAMES, 1), marker(c, 0.2, 0.2, 0.5), names(c, REMOVE_NAMES, 1),
                   names(c, ADD_NAMES, 9), marker(c, 0.2, 0.2, 0.5), names(c, ADD_NAMES, 2),
                   marker(c, 0.2, 0.2, 0.5)])
    one, two, empty = c.new_id(), c.new_id(), c.new_id()
    for ns, values in ((one, [1]), (two, [2]), (empty, [])):
        c.call("CreateNameSet", ns)
        c.call("ChangeNameSet", ns, 2, tail=c.card32s(values))
    place = dict(position=(0.2, 0.2, 0.5), distance=0.01)
    cases = [
        (dict(), [2, 5, 7]),
        (dict(normal=[(one, empty)]), [2]),
        (dict(normal=[(two, empty)]), [7]),
        (dict(normal=[(one, empty), (two, empty)]), [2, 7]),
        (dict(inverted=[(two, empty)]), [2, 5]),  # named 2: left out
        (dict(normal=[(two, one)], inverted=[(one, empty)]), [7]),
    ]
    for filters, expected in cases:
        sc = create(c, path=[(root, 0)], **place, **filters)
        hits = []
        while found := search(c, sc):
            hits.append(found[0][1])
        assert hits == expected, filters
        c.call("FreeSearchContext", sc)
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_the_attribute_list_reads_back_and_copies(server, order):
    c = PexClient(server, order)
    root, child = network(c)
    a, b = c.new_id(), c.new_id()
    for ns in (a, b):
        c.call("CreateNameSet", ns)
    sc = create(c)
    assert read(c, sc) == {"position": (0.0, 0.0, 0.0), "distance": 0.0, "ceiling": 1, "model_clip": 0,
                           "path": [], "normal": [], "inverted": []}
    assert c.error("SearchNetwork", sc) == ("Path", 0)
    change(c, sc, position=(0.25, 0.5, 0.75), distance=0.125, ceiling=3, model_clip=1,
           path=[(root, 4), (child, 1)], normal=[(a, b)], inverted=[(b, a), (a, a)])
    change(c, sc, normal=[(b, b)])  # replaces: one pair, not two
    want = {"position": (0.25, 0.5, 0.75), "distance": 0.125, "ceiling": 3, "model_clip": 1,
            "path": [(root, 4), (child, 1)], "normal": [(b, b)], "inverted": [(b, a), (a, a)]}
    assert read(c, sc) == want
    assert read(c, sc, DISTANCE | NORMAL) == {"distance": 0.125, "normal": [(b, b)]}
    other = create(c, ceiling=7)
    c.call("CopySearchContext", sc, other, ALL & ~CEILING)
    assert read(c, other) == dict(want, ceiling=7)
    c.call("CopySearchContext", other, other, ALL)
    assert read(c, other) == dict(want, ceiling=7)
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_ids_states_and_lists_answer_their_errors(server, order):
    c = PexClient(server, order)
    root, child = network(c)
    ns = c.new_id()
    c.call("CreateNameSet", ns)
    missing = c.new_id()
    sc = create(c)
    assert c.error("CreateSearchContext", sc, 0) == ("BadIDChoice", sc)
    assert c.error("CreateSearchContext", c.new_id(), 0, fp_format=9)[0] == "FloatingPointFormat"
    assert c.error("GetSearchContext", sc, ALL, fp_format=9)[0] == "FloatingPointFormat"
    mask, data = items(c, path=[(root, 0), (missing, 1)])
    assert c.error("ChangeSearchContext", sc, mask, tail=data) == ("Structure", missing)
    mask, data = items(c, ceiling=5, normal=[(ns, missing)])
    assert c.error("ChangeSearchContext", sc, mask, tail=data) == ("NameSet", missing)
    assert read(c, sc, CEILING | NORMAL) == {"ceiling": 5, "normal": []}  # items before the failure stay
    # A path that does not follow the network stays, and searching it fails.
    mask, data = items(c, path=[(root, 1), (child, 1)])
    assert c.error("ChangeSearchContext", sc, mask, tail=data) == ("Path", 0)
    assert read(c, sc, START_PATH)["path"] == [(root, 1), (child, 1)]
    mask, _ = items(c, path=[])
    assert c.error("ChangeSearchContext", sc, mask, length=4)[0] == "BadLength"
    fresh = c.new_id()
    assert c.error("CreateSearchContext", fresh, NORMAL, tail=c.pack("III", 2, ns, ns))[0] == "BadLength"
    assert c.error("GetSearchContext", fresh, ALL) == ("SearchContext", fresh)  # not made
    for name, values in (("CopySearchContext", (missing, sc, ALL)), ("CopySearchContext", (sc, missing, ALL)),
                         ("GetSearchContext", (missing, ALL)), ("ChangeSearchContext", (missing, 0)),
                         ("SearchNetwork", (missing,)), ("FreeSearchContext", (missing,)),
                         ("FreeSearchContext", (0,))):
        assert c.error(name, *values) == ("SearchContext", values[0] if values[0] != sc else values[1]), name
    empty = c.create_structure()
    change(c, sc, path=[(empty, 0)])
    assert c.error("SearchNetwork", sc) == ("Path", 0)
    c.call("FreeSearchContext", sc)
    assert c.error("SearchNetwork", sc) == ("SearchContext", sc)
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_freed_structures_and_name_sets_stay_while_a_context_names_them(server, order):
    c = PexClient(server, order)
    root, child = network(c)
    ns = c.new_id()
    c.call("CreateNameSet", ns)
    c.call("ChangeNameSet", ns, 2, tail=c.card32s([0]))
    sc = create(c, position=(0.3, 0.8, 0.5), distance=0.01, path=[(root, 0)], inverted=[(ns, ns)])
    c.call("FreeNameSet", ns)
    c.call("DestroyStructures", 1, tail=c.card32s([root]))
    # The context's references keep both readable; the emptied root fails.
    held = read(c, sc)
    assert len(held["inverted"]) == 1 and len(held["path"]) == 1
    assert c.error("SearchNetwork", sc) == ("Path", 0)
    change(c, sc, path=[(child, 0)])  # lets the root go
    assert search(c, sc) == [(child, 1)]
    c.call("FreeSearchContext", sc)
    assert c.error("FreeNameSet", ns) == ("NameSet", ns)
    assert_clean_exit(server)
