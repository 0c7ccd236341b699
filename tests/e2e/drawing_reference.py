"""The reference rasteriser of the drawing tests: which pixels a request
lights by the protocol's pixel rules, computed on its own, pixel by pixel.

Zero-width lines follow the server's documented walk (the protocol leaves
thin lines to the server within two rules, which the walk keeps): a line is
X-major when |dy| < |dx|, and major step i moves floor((2 i minor + major - B)
/ 2 major) steps along the minor axis, B being 1 when the major step is
negative, so that a line lights the same pixels from either end.  Polygons:
a pixel is inside when its centre is (even-odd or winding), a centre on an
edge counting when the interior lies to its right, or below it on a
horizontal edge.  Arcs: see FilledArc and thin_arc_faults."""

import math


def walk(x1, y1, x2, y2, count):
    adx, ady = abs(x2 - x1), abs(y2 - y1)
    sx, sy = (1 if x2 >= x1 else -1), (1 if y2 >= y1 else -1)
    x_major = ady < adx
    major, minor = (adx, ady) if x_major else (ady, adx)
    bias = 1 if (sx if x_major else sy) < 0 else 0
    out = []
    for i in range(count):
        n = (2 * i * minor + major - bias) // (2 * major) if major else 0
        dx, dy = (i, n) if x_major else (n, i)
        out.append((x1 + sx * dx, y1 + sy * dy))
    return out


def major_length(x1, y1, x2, y2):
    return max(abs(x2 - x1), abs(y2 - y1))


class Dashes:
    def __init__(self, dashes, offset=0, double=False):
        self.dashes = list(dashes) * (2 if len(dashes) % 2 else 1)
        self.offset, self.double = offset, double

    def index_at(self, p):
        phase = (self.offset + p) % sum(self.dashes)
        for i, d in enumerate(self.dashes):
            if phase < d:
                return i
            phase -= d
        return 0


def _dashed(out, pixels, first, dashes):
    """(x, y, odd) for the pixels of a run numbered from `first` that are drawn."""
    for i, (x, y) in enumerate(pixels):
        odd = dashes.index_at(first + i) & 1 if dashes else 0
        if odd and not dashes.double:
            continue
        out.append((x, y, odd))


def poly_line(points, cap_not_last=False, dashes=None):
    """Absolute points; each line leaves its end point to the next one, and
    the last point is drawn unless the cap style is NotLast or the line
    closes on its first point (two points always count as open)."""
    out, along = [], 0
    for (x1, y1), (x2, y2) in zip(points, points[1:]):
        n = major_length(x1, y1, x2, y2)
        _dashed(out, walk(x1, y1, x2, y2, n), along, dashes)
        along += n
    if len(points) >= 2 and not cap_not_last and (len(points) == 2 or points[-1] != points[0]):
        _dashed(out, [points[-1]], along, dashes)
    return out


def poly_segment(segments, cap_not_last=False, dashes=None):
    out = []
    for x1, y1, x2, y2 in segments:
        _dashed(out, walk(x1, y1, x2, y2, major_length(x1, y1, x2, y2) + (0 if cap_not_last else 1)), 0, dashes)
    return out


def inside_polygon(points, x, y, winding):
    crossings = wind = 0
    for i, b in enumerate(points):
        a = points[i - 1]
        if a[1] == b[1]:
            continue
        direction = 1 if b[1] > a[1] else -1
        if a[1] > b[1]:
            a, b = b, a
        if not a[1] <= y < b[1]:
            continue
        if (y - a[1]) * (b[0] - a[0]) <= (x - a[0]) * (b[1] - a[1]):
            crossings += 1
            wind += direction
    return wind != 0 if winding else crossings % 2 == 1


def polygon(points, winding=False):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return [(x, y) for y in range(min(ys), max(ys)) for x in range(min(xs), max(xs))
            if inside_polygon(points, x, y, winding)]


def rectangle_outline(x, y, w, h):
    """A zero-width PolyRectangle: the closed five-point polyline."""
    return poly_line([(x, y), (x + w, y), (x + w, y + h), (x, y + h), (x, y)])


