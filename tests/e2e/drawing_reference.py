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
