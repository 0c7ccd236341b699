"""PEX lookup tables, name sets and pipeline contexts through the real
binary, for clients of both byte orders with IEEE and DEC floats: every
table type's limits, defaults and entries (set, realized, deleted, copied),
the checks entries must pass, slot reuse, text-font tables behind
QueryTextExtents, tables across a server reset, name-set actions, and
pipeline contexts with every item, their name-set references and hostile
value lists."""

import pytest

from pex_font_files import square, write_font
from pex_wire import DEC, PC_ALL, PC_ITEMS, PexClient, assert_clean_exit, every_form

IDENTITY = tuple(1.0 if i % 5 == 0 else 0.0 for i in range(16))
START = {t: 0 if t in (8, 9, 11, 12) else 1 for t in range(1, 13)}

# GetTableInfo: definable, predefined, first and last predefined index.
TABLE_INFO = {1: (20, 1, 1, 1), 2: (20, 1, 1, 1), 3: (20, 1, 1, 1), 4: (20, 1, 1, 1), 5: (20, 1, 1, 1),
              6: (0, 0, 0, 0), 7: (2, 1, 1, 1), 8: (256, 8, 0, 7), 9: (6, 1, 0, 0), 10: (16, 1, 1, 1),
              11: (6, 1, 0, 0), 12: (6, 0, 0, 0)}

INDEXED_1, INDEXED_0, WHITE = (0, 1), (0, 0), (1, 1.0, 1.0, 1.0)
# The default entry of each type (the text-font entry names the default
# font, filled in by the test).
DEFAULTS = {
    1: [(1, 1, 1, 1.0, 1.0), INDEXED_1],
    2: [(3, 1.0), INDEXED_1],
    3: [(1, 0, 1.0, 0.0), INDEXED_1],
    4: [(1,) * 8 + (1, 1.0, 1.0), INDEXED_1, (1.0, 1.0, 1.0, 0.0, 0.0, INDEXED_1), INDEXED_0,
        (0.0,) * 5 + (INDEXED_0,)],
    5: [(0, 1, 1.0), INDEXED_1],
    6: [(0, 0, 0), []],
    8: [WHITE],
    9: [(7, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0) + IDENTITY + IDENTITY],
    10: [(1,) + (0.0,) * 10, WHITE],
    11: [(0, 1.0, 0.0, 1.0, 0.5), INDEXED_1],
    12: [(1, 1, 5, 5, 5, 0, 1, 6, 36, 1.0, 1.0, 1.0, 16)],
}
PREDEFINED_COLOURS = [(1,) + rgb for rgb in [(0.0, 0.0, 0.0), (1.0, 1.0, 1.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0),
                                             (0.0, 0.0, 1.0), (1.0, 1.0, 0.0), (0.0, 1.0, 1.0), (1.0, 0.0, 1.0)]]

MATRIX_A = tuple(float(i) / 4 for i in range(16))
MATRIX_B = tuple(float(16 - i) / 8 for i in range(16))
# (entry as set, entry as realized) of every type that holds entries; the
# view's flat depth range, the light's zero attenuation, the depth cue's
# equal planes and the approximation's zero weights are all accepted.
SAMPLES = {
    1: ([(7, 2, 9, 0.25, 2.0), (1, 0.5, 0.25, 1.0)], [(1, 1, 1, 0.25, 2.0), (1, 0.5, 0.25, 1.0)]),
    2: ([(6, 2.5), (0, 3)], [(3, 2.5), (0, 3)]),
    3: ([(2, 2, -2.0, 0.5), (1, 0.0, 1.0, 0.0)], [(2, 2, 2.0, 0.5), (1, 0.0, 1.0, 0.0)]),
    4: ([(4, 2, 5, 2, 3, 7, 1, 1, 5, 0.5, 0.25), (1, 0.5, 0.5, 0.5), (0.125, 0.25, 0.375, 4.0, 0.5, (0, 2)),
         (0, 4), (0.5, 0.5, 0.5, 1.0, 0.0, (1, 0.0, 0.0, 1.0))],
        [(4, 2, 1, 1, 3, 7, 1, 1, 5, 0.5, 0.25), (1, 0.5, 0.5, 0.5), (0.125, 0.25, 0.375, 4.0, 0.5, (0, 2)),
         (0, 4), (0.5, 0.5, 0.5, 1.0, 0.0, (1, 0.0, 0.0, 1.0))]),
    5: ([(1, 6, 2.0), (0, 5)], [(1, 1, 2.0), (0, 5)]),
    8: ([(0, 9)], None),
    9: ([(3, 0.125, 0.25, 0.5, 0.875, 0.75, 0.5) + MATRIX_A + MATRIX_B], None),
    10: ([(4, 0.0, 0.0, -1.0, 1.0, 2.0, 3.0, 2.0, 1.5, 0.0, 0.0), (1, 0.5, 0.5, 0.5)], None),
    11: ([(1, 0.5, 0.5, 1.0, 0.25), (1, 0.0, 0.0, 0.0)], None),
    12: ([(2, 1, 7, 7, 3, 1, 1, 8, 64, 0.0, 0.0, 0.0, 0)], None),
}