# --- Wide lines -------------------------------------------------------------
#
# The outline of a wide line: each segment the rectangle of the line's width
# around it, projecting caps extending it by half the width, round caps and
# joins discs of the width's diameter, mitre joins the corner out to where
# the outer edges meet (a bevel when sharper than 11 degrees), bevel joins
# the triangle of the outer corners.  A pixel is drawn when its centre is
# inside; a centre on the outline counts when the interior is to its right
# (below it on a horizontal edge): the centre is tested moved right by 1e-7
# and down by 1e-11.  The server steps a bevel's outer edge along a slope
# rounded to 1/65536, so centres within 1/1000 of it may fall either way.

CAP_NOT_LAST, CAP_BUTT, CAP_ROUND, CAP_PROJECTING = 0, 1, 2, 3
JOIN_MITER, JOIN_ROUND, JOIN_BEVEL = 0, 1, 2
MITRE_LIMIT = 108.856472512142


def _cross(a, b):
    return a[0] * b[1] - a[1] * b[0]


class Outline:
    def __init__(self):
        self.polygons, self.discs, self.bevel_edges = [], [], []

    def inside(self, x, y):
        for (cx, cy), r in self.discs:
            if (x - cx) ** 2 + (y - cy) ** 2 < r * r:
                return True
        for poly in self.polygons:
            area = sum(_cross(poly[i], poly[(i + 1) % len(poly)]) for i in range(len(poly)))
            if area == 0:
                continue
            sides = [_cross((b[0] - a[0], b[1] - a[1]), (x - a[0], y - a[1]))
                     for a, b in zip(poly, poly[1:] + poly[:1])]
            if all(c > 0 for c in sides) if area > 0 else all(c < 0 for c in sides):
                return True
        return False

    def pixels(self, width, height):
        return {(x, y) for y in range(height) for x in range(width) if self.inside(x + 1e-7, y + 1e-11)}

    def near_bevel_edge(self, x, y):
        for (ax, ay), (bx, by) in self.bevel_edges:
            dx, dy, px, py = bx - ax, by - ay, x - ax, y - ay
            length2 = dx * dx + dy * dy
            t = (px * dx + py * dy) / length2 if length2 else 0
            if -1e-3 <= t <= 1 + 1e-3 and abs(dx * py - dy * px) <= 1e-3 * length2 ** 0.5:
                return True
        return False


def wide_line(points, lw, cap, join):
    """The outline of a wide PolyLine of absolute points."""
    o, h = Outline(), lw / 2
    closed = len(points) > 1 and points[0] == points[-1]
    p = []
    for q in points:
        if not p or p[-1] != q:
            p.append(q)
    if len(p) > 1 and closed and p[-1] == p[0]:
        p.pop()
    if len(p) == 1:
        (x, y), = p
        if cap == CAP_ROUND:
            o.discs.append(((x, y), h))
        if cap == CAP_PROJECTING:
            o.polygons.append([(x - h, y - h), (x + h, y - h), (x + h, y + h), (x - h, y + h)])
        return o
    n = len(p)
    segments = n if closed else n - 1

    def direction(i):
        (x1, y1), (x2, y2) = p[i], p[(i + 1) % n]
        length = ((x2 - x1) ** 2 + (y2 - y1) ** 2) ** 0.5
        return ((x2 - x1) / length, (y2 - y1) / length)

    for i in range(segments):
        (ax, ay), (bx, by) = p[i], p[(i + 1) % n]
        dx, dy = direction(i)
        if not closed and cap == CAP_PROJECTING:
            if i == 0:
                ax, ay = ax - dx * h, ay - dy * h
            if i == segments - 1:
                bx, by = bx + dx * h, by + dy * h
        nx, ny = -dy * h, dx * h
        o.polygons.append([(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny), (ax - nx, ay - ny)])
    if not closed and cap == CAP_ROUND:
        o.discs += [(p[0], h), (p[-1], h)]
    for i in (range(n) if closed else range(1, n - 1)):
        v, da, db = p[i], direction((i - 1) % n), direction(i)
        turn = _cross(da, db)
        if join == JOIN_ROUND:
            o.discs.append((v, h))
            continue
        if turn == 0:
            continue
        side = -h if turn > 0 else h
        a = (v[0] - da[1] * side, v[1] + da[0] * side)
        b = (v[0] - db[1] * side, v[1] + db[0] * side)
        s = _cross((b[0] - a[0], b[1] - a[1]), db) / _cross(da, db)
        m = (a[0] + da[0] * s, a[1] + da[1] * s)
        if join == JOIN_MITER and ((m[0] - v[0]) ** 2 + (m[1] - v[1]) ** 2) * 4 <= MITRE_LIMIT * lw * lw:
            o.polygons.append([v, a, m, b])
        else:
            o.polygons.append([v, a, b])
            o.bevel_edges.append((a, b))
    return o


