"""Trimmed NURBS surfaces through the real binary, for clients of both byte
orders: a bilinear surface cut by trim loops must equal, byte for byte of
GetImage, the core fill of the kept region's device points (float32 model)
or the quadrilateral meshes of the kept cells; isoparametric curves run
over the inside only; hostile trim loops leave the server serving."""

import numpy as np
import pytest

from pex_device_model import F, Pipeline, near_tie
from pex_wire import PexClient, PexError, assert_clean_exit
from test_pex_primitives import FORMS, W, H, Scene, cube, oc_colour, oc_polyline, oc_short
from test_pex_surfaces import (GRID, INTERIOR_STYLE, LINE_COLOUR, SURFACE_COLOUR, EMPTY, SolidScene, clamped,
                               oc_fill_area,
                               fill_reference, oc_iso_curves, oc_quad_mesh, oc_surface_approx,
                               within_a_pixel_of_the_outline)

GREEN = cube(0, 1, 0)
BLACK_RGB = (0, 0, 0)


def trim_curve(c, order, knots, points, t_range, rational=False, visibility=1, method=1, tolerance=0.0):
    return (c.pack("BxHHHFFFII", visibility, order, 0 if rational else 1, method, tolerance, *t_range, len(knots),
                   len(points)) + c.floats_of(knots) + c.floats_of([v for p in points for v in p]))


def polygon_curve(c, corners, **options):
    """An order-2 trim curve through the corners and back to the first."""
    points = list(corners) + [corners[0]]
    knots = [0.0] + [float(k) for k in range(len(points))] + [float(len(points) - 1)]
    return trim_curve(c, 2, knots, points, (0.0, float(len(points) - 1)), **options)


def rectangle(u0, v0, u1, v1):
    return [(u0, v0), (u1, v0), (u1, v1), (u0, v1)]


def oc_trimmed_surface(c, knots, rows, loops, orders=(2, 2)):
    """NurbSurface (non-rational) with trim loops: each loop a list of
    encoded trim curves."""
    m, n = len(rows[0]), len(rows)
    tail = (c.floats_of(knots[0]) + c.floats_of(knots[1]) + c.floats_of([v for row in rows for p in row for v in p]) +
            b"".join(c.pack("I", len(curves)) + b"".join(curves) for curves in loops))
    return c.output_command(98, "HHHxxIIHHI", 1, orders[0], orders[1], len(knots[0]), len(knots[1]), m, n,
                            len(loops), tail=tail)