def same(a, b):
    """Values equal, floats to the precision of a single float."""
    if isinstance(a, (list, tuple)):
        return isinstance(b, (list, tuple)) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float) or isinstance(b, float):
        return b == pytest.approx(a, rel=1e-6, abs=1e-6)
    return a == b


def make_table(c, table_type, tid=None):
    tid = c.new_id() if tid is None else tid
    c.call("CreateLookupTable", c.x.root, tid, table_type)
    return tid


def entry(c, table, index, value_type=0):
    """(status, table type, entry)."""
    reply = c.call("GetTableEntry", value_type, table, index)
    status, table_type = c.fields("HH", reply)
    return status, table_type, c.read_lut_entry(table_type, reply, 32)[0]


def entries(c, table, start, count, value_type=0):
    reply = c.call("GetTableEntries", value_type, table, start, count)
    table_type, number = c.fields("HxxI", reply)
    assert number == count
    return c.read_lut_entries(table_type, reply, number, 32)[0]


def indices(c, table):
    reply = c.call("GetDefinedIndices", table)
    count, = c.fields("I", reply)
    return list(c.unpack("%dH" % count, reply, 32)) if count else []


def set_entries(c, table, table_type, start, values):
    c.call("SetTableEntries", table, start, len(values), tail=c.lut_entries(table_type, values))


def default_font_id(c):
    return entry(c, make_table(c, 7), 1)[2][0][0]


def test_every_table_type_reports_its_limits_and_defaults(server):
    for c in every_form(server):
        root = c.x.root
        font = default_font_id(c)
        assert font != 0
        defaults = {**DEFAULTS, 7: [[font]]}
        for table_type, info in TABLE_INFO.items():
            reply = c.call("GetTableInfo", root, table_type)
            assert c.fields("HHHH", reply, 10) == info, table_type
            count = max(info[1], 2)
            reply = c.call("GetPredefinedEntries", root, table_type, info[2], count)
            assert c.fields("I", reply, 12) == (count,)
            got = c.read_lut_entries(table_type, reply, count, 32)[0]
            want = [[colour] for colour in PREDEFINED_COLOURS] if table_type == 8 else [defaults[table_type]] * count
            assert same(want, got), table_type
            table = make_table(c, table_type)
            predefined = list(range(info[2], info[3] + 1)) if info[1] else []
            assert indices(c, table) == predefined
            # An index without an entry reads as the default, status 0.
            status, kind, value = entry(c, table, 40)
            assert (status, kind) == (0, table_type) and same(defaults[table_type], value), table_type
            if predefined:
                assert entry(c, table, predefined[0])[0] == 1
            if START[table_type]:
                assert c.error("GetTableEntry", 0, table, 0) == ("BadValue", 0)
            else:
                entry(c, table, 0)
            assert c.error("GetTableEntry", 2, table, 1) == ("BadValue", 0)
        for bad in (0, 13):
            assert c.error("GetTableInfo", root, bad) == ("BadValue", bad)
            assert c.error("CreateLookupTable", root, c.new_id(), bad) == ("BadValue", bad)
        assert c.error("GetPredefinedEntries", 0x5555, 1, 1, 1) == ("BadDrawable", 0x5555)
        assert c.error("CreateLookupTable", 0x5555, c.new_id(), 1) == ("BadDrawable", 0x5555)
        assert c.error("CreateLookupTable", root, 0x44, 1)[0] == "BadIDChoice"


