"""PEX surfaces on the screen through the real binary, for clients of both
byte orders: fill areas and fill-area sets, clipped to the clip volume as
closed polygons, must equal byte for byte of GetImage the core FillPoly of
the device points a float32 model computes (pex_device_model); the 2D and
extended forms equal the plain one; back- and front-face culling keep or
drop whole areas, holes included; lit flat colours follow the reflection
formula; hostile surfaces leave the server serving."""

import numpy as np
import pytest

from pex_device_model import IDENTITY, Pipeline, clip_polygon, matrix, near_tie
from pex_output_commands import sofas_connectivity
from pex_wire import PexClient, PexError, assert_clean_exit
from test_pex_primitives import (FORMS, PERSPECTIVE, RED, TILTED, W, H, Scene, cube, oc_colour, oc_local,
                                 oc_short)

FILL_POLY = 69
COMPLEX = 0
SURFACE_COLOUR, REFL_MODEL, CULL_MODE, INTERIOR_STYLE = 32, 34, 44, 29
SOLID = 2


def oc_fill_area(c, points, shape=COMPLEX):
    return c.output_command(89, "HBx", shape, 0, tail=c.floats_of([v for p in points for v in p]))


def oc_fill_area_2d(c, points):
    return c.output_command(90, "HBx", COMPLEX, 1, tail=c.floats_of([v for p in points for v in p]))


def oc_fill_area_set(c, boundaries):
    tail = b"".join(c.pack("I", len(b)) + c.floats_of([v for p in b for v in p]) for b in boundaries)
    return c.output_command(92, "HBBI", COMPLEX, 0, 0, len(boundaries), tail=tail)


def oc_ext_fill_area(c, points, facet_rgb=None):
    """ExtFillArea with an RGB float facet colour (or none) and bare vertices."""
    facet = c.colour_value(1, *facet_rgb) if facet_rgb else b""
    tail = facet + c.pack("I", len(points)) + c.floats_of([v for p in points for v in p])
    return c.output_command(91, "HBxhHHxx", COMPLEX, 1, 1, 1 if facet_rgb else 0, 0, tail=tail)


class SolidScene(Scene):
    """A scene whose renderer draws interiors solid (the default is hollow)."""

    def render(self, commands):
        return super().render([oc_short(self.c, INTERIOR_STYLE, SOLID)] + commands)


def fill_reference(scene, model, boundaries):
    """The core FillPoly of every clipped boundary of the model."""
    for boundary in boundaries:
        run = clip_polygon([model.to_cc(p) for p in boundary])
        if run:
            points = [model.device(p) for p in run]
            scene.c.x.call(FILL_POLY, 0, scene.c.x.pack("IIBBxx", scene.reference, scene.gc, COMPLEX, 0) +
                           b"".join(scene.c.x.pack("hh", *p) for p in points))


# (what, local transform, boundaries): inside, cut by one plane, by two,
# by a corner, wholly outside, across the near plane of a perspective.
FILL_AREAS = [
    ("inside", IDENTITY, [[(0.11, 0.13, 0.2), (0.83, 0.22, 0.4), (0.52, 0.73, 0.6)]]),
    ("tilted", TILTED, [[(0.11, 0.13, 0.2), (0.83, 0.22, 0.4), (0.61, 0.81, 0.6), (0.17, 0.64, 0.5)]]),
    ("perspective", PERSPECTIVE, [[(0.07, 0.09, 0.5), (0.93, 0.61, 0.5), (0.41, 0.87, 0.5)]]),
    ("cut by x = w", IDENTITY, [[(0.31, 0.13, 0.5), (1.37, 0.42, 0.5), (0.61, 0.87, 0.5)]]),
    ("cut by two planes", IDENTITY, [[(-0.29, 0.33, 0.5), (1.41, 0.21, 0.5), (0.63, 1.47, 0.5)]]),
    ("around a corner", TILTED, [[(-0.37, -0.21, 0.5), (1.29, 0.13, 0.5), (1.13, 1.29, 0.5), (0.1, 0.9, 0.5)]]),
    ("outside", IDENTITY, [[(1.21, 0.13, 0.5), (1.62, 0.73, 0.5), (1.4, 0.9, 0.5)]]),
    ("beyond the back plane", IDENTITY, [[(0.11, 0.13, 1.7), (0.83, 0.22, 1.4), (0.52, 0.73, 1.6)]]),
    ("two boundaries, one cut", IDENTITY, [[(0.05, 0.05, 0.5), (0.3, 0.07, 0.5), (0.2, 0.3, 0.5)],
                                           [(0.61, 0.41, 0.5), (1.3, 0.52, 0.5), (0.72, 0.93, 0.5)]]),
]


