"""PEX renderers through the real binary, for clients of both byte orders
with IEEE and DEC floats: BeginRendering's clear to the background colour
(pixels read back with GetImage against the colour-cube formula at every
depth), renderer attributes set and read back, the current path of
immediate rendering through every output command, and the requests a
renderer refuses (gone drawables, other depths, wrong tables, bad
values)."""

import random

import numpy
import pytest

from pex_output_commands import MALFORMED, ROWS, build, malformed
from pex_wire import RENDERER_ALL, PexClient, assert_clean_exit, every_form
from x_drawing import (CW_BACK_PIXEL, FOREGROUND, MAP_WINDOW, create_gc, create_pixmap, every_depth, fill,
                       get_pixels)

DESTROY_WINDOW, FREE_PIXMAP = 4, 54
WIDTH, HEIGHT = 16, 12
CUBE_WHITE, CUBE_BLACK = 231, 16


def cube(r, g, b):
    """The default colour approximation: the 6 x 6 x 6 cube at 16."""
    return int(r * 5) + 6 * int(g * 5) + 36 * int(b * 5) + 16


def make_table(c, table_type, entries=None, start=0):
    tid = c.new_id()
    c.call("CreateLookupTable", c.x.root, tid, table_type)
    if entries:
        c.call("SetTableEntries", tid, start, len(entries), tail=c.lut_entries(table_type, entries))
    return tid


def filled_pixmap(c, depth, pixel=7):
    pixmap = create_pixmap(c.x, depth, WIDTH, HEIGHT)
    fill(c.x, pixmap, create_gc(c.x, pixmap, [(FOREGROUND, pixel)]), [(0, 0, WIDTH, HEIGHT)])
    return pixmap


def pixels(c, drawable, depth):
    return get_pixels(c.x, drawable, depth, 0, 0, WIDTH, HEIGHT)


def cleared(c, drawable, values):
    """Renders nothing into the drawable with a clearing renderer."""
    rid = c.create_renderer(drawable, dict(values, clearImage=1))
    c.call("BeginRendering", rid, drawable)
    c.call("EndRendering", rid, 1)
    return rid


# (what, background colour, tables, pixel expected): "colour" makes a colour
# table with its predefined entries, "approx" a colour-approximation table
# whose entry 0 is the tuple.
CLEARS = [
    ("indexed 0 without a colour table is the default white", (0, 0), {}, CUBE_WHITE),
    ("indexed 1 is white", (0, 1), {"colour": True}, CUBE_WHITE),
    ("indexed 0 of the colour table is black", (0, 0), {"colour": True}, CUBE_BLACK),
    ("indexed 2 is red", (0, 2), {"colour": True}, cube(1, 0, 0)),
    ("an undefined index takes the default entry", (0, 200), {"colour": True}, CUBE_WHITE),
    ("grey", (1, 0.5, 0.5, 0.5), {}, 102),
    ("rgb float", (1, 0.3, 0.7, 0.9), {}, 179),
    ("components outside 0..1 are not limited", (1, 2.0, -1.0, 0.5), {}, 68),
    ("a component above 1 reaches the next bin", (1, 1.2, 0.0, 0.0), {}, 22),
    ("rgb8 is scaled to 0..1", (5, 60, 160, 250), {}, 179),
    ("rgb16 is scaled to 0..1", (6, 20000, 40000, 65535), {}, 215),
    ("hsv has no converter: the default background", (3, 0.5, 0.5, 0.5), {}, CUBE_WHITE),
    ("another colour space", (1, 0.5, 0.5, 0.5), {"approx": (1, 1, 3, 3, 3, 0, 1, 4, 16, 1.0, 1.0, 1.0, 100)}, 121),
    ("a colour range whose weights sum to 0", (1, 0.13, 0.27, 0.41),
     {"approx": (2, 1, 255, 0, 0, 0, 1, 0, 0, 0.0, 0.0, 0.0, 0)}, 68),
]


def clear_values(c, background, tables):
    values = {"backgroundColour": background}
    if tables.get("colour"):
        values["colourTable"] = make_table(c, 8)
    if "approx" in tables:
        values["colourApproxTable"] = make_table(c, 12, [[tables["approx"]]])
    return values