def test_entries_are_set_realized_read_and_deleted(server):
    for c in every_form(server):
        for table_type, (as_set, realized) in SAMPLES.items():
            table = make_table(c, table_type)
            set_entries(c, table, table_type, 2, [as_set])
            status, _, value = entry(c, table, 2)
            assert status == 1 and same(as_set, value), table_type
            assert same(realized or as_set, entry(c, table, 2, value_type=1)[2]), table_type
            assert same([as_set], entries(c, table, 2, 1))
            assert 2 in indices(c, table)
            c.call("DeleteTableEntries", table, 2, 1)
            assert 2 not in indices(c, table)
            assert entry(c, table, 2)[0] == 0
        # An undefined index reads entry 1 while it exists, then the default.
        table = make_table(c, 1)
        set_entries(c, table, 1, 1, [SAMPLES[1][0]])
        assert same(SAMPLES[1][0], entry(c, table, 9)[2])
        c.call("DeleteTableEntries", table, 1, 1)
        assert same(DEFAULTS[1], entry(c, table, 9)[2]) and indices(c, table) == []
        # Deleting predefined colour 1 makes undefined indices white from the
        # built-in default.
        colours = make_table(c, 8)
        c.call("DeleteTableEntries", colours, 1, 1)
        assert same(WHITE, entry(c, colours, 1)[2][0]) and same(WHITE, entry(c, colours, 40)[2][0])


def test_entries_must_pass_their_checks(server):
    for c in every_form(server):
        font = default_font_id(c)
        spot = [(4, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 1.0, 3.2, 1.0, 0.0), WHITE]
        refused = [
            (3, [(1, 3, 1.0, 0.0), INDEXED_1], "BadValue"),  # precision
            (5, [(2, 1, 1.0), INDEXED_1], "BadValue"),  # edge flag
            (4, DEFAULTS[4][:4] + [(0.0,) * 5 + ((6, 1, 2, 3),)], "ColorType"),  # back specular Rgb16
            (8, [(5, 1, 2, 3)], "ColorType"),
            (1, [(1, 1, 1, 1.0, 1.0), (2, 0.1, 0.2, 0.3)], "ColorType"),
            (9, [(7, 0.5, 0.0, 0.0, 0.5, 1.0, 1.0) + IDENTITY + IDENTITY], "BadValue"),  # xmin = xmax
            (9, [(7, 0.0, 0.0, 0.6, 1.0, 1.0, 0.5) + IDENTITY + IDENTITY], "BadValue"),  # zmin > zmax
            (10, spot, "BadValue"),
            (10, [(5,) + (0.0,) * 10, WHITE], "BadValue"),
            (11, [(0, 1.0, 0.0, 1.0, 1.5), INDEXED_1], "BadValue"),
            (11, [(2, 1.0, 0.0, 1.0, 0.5), INDEXED_1], "BadValue"),
            (12, [(1, 2, 5, 5, 5, 0, 1, 6, 36, 1.0, 1.0, 1.0, 16)], "BadValue"),  # model
            (12, [(3, 1, 5, 5, 5, 0, 1, 6, 36, 1.0, 1.0, 1.0, 16)], "BadValue"),  # type
            (12, [(1, 1, 5, 5, 5, 2, 1, 6, 36, 1.0, 1.0, 1.0, 16)], "BadValue"),  # dither
            (7, [[font] * 17], "BadValue"),
            (6, [(0, 1, 1), [(1,)]], "BadAlloc"),  # a pattern table has no slots
        ]
        for table_type, value, error in refused:
            table = make_table(c, table_type)
            before = indices(c, table)
            tail = c.lut_entry(table_type, value)
            assert c.error("SetTableEntries", table, 2, 1, tail=tail) == (error, 0), (table_type, value)
            assert indices(c, table) == before
            short = 4 + (len(tail) - 4) // 4  # the request ends inside the entry
            assert c.error("SetTableEntries", table, 2, 1, tail=tail, length=short) == ("BadLength", 0)
        accepted = [
            (10, [(1,) + (0.0,) * 7 + (3.2, 0.0, 0.0), WHITE]),  # spread of an ambient light
            (7, [[font] * 16]),
            (7, [[]]),
        ]
        for table_type, value in accepted:
            table = make_table(c, table_type)
            set_entries(c, table, table_type, 1, [value])
            assert same(value, entry(c, table, 1)[2])
        table = make_table(c, 7)
        assert c.error("SetTableEntries", table, 1, 1, tail=c.lut_entry(7, [[font, 0x123]])) == ("Font", 0x123)
        assert same([[font]], entry(c, table, 1)[2])


