"""PHIGS workstations through the real binary, for clients of both byte
orders: redraws by display update mode (the window's pixels through
GetImage must equal a renderer's RenderNetwork of the same structures on a
pixmap), double buffering through Multi-Buffering across a window resize
and buffers taken away by another client, the view table and the two
coordinate mappings against a numpy model, and the state and id cases of
workstations whose drawable has gone."""

import numpy as np
import pytest

from pex_device_model import F, matrix
from pex_wire import PexClient, assert_clean_exit
from x_drawing import create_pixmap, get
from x_extensions import Extension

W, H = 64, 48
WHITE, RED, GREEN = 231, 21, 46  # white: entry 0 of the default colour table
FORMS = [b"l", b"B"]
EACH, EASY, NONE = 1, 2, 3
CONFIGURE_WINDOW, DESTROY_WINDOW, KILL_CLIENT = 12, 4, 113
MBUF_CREATE, MBUF_DESTROY = 1, 2

# GetWksInfo bits.
VISUAL_STATE, DEFINED_VIEWS, POSTED, PRIORITIES, CUR_BUFFER = 1, 4, 29, 30, 33

RED_LINE = [(0.1, 0.5, 0.5), (0.9, 0.5, 0.5)]
GREEN_LINE = [(0.3, 0.5, 0.5), (0.7, 0.5, 0.5), (0.7, 0.9, 0.5)]  # over part of red


def polyline(c, points):
    return c.output_command(85, "", tail=c.floats_of([v for p in points for v in p]))


def line_colour(c, rgb):
    return c.output_command(25, "", tail=c.colour(1, *rgb))


def structure(c, *parts):
    sid = c.create_structure()
    c.store(sid, [cmd for colour, points in parts for cmd in (line_colour(c, colour), polyline(c, points))])
    return sid


def window(c, width=W, height=H, klass=1):
    values = [(0x2, WHITE)] if klass == 1 else []
    w = c.x.create_window(c.x.root, 0, 0, width, height, klass=klass, values=values)
    if klass == 1:
        c.x.call(8, 0, c.x.pack("I", w))  # MapWindow
    return w


def workstation(c, drawable, buffer_mode=0, tables=(0,) * 11, name_sets=(0,) * 4):
    wks = c.new_id()
    c.call("CreatePhigsWks", wks, drawable, *tables, *name_sets, buffer_mode)
    return wks