@pytest.mark.parametrize("order", FORMS)
def test_fill_areas_equal_the_core_fill_of_the_clipped_model(server, order):
    c = PexClient(server, order)
    for what, local, boundaries in FILL_AREAS:
        model = Pipeline(W, H, local)
        assert not near_tie(model, [p for b in boundaries for p in b if abs(p[2]) < 1]), what
        scene = SolidScene(c)
        body = oc_fill_area_set(c, boundaries) if len(boundaries) > 1 else oc_fill_area(c, boundaries[0])
        got = scene.render([oc_colour(c, SURFACE_COLOUR, (1, 0, 0)), oc_local(c, local), body])
        scene.pen(RED)
        fill_reference(scene, model, boundaries)
        assert got == scene.expected(), what
        assert (bytes([RED]) in got) == (what not in ("outside", "beyond the back plane")), what
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_fill_area_forms_are_one_surface(server, order):
    """FillArea2D = FillArea at z = 0 = ExtFillArea = a one-boundary set;
    an ExtFillArea's facet colour wins over the surface colour, and is not
    limited to 1.0: red 1.2 is the colour-cube bin 6."""
    c = PexClient(server, order)
    points = [(0.11, 0.13), (0.93, 0.22), (0.61, 0.81), (0.17, 0.64)]
    flat = [(x, y, 0.0) for x, y in points]
    pictures = []
    for body in (oc_fill_area_2d(c, points), oc_fill_area(c, flat), oc_fill_area_set(c, [flat]),
                 oc_ext_fill_area(c, flat), oc_ext_fill_area(c, flat, (1, 0, 0))):
        pictures.append(SolidScene(c).render([oc_colour(c, SURFACE_COLOUR, (1, 0, 0)), body]))
    assert all(p == pictures[0] for p in pictures), [p == pictures[0] for p in pictures]
    green_facet = SolidScene(c).render([oc_colour(c, SURFACE_COLOUR, (0, 1, 0)), oc_ext_fill_area(c, flat, (1, 0, 0))])
    assert green_facet == pictures[0]
    assert bytes([RED]) in pictures[0]
    bright = SolidScene(c).render([oc_ext_fill_area(c, flat, (1.2, 0, 0))])
    assert bright == pictures[0].replace(bytes([RED]), bytes([RED + 1]))
    assert_clean_exit(server)


COUNTER_CLOCKWISE = [(0.1, 0.1, 0.5), (0.9, 0.1, 0.5), (0.5, 0.9, 0.5)]
CLOCKWISE = list(reversed(COUNTER_CLOCKWISE))
# An outer square with a hole, wound the other way as PHIGS holes are.
WITH_HOLE = [[(0.05, 0.05, 0.5), (0.95, 0.05, 0.5), (0.95, 0.95, 0.5), (0.05, 0.95, 0.5)],
             [(0.3, 0.3, 0.5), (0.3, 0.6, 0.5), (0.6, 0.6, 0.5), (0.6, 0.3, 0.5)]]


@pytest.mark.parametrize("order", FORMS)
def test_culling_keeps_or_drops_whole_areas(server, order):
    c = PexClient(server, order)
    model = Pipeline(W, H)
    blank = SolidScene(c).render([])
    for mode, (ccw_drawn, cw_drawn) in [(0, (True, True)), (1, (True, False)), (2, (False, True))]:
        for boundaries, drawn in [([COUNTER_CLOCKWISE], ccw_drawn), ([CLOCKWISE], cw_drawn),
                                  (WITH_HOLE, ccw_drawn)]:
            scene = SolidScene(c)
            body = oc_fill_area_set(c, boundaries)
            got = scene.render([oc_short(c, CULL_MODE, mode), oc_colour(c, SURFACE_COLOUR, (1, 0, 0)), body])
            if drawn:
                scene.pen(RED)
                fill_reference(scene, model, boundaries)
                assert got == scene.expected(), (mode, boundaries)
            else:
                assert got == blank, (mode, boundaries)
    # A degenerate (collinear) area has a zero normal: never a back face.
    line = [(0.1, 0.1, 0.5), (0.5, 0.5, 0.5), (0.9, 0.9, 0.5)]
    kept = [SolidScene(c).render([oc_short(c, CULL_MODE, m), oc_colour(c, SURFACE_COLOUR, (1, 0, 0)),
                             oc_fill_area(c, line)]) for m in (0, 1)]
    assert kept[0] == kept[1]
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_hostile_fill_areas_leave_the_server_serving(server, order):
    c = PexClient(server, order)
    inf, nan = float("inf"), float("nan")
    bodies = [oc_fill_area(c, []), oc_fill_area(c, [(0.5, 0.5, 0.5)]),
              oc_fill_area(c, [(nan, 0.1, 0.5), (0.9, nan, 0.5), (0.5, 0.9, nan)]),
              oc_fill_area(c, [(inf, 0.1, 0.5), (-inf, 0.9, 0.5), (0.5, 3e38, 0.5)]),
              oc_fill_area(c, [(0.1 * (i % 7), 0.13 * (i % 5), 0.5) for i in range(3000)]),
              oc_fill_area_set(c, [[(0.1, 0.1, 0.5)]] * 50 + [[]] * 50)]
    # A long strip whose every triangle crosses two clip planes, each with
    # its own facet: the second plane's output outgrows the first's.
    zigzag = [(-0.6 + 2.2 * (i % 2), -0.5 + 0.0007 * i + 1.9 * (i % 3 == 0), 0.5) for i in range(2000)]
    bodies += [oc_triangle_strip(c, zigzag, [PALETTE[i % 6] for i in range(len(zigzag) - 2)]),
               oc_triangle_strip(c, zigzag[:2]), oc_triangle_strip(c, [(nan, nan, nan)] * 5)]
    for mode in (0, 1):
        SolidScene(c).render([oc_short(c, CULL_MODE, mode)] + bodies)
        SolidScene(c).render([oc_short(c, CULL_MODE, mode), c.output_command(50, "Bxxx", 1)] + bodies)
    assert_clean_exit(server)