def test_slots_are_reused_and_a_request_is_stored_whole_or_not_at_all(server):
    for c in every_form(server):
        colours = make_table(c, 8)
        set_entries(c, colours, 8, 300, [[(0, 3)]])
        set_entries(c, colours, 8, 9, [[(0, 4)]])
        assert indices(c, colours) == list(range(8)) + [300, 9]
        # 248 free slots: 249 new indices are refused before any is stored.
        fresh = make_table(c, 8)
        assert c.error("SetTableEntries", fresh, 1000, 249, tail=c.lut_entries(8, [[(0, 1)]] * 249)) == \
            ("BadAlloc", 0)
        assert indices(c, fresh) == list(range(8))
        set_entries(c, fresh, 8, 1000, [[(0, 1)]] * 248)
        assert len(indices(c, fresh)) == 256
        # Index 1 has lost its slot to index 10, and the one free slot is
        # index 2's own: 1 and 2 cannot both be stored, so neither is.
        views = make_table(c, 9)
        view = SAMPLES[9][0]
        for index in (10, 3, 4, 5):
            set_entries(c, views, 9, index, [view])
        assert c.error("SetTableEntries", views, 1, 2, tail=c.lut_entries(9, [view, view])) == ("BadAlloc", 0)
        assert indices(c, views) == [0, 10, 3, 4, 5]
        fonts = make_table(c, 7)
        font = default_font_id(c)
        assert c.error("SetTableEntries", fonts, 2, 2, tail=c.lut_entries(7, [[[font]], [[font]]])) == \
            ("BadAlloc", 0)
        assert indices(c, fonts) == [1]
        # Ranges may end at the last index, not past it.
        assert len(entries(c, colours, 65534, 1)) == 1
        c.call("DeleteTableEntries", colours, 65534, 1)
        for name, values in [("GetTableEntries", (0, colours, 65535, 1)), ("DeleteTableEntries", (colours, 65535, 1)),
                             ("SetTableEntries", (colours, 65535, 1))]:
            assert c.error(name, *values, tail=c.lut_entry(8, [(0, 1)])) == ("BadValue", 0), name
        line = make_table(c, 1)
        for name, values in [("GetTableEntries", (0, line, 0, 1)), ("DeleteTableEntries", (line, 0, 1)),
                             ("SetTableEntries", (line, 0, 1))]:
            assert c.error(name, *values, tail=c.lut_entry(1, DEFAULTS[1])) == ("BadValue", 0), name


def test_copying_and_freeing_tables(server):
    for c in every_form(server):
        a, b = make_table(c, 8), make_table(c, 8)
        set_entries(c, a, 8, 300, [[(0, 7)]])
        c.call("CopyLookupTable", a, b)
        assert indices(c, b) == indices(c, a) == list(range(8)) + [300]
        c.call("CopyLookupTable", a, a)
        assert same([(0, 7)], entry(c, a, 300)[2])
        assert c.error("CopyLookupTable", make_table(c, 1), make_table(c, 2)) == ("BadMatch", 0)
        assert c.error("CopyLookupTable", 0x777, a) == ("LookupTable", 0x777)
        assert c.error("CopyLookupTable", a, 0x778) == ("LookupTable", 0x778)
        patterns = make_table(c, 6)
        c.call("CopyLookupTable", patterns, make_table(c, 6))
        c.call("DeleteTableEntries", patterns, 1, 5)
        c.call("FreeLookupTable", a)
        assert c.error("GetTableEntry", 0, a, 1) == ("LookupTable", a)
        assert c.error("FreeLookupTable", a) == ("LookupTable", a)
        assert c.error("FreeLookupTable", 0) == ("LookupTable", 0)
        for name, values in [("GetDefinedIndices", (0x779,)), ("GetTableEntries", (0, 0x779, 1, 1)),
                             ("DeleteTableEntries", (0x779, 1, 1)), ("SetTableEntries", (0x779, 1, 0))]:
            assert c.error(name, *values) == ("LookupTable", 0x779), name
        make_table(c, 8, tid=a)  # the id is free again


