"""A float32 model of where PEX primitives land on the screen, for the
primitive tests: modelling points through MC -> WC -> NPC -> CC (a 4x4
matrix each, row by row, points as columns), the clip volume -w <= x, y, z
<= w plane by plane, and CC -> DC with the division by w and rounding half
away from zero.  Every step is numpy float32 in the order the pipeline
computes it, so the device points are the ones the server must draw; tests
choose geometry away from .5 ties.  The reference picture is the core
drawing of these points."""

import numpy as np

F = np.float32

NPC_TO_CC = np.array([[2, 0, 0, -1], [0, 2, 0, -1], [0, 0, 2, -1], [0, 0, 0, 1]], dtype=F)
CC_TO_NPC = np.array([[.5, 0, 0, .5], [0, .5, 0, .5], [0, 0, .5, .5], [0, 0, 0, 1]], dtype=F)
IDENTITY = np.eye(4, dtype=F)


def matrix(rows):
    return np.array(rows, dtype=F).reshape(4, 4)


def npc_to_dc(width, height):
    """The renderer's default viewport: the drawable, NPC 0..1, y down."""
    s = F(min(width, height))
    return np.array([[s, 0, 0, 0], [0, -s, 0, height], [0, 0, 1, 0], [0, 0, 0, 1]], dtype=F)


class Pipeline:
    """The transforms of one state: mc_to_wc (the local transform) and the
    view's wc_to_npc, on a drawable of width x height."""

    def __init__(self, width, height, mc_to_wc=IDENTITY, wc_to_npc=IDENTITY):
        self.mc_to_cc = (NPC_TO_CC @ wc_to_npc) @ mc_to_wc
        self.cc_to_dc = npc_to_dc(width, height) @ CC_TO_NPC

    def clip_points(self, points):
        return [p for p in map(self.to_cc, points) if inside(p)]

    def to_cc(self, p):
        return transform(self.mc_to_cc, p)

    def device(self, p4, round_=True):
        return device(self.cc_to_dc, p4, round_)

    def polyline(self, points):
        """The device lists of one modelling polyline."""
        return [[self.device(p) for p in run] for run in clip_polyline([self.to_cc(p) for p in points])]


def transform(m, p):
    """m x (x, y, z, w): each row summed left to right in float32."""
    v = [F(c) for c in p] + [F(0)] * (3 - len(p)) + [F(1)] * (len(p) < 4)
    return [((m[i, 0] * v[0] + m[i, 1] * v[1]) + m[i, 2] * v[2]) + m[i, 3] * v[3] for i in range(4)]


# The clip volume's planes in order: (axis, sign) with distance w + sign * p[axis].
PLANES = [(0, 1), (0, -1), (1, -1), (1, 1), (2, 1), (2, -1)]


def distance(plane, p):
    axis, sign = plane
    return p[3] + F(sign) * p[axis]


def inside(p):
    return all(not distance(plane, p) < 0 for plane in PLANES)


def crossing(a, b, da, db):
    t = da / (da - db)
    return [a[i] + t * (b[i] - a[i]) for i in range(4)]


def clip_polyline(points):
    runs = [points]
    for plane in PLANES:
        out = []
        for run in runs:
            current, prev, dp = [], None, None
            for k, q in enumerate(run):
                dq = distance(plane, q)
                if k == 0:
                    if not dq < 0:
                        current.append(q)
                elif not dp < 0 and not dq < 0:
                    current.append(q)
                elif not dq < 0:
                    current += [crossing(prev, q, dp, dq), q]
                elif not dp < 0:
                    current.append(crossing(q, prev, dq, dp))
                    out.append(current)
                    current = []
                prev, dp = q, dq
            if len(current) >= 2:
                out.append(current)
        runs = [r for r in out if len(r) >= 2]
    return runs


def round_away(v):
    v = v + F(0.5) if v >= 0 else v - F(0.5)
    return int(np.clip(np.trunc(v), -32768, 32767))


def device(m, p4, round_=True):
    x, y = [((m[i, 0] * p4[0] + m[i, 1] * p4[1]) + m[i, 2] * p4[2]) + m[i, 3] * p4[3] for i in (0, 1)]
    w = ((m[3, 0] * p4[0] + m[3, 1] * p4[1]) + m[3, 2] * p4[2]) + m[3, 3] * p4[3]
    if w != F(1):
        x, y = x / w, y / w
    if round_:
        return round_away(x), round_away(y)
    return int(np.trunc(x)), int(np.trunc(y))


def near_tie(pipeline, points):
    """Whether any device value of the points lies within 0.01 of a .5 tie
    (such geometry would test rounding noise, not the pipeline)."""
    for p in points:
        q = pipeline.to_cc(p)
        for i in (0, 1):
            m = pipeline.cc_to_dc
            v = float(sum(m[i, j] * q[j] for j in range(4)) / sum(m[3, j] * q[j] for j in range(4)))
            if abs(abs(v - np.floor(v)) - 0.5) < 0.01:
                return True
    return False


def cell_grid(p, q, r, dx, dy):
    """The boundary lines of a cell array with corners P, Q, R: rows then
    columns, each a two-point line."""
    p, q, r = (np.array(c, dtype=F) for c in (p, q, r))
    a, b = q - p, r - p
    lines = []
    for k in range(dy + 1):
        c = p + F(k) * b / F(dy)
        lines.append([tuple(c), tuple(c + a)])
    for k in range(dx + 1):
        c = p + F(k) * a / F(dx)
        lines.append([tuple(c), tuple(c + b)])
    return lines


def clip_polygon(points):
    """The closed boundary of one clip-space polygon cut plane by plane:
    the crossing on leaving is taken from the outside vertex, a boundary
    that ends outside is closed with its first vertex; [] when under 2
    vertices are left."""
    run = list(points)
    if len(run) >= 2 and list(run[-1]) != list(run[0]):
        run.append(run[0])
    for plane in PLANES:
        out, outside, prev, dp = [], False, None, None
        for k, q in enumerate(run):
            dq = distance(plane, q)
            q_out = dq < 0
            if k == 0:
                if not q_out:
                    out.append(q)
            elif not outside and not q_out:
                out.append(q)
            elif outside and not q_out:
                out += [crossing(prev, q, dp, dq), q]
            elif not outside and q_out:
                out.append(crossing(q, prev, dq, dp))
            outside = q_out
            prev, dp = q, dq
        if len(out) >= 2 and outside:
            out.append(out[0])
        run = out if len(out) >= 2 else []
    return run