# Arcs.  The ellipse of arc (x, y, w, h) has its centre at (x + w/2, y + h/2)
# and half axes w/2 and h/2; angles are in 64ths of a degree, skewed: the
# point at angle t is the centre plus (w/2 cos t, -h/2 sin t).


def inside_ellipse(x, y, w, h, px, py):
    """Whether pixel (px, py)'s centre is inside by the protocol's rule: a
    centre on the ellipse counts when the interior lies to its right (on the
    top and bottom points: below)."""
    if not w or not h:
        return False
    ex, ey = 2 * px - (2 * x + w), 2 * py - (2 * y + h)
    f = ex * ex * h * h + ey * ey * w * w - w * w * h * h
    if f:
        return f < 0
    return ex < 0 or (ex == 0 and ey < 0)


class FilledArc:
    """A filled arc (pie slice or chord): the pixels that must be drawn, and
    those within a small distance of a straight edge (or the centre) that may
    go either way, since the server steps those edges at rounded slopes."""

    def __init__(self, arc, pie):
        self.arc, self.pie = arc, pie

    def pixels(self, width, height):
        x, y, w, h, a1, a2 = self.arc
        must, either = set(), set()
        if a2 == 0 or not w or not h:
            return must, either
        a2 = max(-23040, min(23040, a2))
        whole = abs(a2) >= 23040
        cx, cy, a, b = x + w / 2, y + h / 2, w / 2, h / 2
        start, extent = math.radians(a1 / 64), math.radians(a2 / 64)
        tol = 0.01 + max(a, b) / 16384
        point = lambda t: (cx + a * math.cos(t), cy - b * math.sin(t))
        e1, e2 = point(start), point(start + extent)
        mid = point(start + extent / 2)
        side = lambda p, q, r: ((r[0] - p[0]) * (q[1] - p[1]) - (r[1] - p[1]) * (q[0] - p[0])) / (math.dist(p, q) or 1)
        lo = start if extent >= 0 else start + extent
        for py in range(max(0, y), min(height, y + h + 1)):
            for px in range(max(0, x), min(width, x + w + 1)):
                if not inside_ellipse(x, y, w, h, px, py):
                    continue
                if whole:
                    must.add((px, py))
                elif self.pie:
                    dx, dy = px - cx, py - cy
                    near = math.hypot(dx, dy) <= tol
                    for t in (start, start + extent):
                        rx, ry = point(t)[0] - cx, point(t)[1] - cy
                        if dx * rx + dy * ry >= -tol * math.hypot(rx, ry) and abs(side((cx, cy), point(t), (px, py))) <= tol:
                            near = True
                    if near:
                        either.add((px, py))
                        continue
                    t = math.atan2(-dy / b, dx / a) % (2 * math.pi)
                    if (t - lo) % (2 * math.pi) <= abs(extent):
                        must.add((px, py))
                else:
                    s = side(e1, e2, (px, py))
                    if abs(s) <= tol:
                        either.add((px, py))
                    elif (s > 0) == (side(e1, e2, mid) > 0):
                        must.add((px, py))
        return must, either