@pytest.fixture
def font_server(corvane, tmp_path):
    """A server with the fixture default font (glyph 65 of advance 70) and a
    wide font (glyph 65 of advance 100)."""
    directory = tmp_path / "pexfonts"
    directory.mkdir()
    write_font(directory / "Roman_M.pho", "Roman_M", {42: square(60), 65: (70.0, [[(0, 0), (70, 100)]])},
               top=100.0, bottom=-25.0)
    write_font(directory / "wide.pho", "Wide", {65: (100.0, [[(0, 0), (100, 100)]])}, top=100.0, bottom=-25.0)
    return corvane(env={"PEX_FONTPATH": str(directory)})


def advance_of(c, table, index=1):
    """The concatenation x of "A" at height 100 through a text-font table."""
    strings = c.text_strings([[c.mono_encoding(b"A")]])
    reply = c.call("QueryTextExtents", 0, index, table, 1.0, 0.0, 100.0, 0, 0, 1, tail=strings)
    return c.unpack("6F", reply, 32)[4]


def test_text_font_tables_behind_query_text_extents(font_server):
    for c in every_form(font_server):
        table = make_table(c, 7)
        assert advance_of(c, table) == pytest.approx(70)
        wide = c.open_font("wide")
        set_entries(c, table, 7, 1, [[[wide]]])
        assert advance_of(c, table) == pytest.approx(100)
        assert advance_of(c, table, index=9) == pytest.approx(100)  # the default index's entry
        copy = make_table(c, 7)
        c.call("CopyLookupTable", table, copy)
        # A closed font lives on in the entries that hold it, which still
        # report the id they were given.
        c.call("CloseFont", wide)
        assert advance_of(c, copy) == pytest.approx(100)
        assert entry(c, table, 1)[2] == [[wide]]
        c.call("FreeLookupTable", table)
        assert advance_of(c, copy) == pytest.approx(100)
        c.call("FreeLookupTable", copy)
        assert c.error("QueryTextExtents", 0, 1, make_table(c, 8), 1.0, 0.0, 1.0, 0, 0, 0)[0] == "BadMatch"
    assert_clean_exit(font_server)


def test_tables_across_a_server_reset(font_server):
    c = PexClient(font_server, floats=DEC)
    wide = c.open_font("wide")
    table = make_table(c, 7)
    set_entries(c, table, 7, 1, [[[wide]]])
    set_entries(c, table, 7, 2, [[[default_font_id(c)]]])
    make_table(c, 9)
    c.close()  # the last client: the server resets with the tables in use
    c = PexClient(font_server, order=b"B")
    table = make_table(c, 7)
    assert advance_of(c, table) == pytest.approx(70)
    assert same(DEFAULTS[9], entry(c, make_table(c, 9), 3)[2])
    font = entry(c, table, 1)[2][0][0]
    assert c.query_font(font)[2] == 42
    assert_clean_exit(font_server)


def names_of(c, name_set):
    reply = c.call("GetNameSet", name_set)
    count, = c.fields("I", reply)
    return list(c.unpack("%dI" % count, reply, 32)) if count else []


