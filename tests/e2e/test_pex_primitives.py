"""PEX primitives on the screen through the real binary, for clients of both
byte orders: polylines, markers, stroke and annotation text and cell arrays
rendered immediately and from stored networks must equal, byte for byte of
GetImage, the core drawing (PolyLine, PolyPoint, PolyArc) of the device
points a float32 model of the pipeline computes (pex_device_model).  Also
the metamorphic equalities (immediate = stored = network; a cell array = the
polyline set of its grid lines), hostile floats that must leave the server
serving, and stored elements that rendering must not change."""

import pytest

from pex_device_model import F, IDENTITY, Pipeline, cell_grid, clip_polyline, device, matrix, near_tie, transform
from monitor_picture import snapshot
from pex_font_files import write_font
from pex_wire import PexClient, assert_clean_exit
from x_drawing import FOREGROUND, create_gc, create_pixmap, fill, get

W, H = 64, 48
BLACK, RED, GREEN = 16, 21, 46  # the default colour cube: (0,0,0), (1,0,0), (0,1,0)
POLY_POINT, POLY_LINE, POLY_ARC = 64, 65, 68
FORMS = [b"l", b"B"]
LINE_WIDTH = 0x10


def cube(r, g, b):
    return int(r * 5) + 6 * int(g * 5) + 36 * int(b * 5) + 16


# Output commands.
def oc_polyline(c, points, oc_type=85):
    return c.output_command(oc_type, "", tail=c.floats_of([v for p in points for v in p]))


def oc_polyline_set(c, lists):
    tail = b"".join(c.pack("I", len(points)) + c.floats_of([v for p in points for v in p]) for points in lists)
    return c.output_command(87, "hHI", 1, 0, len(lists), tail=tail)


def oc_marker(c, points, oc_type=79):
    return c.output_command(oc_type, "", tail=c.floats_of([v for p in points for v in p]))


def oc_colour(c, oc_type, rgb):
    return c.output_command(oc_type, "", tail=c.colour(1, *rgb))


def oc_local(c, m):
    return c.output_command(57, "Hxx16F", 2, *[float(v) for v in m.flatten()])


def oc_float(c, oc_type, value):
    return c.output_command(oc_type, "F", value)


def oc_short(c, oc_type, value):
    return c.output_command(oc_type, "hxx", value)


class Scene:
    """A renderer on one pixmap and a core GC on a second one, both black."""

    def __init__(self, c):
        self.c = c
        depth = c.x.root_depth
        self.target = create_pixmap(c.x, depth, W, H)
        self.reference = create_pixmap(c.x, depth, W, H)
        self.gc = create_gc(c.x, self.reference, [(FOREGROUND, BLACK)])
        fill(c.x, self.reference, self.gc, [(0, 0, W, H)])
        self.rid = c.create_renderer(self.target, {"backgroundColour": (1, 0.0, 0.0, 0.0), "clearImage": 1})

    def render(self, commands):
        self.c.call("BeginRendering", self.rid, self.target)
        self.c.render(self.rid, commands)
        self.c.call("EndRendering", self.rid, 1)
        return self.image(self.target)

    def image(self, drawable):
        return get(self.c.x, drawable, 2, 0, 0, W, H)[2]

    def pen(self, pixel, width=0):
        self.c.x.call(56, 0, self.c.x.pack("IIII", self.gc, FOREGROUND | LINE_WIDTH, pixel, width))

    def lines(self, runs):
        for run in runs:
            self.c.x.call(POLY_LINE, 0, self.c.x.pack("II", self.reference, self.gc) +
                          b"".join(self.c.x.pack("hh", *p) for p in run))

    def points(self, points):
        self.c.x.call(POLY_POINT, 0, self.c.x.pack("II", self.reference, self.gc) +
                      b"".join(self.c.x.pack("hh", *p) for p in points))

    def arcs(self, arcs):
        self.c.x.call(POLY_ARC, 0, self.c.x.pack("II", self.reference, self.gc) +
                      b"".join(self.c.x.pack("hhHHhh", *a) for a in arcs))

    def expected(self):
        return self.image(self.reference)