@every_depth
def test_begin_rendering_clears_to_the_colour_cube_pixel(drawing_server):
    for c in every_form(drawing_server):
        depth = c.x.root_depth
        for what, background, tables, expected in CLEARS:
            pixmap = filled_pixmap(c, depth)
            cleared(c, pixmap, clear_values(c, background, tables))
            assert pixels(c, pixmap, depth) == [[expected] * WIDTH] * HEIGHT, (what, c.prefix, c.floats)
    assert_clean_exit(drawing_server)


# --- A model of colour conversion and colour to pixel --------------------

PREDEFINED = [(0, 0, 0), (1, 1, 1), (1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (0, 1, 1), (1, 0, 1)]
DEFAULT_APPROX = (1, 1, 5, 5, 5, 0, 1, 6, 36, 1.0, 1.0, 1.0, 16)


def f32(value):
    return float(numpy.float32(value))


def model_rgb(colour, table):
    """RGB of a colour specifier, or None without a converter.  table:
    {index: colour specifier} of a colour table (its predefined entries
    included), or None for no table; an index chain ends in white after a
    few steps."""
    for _ in range(10):
        kind, *value = colour
        if kind == 1:
            return [f32(v) for v in value]
        if kind == 5:
            return [float(numpy.float32(v) / numpy.float32(255)) for v in value]
        if kind == 6:
            return [float(numpy.float32(v) / numpy.float32(65535)) for v in value]
        if kind != 0:
            return None
        colour = (table or {}).get(value[0], (1, 1.0, 1.0, 1.0))
    return [1.0, 1.0, 1.0]


def model_pixel(rgb, approx, depth):
    """The pixel of an RGB colour through a colour-approximation entry:
    components as they are (outside 0..1 too), 32-bit arithmetic, a colour
    range whose weights sum to 0 weighs the components alike."""
    kind, _, max1, max2, max3, _, mult1, mult2, mult3, w1, w2, w3, base = approx
    c = rgb
    if kind == 1:
        pixel = int(c[0] * max1) * mult1 + int(c[1] * max2) * mult2 + int(c[2] * max3) * mult3 + base
    else:
        weights = [f32(w1), f32(w2), f32(w3)]
        total = sum(weights)
        if total == 0:
            weights, total = [1.0, 1.0, 1.0], 3.0
        g = sum(w / total * v for w, v in zip(weights, c)) * max1
        pixel = int(mult1 * g) + int(mult2 * g) + int(mult3 * g) + base
    return pixel & 0xFFFFFFFF & ((1 << depth) - 1)


def random_colours(rng, count):
    colours = []
    for _ in range(count):
        kind = rng.choice([0, 1, 1, 5, 6, 3])
        if kind == 0:
            colours.append((0, rng.choice([0, 1, 2, 3, 5, 7, 20, 21, 22, 99, 255])))
        elif kind == 5:
            colours.append((5,) + tuple(rng.randrange(256) for _ in range(3)))
        elif kind == 6:
            colours.append((6,) + tuple(rng.randrange(65536) for _ in range(3)))
        else:
            colours.append((kind,) + tuple(rng.choice([rng.uniform(-0.5, 1.5), rng.random(), 0.2, 0.6, 1.0])
                                           for _ in range(3)))
    return colours


APPROXES = [DEFAULT_APPROX, (1, 1, 7, 3, 3, 0, 1, 8, 32, 1.0, 1.0, 1.0, 3),
            (2, 1, 200, 0, 0, 0, 1, 0, 0, 0.3, 0.59, 0.11, 20), (2, 1, 99, 0, 0, 0, 1, 1, 0, 0.0, 0.0, 0.0, 7)]


@every_depth
def test_clears_match_a_model_of_colour_conversion(drawing_server):
    rng = random.Random(51)
    for c in every_form(drawing_server):
        depth = c.x.root_depth
        pixmap = filled_pixmap(c, depth)
        # A colour table with a chain that ends (20 -> 21 -> red) and one
        # that loops (22 -> 22).
        chains = {20: (0, 21), 21: (0, 2), 22: (0, 22), 99: (1, 0.3, 0.6, 0.9)}
        table = {**dict(enumerate((1,) + rgb for rgb in PREDEFINED)), **chains}
        colours = make_table(c, 8)
        for index, colour in chains.items():
            c.call("SetTableEntries", colours, index, 1, tail=c.lut_entries(8, [[colour]]))
        approx = make_table(c, 12, [[a] for a in APPROXES])
        pc = c.new_id()
        mask, values = c.pc_values({"colourApproxIndex": 0})
        c.call("CreatePipelineContext", pc, *mask, tail=values)
        rid = c.create_renderer(pixmap, {"clearImage": 1, "colourApproxTable": approx, "pipelineContext": pc})
        for background in random_colours(rng, 24):
            for with_table in (False, True):
                c.change_renderer(rid, {"backgroundColour": background, "colourTable": colours if with_table else 0})
                at = rng.randrange(len(APPROXES))
                mask, values = c.pc_values({"colourApproxIndex": at})
                c.call("ChangePipelineContext", pc, *mask, tail=values)
                c.call("BeginRendering", rid, pixmap)
                rgb = model_rgb(background, table if with_table else None)
                if rgb is None:  # no converter: the default background
                    rgb = model_rgb((0, 0), table if with_table else None)
                expected = model_pixel(rgb, APPROXES[at], depth)
                got = get_pixels(c.x, pixmap, depth, 0, 0, 2, 2)
                assert got == [[expected] * 2] * 2, (background, with_table, at, c.prefix, c.floats)
    assert_clean_exit(drawing_server)


@every_depth
def test_a_clear_covers_the_clip_list_counted_from_the_bottom(drawing_server):
    c = PexClient(drawing_server)
    depth = c.x.root_depth
    window = c.x.create_window(c.x.root, 3, 2, WIDTH, HEIGHT, klass=1, values=[(CW_BACK_PIXEL, 7)])
    c.x.call(MAP_WINDOW, 0, c.x.pack("I", window))
    for drawable in (filled_pixmap(c, depth), window):
        # Device rows 1-3 (the bottom three), columns 2-5; an inverted one is left
        # out and one reaching past the drawable is cut at its edge.
        clip = [(2, 1, 5, 3), (9, 5, 8, 6), (12, 10, 40, 90)]
        cleared(c, drawable, {"clipList": clip, "backgroundColour": (1, 1.0, 1.0, 1.0)})
        expect = [[CUBE_WHITE if (2 <= x <= 5 and HEIGHT - 3 <= y <= HEIGHT - 1) or (x >= 12 and y <= HEIGHT - 10) else 7
                   for x in range(WIDTH)] for y in range(HEIGHT)]
        assert pixels(c, drawable, depth) == expect
        rid = c.create_renderer(drawable, {"backgroundColour": (1, 0.0, 0.0, 0.0)})
        c.call("BeginRendering", rid, drawable)  # clearImage 0: nothing is drawn
        assert pixels(c, drawable, depth) == expect
    assert_clean_exit(drawing_server)


IDENTITY16 = (1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0)


def test_a_clip_list_changed_while_rendering_stays_within_the_viewport(drawing_server):
    """A polyline running far past NPC 0..1 under a view without clipping is
    cut at the viewport's edge, also after the clip list changes while
    rendering (the new clip list joins the viewport, it does not replace
    it)."""
    c = PexClient(drawing_server)
    depth = c.x.root_depth
    views = make_table(c, 9, [[(0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0) + IDENTITY16 + IDENTITY16]], start=1)
    line = c.output_command(85, "", tail=c.floats_of([-1.0, 0.4, 0.0, 2.0, 0.4, 0.0]))
    commands = [c.output_command(65, "hxx", 1), line]
    images = []
    for clip_list in (None, [(0, 0, WIDTH - 1, HEIGHT - 1)], [(0, 0, WIDTH - 1, HEIGHT - 1), (6, 0, 9, 3)]):
        pixmap = filled_pixmap(c, depth)
        rid = c.create_renderer(pixmap, {"viewTable": views, "viewport": (4, 2, 0.0, 12, 10, 1.0, 0)})
        c.call("BeginRendering", rid, pixmap)
        if clip_list is not None:
            mask, body = c.renderer_values({"clipList": clip_list})
            c.call("ChangeRenderer", rid, mask, tail=body)
        c.render(rid, commands)
        c.call("EndRendering", rid, 1)
        images.append(pixels(c, pixmap, depth))
    drawn = {(x, y) for y, row in enumerate(images[0]) for x, v in enumerate(row) if v != 7}
    assert drawn and all(4 <= x < 12 and 2 <= y < 10 for x, y in drawn), sorted(drawn)
    assert images[1] == images[0] and images[2] == images[0]
    assert_clean_exit(drawing_server)


def test_the_pipeline_context_chooses_the_approximation_and_goes_with_its_free(server):
    for c in every_form(server):
        pixmap = filled_pixmap(c, c.x.root_depth)
        approx = make_table(c, 12, [[(1, 1, 5, 5, 5, 0, 1, 6, 36, 1.0, 1.0, 1.0, 16)],
                                    [(1, 1, 1, 1, 1, 0, 1, 2, 4, 1.0, 1.0, 1.0, 200)]])
        pc = c.new_id()
        mask, values = c.pc_values({"colourApproxIndex": 1})
        c.call("CreatePipelineContext", pc, *mask, tail=values)
        rid = cleared(c, pixmap, {"pipelineContext": pc, "colourApproxTable": approx,
                                  "backgroundColour": (1, 1.0, 0.0, 1.0)})
        assert pixels(c, pixmap, c.x.root_depth) == [[200 + 1 + 4] * WIDTH] * HEIGHT
        assert c.renderer_attributes(rid, 1)["pipelineContext"] == pc
        c.call("FreePipelineContext", pc)
        assert c.renderer_attributes(rid, 1)["pipelineContext"] == 0
        c.call("BeginRendering", rid, pixmap)  # the default attributes: approximation entry 0
        assert pixels(c, pixmap, c.x.root_depth) == [[cube(1, 0, 1)] * WIDTH] * HEIGHT
    assert_clean_exit(server)


DEFAULTS = {
    "pipelineContext": 0, "currentPath": [], "markerBundle": 0, "textBundle": 0, "lineBundle": 0,
    "interiorBundle": 0, "edgeBundle": 0, "viewTable": 0, "colourTable": 0, "depthCueTable": 0, "lightTable": 0,
    "colourApproxTable": 0, "patternTable": 0, "textFontTable": 0, "highlightIncl": 0, "highlightExcl": 0,
    "invisibilityIncl": 0, "invisibilityExcl": 0, "rendererState": 0, "hlhsrMode": 1,
    "npcSubvolume": (0.0, 0.0, 0.0, 1.0, 1.0, 1.0), "viewport": (0, 0, 0.0, 0, 0, 1.0, 1), "clipList": [],
    "pickIncl": 0, "pickExcl": 0, "pickStartPath": [], "backgroundColour": (0, 0), "clearImage": 0, "clearZ": 1,
    "echoMode": 0,
}
TABLE_ITEMS = [("markerBundle", 2), ("textBundle", 3), ("lineBundle", 1), ("interiorBundle", 4),
               ("edgeBundle", 5), ("viewTable", 9), ("colourTable", 8), ("depthCueTable", 11), ("lightTable", 10),
               ("colourApproxTable", 12), ("patternTable", 6), ("textFontTable", 7)]
NAME_SET_ITEMS = ["highlightIncl", "highlightExcl", "invisibilityIncl", "invisibilityExcl", "pickIncl", "pickExcl"]


def test_renderer_attributes_are_kept_and_read_back(server):
    for c in every_form(server):
        rid = c.create_renderer(c.x.root)
        assert c.renderer_attributes(rid) == DEFAULTS
        parent, child = c.create_structure(), c.create_structure()
        c.store(parent, [c.output_command(1, "hxx", 3), c.output_command(75, "I", child)])
        pc = c.new_id()
        c.call("CreatePipelineContext", pc, 0, 0, 0)
        values = {name: make_table(c, table_type) for name, table_type in TABLE_ITEMS}
        for name in NAME_SET_ITEMS:
            values[name] = c.new_id()
            c.call("CreateNameSet", values[name])
        values.update({
            "pipelineContext": pc, "hlhsrMode": 1, "npcSubvolume": (0.25, 0.0, -1.0, 0.75, 0.5, 2.0),
            "viewport": (10, -20, 0.5, 300, 200, 0.75, 0), "clipList": [(0, 0, 9, 9), (-5, 3, 20, 30)],
            "pickStartPath": [(parent, 2), (child, 0)], "backgroundColour": (1, 0.25, 0.5, 1.0),
            "clearImage": 1, "clearZ": 0, "echoMode": 2,
        })
        c.change_renderer(rid, values)
        expect = dict(DEFAULTS, **values)
        assert c.renderer_attributes(rid) == expect
        for colour in [(0, 9), (5, 1, 2, 3), (6, 100, 200, 300), (4, 0.5, 0.25, 0.125)]:
            c.change_renderer(rid, {"backgroundColour": colour, "clearZ": 1})
            assert c.renderer_attributes(rid, (1 << 26) | (1 << 28)) == {"backgroundColour": colour, "clearZ": 1}
        # Not settable: the current path and the state stay as they are.
        c.change_renderer(rid, {"currentPath": [(1, 2), (3, 4)], "rendererState": 1})
        assert c.renderer_attributes(rid, 0x40002) == {"currentPath": [], "rendererState": 0}
        dynamics = c.call("GetRendererDynamics", rid)
        assert c.fields("III", dynamics) == (0, 0, 0)
        # 0 sets an item back to none.
        c.change_renderer(rid, {"pipelineContext": 0, "colourTable": 0, "pickIncl": 0})
        assert c.renderer_attributes(rid, (1 << 0) | (1 << 8) | (1 << 23)) == \
            {"pipelineContext": 0, "colourTable": 0, "pickIncl": 0}
        c.call("FreeRenderer", rid)
        assert c.error("GetRendererDynamics", rid) == ("Renderer", rid)
    assert_clean_exit(server)


def current_path(c, rid):
    return c.renderer_attributes(rid, 2)["currentPath"]


def test_the_current_path_counts_the_commands_of_each_structure_level(server):
    for c in every_form(server):
        rid = c.create_renderer(c.x.root)
        child = c.create_structure()
        marker = c.output_command(1, "hxx", 3)
        # Idle: commands and structure levels are ignored.
        c.call("BeginStructure", rid, 7)
        c.render(rid, [marker])
        assert current_path(c, rid) == []
        c.call("BeginRendering", rid, c.x.root)
        commands = [build(c, row, child) for row in ROWS]
        c.render(rid, commands)
        assert current_path(c, rid) == []
        c.call("BeginStructure", rid, 7)
        c.render(rid, [marker] * 3)
        assert current_path(c, rid) == [(7, 3)]
        c.call("BeginStructure", rid, 8)
        c.render(rid, [marker] * 2)
        assert current_path(c, rid) == [(7, 4), (8, 2)]
        c.call("EndStructure", rid)
        # Every output command counts, the implementation-specific one too.
        c.render(rid, commands)
        assert current_path(c, rid) == [(7, 4 + len(ROWS))]
        # Names 1 and 2 in an invisibility filter hide the primitives, not
        # the attributes.
        names = c.new_id()
        c.call("CreateNameSet", names)
        c.call("ChangeNameSet", names, 0, tail=c.card32s([1]))
        c.change_renderer(rid, {"invisibilityIncl": names})
        c.call("BeginStructure", rid, 9)
        c.render(rid, commands)
        assert current_path(c, rid)[-1] == (9, sum(1 for row in ROWS if not 79 <= row[1] <= 103))
        c.call("EndStructure", rid)
        c.call("EndStructure", rid)
        assert current_path(c, rid) == []
        c.call("EndRendering", rid, 0)
    assert_clean_exit(server)


def test_a_command_that_cannot_be_rendered_stops_the_request_with_its_count(server):
    for c in every_form(server):
        rid = c.create_renderer(c.x.root)
        c.call("BeginRendering", rid, c.x.root)
        c.call("BeginStructure", rid, 1)
        marker = c.output_command(1, "hxx", 3)
        zero = c.output_command(0, "")
        packets = c.outcomes(c.send("RenderOutputCommands", rid, 3, tail=marker + marker + zero))
        assert len(packets) == 1 and packets[0][0] == 0
        assert c.error_name(packets[0][1]) == "OutputCommand"
        assert c.unpack("IxxxxHH", packets[0], 4) == (rid, 0, 2)
        assert current_path(c, rid) == [(1, 2)]
        # The commands before a malformed one run; a list that does not hold
        # its commands runs none.
        ran = 2
        for row in MALFORMED:
            name, resource, oc_type, done = output_command_error(c, rid, [marker, malformed(c, row)])
            assert (name, resource, oc_type) == ("OutputCommand", rid, row[1]) and done in (0, 1), row[0]
            ran += done
        assert current_path(c, rid) == [(1, ran)]
        # A structure that does not exist: the Structure error, nothing run.
        missing = c.new_id()
        assert c.error("RenderOutputCommands", rid, 2, tail=marker + c.output_command(75, "I", missing)) == \
            ("Structure", missing)
        assert current_path(c, rid) == [(1, ran)]
    assert_clean_exit(server)


def output_command_error(c, rid, commands):
    packets = c.outcomes(c.send("RenderOutputCommands", rid, len(commands), tail=b"".join(commands)))
    assert len(packets) == 1 and packets[0][0] == 0, packets
    packet = packets[0]
    resource, = c.unpack("I", packet, 4)
    oc_type, done = c.unpack("HH", packet, 12)
    return c.error_name(packet[1]), resource, oc_type, done


def test_render_network_clears_and_ends_rendering_on_every_exit(server):
    for c in every_form(server):
        depth = c.x.root_depth
        pixmap = filled_pixmap(c, depth)
        rid = c.create_renderer(pixmap, {"clearImage": 1, "backgroundColour": (1, 0.0, 1.0, 0.0)})
        root = c.create_structure()
        # The polyline lies behind the clip volume (z = 2): only the clear shows.
        c.store(root, [c.output_command(1, "hxx", 3), c.output_command(85, "", tail=c.floats_of([0, 0, 2, 1, 1, 2]))])
        c.call("RenderNetwork", rid, pixmap, root)
        assert pixels(c, pixmap, depth) == [[cube(0, 1, 0)] * WIDTH] * HEIGHT
        assert c.renderer_attributes(rid, 1 << 18) == {"rendererState": 0}
        missing = c.new_id()
        # The structure is looked up before the drawable.
        assert c.error("RenderNetwork", rid, missing, missing) == ("Structure", missing)
        assert c.error("RenderNetwork", rid, missing, root) == ("BadDrawable", missing)
        c.call("BeginRendering", rid, pixmap)
        assert c.error("RenderNetwork", rid, missing, root) == ("BadDrawable", missing)
        # A failed lookup leaves the running rendering its drawable.
        c.render(rid, [c.output_command(1, "hxx", 3)])
        c.call("RenderNetwork", rid, pixmap, root)
        assert c.renderer_attributes(rid, 1 << 18) == {"rendererState": 0}
        # RenderElements and AccumulateState over the same structure.
        c.call("BeginRendering", rid, pixmap)
        for first, last in [((2, 0), (0, 0)), ((0, 0), (0, 0)), ((1, -5), (2, 9))]:
            c.call("RenderElements", rid, root, *first, *last)
        assert c.error("RenderElements", rid, root, 3, 0, 0, 0) == ("BadValue", 0)
        c.call("AccumulateState", rid, 1, tail=c.card32s([root, 2]))
        assert current_path(c, rid) == []
    assert_clean_exit(server)


def test_accumulate_state_follows_the_network(server):
    for c in every_form(server):
        rid = c.create_renderer(c.x.root)
        top, middle, leaf = c.create_structure(), c.create_structure(), c.create_structure()
        c.store(top, [c.output_command(1, "hxx", 3), c.output_command(75, "I", middle)])
        c.store(middle, [c.output_command(75, "I", leaf)])
        c.store(leaf, [c.output_command(22, "hxx", 2)])
        c.call("BeginRendering", rid, c.x.root)
        good = [(top, 2), (middle, 1), (leaf, 1)]
        c.call("AccumulateState", rid, 3, tail=b"".join(c.pack("II", *p) for p in good))
        for path in [[(top, 1), (middle, 1)], [(middle, 1), (top, 2)], [(top, 2), (middle, 2)],
                     [(top, 2), (leaf, 1)], [(top, 9)]]:
            tail = b"".join(c.pack("II", *p) for p in path)
            assert c.error("AccumulateState", rid, len(path), tail=tail) == ("Path", 0), path
        missing = c.new_id()
        assert c.error("AccumulateState", rid, 1, tail=c.pack("II", missing, 0)) == ("Structure", missing)
        assert c.error("AccumulateState", rid, 2, tail=c.pack("II", top, 0)) == ("BadLength", 0)
    assert_clean_exit(server)


def test_refusals(server):
    for c in every_form(server):
        x = c.x
        root, depth = x.root, x.root_depth
        rid = c.create_renderer(root)
        marker_table, colour_table = make_table(c, 2), make_table(c, 8)
        bitmap = create_pixmap(x, 1, 4, 4)
        input_only = x.create_window(root, 0, 0, 4, 4, klass=2)
        gone = create_pixmap(x, depth, 4, 4)
        gone_renderer = c.create_renderer(gone)
        c.call("BeginRendering", gone_renderer, gone)
        x.call(FREE_PIXMAP, 0, x.pack("I", gone))
        window = x.create_window(root, 0, 0, 4, 4, klass=1, values=[(CW_BACK_PIXEL, 1)])
        window_renderer = c.create_renderer(window)
        x.call(DESTROY_WINDOW, 0, x.pack("I", window))
        _, pc_values = c.pc_values({})
        missing = x.new_id()
        new_id = c.new_id()
        names = c.new_id()
        c.call("CreateNameSet", names)
        s = c.create_structure()
        cases = [
            ("an InputOnly window", "CreateRenderer", (new_id, input_only, 0), b"", ("BadMatch", input_only)),
            ("no drawable", "CreateRenderer", (new_id, missing, 0), b"", ("BadDrawable", missing)),
            ("an id in use", "CreateRenderer", (rid, root, 0), b"", ("BadIDChoice", rid)),
            ("a depth the renderer's GCs are not of", "BeginRendering", (rid, bitmap), b"", ("BadMatch", bitmap)),
            ("an InputOnly window", "BeginRendering", (rid, input_only), b"", ("BadMatch", input_only)),
            ("a freed pixmap", "BeginRendering", (rid, gone), b"", ("BadDrawable", gone)),
            ("drawing after the pixmap went", "RenderOutputCommands", (gone_renderer, 0), b"", ("BadDrawable", gone)),
            ("a structure level after it went", "BeginStructure", (gone_renderer, 1), b"", ("BadDrawable", gone)),
            ("a destroyed window", "RenderOutputCommands", (window_renderer, 0), b"", ("BadDrawable", window)),
            ("another depth", "RenderNetwork", (rid, bitmap, s), b"", ("BadMatch", bitmap)),
            ("no renderer", "BeginRendering", (missing, root), b"", ("Renderer", missing)),
            ("renderer 0", "FreeRenderer", (0,), b"", ("Renderer", 0)),
            ("no structure", "RenderElements", (rid, missing, 0, 0, 2, 0), b"", ("Structure", missing)),
        ]
        for bit, value, expected in [
                (8, marker_table, ("LookupTable", marker_table)),  # a marker bundle as the colour table
                (2, colour_table, ("LookupTable", colour_table)),
                (8, missing, ("LookupTable", missing)),
                (14, missing, ("NameSet", missing)),
                (0, missing, ("PipelineContext", missing)),
                (14, marker_table, ("NameSet", marker_table))]:
            cases.append(("item %d" % bit, "ChangeRenderer", (rid, 1 << bit), c.pack("I", value), expected))
        for name, value in [("npcSubvolume", (0.5, 0.0, 0.0, 0.5, 1.0, 1.0)), ("npcSubvolume", (0, 0, 1, 1, 1, 0)),
                            ("viewport", (10, 10, 0.0, 10, 20, 1.0, 0)), ("viewport", (0, 30, 0.0, 10, 20, 1.0, 0)),
                            ("viewport", (0, 0, 1.0, 10, 20, 0.0, 0))]:
            mask, body = c.renderer_values({name: value})
            cases.append((name, "ChangeRenderer", (rid, mask), body, ("BadValue", 0)))
        mask, body = c.renderer_values({"pickStartPath": [(s, 0), (s, 0)]})
        cases.append(("a start path off the network", "ChangeRenderer", (rid, mask), body, ("Path", 0)))
        mask, body = c.renderer_values({"pickStartPath": [(missing, 0)]})
        cases.append(("a start path's structure", "ChangeRenderer", (rid, mask), body, ("Structure", missing)))
        cases.append(("a colour type outside 0-6", "ChangeRenderer", (rid, 1 << 26), c.pack("hxx", 9), ("ColorType", 0)))
        cases.append(("a clip list longer than the request", "ChangeRenderer", (rid, 1 << 22), c.pack("Ihhhh", 2, 0, 0, 1, 1),
                      ("BadLength", 0)))
        cases.append(("a missing attribute", "CreateRenderer", (new_id, root, 1 << 19), b"", ("BadLength", 0)))
        for what, request, values, tail, expected in cases:
            before = c.renderer_attributes(rid)
            assert c.error(request, *values, tail=tail) == expected, what
            # A refused list changes nothing.
            assert c.renderer_attributes(rid) == before, what
        # The id stays free after every refused CreateRenderer.
        assert c.create_renderer(root, rid=new_id) == new_id
        # A refused attribute list leaves the items before it alone.
        pc = c.new_id()
        c.call("CreatePipelineContext", pc, 0, 0, 0, tail=pc_values)
        c.change_renderer(rid, {"pipelineContext": pc})
        mask, body = c.renderer_values({"pipelineContext": missing, "hlhsrMode": 1})
        assert c.error("ChangeRenderer", rid, mask, tail=body) == ("PipelineContext", missing)
        assert c.renderer_attributes(rid, 1)["pipelineContext"] == pc
        # An id taken again by a pixmap of another depth.
        pixmap = create_pixmap(x, depth, 4, 4, drawable=None)
        renderer = c.create_renderer(pixmap)
        c.call("BeginRendering", renderer, pixmap)
        x.call(FREE_PIXMAP, 0, x.pack("I", pixmap))
        x.call(53, 1, x.pack("IIHH", pixmap, root, 4, 4))  # CreatePixmap of depth 1 under the same id
        assert c.error("RenderOutputCommands", renderer, 0) == ("BadMatch", pixmap)
    assert_clean_exit(server)


def test_escapes_and_text_extents_reach_renderers(server):
    for c in every_form(server):
        rid = c.create_renderer(c.x.root)
        c.call("Escape", 1, tail=c.pack("Hxx", c.floats) + c.pack("I", rid) + c.colour(1, 1.0, 0.0, 0.0))
        missing = c.new_id()
        assert c.error("Escape", 1, tail=c.pack("Hxx", c.floats) + c.pack("I", missing) + c.colour(0, 1)) == \
            ("Renderer", missing)
        strings = c.text_strings([[c.mono_encoding(b"A")]])
        through_renderer = c.call("QueryTextExtents", 0, 1, rid, 1.0, 0.0, 1.0, 0, 0, 1, tail=strings)
        fonts = make_table(c, 7)
        through_table = c.call("QueryTextExtents", 0, 1, fonts, 1.0, 0.0, 1.0, 0, 0, 1, tail=strings)
        assert through_renderer[32:] == through_table[32:]
        c.change_renderer(rid, {"textFontTable": fonts})
        assert c.call("QueryTextExtents", 0, 1, rid, 1.0, 0.0, 1.0, 0, 0, 1, tail=strings)[32:] == through_table[32:]
    assert_clean_exit(server)