def lit(ambient, lights, ka, kd, surface, normal, model):
    """The reflection formula in float32 for ambient and directional lights
    (colour, direction or None for ambient); unclamped."""
    f = np.float32
    s, n = np.array(surface, dtype=f), np.array(normal, dtype=f)
    k = np.zeros(3, dtype=f)
    for colour, direction in lights:
        colour = np.array(colour, dtype=f)
        if direction is None:
            k += f(ka) * colour * s
        elif model >= 3:
            g = f(np.dot(np.array(direction, dtype=f), n))
            if -g > 0:
                k += (-g) * f(kd) * colour * s
    return k


@pytest.mark.parametrize("order", FORMS)
def test_flat_lighting_follows_the_reflection_formula(server, order):
    """A lit fill area's pixel is the colour-cube bin of the numpy formula;
    attenuation 0 and 0 and NaN coefficients give finite colours."""
    c = PexClient(server, order)
    lights = make_light_table(c)
    surface, ka, kd = (1.0, 0.6, 0.1), 0.5, 0.4
    white = (1.0, 1.0, 1.0)
    cases = [(3, [1, 2], [(white, None), (white, (0, 0, -1))]),
             (2, [1, 2], [(white, None)]),
             (3, [2], [(white, (0, 0, -1))]),
             (3, [3], [(white, (0, 0, 1))]),  # shining along the normal: nothing
             (3, [], None)]
    for model_code, state, used in cases:
        scene = SolidScene(c)
        change_renderer(c, scene.rid, {"lightTable": lights})
        k = np.array(surface) if used is None else lit(None, used, ka, kd, surface, (0, 0, 1), model_code)
        k = np.clip(k, 0, 1)
        got = scene.render([oc_colour(c, SURFACE_COLOUR, surface), oc_short(c, REFL_MODEL, model_code),
                            c.output_command(33, "5F", ka, kd, 0.0, 1.0, 1.0, tail=c.colour(1, 1, 1, 1)),
                            c.output_command(66, "HH", len(state), 0, tail=c.card16s(state)),
                            oc_fill_area(c, COUNTER_CLOCKWISE)])
        scene.pen(cube(*k))
        fill_reference(scene, Pipeline(W, H), [COUNTER_CLOCKWISE])
        assert got == scene.expected(), (model_code, state, k)
    # A point light with zero attenuation coefficients, NaN coefficients.
    scene = SolidScene(c)
    change_renderer(c, scene.rid, {"lightTable": lights})
    nan = float("nan")
    got = scene.render([oc_short(c, REFL_MODEL, 4), c.output_command(33, "5F", nan, nan, nan, 1e30, 1.0,
                                                                     tail=c.colour(1, 1, 1, 1)),
                        c.output_command(66, "HH", 2, 0, tail=c.card16s([4, 1])), oc_fill_area(c, COUNTER_CLOCKWISE)])
    assert got is not None
    assert_clean_exit(server)


def make_light_table(c):
    tid = c.new_id()
    c.call("CreateLookupTable", c.x.root, tid, 10)
    white = (1, 1.0, 1.0, 1.0)
    entries = [[(1,) + (0.0,) * 10, white],
               [(2, 0.0, 0.0, -1.0) + (0.0,) * 7, white],
               [(2, 0.0, 0.0, 1.0) + (0.0,) * 7, white],
               [(3, 0.0, 0.0, 0.0, 0.5, 0.5, 2.0, 1.0, 0.0, 0.0, 0.0), white]]
    c.call("SetTableEntries", tid, 1, len(entries), tail=c.lut_entries(10, entries))
    return tid


def change_renderer(c, rid, values):
    mask, body = c.renderer_values(values)
    c.call("ChangeRenderer", rid, mask, tail=body)


def oc_triangle_strip(c, points, facet_rgbs=None):
    """TriangleStrip with an RGB float facet colour per triangle (or none)."""
    facets = b"".join(c.colour_value(1, *rgb) for rgb in facet_rgbs) if facet_rgbs else b""
    return c.output_command(95, "hHHxxI", 1, 1 if facet_rgbs else 0, 0, len(points),
                            tail=facets + c.floats_of([v for p in points for v in p]))