TILTED = matrix([[0.8, -0.3, 0, 0.12], [0.25, 0.9, 0, 0.03], [0, 0, 1, 0], [0, 0, 0, 1]])
PERSPECTIVE = matrix([[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0.31, 0.17, 0, 1.07]])

# (what, local transform, modelling polylines): inside, crossing out and back
# (one list becomes two), entirely outside (nothing), on the plane x = w.
POLYLINES = [
    ("inside", IDENTITY, [[(0.11, 0.13, 0.2), (0.52, 0.73, 0.4), (0.83, 0.22, 0.6)]]),
    ("tilted", TILTED, [[(0.11, 0.13, 0.2), (0.52, 0.73, 0.4), (0.83, 0.22, 0.6)]]),
    ("perspective", PERSPECTIVE, [[(0.07, 0.09, 0.5), (0.93, 0.61, 0.5), (0.41, 0.87, 0.5)]]),
    ("leaves and re-enters", IDENTITY, [[(0.11, 0.42, 0.5), (1.37, 0.48, 0.5), (0.21, 0.87, 0.5)]]),
    ("outside", IDENTITY, [[(1.21, 0.13, 0.5), (1.62, 0.73, 0.5)], [(0.12, 0.33, 1.7), (0.7, 0.2, 1.4)]]),
    ("through the corner", TILTED, [[(-0.37, -0.21, 0.5), (1.29, 1.13, 0.5)]]),
    ("cut at the near plane", PERSPECTIVE, [[(0.31, 0.27, 0.5), (0.62, 0.41, -3.0)]]),
    ("behind the eye", matrix([[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0.5, 1]]),
     [[(0.31, 0.27, -2.5), (0.62, 0.41, -3.0)]]),
]


@pytest.mark.parametrize("order", FORMS)
def test_polylines_equal_the_core_drawing_of_the_model_points(server, order):
    c = PexClient(server, order)
    for what, local, polylines in POLYLINES:
        scene = Scene(c)
        model = Pipeline(W, H, local)
        assert not near_tie(model, [p for line in polylines for p in line if abs(p[2]) < 1]), what
        got = scene.render([oc_colour(c, 25, (1, 0, 0)), oc_local(c, local)] +
                           [oc_polyline(c, line) for line in polylines])
        scene.pen(RED)
        for line in polylines:
            scene.lines(model.polyline(line))
        assert got == scene.expected(), what
        assert (bytes([RED]) in got) == (what not in ("outside", "behind the eye")), what
    assert_clean_exit(server)


def marker_reference(scene, model, marker_type, scale, points):
    """The core drawing of markers at the model's device points."""
    centres = [model.device(q) for q in model.clip_points(points)]
    if marker_type == 1:
        scene.points(centres)
    elif marker_type == 4:
        r, d = int(scale), int(2 * scale)
        scene.arcs([(x - r, y - r, d, d, 0, 360 * 64) for x, y in centres])
    else:
        k = 0.7071
        shapes = {2: [((-1, 0), (1, 0)), ((0, -1), (0, 1))],
                  3: [((-1, 0), (1, 0)), ((0, -1), (0, 1)), ((-k, -k), (k, k)), ((k, -k), (-k, k))],
                  5: [((-1, -1), (1, 1)), ((1, -1), (-1, 1))]}[marker_type]
        for x, y in centres:
            m = matrix([[scale, 0, 0, x], [0, scale, 0, y], [0, 0, 1, 0], [0, 0, 0, 1]])
            scene.lines([[device(m, (p[0], p[1], 0, 1), round_=False) for p in segment] for segment in shapes])


MARKER_POINTS = [(0.11, 0.13, 0.5), (0.52, 0.73, 0.5), (0.83, 0.29, 0.5), (1.3, 0.5, 0.5), (0.995, 0.61, 0.5)]