def test_name_sets(server):
    for c in every_form(server):
        ns = c.new_id()
        c.call("CreateNameSet", ns)
        steps = [(0, [1, 5, 300, 5], [1, 5]), (1, [5, 7], [1]), (0, [255, 0, 256, 0xFFFFFFFF], [0, 1, 255]),
                 (2, [], []), (2, [9, 3], [3, 9])]
        for action, names, after in steps:
            c.call("ChangeNameSet", ns, action, tail=c.card32s(names))
            assert names_of(c, ns) == after, (action, names)
        assert c.error("ChangeNameSet", ns, 3, tail=c.card32s([4])) == ("BadValue", 0)
        assert c.error("ChangeNameSet", ns, 0, length=2) == ("BadLength", 0)
        assert names_of(c, ns) == [3, 9]
        other = c.new_id()
        c.call("CreateNameSet", other)
        c.call("CopyNameSet", ns, other)
        assert names_of(c, other) == [3, 9]
        assert c.error("CopyNameSet", ns, 0x66) == ("NameSet", 0x66)
        assert c.error("CreateNameSet", ns)[0] == "BadIDChoice"
        c.call("FreeNameSet", ns)
        for name in ("GetNameSet", "FreeNameSet"):
            assert c.error(name, ns) == ("NameSet", ns)
        assert c.error("FreeNameSet", 0) == ("NameSet", 0)
        assert c.error("ChangeNameSet", ns, 0) == ("NameSet", ns)


def get_pc(c, pc, mask=PC_ALL):
    reply = c.call("GetPipelineContext", pc, *mask)
    values, end = c.read_pc_values(mask, reply, 32)
    assert end == len(reply)
    return values


PC_DEFAULTS = {
    "markerType": 3, "markerScale": 1.0, "markerColour": INDEXED_1, "markerIndex": 1, "textFont": 1,
    "textPrecision": 0, "charExpansion": 1.0, "charSpacing": 0.0, "textColour": INDEXED_1, "charHeight": 0.01,
    "charUpVector": (0.0, 1.0), "textPath": 0, "textAlignment": (0, 0), "atextHeight": 0.01,
    "atextUpVector": (0.0, 1.0), "atextPath": 0, "atextAlignment": (0, 0), "atextStyle": 1, "textIndex": 1,
    "lineType": 1, "lineWidth": 1.0, "lineColour": INDEXED_1, "curveApprox": (2, 1.0), "lineInterp": 1,
    "lineIndex": 1, "intStyle": 1, "intStyleIndex": 1, "surfaceColour": INDEXED_1,
    "reflAttr": (1.0, 1.0, 1.0, 0.0, 0.0, INDEXED_1), "reflModel": 1, "surfInterp": 1, "bfIntStyle": 1,
    "bfIntStyleIndex": 1, "bfSurfColour": INDEXED_1, "bfReflAttr": (1.0, 1.0, 1.0, 0.0, 0.0, INDEXED_1),
    "bfReflModel": 1, "bfSurfInterp": 1, "surfApprox": (2, 1.0, 1.0), "cullMode": 0, "distFlag": 0,
    "patternSize": (1.0, 1.0), "patternRefPt": (0.0, 0.0, 0.0), "patternRefV1": (1.0, 0.0, 0.0),
    "patternRefV2": (0.0, 1.0, 0.0), "intIndex": 1, "edges": 0, "edgeType": 1, "edgeWidth": 1.0,
    "edgeColour": INDEXED_1, "edgeIndex": 1, "localMat": IDENTITY, "globalMat": IDENTITY, "modelClip": 1,
    "modelClipVolume": [], "viewIndex": 0, "lightState": [], "depthCueIndex": 0, "asfs": (0x3FFFFFFF, 0xFFFFFFFF),
    "pickId": 0, "hlhsrType": 0, "nameSet": 0, "colourApproxIndex": 0, "rdrColourModel": 1, "psc": (1,),
}