def bilinear(corners, u, v):
    """The point at (u, v) of the cell with corners (p00, p10, p01, p11),
    weighted in double and stored as float32 as the server does."""
    p00, p10, p01, p11 = (np.array(p, dtype=np.float64) for p in corners)
    w = [(1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v]
    return tuple(F(c) for c in w[0] * p00 + w[1] * p10 + w[2] * p01 + w[3] * p11)


QUAD = [(0.07, 0.11, 0.5), (0.86, 0.17, 0.5), (0.13, 0.89, 0.5), (0.93, 0.81, 0.5)]  # p00, p10, p01, p11
ONE_CELL = ([0.0, 0.0, 1.0, 1.0], [0.0, 0.0, 1.0, 1.0])
ONE_CELL_ROWS = [[QUAD[0], QUAD[1]], [QUAD[2], QUAD[3]]]
CORNERS = (1, 0.0, 0.0)  # every patch a 2 x 2 grid
KNOTS = (clamped(2, 4), clamped(2, 3))  # GRID: u in [0, 3], v in [0, 2]


def cells(rows, i0, i1, j0, j1):
    """The control points of cells i0..i1 - 1 along u and j0..j1 - 1 along v."""
    return [row[i0:i1 + 1] for row in rows[j0:j1 + 1]]


@pytest.mark.parametrize("order", FORMS)
def test_a_trimmed_cell_is_the_fill_of_its_kept_region(server, order):
    """Inside one cell, a rectangle loop (clockwise or not, split into two
    curves or not) keeps the fill of its four corners mapped onto the cell;
    two overlapping loops keep the two rectangles less their overlap."""
    c = PexClient(server, order)
    model = Pipeline(W, H)
    kept = rectangle(0.23, 0.31, 0.71, 0.83)
    mapped = [bilinear(QUAD, u, v) for u, v in kept]
    assert not near_tie(model, mapped)
    green = oc_colour(c, SURFACE_COLOUR, (0, 1, 0))
    scene = SolidScene(c)
    scene.pen(GREEN)
    fill_reference(scene, model, [mapped])
    expected = scene.expected()
    assert bytes([GREEN]) in expected
    halves = [trim_curve(c, 2, [0.0, 0.0, 1.0, 2.0, 2.0], kept[:3], (0.0, 2.0)),
              trim_curve(c, 2, [0.0, 0.0, 1.0, 2.0, 2.0], kept[2:] + kept[:1], (0.0, 2.0))]
    for what, loop in [("counter-clockwise", [polygon_curve(c, kept)]),
                       ("clockwise", [polygon_curve(c, kept[::-1])]),
                       ("two curves", halves)]:
        got = SolidScene(c).render([green, oc_surface_approx(c, *CORNERS),
                                    oc_trimmed_surface(c, ONE_CELL, ONE_CELL_ROWS, [loop])])
        assert got == scene.expected(), what
    # Even-odd: the overlap of two loops is outside both.
    a, b = rectangle(0.13, 0.17, 0.61, 0.59), rectangle(0.37, 0.41, 0.87, 0.91)
    got = SolidScene(c).render([green, oc_surface_approx(c, *CORNERS),
                                oc_trimmed_surface(c, ONE_CELL, ONE_CELL_ROWS,
                                                   [[polygon_curve(c, a)], [polygon_curve(c, b)]])])
    scene = SolidScene(c)
    scene.pen(GREEN)
    # The kept region cut along u = 0.37 and u = 0.61 into convex pieces.
    pieces = [[(0.13, 0.17), (0.37, 0.17), (0.37, 0.59), (0.13, 0.59)],
              [(0.37, 0.17), (0.61, 0.17), (0.61, 0.41), (0.37, 0.41)],
              [(0.37, 0.59), (0.61, 0.59), (0.61, 0.91), (0.37, 0.91)],
              [(0.61, 0.41), (0.87, 0.41), (0.87, 0.91), (0.61, 0.91)]]
    mapped = [[bilinear(QUAD, u, v) for u, v in piece] for piece in pieces]
    assert not near_tie(model, [p for piece in mapped for p in piece])
    fill_reference(scene, model, mapped)
    assert got == scene.expected()
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_trim_loops_on_grid_lines_keep_the_meshes_of_their_cells(server, order):
    """Loops along the knot lines keep whole cells: the mesh of the kept
    control points; a loop around the whole range keeps the surface; a ring
    of two nested loops keeps the surface less its middle; a loop outside
    the range keeps nothing."""
    c = PexClient(server, order)
    green = oc_colour(c, SURFACE_COLOUR, (0, 1, 0))
    black = oc_colour(c, SURFACE_COLOUR, BLACK_RGB)

    def trimmed(*loops):
        return SolidScene(c).render([green, oc_surface_approx(c, *CORNERS),
                                     oc_trimmed_surface(c, KNOTS, GRID, [[polygon_curve(c, l)] for l in loops])])

    whole = SolidScene(c).render([green, oc_quad_mesh(c, GRID)])
    middle = SolidScene(c).render([green, oc_quad_mesh(c, cells(GRID, 1, 3, 0, 2))])
    ring = SolidScene(c).render([green, oc_quad_mesh(c, GRID), black, oc_quad_mesh(c, cells(GRID, 1, 2, 0, 1))])
    nothing = SolidScene(c).render([])
    assert len({whole, middle, ring, nothing}) == 4
    around = rectangle(-0.5, -0.5, 3.5, 2.5)
    for what, loops, expected in [
            ("cells 1 and 2 of both rows", [rectangle(1.0, 0.0, 3.0, 2.0)], middle),
            ("around the range", [around], whole),
            ("a ring", [around, rectangle(1.0, 0.0, 2.0, 1.0)], ring),
            ("outside the range", [rectangle(4.0, 0.5, 5.0, 1.5)], nothing),
            ("half outside", [rectangle(1.0, -1.0, 4.0, 3.0)], middle)]:
        assert trimmed(*loops) == expected, what
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_a_finely_trimmed_surface_outgrows_sixteen_bit_indices(server, order):
    """A 200 x 200 cell surface (far more than 65,536 trimmed vertices) with
    a loop around it draws as its untrimmed mesh; only the view clip's
    crossings may round apart."""
    c = PexClient(server, order)
    big = [[(-19.7, -20.3, 0.5), (21.1, -19.4, 0.5)], [(-19.2, 21.3, 0.5), (20.4, 22.1, 0.5)]]
    fine = [oc_colour(c, SURFACE_COLOUR, (0, 1, 0)), oc_surface_approx(c, 1, 199.0, 199.0)]
    untrimmed = SolidScene(c).render(fine + [oc_trimmed_surface(c, ONE_CELL, big, [])])
    assert untrimmed.count(bytes([GREEN])) > W * H // 2
    got = SolidScene(c).render(fine + [oc_trimmed_surface(c, ONE_CELL, big,
                                                          [[polygon_curve(c, rectangle(-1, -1, 2, 2))]])])
    assert within_a_pixel_of_the_outline(got, untrimmed)
    assert got.count(bytes([GREEN])) > W * H // 2
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_isoparametric_curves_of_a_trimmed_surface_run_inside(server, order):
    """With one curve inside each direction, a rectangle loop keeps the part
    of each curve inside it; the boundary curves lie outside."""
    c = PexClient(server, order)
    kept = rectangle(0.23, 0.31, 0.71, 0.83)
    lines = [oc_surface_approx(c, *CORNERS), oc_short(c, INTERIOR_STYLE, EMPTY),
             oc_colour(c, LINE_COLOUR, (1, 0, 0)), oc_iso_curves(c, 0, 1, 1)]
    got = Scene(c).render(lines + [oc_trimmed_surface(c, ONE_CELL, ONE_CELL_ROWS, [[polygon_curve(c, kept)]])])
    expected = Scene(c).render(lines[2:3] + [oc_polyline(c, [bilinear(QUAD, 0.5, 0.31), bilinear(QUAD, 0.5, 0.83)]),
                                             oc_polyline(c, [bilinear(QUAD, 0.23, 0.5), bilinear(QUAD, 0.71, 0.5)])])
    assert bytes([cube(1, 0, 0)]) in expected
    assert got == expected
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_hostile_trim_loops_leave_the_server_serving(server, order):
    """Huge, NaN, infinite and negative tolerances, curved trim curves of
    every order, points at w = 0, empty loops and knot counts that do not
    fit: drawn within the budgets or refused."""
    c = PexClient(server, order)
    circle = [(0.5 + 0.4 * np.cos(a), 0.5 + 0.4 * np.sin(a), 1.0) for a in np.linspace(0, 2 * np.pi, 9)]
    curves = []
    for tolerance in (1e30, float("nan"), float("inf"), -5.0, 3.0):
        for trim_order in (1, 3, 6, 7, 12):
            knots = [float(k) for k in range(len(circle) + trim_order)]
            curves.append(trim_curve(c, trim_order, knots, circle, (-1e30, 1e30), rational=True,
                                     tolerance=tolerance))
    at_infinity = trim_curve(c, 3, clamped(3, 4), [(0.1, 0.1, 0.0)] * 4, (0.0, 2.0), rational=True)
    many = [(0.5 + 0.45 * np.cos(a), 0.5 + 0.45 * np.sin(7 * a)) for a in np.linspace(0, 2 * np.pi, 3000)]
    zigzag = trim_curve(c, 3, clamped(3, len(many)), many, (0.0, 1e9), tolerance=1e9)
    lit = [oc_short(c, INTERIOR_STYLE, 2), oc_short(c, 34, 2), c.output_command(50, "Bxxx", 1),
           oc_iso_curves(c, 1, 300, 300)]
    for body in [oc_trimmed_surface(c, ONE_CELL, ONE_CELL_ROWS, [[curve] for curve in curves]),
                 oc_trimmed_surface(c, ONE_CELL, ONE_CELL_ROWS, [curves]),
                 oc_trimmed_surface(c, ONE_CELL, ONE_CELL_ROWS, [[at_infinity], [], [zigzag] * 3]),
                 oc_trimmed_surface(c, KNOTS, GRID, [[zigzag], [zigzag]])]:
        Scene(c).render(lit + [oc_surface_approx(c, 1, 300.0, 300.0), body])
    bad_knots = trim_curve(c, 3, [0.0] * 5, circle[:4], (0.0, 1.0))
    with pytest.raises(PexError) as error:
        Scene(c).render([oc_trimmed_surface(c, ONE_CELL, ONE_CELL_ROWS, [[bad_knots]])])
    assert error.value.name == "OutputCommand"
    assert_clean_exit(server)


@pytest.mark.parametrize("order", FORMS)
def test_outlines_of_a_trimmed_surface_follow_its_loops(server, order):
    """Hollow, the loops mapped onto the surface are the outline, invisible
    curves included; as edges, invisible curves are left out; a loop that
    leaves the range is drawn up to the range's border and not closed."""
    c = PexClient(server, order)
    model = Pipeline(W, H)
    kept = rectangle(0.23, 0.31, 0.71, 0.83)
    mapped = [bilinear(QUAD, u, v) for u, v in kept]
    corners = oc_surface_approx(c, *CORNERS)
    halves = [trim_curve(c, 2, [0.0, 0.0, 1.0, 2.0, 2.0], kept[:3], (0.0, 2.0)),
              trim_curve(c, 2, [0.0, 0.0, 1.0, 2.0, 2.0], kept[2:] + kept[:1], (0.0, 2.0), visibility=0)]
    surface = oc_trimmed_surface(c, ONE_CELL, ONE_CELL_ROWS, [halves])
    hollow = [oc_colour(c, SURFACE_COLOUR, (0, 1, 0))]
    expected = Scene(c).render(hollow + [oc_fill_area(c, mapped)])
    assert bytes([GREEN]) in expected
    assert Scene(c).render(hollow + [corners, surface]) == expected
    edges = [corners, oc_short(c, INTERIOR_STYLE, EMPTY), c.output_command(50, "Bxxx", 1),
             oc_colour(c, 54, (1, 0, 0))]
    scene = Scene(c)
    got = scene.render(edges + [surface])
    scene.pen(cube(1, 0, 0))
    scene.lines([[model.device(model.to_cc(p)) for p in mapped[:3]]])
    assert bytes([cube(1, 0, 0)]) in got and got == scene.expected()
    # Out of the range at u = 1: the three sides inside, open at the border.
    leaving = rectangle(0.23, 0.31, 1.5, 0.83)
    inside = [(1.0, 0.83), (0.23, 0.83), (0.23, 0.31), (1.0, 0.31)]
    points = [bilinear(QUAD, u, v) for u, v in inside]
    assert not near_tie(model, points)
    scene = Scene(c)
    got = scene.render(hollow + [corners, oc_trimmed_surface(c, ONE_CELL, ONE_CELL_ROWS,
                                                              [[polygon_curve(c, leaving)]])])
    scene.pen(GREEN)
    scene.lines([[model.device(model.to_cc(p)) for p in points]])
    assert got == scene.expected()
    assert_clean_exit(server)