@pytest.mark.parametrize("order", FORMS)
def test_markers_of_every_type_equal_the_core_drawing(server, order):
    c = PexClient(server, order)
    for marker_type, scale in [(1, 1.0), (2, 3.5), (3, 4.25), (4, 2.5), (4, 5.0), (5, 3.0), (7, 3.0)]:
        for local in (IDENTITY, TILTED):
            scene = Scene(c)
            model = Pipeline(W, H, local)
            got = scene.render([oc_colour(c, 4, (0, 1, 0)), oc_short(c, 1, marker_type), oc_float(c, 2, scale),
                                oc_local(c, local), oc_marker(c, MARKER_POINTS)])
            scene.pen(GREEN)
            if marker_type != 7:  # an unknown type draws nothing
                marker_reference(scene, model, marker_type, scale, MARKER_POINTS)
            assert got == scene.expected(), (marker_type, scale)
            assert (bytes([GREEN]) in got) == (marker_type != 7)
    assert_clean_exit(server)


def oc_cell_array_2d(c, corners, dx, dy):
    return c.output_command(100, "4FII", *corners, dx, dy, tail=c.card16s([1] * (dx * dy)))


def oc_cell_array(c, p, q, r, dx, dy):
    return c.output_command(99, "9FII", *p, *q, *r, dx, dy, tail=c.card16s([1] * (dx * dy)))


CELL_ARRAYS = [  # (P, Q, R, dx, dy)
    ((0.1, 0.15, 0.5), (0.85, 0.15, 0.5), (0.1, 0.8, 0.5), 3, 2),
    ((0.12, 0.21, 0.2), (0.71, 0.37, 0.6), (0.23, 0.89, 0.4), 5, 4),
    ((0.31, 0.33, 0.5), (0.73, 0.41, 0.5), (0.27, 0.77, 0.5), 1, 1),
]


@pytest.mark.parametrize("order", FORMS)
def test_a_cell_array_is_the_polyline_set_of_its_grid_lines(server, order):
    c = PexClient(server, order)
    for p, q, r, dx, dy in CELL_ARRAYS:
        scene = Scene(c)
        model = Pipeline(W, H)
        grid = cell_grid(p, q, r, dx, dy)
        head = [oc_colour(c, 25, (1, 0, 0))]
        got = scene.render(head + [oc_cell_array(c, p, q, r, dx, dy)])
        assert got == scene.render(head + [oc_polyline_set(c, grid)])
        scene.pen(RED)
        for line in grid:
            scene.lines(model.polyline(line))
        assert got == scene.expected(), (dx, dy)
    # The 2D form: corners (x0, y0) and (x1, y1); an empty row draws the outline.
    scene = Scene(c)
    head = [oc_colour(c, 25, (1, 0, 0))]
    flat = ((0.1, 0.15, 0.5), (0.85, 0.15, 0.5), (0.1, 0.8, 0.5))
    assert scene.render(head + [oc_cell_array_2d(c, (0.1, 0.15, 0.85, 0.8), 3, 2)]) == \
        scene.render(head + [oc_cell_array(c, *flat, 3, 2)])
    assert scene.render(head + [oc_cell_array_2d(c, (0.1, 0.15, 0.85, 0.8), 0, 7)]) == \
        scene.render(head + [oc_cell_array(c, *flat, 1, 1)])
    assert_clean_exit(server)


# Stroke text with fixture fonts: the default font's A is one diagonal
# stroke, B a box, 60 a space (no strokes); a second font draws A flat.
SLASH = (70.0, [[(0, 0), (70, 100)]])
BOX = (50.0, [[(0, 0), (40, 0), (40, 60), (0, 60), (0, 0)]])
SPACE = (30.0, [])
FLAT = (60.0, [[(0, 50), (60, 50)]])


@pytest.fixture
def fonts(corvane, tmp_path):
    directory = tmp_path / "pexfonts"
    directory.mkdir()
    write_font(directory / "Roman_M.pho", "Roman_M", {42: BOX, 60: SPACE, 65: SLASH, 66: BOX}, top=100.0,
               bottom=-20.0)
    write_font(directory / "Other.pho", "Other", {42: FLAT, 65: FLAT}, top=100.0, bottom=-20.0)
    # Too few slots for a default glyph: a code without a glyph is skipped.
    write_font(directory / "Small.pho", "Small", {10: SLASH}, slots=40, top=100.0, bottom=-20.0)
    return corvane(env={"PEX_FONTPATH": str(directory)})