def info(c, wks, bit):
    mask = [0, 0]
    mask[bit // 32] |= 1 << (bit % 32)
    reply = c.call("GetWksInfo", wks, *mask)
    if bit == DEFINED_VIEWS:
        n, = c.fields("I", reply, 32)
        return list(c.fields("%dI" % n, reply, 36)) if n else []
    if bit == POSTED:
        n, = c.fields("I", reply, 32)
        return [c.fields("IF", reply, 36 + 8 * i) for i in range(n)]
    return c.fields("I", reply, 32)[0]


def image(c, drawable, width=W, height=H):
    return get(c.x, drawable, 2, 0, 0, width, height)[2]


def reference(c, sids, width=W, height=H):
    """The structures drawn in turn by a renderer on a cleared pixmap."""
    pixmap = create_pixmap(c.x, c.x.root_depth, width, height)
    rid = c.create_renderer(pixmap, {"clearImage": 1})
    c.call("RenderNetwork", rid, pixmap, sids[0])
    c.change_renderer(rid, {"clearImage": 0})
    for sid in sids[1:]:
        c.call("RenderNetwork", rid, pixmap, sid)
    return image(c, pixmap, width, height)


@pytest.mark.parametrize("order", FORMS)
def test_redraws_follow_the_display_update_mode(server, order):
    c = PexClient(server, order)
    w = window(c)
    red = structure(c, ((1, 0, 0), RED_LINE))
    green = structure(c, ((0, 1, 0), GREEN_LINE))
    wks = workstation(c, w)
    assert info(c, wks, PRIORITIES) == 0
    c.call("PostStructure", wks, red, 1.0)  # VisualizeEach: drawn at once
    assert image(c, w) == reference(c, [red])
    c.call("SetDisplayUpdateMode", wks, NONE)
    c.call("PostStructure", wks, green, 2.0)
    assert image(c, w) == reference(c, [red]) and info(c, wks, VISUAL_STATE) == 1
    c.call("UpdateWorkstation", wks)
    assert image(c, w) == reference(c, [red, green]) and info(c, wks, VISUAL_STATE) == 0
    # Re-posting red above green draws it last.
    c.call("PostStructure", wks, red, 3.0)
    assert info(c, wks, POSTED) == [(green, 2.0), (red, 3.0)]
    c.call("RedrawAllStructures", wks)
    assert image(c, w) == reference(c, [green, red]) != reference(c, [red, green])
    c.call("SetDisplayUpdateMode", wks, EACH)
    c.call("UnpostStructure", wks, green)
    assert image(c, w) == reference(c, [red])
    reply = c.call("GetWksPostings", red)
    assert c.unpack("I", reply, 32) == (wks,) and len(reply) == 36
    c.call("UnpostAllStructures", wks)
    assert len(set(image(c, w))) == 1
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_the_clear_colour_is_converted_and_a_table_change_redraws(server, order):
    """Entry 0 of the colour table is the clear colour; a change to the table
    redraws a VisualizeEach workstation even when another one using the
    table has lost its window."""
    c = PexClient(server, order)
    colours = c.new_id()
    c.call("CreateLookupTable", c.x.root, colours, 8)
    lost, kept = window(c), window(c)
    tables = (0,) * 5 + (colours,) + (0,) * 5
    wks_lost, wks_kept = workstation(c, lost, tables=tables), workstation(c, kept, tables=tables)
    c.call("PostStructure", wks_kept, structure(c, ((0, 1, 0), GREEN_LINE)), 1.0)
    c.x.call(DESTROY_WINDOW, 0, c.x.pack("I", lost))
    c.call("SetTableEntries", colours, 0, 1, tail=c.lut_entries(8, [[(1, 1.0, 0.0, 0.0)]]))
    pixels = image(c, kept)
    assert pixels.count(bytes([RED])) > W * H // 2 and bytes([GREEN]) in pixels
    assert c.error("RedrawAllStructures", wks_lost) == ("BadDrawable", 0)
    assert_clean_exit(server)


def resize(c, w, width, height):
    c.x.call(CONFIGURE_WINDOW, 0, c.x.pack("IHxxII", w, 0x4 | 0x8, width, height))


@pytest.mark.parametrize("order", FORMS)
def test_double_buffered_redraws_survive_a_resize_and_lost_buffers(server, order):
    c = PexClient(server, order)
    w = window(c)
    red = structure(c, ((1, 0, 0), RED_LINE))
    wks = workstation(c, w, buffer_mode=1)
    assert info(c, wks, CUR_BUFFER) == 1
    c.call("PostStructure", wks, red, 1.0)
    assert image(c, w) == reference(c, [red])
    # Multi-Buffering replaces the buffers' pixmaps on a resize: the next
    # redraws must draw into the new ones (twice: both buffers).
    resize(c, w, 90, 70)
    for _ in range(2):
        c.call("RedrawAllStructures", wks)
        assert image(c, w, 90, 70) == reference(c, [red], 90, 70)
    # Another client takes the buffers away; the workstation draws into the
    # window itself.
    other = PexClient(server, order)
    Extension(other.x, "Multi-Buffering").call(MBUF_DESTROY, other.x.pack("I", w))
    resize(c, w, W, H)
    c.call("RedrawAllStructures", wks)
    assert image(c, w) == reference(c, [red])
    # A buffer mode on a pixmap stays single-buffered and draws directly.
    pixmap = create_pixmap(c.x, c.x.root_depth, W, H)
    on_pixmap = workstation(c, pixmap, buffer_mode=1)
    c.call("PostStructure", on_pixmap, red, 1.0)
    assert image(c, pixmap) == reference(c, [red])
    assert c.error("SetWksBufferMode", wks, 2) == ("BadValue", 0)
    assert c.error("CreatePhigsWks", c.new_id(), w, *(0,) * 15, 2)[0] == "BadValue"
    assert c.error("CreatePhigsWks", c.new_id(), window(c, klass=2), *(0,) * 15, 0)[0] == "BadMatch"
    c.call("SetWksBufferMode", wks, 0)
    c.call("RedrawAllStructures", wks)
    assert image(c, w) == reference(c, [red])
    c.x.call(DESTROY_WINDOW, 0, c.x.pack("I", w))
    c.call("FreePhigsWks", wks)
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_a_double_buffered_workstation_outlives_the_client_of_its_window(server, order):
    """The window's client is killed: its resources go bucket by bucket, and
    the structures under its first ids go just after the buffers' internal
    ids of the same buckets, each unposted from the other client's
    workstation with a redraw while the displayed buffer has lost its pixmap."""
    owner, c = PexClient(server, order), PexClient(server, order)
    sids = [owner.create_structure(owner.x.id_base | n) for n in range(8)]
    for sid in sids:
        owner.store(sid, [polyline(owner, RED_LINE)])
    w = owner.x.create_window(owner.x.root, 0, 0, W, H, klass=1, wid=owner.x.id_base | 50)
    owner.x.call(8, 0, owner.x.pack("I", w))  # MapWindow
    wks = workstation(c, w, buffer_mode=1)
    for sid in sids:  # an even number of swaps: the first buffer is displayed
        c.call("PostStructure", wks, sid, 1.0)
    c.x.call(KILL_CLIENT, 0, c.x.pack("I", w))
    assert info(c, wks, POSTED) == []
    assert c.error("RedrawAllStructures", wks)[0] == "BadDrawable"
    c.call("FreePhigsWks", wks)
    assert_clean_exit(server)


def view_entry(c, orientation, mapping, limits=(0, 0, 0, 1, 1, 1)):
    values = (7, *limits, *[float(v) for v in orientation.flatten()], *[float(v) for v in mapping.flatten()])
    return c.lut_entry(9, [values])


ORIENTATION = matrix([[0.9, -0.2, 0, 0.1], [0.3, 0.8, 0, 0.05], [0, 0, 1, 0], [0, 0, 0, 1]])
MAPPING = matrix([[0.5, 0, 0, 0.2], [0, 0.6, 0, 0.15], [0, 0, 1, 0], [0, 0, 0, 1]])


def model_dc(points, width=W, height=H):
    """WC -> NPC by mapping x orientation, then NPC -> DC (y up from the
    bottom), truncated toward zero."""
    s = F(min(width, height))
    out = []
    for p in points:
        npc = (MAPPING @ ORIENTATION) @ np.array([*p, 1], dtype=F)
        if not np.all((npc[:3] >= 0) & (npc[:3] <= 1)):
            continue
        out.append((int(np.trunc(s * npc[0])), int(np.trunc(s * npc[1])), float(npc[2])))
    return out


WC_POINTS = [(0.3, 0.4, 0.5), (0.71, 0.13, 0.25), (0.05, 0.9, 0.75), (1.9, 0.4, 0.5), (0.52, 0.48, 1.5)]


@pytest.mark.parametrize("order", FORMS)
def test_coordinate_mapping_agrees_with_numpy(server, order):
    c = PexClient(server, order)
    w = window(c)
    wks = workstation(c, w)
    assert info(c, wks, DEFINED_VIEWS) == [0]
    c.call("SetViewRep", wks, 1, tail=view_entry(c, ORIENTATION, MAPPING))
    assert info(c, wks, DEFINED_VIEWS) == [0, 1]
    tail = b"".join(c.pack("3F", *p) for p in WC_POINTS)
    reply = c.call("MapWCtoDC", 1, wks, len(WC_POINTS), tail=tail)
    n, = c.fields("I", reply, 12)
    got = [c.fields("hhF", reply, 32 + 8 * i) for i in range(n)]
    expected = model_dc(WC_POINTS)
    assert len(got) == len(expected) == 3
    for (x, y, z), (ex, ey, ez) in zip(got, expected):
        assert (x, y) == (ex, ey) and z == pytest.approx(ez, abs=1e-6)
    # Back: view 0 (the identity, higher priority) holds every point of the
    # drawable's square; after SetViewPriority view 1 answers.
    dc = b"".join(c.pack("hhF", x, y, z) for x, y, z in got)
    reply = c.call("MapDCtoWC", wks, len(got), tail=dc)
    assert c.fields("H", reply, 8) == (0,)
    c.call("SetViewPriority", wks, 1, 0, 0)
    assert info(c, wks, DEFINED_VIEWS) == [1, 0]
    reply = c.call("MapDCtoWC", wks, len(got), tail=dc)
    view, = c.fields("H", reply, 8)
    n, = c.fields("I", reply, 12)
    assert view == 1 and n == len(got)
    back = np.array([c.fields("3F", reply, 32 + 12 * i) for i in range(n)])
    inverse = np.linalg.inv((MAPPING @ ORIENTATION).astype(np.float64))
    s = min(W, H)
    for (x, y, z), wc in zip(got, back):
        want = inverse @ np.array([x / s, y / s, z, 1])
        assert wc == pytest.approx(want[:3], abs=1e-4)
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_mapping_counts_views_and_deferred_views(server, order):
    c = PexClient(server, order)
    w = window(c)
    wks = workstation(c, w)
    # Counts past the request, and the largest count.
    for count in (3, 0xFFFFFFFF):
        assert c.error("MapDCtoWC", wks, count, tail=c.pack("hhF", 1, 1, 0.5))[0] == "BadLength"
        assert c.error("MapWCtoDC", 0, wks, count, tail=c.pack("3F", 0.1, 0.1, 0.1))[0] == "BadLength"
    # An undefined view; a point whose device x does not fit 16 bits.
    assert c.error("MapWCtoDC", 3, wks, 1, tail=c.pack("3F", 0.1, 0.1, 0.1))[0] == "BadValue"
    # A workstation window this narrow scales NPC far past 16-bit devices.
    c.call("SetWksWindow", wks, 0, 0, 0, 1e-4, 1e-4, 1)
    reply = c.call("MapWCtoDC", 0, wks, 2, tail=c.pack("6F", 0.5, 0.5, 0.5, 0.0, 0.0, 0.5))
    assert c.fields("I", reply, 12) == (1,) and c.fields("hh", reply, 32) == (0, 0)
    c.call("SetWksWindow", wks, 0, 0, 0, 1, 1, 1)
    # VisualizeNone: SetViewRep waits for the update.
    c.call("SetDisplayUpdateMode", wks, NONE)
    c.call("SetViewRep", wks, 1, tail=view_entry(c, ORIENTATION, MAPPING))
    c.call("SetViewRep", wks, 40, tail=view_entry(c, ORIENTATION, MAPPING))  # past any mask's width
    entry = view_entry(c, ORIENTATION, MAPPING)
    reply = c.call("GetViewRep", 1, wks)
    assert c.fields("H", reply, 8) == (1,) and reply[36:192] == entry != reply[196:352]
    assert info(c, wks, DEFINED_VIEWS) == [0]
    c.call("UpdateWorkstation", wks)
    reply = c.call("GetViewRep", 1, wks)
    assert c.fields("H", reply, 8) == (0,) and reply[36:192] == reply[196:352] == entry
    assert info(c, wks, DEFINED_VIEWS) == [0, 1, 40]
    assert c.error("SetViewPriority", wks, 1, 0, 2) == ("BadValue", 0)
    assert c.error("SetViewPriority", wks, 1, 4, 0) == ("BadValue", 0)
    for index in (2, 3, 4):
        c.call("SetViewRep", wks, index, tail=view_entry(c, ORIENTATION, MAPPING))
    assert c.error("SetViewRep", wks, 5, tail=view_entry(c, ORIENTATION, MAPPING)) == ("BadAlloc", 0)  # the table is full
    assert info(c, wks, DEFINED_VIEWS) == [0, 1, 40]
    c.call("RedrawAllStructures", wks)
    assert info(c, wks, DEFINED_VIEWS) == [0, 1, 2, 3, 4, 40]  # lower index, higher priority
    # The drawable goes: mapping and redraws answer BadDrawable.
    c.x.call(DESTROY_WINDOW, 0, c.x.pack("I", w))
    assert c.error("MapWCtoDC", 1, wks, 1, tail=c.pack("3F", 0.1, 0.1, 0.1)) == ("BadDrawable", 0)
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_workstation_ids_states_and_drawables(server, order):
    c = PexClient(server, order)
    w = window(c)
    # Two workstations on one window both lose it.
    first, second = workstation(c, w), workstation(c, w)
    # A list emptied and filled again still reaches its workstation.
    c.call("FreePhigsWks", first)
    c.call("FreePhigsWks", second)
    third = workstation(c, w)
    fourth = workstation(c, w)
    c.call("PostStructure", third, structure(c, ((1, 0, 0), RED_LINE)), 1.0)
    c.x.call(DESTROY_WINDOW, 0, c.x.pack("I", w))
    for wks in (third, fourth):
        assert c.error("RedrawAllStructures", wks) == ("BadDrawable", 0)
        assert c.error("SetDisplayUpdateMode", wks, EACH) == ("BadDrawable", 0)
    c.call("UnpostAllStructures", third)  # VisualizeEach: the failed redraw is not the request's
    assert info(c, third, 13) == 1
    other = c.new_id()
    assert c.error("FreePhigsWks", other) == ("PhigsWks", other)
    assert c.error("FreePhigsWks", 0) == ("PhigsWks", 0)
    assert c.error("CreatePhigsWks", third, c.x.root, *(0,) * 15, 0) == ("BadIDChoice", third)
    assert c.error("CreatePhigsWks", c.new_id(), other, *(0,) * 15, 0) == ("BadDrawable", other)
    missing = c.new_id()
    assert c.error("CreatePhigsWks", c.new_id(), c.x.root, 0, 0, missing, *(0,) * 12, 0) == ("LookupTable", missing)
    w2 = window(c)
    wks = workstation(c, w2)
    assert c.error("SetHlhsrMode", wks, 2) == ("BadValue", 0)
    c.call("SetHlhsrMode", wks, 1)
    assert c.error("SetDisplayUpdateMode", wks, 6) == ("BadValue", 0)
    reply = c.call("GetDynamics", w2)
    assert reply[8:29] == bytes([1] * 21)
    assert c.error("GetDynamics", other) == ("BadDrawable", other)
    c.call("ExecuteDeferredActions", wks)
    c.call("RedrawClipRegion", wks, 1, tail=c.pack("4h", 0, 0, 10, 10))
    assert c.error("RedrawClipRegion", wks, 2, tail=c.pack("4h", 0, 0, 10, 10))[0] == "BadLength"
    assert_clean_exit(server)


def read_all_info(c, reply):
    """Every GetWksInfo item (bits 0-33) in order, read in the client's form."""
    at, items = 32, []
    for bit in range(34):
        if bit in (DEFINED_VIEWS, POSTED):
            n, = c.fields("I", reply, at)
            layout = "I" if bit == DEFINED_VIEWS else "IF"
            size = c.size(layout)
            items.append([c.fields(layout, reply, at + 4 + size * i) for i in range(n)])
            at += 4 + size * n
        elif bit in (6, 7):
            items.append(c.fields("6F", reply, at))
            at += 24
        elif bit in (8, 9):
            items.append(c.fields("hhFhhFB", reply, at))
            at += 20
        else:
            items.append(c.fields("I", reply, at)[0])
            at += 4
    assert at == len(reply)
    return items


@pytest.mark.parametrize("order", FORMS)
def test_every_workstation_item_in_one_reply(server, order):
    c = PexClient(server, order)
    w = window(c)
    colours, names = c.new_id(), c.new_id()
    c.call("CreateLookupTable", c.x.root, colours, 8)
    c.call("CreateNameSet", names)
    wks = workstation(c, w, buffer_mode=1, tables=(0,) * 5 + (colours,) + (0,) * 5, name_sets=(0, names, 0, 0))
    sid = structure(c, ((1, 0, 0), RED_LINE))
    c.call("PostStructure", wks, sid, 2.5)
    c.call("SetDisplayUpdateMode", wks, NONE)
    c.call("SetWksWindow", wks, 0, 0, 0, 0.5, 0.5, 1)  # deferred
    items = read_all_info(c, c.call("GetWksInfo", wks, 0xFFFFFFFF, 0x3))
    assert items[:6] == [NONE, 1, 1, 0, [(0,)], 1]
    assert items[6] == (0, 0, 0, 0.5, 0.5, 1) and items[7] == (0, 0, 0, 1, 1, 1)
    assert items[8] == items[9] == (0, 0, 0, W, H, 1, 1)
    assert items[10:14] == [0, 1, 1, w]
    assert items[14:25] == [0] * 5 + [colours] + [0] * 5
    assert items[25:29] == [0, names, 0, 0]
    assert items[29] == [(sid, 2.5)] and items[30:] == [0, 0, 1, 1]
    c.call("UpdateWorkstation", wks)
    items = read_all_info(c, c.call("GetWksInfo", wks, 0xFFFFFFFF, 0x3))
    assert items[1] == 0 and items[5] == 0 and items[7] == (0, 0, 0, 0.5, 0.5, 1)
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_redraw_clip_region_draws_inside_its_rectangles_only(server, order):
    c = PexClient(server, order)
    w = window(c)
    wks = workstation(c, w)
    c.call("SetDisplayUpdateMode", wks, NONE)
    red = structure(c, ((1, 0, 0), RED_LINE))
    c.call("PostStructure", wks, red, 1.0)  # deferred: the window keeps its background
    assert set(image(c, w)) == {WHITE}
    c.call("RedrawClipRegion", wks, 1, tail=c.pack("4h", 0, 0, 30, H))
    got, want = image(c, w), reference(c, [red])
    rows = [(got[y * W:(y + 1) * W], want[y * W:(y + 1) * W]) for y in range(H)]
    assert all(g[:28] == r[:28] and set(g[32:]) == {WHITE} for g, r in rows)
    assert any(RED in g for g, _ in rows)
    # The clip list is emptied again: a full redraw reaches the whole window.
    c.call("RedrawAllStructures", wks)
    assert image(c, w) == want
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_text_extents_measure_with_the_workstation_s_text_fonts(server, order):
    c = PexClient(server, order)
    wks, renderer = workstation(c, window(c)), c.create_renderer(c.x.root)
    strings = c.text_strings([[c.mono_encoding(b"Hello")], [c.mono_encoding(b"W")]])

    def measured(id):
        reply = c.call("QueryTextExtents", 0, 1, id, 1.5, 0.25, 2.0, 1, 2, 2, tail=strings)
        words, = c.fields("I", reply, 4)
        return [c.unpack("6F", reply, 32 + 24 * i) for i in range(words // 6)]

    # Both use the default text-font table.
    extents = measured(wks)
    assert len(extents) == 2 and extents[0] != extents[1]
    assert extents == measured(renderer)
    c.call("FreePhigsWks", wks)
    assert c.error("QueryTextExtents", 0, 1, wks, 1.5, 0.25, 2.0, 1, 2, 2, tail=strings)[0] == "BadValue"