def oc_quad_mesh(c, rows, facet_rgbs=None):
    m, n = len(rows[0]), len(rows)
    facets = b"".join(c.colour_value(1, *rgb) for rgb in facet_rgbs) if facet_rgbs else b""
    return c.output_command(96, "hHHHHBx", 1, m, n, 1 if facet_rgbs else 0, 0, 0,
                            tail=facets + c.floats_of([v for row in rows for p in row for v in p]))


def oc_sofas(c, points, sets, facet_rgbs=None, edges=None):
    facets = b"".join(c.colour_value(1, *rgb) for rgb in facet_rgbs) if facet_rgbs else b""
    contours = sum(len(s) for s in sets)
    edge_bytes = bytes(edges) + bytes(-len(edges) % 4) if edges is not None else b""
    tail = facets + c.floats_of([v for p in points for v in p]) + edge_bytes + sofas_connectivity(c, sets)
    return c.output_command(97, "HhHHHBBHHHH", COMPLEX, 1, 1 if facet_rgbs else 0, 0, 1 if edges is not None else 0,
                            0, 0, len(sets), len(points), len(edges) if edges is not None else 0, contours, tail=tail)


def strip_points(outside_at, pattern, n=6):
    """A zigzag strip of n points whose triangle ending at point k has the
    outside pattern (bit 0: its first point, 1: second, 2: third); x > 1
    lies beyond the clip plane x = w."""
    points = []
    for i in range(n):
        out = outside_at - 2 <= i <= outside_at and pattern >> (i - outside_at + 2) & 1
        x = (1.27 if i % 2 == 0 else 1.53) if out else (0.13 if i % 2 == 0 else 0.57)
        points.append((x + 0.011 * i, 0.066 + 0.153 * i, 0.5))
    return points


def triangles(points):
    return [points[j - 2:j + 1] for j in range(2, len(points))]


PALETTE = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (0, 1, 1), (1, 0, 1)]


@pytest.mark.parametrize("order", FORMS)
def test_clipped_strips_equal_their_triangles_as_fill_areas(server, order):
    """The eight outside patterns of a triangle at a strip's start, and in
    its middle at an odd and an even point: the strip (one colour, then a
    colour per facet) equals its triangles drawn as fill areas."""
    c = PexClient(server, order)
    model = Pipeline(W, H)
    for k in (2, 3, 4):
        for pattern in range(8):
            points = strip_points(k, pattern)
            assert not near_tie(model, points), (k, pattern)
            tris = triangles(points)
            scene = SolidScene(c)
            got = scene.render([oc_colour(c, SURFACE_COLOUR, (1, 0, 0)), oc_triangle_strip(c, points)])
            scene.pen(RED)
            for tri in tris:
                fill_reference(scene, model, [tri])
            assert got == scene.expected(), (k, pattern, "one colour")
            colours = PALETTE[:len(tris)]
            strip = SolidScene(c).render([oc_triangle_strip(c, points, colours)])
            areas = SolidScene(c).render([oc_ext_fill_area(c, tri, rgb) for tri, rgb in zip(tris, colours)])
            assert strip == areas, (k, pattern, "facet colours")
    assert_clean_exit(server)


GRID = [[(0.08 + 0.27 * i + 0.03 * j, 0.09 + 0.29 * j + 0.02 * i, 0.5) for i in range(4)] for j in range(3)]