def text_runs(model, glyphs, origin, height, expansion=1.0, spacing=0.0):
    """The device runs of a string along path right with up (0, 1): each
    glyph's strokes through its character matrix, mcToCc x M x T x E."""
    h = F(abs(height)) / F(100)
    M = matrix([[h, 0, 0, origin[0]], [0, h, 0, origin[1]], [0, 0, 1, 0], [0, 0, 0, 1]])
    Mc = model.mc_to_cc @ M
    runs, x = [], F(0)
    for advance, strokes in glyphs:
        C = Mc.copy()
        for i in range(4):
            C[i, 3] = Mc[i, 0] * x + Mc[i, 1] * F(0) + Mc[i, 3]
            C[i, 0] = Mc[i, 0] * F(expansion)
        for stroke in strokes:
            cc = [transform(C, p) for p in stroke]
            runs += [[model.device(q) for q in run] for run in clip_polyline(cc)]
        x = (x + F(advance) * F(abs(expansion))) + F(100) * F(spacing)
    return runs


def oc_text2d(c, origin, strings):
    return c.output_command(82, "FFHxx", *origin, len(strings),
                            tail=b"".join(c.mono_encoding(codes, character_set=cs) for codes, cs in strings))


def oc_text(c, origin, v1, v2, strings):
    return c.output_command(81, "9FHxx", *origin, *v1, *v2, len(strings),
                            tail=b"".join(c.mono_encoding(codes, character_set=cs) for codes, cs in strings))


@pytest.mark.parametrize("order", FORMS)
def test_stroke_text_equals_the_core_drawing_of_its_glyph_strokes(fonts, order):
    c = PexClient(fonts, order)
    other = c.open_font("Other")
    table = c.new_id()
    c.call("CreateLookupTable", c.x.root, table, 7)
    c.call("SetTableEntries", table, 1, 1, tail=c.lut_entries(7, [[[c.open_font("Roman_M"), other,
                                                                          c.open_font("Small")]]]))
    # Character set 4 is outside the group of three and reads as 1; code 90
    # has no glyph and draws the default glyph (a box), except in the font
    # without a default glyph's slot.
    cases = [  # (what, strings, glyphs, origin, height, expansion, spacing)
        ("plain", [([65, 66], 1)], [SLASH, BOX], (0.15, 0.3), 0.25, 1.0, 0.0),
        ("spaced and expanded", [([65, 60, 66], 1)], [SLASH, SPACE, BOX], (0.05, 0.41), 0.2, 1.5, 0.1),
        ("second font", [([65], 2), ([66], 1)], [FLAT, BOX], (0.12, 0.52), 0.3, 1.0, 0.0),
        ("set out of range, default glyph", [([65, 90], 4)], [SLASH, BOX], (0.21, 0.17), 0.22, 1.0, 0.0),
        ("no default glyph", [([10, 90, 10], 3)], [SLASH, SLASH], (0.21, 0.17), 0.22, 1.0, 0.0),
        ("clipped at the right", [([66, 66, 66, 66], 1)], [BOX] * 4, (0.93, 0.2), 0.27, 1.0, 0.0),
    ]
    for what, strings, glyphs, origin, height, expansion, spacing in cases:
        scene = Scene(c)
        c.change_renderer(scene.rid, {"textFontTable": table})
        model = Pipeline(W, H)
        head = [oc_colour(c, 11, (1, 0, 0)), oc_float(c, 12, height), oc_float(c, 8, expansion),
                oc_float(c, 9, spacing)]
        got = scene.render(head + [oc_text2d(c, origin, strings)])
        scene.pen(RED)
        scene.lines(text_runs(model, glyphs, origin, height, expansion, spacing))
        assert got == scene.expected(), what
        assert bytes([RED]) in got, what
        # Text in the plane of (1, 0, 0) and (0, 1, 0) at z = 0 is Text2D.
        assert scene.render(head + [oc_text(c, origin + (0.0,), (1, 0, 0), (0, 1, 0), strings)]) == got, what
        if what == "second font":
            # The table's reference keeps a closed font drawing.
            c.call("CloseFont", other)
            assert scene.render(head + [oc_text2d(c, origin, strings)]) == got
    # A zero up vector is (0, 1); parallel direction vectors draw in the xy
    # plane through the modelling origin.
    scene = Scene(c)
    head = [oc_colour(c, 11, (1, 0, 0)), oc_float(c, 12, 0.25)]
    upright = scene.render(head + [oc_text2d(c, (0.15, 0.3), [([65, 66], 1)])])
    assert scene.render(head + [c.output_command(13, "FF", 0.0, 0.0), oc_text2d(c, (0.15, 0.3), [([65, 66], 1)])]) \
        == upright
    assert scene.render(head + [oc_text(c, (0.4, 0.4, 0.0), (1, 0, 0), (2, 0, 0), [([65, 66], 1)])]) == \
        scene.render(head + [oc_text2d(c, (0.0, 0.0), [([65, 66], 1)])])
    assert_clean_exit(fonts)


