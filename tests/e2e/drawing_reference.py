"""The reference rasteriser of the drawing tests: which pixels a request
lights by the protocol's pixel rules, computed on its own, pixel by pixel.

Zero-width lines follow the server's documented walk (the protocol leaves
thin lines to the server within two rules, which the walk keeps): a line is
X-major when |dy| < |dx|, and major step i moves floor((2 i minor + major - B)
/ 2 major) steps along the minor axis, B being 1 when the major step is
negative, so that a line lights the same pixels from either end.  Polygons:
a pixel is inside when its centre is (even-odd or winding), a centre on an
edge counting when the interior lies to its right, or below it on a
horizontal edge."""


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