@pytest.mark.parametrize("order", FORMS)
def test_meshes_and_sets_equal_their_strips_and_fill_area_sets(server, order):
    c = PexClient(server, order)
    shifted = [[(x + 0.31, y, z) for x, y, z in row] for row in GRID]  # partly beyond x = w
    for rows in (GRID, shifted):
        m = len(rows[0])
        facet_colours = [PALETTE[(j * (m - 1) + i) % 6] for j in range(len(rows) - 1) for i in range(m - 1)]
        mesh = SolidScene(c).render([oc_quad_mesh(c, rows, facet_colours)])
        strips = []
        for j in range(1, len(rows)):
            points = [p for pair in zip(rows[j - 1], rows[j]) for p in pair]
            quads = facet_colours[(j - 1) * (m - 1):j * (m - 1)]
            strips.append(oc_triangle_strip(c, points, [q for q in quads for _ in (0, 1)]))
        assert mesh == SolidScene(c).render(strips)
        assert bytes([RED]) in mesh
        plain = SolidScene(c).render([oc_colour(c, SURFACE_COLOUR, (0, 1, 0)), oc_quad_mesh(c, rows)])
        assert plain == SolidScene(c).render([oc_colour(c, SURFACE_COLOUR, (0, 1, 0))] + [
            oc_triangle_strip(c, [p for pair in zip(rows[j - 1], rows[j]) for p in pair]) for j in range(1, len(rows))])
    # Three sets of fill-area sets, the second with two contours.
    points = [p for row in GRID for p in row]
    sets = [[[0, 1, 5, 4]], [[1, 2, 6, 5], [9, 10, 6]], [[2, 3, 11, 10]]]
    colours = [(1, 0, 0), (0, 1, 0), (0, 0, 1)]
    sofas = SolidScene(c).render([oc_sofas(c, points, sets, colours)])
    separate = SolidScene(c).render([
        c.output_command(94, "HBBhHHxxI", COMPLEX, 1, 0, 1, 1, 0, len(contours),
                         tail=c.colour_value(1, *rgb) + b"".join(
                             c.pack("I", len(k)) + c.floats_of([v for i in k for v in points[i]]) for k in contours))
        for contours, rgb in zip(sets, colours)])
    assert sofas == separate
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_culled_strip_triangles_split_the_strip(server, order):
    """A strip whose middle triangle is turned away draws as the strips on
    either side; with front faces culled only that triangle is drawn."""
    c = PexClient(server, order)
    model = Pipeline(W, H)
    # Points 2 and 3 swap sides, so triangle (1, 2, 3) winds the other way.
    points = [(0.1, 0.1, 0.5), (0.5, 0.15, 0.5), (0.15, 0.45, 0.5), (0.55, 0.35, 0.5), (0.2, 0.8, 0.5),
              (0.6, 0.85, 0.5)]
    points[2], points[3] = (0.52, 0.42, 0.5), (0.12, 0.47, 0.5)
    tris = triangles(points)
    faces = []
    for tri in tris:
        (ax, ay, _), (bx, by, _), (cx, cy, _) = tri
        faces.append((bx - ax) * (cy - ay) - (by - ay) * (cx - ax))
    for mode in (1, 2):
        scene = SolidScene(c)
        got = scene.render([oc_short(c, CULL_MODE, mode), oc_colour(c, SURFACE_COLOUR, (1, 0, 0)),
                            oc_triangle_strip(c, points)])
        scene.pen(RED)
        # The strip's triangles alternate winding: triangle j faces the way
        # the first does when j is even.
        signs = [f if j % 2 == 0 else -f for j, f in enumerate(faces)]
        kept = [tri for tri, s in zip(tris, signs) if (s > 0) == (mode == 1)]
        assert 0 < len(kept) < len(tris)
        for tri in kept:
            fill_reference(scene, model, [tri])
        assert got == scene.expected(), mode
    assert_clean_exit(server)


def depth_cue_scaling(z_npc, front, back, s_front, s_back):
    """The scaling at a point's clip z (NPC z mapped by the default view)."""
    f = np.float32
    z, fz, bz = f(2) * f(z_npc) - f(1), f(2) * f(front) - f(1), f(2) * f(back) - f(1)
    if z > fz:
        return f(s_front)
    if z < bz:
        return f(s_back)
    if fz == bz:
        return f(s_front)
    return (z - bz) * ((f(s_front) - f(s_back)) / (fz - bz)) + f(s_back)


@pytest.mark.parametrize("order", FORMS)
def test_depth_cue_fades_polylines_fill_areas_and_strips(server, order):
    """Colours fade towards the depth-cue colour by clip z: exactly the front
    scaling beyond the front plane, the back one behind the back plane,
    linear between; equal planes give no NaN colour."""
    c = PexClient(server, order)
    model = Pipeline(W, H)
    tid = c.new_id()
    c.call("CreateLookupTable", c.x.root, tid, 11)
    entries = [[(1, 0.7, 0.3, 1.0, 0.0), (1, 0.0, 1.0, 0.0)], [(1, 0.5, 0.5, 1.0, 0.0), (1, 0.0, 1.0, 0.0)]]
    c.call("SetTableEntries", tid, 1, 2, tail=c.lut_entries(11, entries))
    for index, (front, back) in ((1, (0.7, 0.3)), (2, (0.5, 0.5))):
        for z in (0.9, 0.55, 0.45, 0.1, 0.5):
            s = depth_cue_scaling(z, front, back, 1.0, 0.0)
            k = s * np.array([1, 0, 0], dtype=np.float32) + (np.float32(1) - s) * np.array([0, 1, 0], dtype=np.float32)
            pixel = cube(*np.clip(k, 0, 1))
            area = [(0.1, 0.1, z), (0.9, 0.15, z), (0.5, 0.9, z)]
            strip = [(0.1, 0.1, z), (0.9, 0.15, z), (0.2, 0.9, z), (0.8, 0.85, z)]
            for what, body, boundaries in [("fill area", oc_fill_area(c, area), [area]),
                                           ("strip", oc_triangle_strip(c, strip), triangles(strip))]:
                scene = SolidScene(c)
                change_renderer(c, scene.rid, {"depthCueTable": tid})
                got = scene.render([c.output_command(67, "Hxx", index), oc_colour(c, SURFACE_COLOUR, (1, 0, 0)), body])
                scene.pen(pixel)
                for b in boundaries:
                    fill_reference(scene, model, [b])
                assert got == scene.expected(), (what, index, z)
            scene = SolidScene(c)
            change_renderer(c, scene.rid, {"depthCueTable": tid})
            line = [(0.1, 0.2, z), (0.9, 0.7, z)]
            got = scene.render([c.output_command(67, "Hxx", index), oc_colour(c, 25, (1, 0, 0)),
                                c.output_command(85, "", tail=c.floats_of([v for p in line for v in p]))])
            scene.pen(pixel)
            scene.lines(model.polyline(line))
            assert got == scene.expected(), ("polyline", index, z)
    assert_clean_exit(server)