def scene_commands(c, character_set=1):
    return [oc_colour(c, 25, (1, 0, 0)), oc_polyline(c, [(0.11, 0.13, 0.2), (0.52, 0.73, 0.4), (1.4, 0.22, 0.6)]),
            oc_colour(c, 4, (0, 1, 0)), oc_short(c, 1, 2), oc_float(c, 2, 3.5), oc_marker(c, MARKER_POINTS),
            oc_colour(c, 11, (1, 1, 0)), oc_float(c, 12, 0.15),
            oc_text2d(c, (0.1, 0.55), [([72, 105, 33], character_set)]),
            oc_colour(c, 25, (0, 0, 1)), oc_cell_array(c, *CELL_ARRAYS[1])]


@pytest.mark.parametrize("order", FORMS)
def test_immediate_stored_and_network_rendering_draw_alike(server, order):
    """With the generated Roman_M; the stored text has character set 0, read
    as 1 while rendering and fetched back unchanged."""
    c = PexClient(server, order)
    scene = Scene(c)
    immediate = scene.render(scene_commands(c))
    assert bytes([RED]) in immediate and bytes([cube(1, 1, 0)]) in immediate
    stored = scene_commands(c, character_set=0)
    child = c.create_structure()
    c.store(child, stored)
    parent = c.create_structure()
    c.store(parent, [c.output_command(75, "I", child)])
    for root in (child, parent):
        c.call("RenderNetwork", scene.rid, scene.target, root)
        assert scene.image(scene.target) == immediate
    c.call("BeginRendering", scene.rid, scene.target)
    c.call("RenderElements", scene.rid, child, 0, 1, 0, len(stored))
    c.call("EndRendering", scene.rid, 1)
    assert scene.image(scene.target) == immediate
    c.call("BeginRendering", scene.rid, scene.target)
    c.render(scene.rid, [c.output_command(75, "I", parent)])
    c.call("EndRendering", scene.rid, 1)
    assert scene.image(scene.target) == immediate
    assert c.fetch(child) == stored
    assert_clean_exit(server)


def test_a_deep_network_is_walked_to_its_end(server):
    """A chain of structures as deep as the store allows, the polyline at the
    bottom: drawn once, and the server keeps serving."""
    c = PexClient(server)
    scene = Scene(c)
    line = [oc_colour(c, 25, (1, 0, 0)), oc_polyline(c, [(0.11, 0.13, 0.2), (0.52, 0.73, 0.4)])]
    bottom = c.create_structure()
    c.store(bottom, line)
    top = bottom
    for _ in range(200):
        parent = c.create_structure()
        c.store(parent, [c.output_command(75, "I", top)])
        top = parent
    c.call("RenderNetwork", scene.rid, scene.target, top)
    assert scene.image(scene.target) == scene.render(line)
    assert_clean_exit(server)


NAN, INF = float("nan"), float("inf")