def thin_arc_faults(arc, pixels):
    """What is wrong with the pixels of one zero-width arc (the protocol
    leaves thin arcs to the server): each lies within one pixel of the ideal
    ellipse and inside the angles with a pixel's slack, and the ideal path
    away from the ends has a pixel within one pixel everywhere."""
    x, y, w, h, a1, a2 = arc
    cx, cy, a, b = x + w / 2, y + h / 2, w / 2, h / 2
    a2 = max(-23040, min(23040, a2))
    whole = abs(a2) >= 23040
    start, extent = math.radians(a1 / 64), math.radians(a2 / 64)
    lo = start if extent >= 0 else start + extent
    slack = min(math.pi, 2 / max(1, min(a, b)) + 0.02)
    samples = [(cx + a * math.cos(t), cy - b * math.sin(t), t)
               for t in (2 * math.pi * i / (16 * (w + h) + 64) for i in range(16 * (w + h) + 64))]
    faults = []
    for px, py in pixels:
        if not any(abs(ix - px) <= 1 and abs(iy - py) <= 1 for ix, iy, _ in samples):
            faults.append(("off the ellipse", px, py))
        if not whole and (px, py) != (cx, cy):
            d = (math.atan2(-(py - cy) / b, (px - cx) / a) - lo) % (2 * math.pi)
            if slack < d - abs(extent) and d < 2 * math.pi - slack:
                faults.append(("outside the angles", px, py))
    for ix, iy, t in samples:
        d = (t - lo) % (2 * math.pi)
        if not whole and (d < slack or d > abs(extent) - slack):
            continue
        if not any(abs(ix - px) <= 1 and abs(iy - py) <= 1 for px, py in pixels):
            faults.append(("gap", round(ix, 1), round(iy, 1)))
            break
    return faults


def wide_circle(arc, lw, cap):
    """The pixels of a wide circular arc by the protocol (the sweep of the
    line's cross-section along the arc, with the cap beyond each end of a
    partial arc), and those within a small distance of a boundary, which may
    go either way: (must, either)."""
    x, y, w, h, a1, a2 = arc
    assert w == h
    cx, cy, r = x + w / 2, y + h / 2, w / 2
    half = max(lw, 1) / 2
    a2 = max(-23040, min(23040, a2))
    whole = abs(a2) >= 23040
    lo = math.radians((a1 if a2 >= 0 else a1 + a2) / 64)
    span = 2 * math.pi if whole else math.radians(abs(a2) / 64)
    ends = []
    if not whole:
        for t, sign in ((lo, -1), (lo + span, 1)):
            ex, ey = cx + r * math.cos(t), cy - r * math.sin(t)
            tx, ty = -math.sin(t) * sign, -math.cos(t) * sign
            ends.append((ex, ey, tx, ty))
    must, either = set(), set()
    reach = int(half + 2)
    for py in range(y - reach, y + h + reach + 1):
        for px in range(x - reach, x + w + reach + 1):
            d = math.hypot(px - cx, py - cy)
            phi = math.atan2(-(py - cy), px - cx)
            best = None
            for t, dist in ((phi, abs(d - r)), (phi + math.pi, d + r)):
                if whole or d == 0 or (t - lo) % (2 * math.pi) <= span:
                    best = dist if best is None else min(best, dist)
            inside = best is not None and best < half - 1e-6
            near = best is not None and abs(best - half) <= 1e-6
            for ex, ey, tx, ty in ends:
                along = (px - ex) * tx + (py - ey) * ty
                across = (px - ex) * -ty + (py - ey) * tx
                if abs(along) <= 1e-4 and abs(across) <= half + 1e-6:
                    near = True
                if cap == 2:  # round
                    rr = math.hypot(px - ex, py - ey)
                    if rr < half - 0.25:
                        inside = True
                    elif rr <= half + 0.25 and not inside:
                        near = True
                elif cap == 3:  # projecting
                    if 1e-6 < along < half - 1e-6 and abs(across) < half - 1e-6:
                        inside = True
                    elif -1e-6 <= along <= half + 1e-6 and abs(across) <= half + 1e-6 and not inside:
                        near = True
            if near:
                either.add((px, py))
            elif inside:
                must.add((px, py))
    return must, either