def oc_nurb_curve(c, order, knots, points, t_range, rational=False):
    return c.output_command(88, "HHFFII", order, 0 if rational else 1, t_range[0], t_range[1], len(knots), len(points),
                            tail=c.floats_of(knots) + c.floats_of([v for p in points for v in p]))


CURVE = [(0.11, 0.13, 0.5), (0.42, 0.81, 0.5), (0.63, 0.22, 0.5), (0.91, 0.67, 0.5), (1.31, 0.41, 0.5)]


@pytest.mark.parametrize("order", FORMS)
def test_nurb_curves_of_order_two_are_their_control_polygons(server, order):
    """Between knots, one segment per span: an order-2 curve (plain or
    rational with unit weights) draws as the polyline of its control points;
    orders 1 and 12 draw the control polygon; an empty range nothing."""
    c = PexClient(server, order)
    n = len(CURVE)
    knots = [0.0] + [float(i) for i in range(n)] + [float(n - 1)]
    approx = c.output_command(26, "hxxF", 2, 0.0)
    setup = [oc_colour(c, 25, (1, 0, 0)), approx]
    polyline = Scene(c).render(setup + [c.output_command(85, "", tail=c.floats_of([v for p in CURVE for v in p]))])
    assert bytes([RED]) in polyline
    cases = [("order 2", oc_nurb_curve(c, 2, knots, CURVE, (0, n - 1))),
             ("rational", oc_nurb_curve(c, 2, knots, [p + (1.0,) for p in CURVE], (0, n - 1), rational=True)),
             ("order 1", oc_nurb_curve(c, 1, [float(i) for i in range(n + 1)], CURVE, (0, n))),
             ("order 12", oc_nurb_curve(c, 12, [float(i) for i in range(n + 12)], CURVE, (0, n + 11)))]
    for what, body in cases:
        assert Scene(c).render(setup + [body]) == polyline, what
    blank = Scene(c).render([])
    assert Scene(c).render(setup + [oc_nurb_curve(c, 2, knots, CURVE, (1.5, 1.5))]) == blank
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_hostile_nurb_curves_leave_the_server_serving(server, order):
    c = PexClient(server, order)
    many = [(0.001 * i, 0.5 + 0.3 * (i % 2), 0.5) for i in range(3000)]
    bodies = [oc_nurb_curve(c, 0, [0.0, 1.0], CURVE[:2], (0, 1)),
              oc_nurb_curve(c, 3, [0.0] * 4, CURVE, (0, 1)),  # knots not points + order
              oc_nurb_curve(c, 3, [0.0] * 8, CURVE, (0, 1)),  # all knots equal: no span
              oc_nurb_curve(c, 4, [0.0, 0, 0, 0, 1, 1, 1, 1], [(0, 0, 0, 0)] * 4, (0, 1), rational=True),
              oc_nurb_curve(c, 3, [0.0, 5.0, 0.0, 0.0], CURVE[:1], (1, 2)),  # fewer points than the order, knots falling
              oc_nurb_curve(c, 4, [float(i) for i in range(len(many) + 4)], many, (3, len(many)))]
    refused = 0
    for method, tolerance in [(2, 1e30), (3, 1e-30), (4, 0.0), (6, float("nan")), (7, -1.0)]:
        for body in bodies:
            try:
                Scene(c).render([c.output_command(26, "hxxF", method, tolerance), body])
            except PexError as error:
                assert error.name == "OutputCommand"
                refused += 1
    assert refused == 5 * 2  # order 0 and the knot count are refused when parsed
    assert_clean_exit(server)


def clipped_edges(points):
    """The visible edges of one clip-space boundary after clipping: the
    crossing where the boundary leaves a plane hides the edge along it."""
    from pex_device_model import PLANES, crossing, distance
    run = [(p, True) for p in points] + [(points[0], True)]
    for plane in PLANES:
        out, outside, prev, dp = [], False, None, None
        for k, (q, flag) in enumerate(run):
            dq = distance(plane, q)
            q_out = dq < 0
            if k == 0:
                if not q_out:
                    out.append((q, flag))
            elif not outside and not q_out:
                out.append((q, flag))
            elif outside and not q_out:
                out += [(crossing(prev[0], q, dp, dq), prev[1]), (q, flag)]
            elif not outside and q_out:
                out.append((crossing(q, prev[0], dq, dp), False))
            outside = q_out
            prev, dp = (q, flag), dq
        if len(out) >= 2 and outside:
            out.append(out[0])
        run = out if len(out) >= 2 else []
    return [(run[i][0], run[i + 1][0]) for i in range(len(run) - 1) if run[i][1]]