@pytest.mark.parametrize("order", FORMS)
def test_hostile_floats_leave_the_server_serving(server, order):
    c = PexClient(server, order)
    scene = Scene(c)
    line = oc_polyline(c, [(0.11, 0.13, 0.2), (0.52, 0.73, 0.4)])
    thin = scene.render([oc_colour(c, 25, (1, 0, 0)), line])
    for width in (NAN, -INF, 0.5, -3.0):
        assert scene.render([oc_colour(c, 25, (1, 0, 0)), oc_float(c, 23, width), line]) == thin, width
    widest = scene.render([oc_colour(c, 25, (1, 0, 0)), oc_float(c, 23, 1024.0), line])
    assert widest.count(bytes([RED])) > W * H // 2
    for width in (INF, 1e9, 3e38):  # limited: drawn as quickly as the widest line
        assert scene.render([oc_colour(c, 25, (1, 0, 0)), oc_float(c, 23, width), line]) == widest, width
    for marker_type in (2, 3, 4, 5):
        for scale in (NAN, INF, -INF, 1e9, -4.0, 3e38):
            scene.render([oc_short(c, 1, marker_type), oc_float(c, 2, scale), oc_marker(c, MARKER_POINTS)])
    # Vertices whose device point is not finite are left out.
    for bad in (NAN, INF, -INF, 1e30):
        got = scene.render([oc_colour(c, 25, (1, 0, 0)),
                            oc_polyline(c, [(0.11, 0.13, 0.2), (0.52, 0.73, 0.4), (bad, 0.5, 0.5)])])
        assert bytes([RED]) in got
    collapse = matrix([[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 0]])
    scene.render([oc_local(c, collapse), line, oc_marker(c, MARKER_POINTS)])
    text = oc_text2d(c, (0.1, 0.5), [([72, 105], 1)])
    for attribute in ([oc_float(c, 12, INF)], [oc_float(c, 12, NAN)], [oc_float(c, 8, 1e30)],
                      [oc_float(c, 9, INF)], [c.output_command(13, "FF", NAN, INF)],
                      [c.output_command(13, "FF", 1e-40, 0.0)]):
        scene.render(attribute + [text])
    scene.render([c.output_command(83, "6FHxx", 0.5, 0.5, 0.5, INF, NAN, 0.0, 1,
                                   tail=c.mono_encoding([72, 105])),
                  c.output_command(20, "hxx", 2),
                  c.output_command(83, "6FHxx", 0.5, 0.5, 0.5, 1e30, -1e30, 0.0, 1,
                                   tail=c.mono_encoding([72, 105]))])
    # Cell arrays: an empty row of four billion cells is its outline; a long
    # row is drawn with a capped number of cells.
    outline = scene.render([oc_cell_array_2d(c, (0.1, 0.15, 0.85, 0.8), 1, 1)])
    huge = c.output_command(100, "4FII", 0.1, 0.15, 0.85, 0.8, 0xFFFFFFFF, 0)
    assert scene.render([huge]) == outline
    scene.render([oc_cell_array_2d(c, (0.1, 0.15, 0.85, 0.8), 20000, 1)])
    assert_clean_exit(server)


def test_a_renderer_draws_into_a_window_as_the_core_does_on_the_monitor(corvane):
    """Two windows side by side: the renderer's polyline and markers in one,
    the core drawing of the model's device points in the other; the
    monitor shows the same pixels in both."""
    server = corvane(env={"CORVANE_MONITOR": "monitor.png"})
    c = PexClient(server)
    windows = []
    for x in (0, 100):
        w = c.x.create_window(c.x.root, x, 0, W, H, klass=1, values=[(0x2, BLACK)])
        c.x.call(8, 0, c.x.pack("I", w))  # MapWindow
        windows.append(w)
    rid = c.create_renderer(windows[0], {"backgroundColour": (1, 0.0, 0.0, 0.0), "clearImage": 1})
    points = [(0.11, 0.13, 0.2), (0.52, 0.73, 0.4), (1.4, 0.22, 0.6)]
    c.call("BeginRendering", rid, windows[0])
    c.render(rid, [oc_colour(c, 25, (1, 0, 0)), oc_polyline(c, points), oc_colour(c, 4, (0, 1, 0)),
                   oc_short(c, 1, 4), oc_float(c, 2, 2.5), oc_marker(c, MARKER_POINTS)])
    c.call("EndRendering", rid, 1)
    model = Pipeline(W, H)
    gc = create_gc(c.x, windows[1], [(FOREGROUND, RED)])
    for run in model.polyline(points):
        c.x.call(POLY_LINE, 0, c.x.pack("II", windows[1], gc) + b"".join(c.x.pack("hh", *p) for p in run))
    c.x.call(56, 0, c.x.pack("III", gc, FOREGROUND, GREEN))
    arcs = [(x - 2, y - 2, 5, 5, 0, 360 * 64) for x, y in (model.device(q) for q in model.clip_points(MARKER_POINTS))]
    c.x.call(POLY_ARC, 0, c.x.pack("II", windows[1], gc) + b"".join(c.x.pack("hhHHhh", *a) for a in arcs))
    assert get(c.x, windows[0], 2, 0, 0, W, H)[2] == get(c.x, windows[1], 2, 0, 0, W, H)[2]
    width, _, rgb, _ = snapshot(server)
    rows = [[rgb[3 * (y * width + x0):3 * (y * width + x0 + W)] for y in range(H)] for x0 in (0, 100)]
    assert rows[0] == rows[1]
    assert any(b"\0\0\0" != row for row in rows[0])
    assert_clean_exit(server)