# A value other than the default for every item but the name set.
PC_CHANGES = {
    "markerType": -2, "markerScale": 2.5, "markerColour": (1, 0.25, 0.5, 0.75), "markerIndex": 3, "textFont": 2,
    "textPrecision": 2, "charExpansion": -1.5, "charSpacing": 0.125, "textColour": (0, 7), "charHeight": 0.5,
    "charUpVector": (1.0, 0.0), "textPath": 3, "textAlignment": (5, 3), "atextHeight": 2.0,
    "atextUpVector": (-1.0, 0.5), "atextPath": 1, "atextAlignment": (2, 1), "atextStyle": 2, "textIndex": 4,
    "lineType": 4, "lineWidth": 3.0, "lineColour": (0, 65535), "curveApprox": (-6, 0.5), "lineInterp": 9,
    "lineIndex": 5, "intStyle": 5, "intStyleIndex": -3, "surfaceColour": (1, 1.0, 0.0, 0.0),
    "reflAttr": (0.5, 0.25, 0.125, 8.0, 0.5, (1, 0.0, 1.0, 0.0)), "reflModel": 4, "surfInterp": 2, "bfIntStyle": 2,
    "bfIntStyleIndex": 6, "bfSurfColour": (0, 2), "bfReflAttr": (0.0, 0.5, 1.0, 2.0, 0.25, (0, 3)),
    "bfReflModel": 3, "bfSurfInterp": 3, "surfApprox": (7, 0.25, 4.0), "cullMode": 2, "distFlag": 1,
    "patternSize": (2.0, 3.0), "patternRefPt": (1.0, 2.0, 3.0), "patternRefV1": (0.0, 0.0, 1.0),
    "patternRefV2": (1.0, 1.0, 0.0), "intIndex": 6, "edges": 1, "edgeType": 3, "edgeWidth": 0.5,
    "edgeColour": (1, 0.5, 0.5, 0.5), "edgeIndex": 7, "localMat": MATRIX_A, "globalMat": MATRIX_B, "modelClip": 0,
    "modelClipVolume": [(0.0, 0.0, 1.0, 0.0, 0.0, -1.0), (1.0, 2.0, 3.0, 0.5, 0.5, 0.0)], "viewIndex": 4,
    "lightState": [1, 5, 9], "depthCueIndex": 2, "asfs": (0x5, 0x1), "pickId": 0xDEADBEEF, "hlhsrType": 2,
    "colourApproxIndex": 3, "rdrColourModel": 2, "psc": (4, (0.0, 1.0, 2.0), (0.0, 0.0, 1.0), [0.25, 0.5, 0.75]),
}


def test_pipeline_context_defaults_and_every_item(server):
    for c in every_form(server):
        pc = c.new_id()
        c.call("CreatePipelineContext", pc, 0, 0, 0)
        got = get_pc(c, pc)
        assert same([PC_DEFAULTS[name] for _, name, _ in PC_ITEMS], [got[name] for _, name, _ in PC_ITEMS])
        mask, values = c.pc_values(PC_CHANGES)
        c.call("ChangePipelineContext", pc, *mask, tail=values)
        got = get_pc(c, pc)
        # Aspect source flags: enables 0x5 with values 0x1 set bit 0, clear
        # bit 2 and keep the rest.
        want = dict(PC_CHANGES, nameSet=0, asfs=(0x3FFFFFFF, 0xFFFFFFFB))
        for _, name, _ in PC_ITEMS:
            assert same(want[name], got[name]), name
        # One item alone, the light state with its padding, the iso curves.
        mask, values = c.pc_values({"psc": (3, 2, 8, 9)})
        c.call("ChangePipelineContext", pc, mask[0], mask[1], 0xFFFFFFFF, tail=values)
        reply = c.call("GetPipelineContext", pc, 0, 1 << (55 - 32), 0)
        assert c.unpack("IHHHxx", reply, 32) == (3, 1, 5, 9) and len(reply) == 44
        assert get_pc(c, pc, (0, 1 << 31, 0)) == {"psc": (3, 2, 8, 9)}
        # Copying items, and copying a context onto itself.
        copy = c.new_id()
        c.call("CreatePipelineContext", copy, 0, 0, 0)
        c.call("CopyPipelineContext", pc, copy, *PC_ALL)
        assert same(get_pc(c, pc), get_pc(c, copy))
        mask, values = c.pc_values({"psc": PC_CHANGES["psc"]})
        c.call("ChangePipelineContext", pc, *mask, tail=values)
        c.call("CopyPipelineContext", pc, pc, *PC_ALL)
        assert same(PC_CHANGES["psc"], get_pc(c, pc)["psc"])
        c.call("CopyPipelineContext", pc, copy, 0, 1 << 31, 0)
        c.call("FreePipelineContext", pc)
        assert same(PC_CHANGES["psc"], get_pc(c, copy)["psc"])
        for name in ("GetPipelineContext", "ChangePipelineContext"):
            assert c.error(name, pc, 0, 0, 0) == ("PipelineContext", pc)
        assert c.error("CopyPipelineContext", copy, pc, 0, 0, 0) == ("PipelineContext", pc)
        assert c.error("FreePipelineContext", 0) == ("PipelineContext", 0)