@pytest.mark.parametrize("order", FORMS)
def test_surface_edges_hide_the_cuts_along_clip_planes(server, order):
    c = PexClient(server, order)
    model = Pipeline(W, H)
    for what, local, boundaries in FILL_AREAS:
        if local is not IDENTITY:
            continue
        scene = Scene(c)
        body = oc_fill_area_set(c, boundaries) if len(boundaries) > 1 else oc_fill_area(c, boundaries[0])
        got = scene.render([oc_short(c, INTERIOR_STYLE, 5), c.output_command(50, "Bxxx", 1),
                            oc_colour(c, 54, (1, 0, 0)), body])
        scene.pen(RED)
        for boundary in boundaries:
            for a, b in clipped_edges([model.to_cc(p) for p in boundary]):
                scene.lines([[model.device(a), model.device(b)]])
        assert got == scene.expected(), what
    assert_clean_exit(server)


def oc_nurb_surface(c, orders, knots, rows, rational=False):
    """NurbSurface without trim loops: rows of control points, u along a row."""
    m, n = len(rows[0]), len(rows)
    return c.output_command(98, "HHHxxIIHHI", 0 if rational else 1, orders[0], orders[1], len(knots[0]),
                            len(knots[1]), m, n, 0,
                            tail=c.floats_of(knots[0]) + c.floats_of(knots[1]) +
                            c.floats_of([v for row in rows for p in row for v in p]))


def clamped(order, count):
    """Knots whose spans are the unit steps between the control points."""
    return [0.0] * (order - 1) + [float(i) for i in range(count - order + 2)] + [float(count - order + 1)] * (order - 1)


def oc_surface_approx(c, method, u, v):
    return c.output_command(43, "hxxFF", method, u, v)


def oc_iso_curves(c, placement, u_count, v_count):
    return c.output_command(72, "hxxHxxHH", 3, placement, u_count, v_count)


def border(rows):
    return rows[0] + [row[-1] for row in rows[1:]] + rows[-1][-2::-1] + [row[0] for row in rows[-2:0:-1]]


BILINEAR = (clamped(2, 4), clamped(2, 3))


def within_a_pixel_of_the_outline(got, expected):
    """Every pixel that differs has a neighbour where the expected image
    changes colour."""
    a = np.frombuffer(got, np.uint8).reshape(H, W)
    b = np.frombuffer(expected, np.uint8).reshape(H, W)
    padded = np.pad(b, 1, mode="edge")
    edge = np.zeros((H, W), bool)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            edge |= padded[1 + dy:1 + dy + H, 1 + dx:1 + dx + W] != b
    return bool(np.all(edge[a != b]))
EMPTY, EDGE_FLAG, EDGE_COLOUR, LINE_COLOUR, MARKER_COLOUR = 5, 50, 54, 25, 4