def oc_annotation(c, origin, offset, codes):
    return c.output_command(83, "6FHxx", *origin, *offset, 1, tail=c.mono_encoding(codes))


def oc_annotation_2d(c, origin, offset, codes):
    return c.output_command(84, "4FHxx", *origin, *offset, 1, tail=c.mono_encoding(codes))


def test_annotation_text_is_drawn_only_when_its_origin_is_visible(fonts):
    c = PexClient(fonts)
    scene = Scene(c)
    head = [oc_colour(c, 11, (1, 0, 0)), oc_colour(c, 25, (0, 1, 0)), oc_float(c, 16, 0.2)]
    plain = scene.render(head + [oc_annotation(c, (0.3, 0.4, 0.5), (0.1, 0.05, 0.0), [65, 66])])
    assert bytes([RED]) in plain and bytes([GREEN]) not in plain
    assert scene.render(head + [oc_annotation_2d(c, (0.3, 0.4), (0.1, 0.05), [65, 66])]) == \
        scene.render(head + [oc_annotation(c, (0.3, 0.4, 0.0), (0.1, 0.05, 0.0), [65, 66])])
    # Just outside the clip volume, an offset into it does not bring it back.
    outside = scene.render(head + [oc_annotation(c, (1.01, 0.4, 0.5), (-0.5, 0.0, 0.0), [65, 66])])
    assert bytes([RED]) not in outside
    # Connected: the line from the origin to the text in the line colour.
    connected = scene.render(head + [oc_short(c, 20, 2), oc_annotation(c, (0.3, 0.4, 0.5), (0.1, 0.05, 0.0),
                                                                      [65, 66])])
    assert bytes([GREEN]) in connected
    assert all(q == GREEN for p, q in zip(plain, connected) if p != q)
    assert_clean_exit(fonts)


@pytest.mark.parametrize("order", FORMS)
def test_vertex_colours_draw_segment_by_segment_and_the_next_line_takes_the_line_colour(server, order):
    c = PexClient(server, order)
    scene = Scene(c)
    points = [(0.11, 0.13, 0.5), (0.52, 0.73, 0.5), (0.83, 0.22, 0.5)]
    colours = [(1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)]
    tail = c.pack("I", 3) + b"".join(c.floats_of(p + q) for p, q in zip(points, colours))
    plain = [(0.2, 0.9, 0.5), (0.9, 0.85, 0.5)]
    got = scene.render([oc_colour(c, 25, (1, 1, 0)), c.output_command(87, "hHI", 1, 1, 1, tail=tail),
                        oc_polyline(c, plain)])
    model = Pipeline(W, H)
    device = model.polyline(points)[0]
    for k, pixel in enumerate((RED, GREEN)):
        scene.pen(pixel)
        scene.lines([device[k:k + 2]])
    scene.pen(cube(1, 1, 0))
    scene.lines(model.polyline(plain))
    assert got == scene.expected()
    assert bytes([cube(0, 0, 1)]) not in got
    assert_clean_exit(server)