def test_pipeline_contexts_hold_their_name_set(server):
    for c in every_form(server):
        ns, pc = c.new_id(), c.new_id()
        c.call("CreateNameSet", ns)
        mask, values = c.pc_values({"nameSet": ns})
        c.call("CreatePipelineContext", pc, *mask, tail=values)
        assert get_pc(c, pc, mask) == {"nameSet": ns}
        copy = c.new_id()
        c.call("CreatePipelineContext", copy, 0, 0, 0)
        c.call("CopyPipelineContext", pc, copy, *mask)
        # Freed by its client, the set lives on in both contexts; a new set
        # under the old id is another set.
        c.call("FreeNameSet", ns)
        c.call("CreateNameSet", ns)
        assert get_pc(c, pc, mask) == {"nameSet": 1} and get_pc(c, copy, mask) == {"nameSet": 1}
        c.call("ChangePipelineContext", pc, *mask, tail=values)
        assert get_pc(c, pc, mask) == {"nameSet": ns}
        c.call("FreePipelineContext", copy)
        c.call("FreeNameSet", ns)
        c.call("FreePipelineContext", pc)
    assert_clean_exit(server)


def test_hostile_pipeline_context_value_lists(server):
    for c in every_form(server):
        pc = c.new_id()
        c.call("CreatePipelineContext", pc, 0, 0, 0)
        half = (0.0, 0.0, 0.0, 0.0, 0.0, 1.0)
        too_many_levels = c.pack("hH6FHxx", 4, 0, 0, 0, 0, 0, 0, 1, 16377) + bytes(4 * 16377)
        refused = [
            ({"markerColour": c.pack("hxx", 9)}, "ColorType"),
            ({"reflAttr": c.pack("5F", 1, 1, 1, 1, 1) + c.pack("hxx", -1)}, "ColorType"),
            ({"modelClipVolume": [half] * 65}, "BadValue"),
            ({"lightState": list(range(65))}, "BadValue"),
            ({"psc": too_many_levels}, "BadValue"),
            ({"nameSet": 0x4242}, "NameSet"),
        ]
        for values, error in refused:
            mask, body = c.pc_values(values)
            assert c.error("CreatePipelineContext", c.new_id(), *mask, tail=body) == (error, 0), values
            assert c.error("ChangePipelineContext", pc, *mask, tail=body) == (error, 0), values
        # Lists that claim more than the request holds.
        cut = c.pc_values({"markerScale": 1.0})
        claims = [(cut[0], cut[1][:-4])] + [c.pc_values(values) for values in (
            {"modelClipVolume": c.pack("I", 2) + c.pack("6F", *half)},
            {"lightState": c.pack("I", 0x40000000)},
            {"psc": c.pack("hH6FHxx", 5, 0, 0, 0, 0, 0, 0, 1, 9)},
            {"markerColour": c.pack("hxx", 1) + c.pack("F", 1.0)})]
        for mask, body in claims:
            assert c.error("ChangePipelineContext", pc, *mask, tail=body) == ("BadLength", 0), body
        # A level count that fits, the most the reply can report.
        mask, body = c.pc_values({"psc": (5, (0, 0, 0), (0, 0, 1), [0.5] * 16376)})
        c.call("ChangePipelineContext", pc, *mask, tail=body)
        assert len(get_pc(c, pc, mask)["psc"][3]) == 16376
        # The items before an unknown name set stay changed; a failed create
        # keeps nothing, so its id is free.
        mask, body = c.pc_values({"markerType": 5, "nameSet": 0x4243})
        assert c.error("ChangePipelineContext", pc, *mask, tail=body) == ("NameSet", 0)
        assert get_pc(c, pc, mask)["markerType"] == 5
        fresh = c.new_id()
        assert c.error("CreatePipelineContext", fresh, *mask, tail=body) == ("NameSet", 0)
        c.call("CreatePipelineContext", fresh, 0, 0, 0)
        assert c.error("CreatePipelineContext", fresh, 0, 0, 0)[0] == "BadIDChoice"
    assert_clean_exit(server)