@pytest.mark.parametrize("order", FORMS)
def test_bilinear_nurb_surfaces_are_the_meshes_of_their_control_points(server, order):
    """Order 2 x 2 between knots: each span pair is the quadrilateral of its
    control points, plain or rational with unit weights, clipped or not,
    with more segments or fewer; its boundary, hollow or as edges, is the
    border of the control net; isoparametric curves 0 x 0 are the border
    rows and columns."""
    c = PexClient(server, order)
    green = oc_colour(c, SURFACE_COLOUR, (0, 1, 0))
    shifted = [[(x + 0.31, y, z) for x, y, z in row] for row in GRID]
    for rows in (GRID, shifted):
        mesh = SolidScene(c).render([green, oc_quad_mesh(c, rows)])
        assert bytes([cube(0, 1, 0)]) in mesh
        for what, approx, body in [
                ("plain", (1, 0.0, 0.0), oc_nurb_surface(c, (2, 2), BILINEAR, rows)),
                ("rational", (2, 0.0, 0.0), oc_nurb_surface(c, (2, 2), BILINEAR,
                                                            [[p + (1.0,) for p in row] for row in rows], True))]:
            got = SolidScene(c).render([green, oc_surface_approx(c, *approx), body])
            assert got == mesh, (what, rows is GRID)
        # More segments put device points inside the spans, rounded to
        # pixels: the same surface within a pixel of its outline.
        finer = SolidScene(c).render([green, oc_surface_approx(c, 2, 3.0, 2.0), oc_nurb_surface(c, (2, 2), BILINEAR, rows)])
        assert within_a_pixel_of_the_outline(finer, mesh)
    corners = oc_surface_approx(c, 1, 0.0, 0.0)
    surface = oc_nurb_surface(c, (2, 2), BILINEAR, GRID)
    outline = oc_fill_area(c, border(GRID))
    assert Scene(c).render([corners, surface]) == Scene(c).render([outline])
    edges = [corners, oc_short(c, INTERIOR_STYLE, EMPTY), c.output_command(EDGE_FLAG, "Bxxx", 1),
             oc_colour(c, EDGE_COLOUR, (1, 0, 0))]
    drawn = Scene(c).render(edges + [surface])
    assert bytes([RED]) in drawn and drawn == Scene(c).render(edges + [outline])
    # Solid with edges: the mesh, then its outline.
    assert SolidScene(c).render([green, corners] + edges[2:] + [surface]) == SolidScene(c).render(
        [green, oc_quad_mesh(c, GRID)] + edges + [outline])
    lines = [corners, oc_short(c, INTERIOR_STYLE, EMPTY), oc_colour(c, LINE_COLOUR, (1, 0, 0))]
    cols = [[row[i] for row in GRID] for i in range(len(GRID[0]))]
    iso = Scene(c).render(lines + [oc_iso_curves(c, 0, 0, 0), surface])
    assert bytes([RED]) in iso
    assert iso == Scene(c).render(lines + [c.output_command(85, "", tail=c.floats_of([v for p in k for v in p]))
                                           for k in (cols[0], cols[-1], GRID[0], GRID[-1])])
    assert Scene(c).render(lines + [surface]) == Scene(c).render([])  # empty, no edges, no curves
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_nurb_surfaces_of_points_and_of_high_orders(server, order):
    """Orders 1 x 1 draw a marker at every control point; an order above the
    largest evaluated draws the control net as curves."""
    c = PexClient(server, order)
    points = [p for row in GRID for p in row]
    red = oc_colour(c, MARKER_COLOUR, (1, 0, 0))
    markers = Scene(c).render([red, c.output_command(79, "", tail=c.floats_of([v for p in points for v in p]))])
    assert bytes([RED]) in markers
    knots = ([float(i) for i in range(5)], [float(i) for i in range(4)])
    assert Scene(c).render([red, oc_nurb_surface(c, (1, 1), knots, GRID)]) == markers
    rows = [[(0.1 + 0.07 * i, 0.1 + 0.06 * j + 0.01 * i, 0.5) for i in range(4)] for j in range(12)]
    net = [oc_colour(c, LINE_COLOUR, (1, 0, 0))]
    cols = [[row[i] for row in rows] for i in range(4)]
    expected = Scene(c).render(net + [c.output_command(85, "", tail=c.floats_of([v for p in k for v in p]))
                                      for k in rows + cols])
    assert bytes([RED]) in expected
    body = oc_nurb_surface(c, (2, 11), (clamped(2, 4), [float(i) for i in range(23)]), rows)
    assert Scene(c).render(net + [body]) == expected
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_hostile_nurb_surfaces_leave_the_server_serving(server, order):
    """Orders and knot counts that do not fit are refused; huge, NaN and
    negative segment counts, points at infinity, non-finite knots and many
    spans draw within the budgets."""
    c = PexClient(server, order)
    many = [[(0.04 * i, 0.04 * j, 0.5 + 0.2 * ((i + j) % 2)) for i in range(20)] for j in range(20)]
    cubic = (clamped(4, 4), clamped(4, 4))
    patch = [[(0.2 * i, 0.2 * j, 0.5) for i in range(4)] for j in range(4)]
    refused_bodies = [oc_nurb_surface(c, (0, 2), ([0.0, 1.0], clamped(2, 4)), [row[:2] for row in GRID]),
                      oc_nurb_surface(c, (2, 2), ([0.0] * 3, clamped(2, 3)), GRID)]
    bodies = [oc_nurb_surface(c, (4, 4), ([0.0] * 8, [0.0] * 8), patch),  # no span
              oc_nurb_surface(c, (4, 4), cubic, [[(0, 0, 0, 0)] * 4] * 4, rational=True),
              oc_nurb_surface(c, (4, 4), ([float("nan")] * 4 + [float("inf")] * 4, cubic[1]), patch),
              oc_nurb_surface(c, (10, 10), (clamped(10, 12), clamped(10, 12)),
                              [[(0.05 * i, 0.05 * j, 0.5) for i in range(12)] for j in range(12)]),
              oc_nurb_surface(c, (4, 3), (clamped(4, 20), clamped(3, 20)), many)]
    lit = [oc_short(c, INTERIOR_STYLE, SOLID), oc_short(c, REFL_MODEL, 2), c.output_command(EDGE_FLAG, "Bxxx", 1),
           oc_iso_curves(c, 1, 65535, 65535)]
    refused = 0
    methods = [(2, 1e30, 1e30), (3, 1e-30, 1e-30), (4, 0.0, float("nan")), (9, -1.0, -1.0), (1, -5.0, 1e9)]
    for method, u, v in methods:
        for body in refused_bodies + bodies:
            try:
                Scene(c).render(lit + [oc_surface_approx(c, method, u, v), body])
            except PexError as error:
                assert error.name == "OutputCommand"
                refused += 1
    assert refused == len(methods) * len(refused_bodies)
    assert_clean_exit(server)
