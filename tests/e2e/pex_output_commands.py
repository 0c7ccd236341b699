"""Output commands as data, for the PEX structure tests: every type, built in
a client's byte order and float format, and a table of malformed ones.

A row is (name, type, layout, values, tail) where tail is a function of the
client giving the bytes behind the fixed fields (vertices, facets,
encodings, lists); the command is c.output_command(type, layout, *values,
tail=tail(c)).  Values are chosen so that DEC and IEEE floats convert
exactly.
"""

# Colour specifier values by colour type.
COLOURS = {0: (7,), 1: (0.5, 0.25, 1.0), 2: (0.125, 0.5, 0.75), 3: (1.0, 0.5, 0.5), 4: (0.25, 0.5, 1.0),
           5: (10, 20, 30), 6: (1000, 2000, 3000)}


def none(c):
    return b""


def floats(*values):
    return lambda c: c.floats_of(values)


def vertex(c, point, colour_type=None, normal=None, edge=None):
    data = c.floats_of(point)
    if colour_type is not None:
        data += c.colour_value(colour_type, *COLOURS[colour_type])
    if normal is not None:
        data += c.floats_of(normal)
    if edge is not None:
        data += c.pack("Hxx", edge)
    return data


def vertices(n, colour_type=None, normal=False, edge=False, start=0.0):
    """n vertices carrying what the masks say."""
    return lambda c: b"".join(vertex(c, (start + i, 2.0 * i, -1.0), colour_type, (0.0, 0.0, 1.0) if normal else None,
                                     1 if edge else None) for i in range(n))


def facet(c, colour_type=None, normal=False):
    data = c.colour_value(colour_type, *COLOURS[colour_type]) if colour_type is not None else b""
    return data + (c.floats_of((0.0, 1.0, 0.0)) if normal else b"")


def counted(*lists):
    """Lists of vertices, each behind its 32-bit count."""
    return lambda c: b"".join(c.pack("I", n) + build(c) for n, build in lists)


def text(*encodings):
    return lambda c: b"".join(c.mono_encoding(codes, width=width) for codes, width in encodings)


def then(*parts):
    return lambda c: b"".join(part(c) for part in parts)


def sofas_connectivity(c, sets):
    data = b""
    for contours in sets:
        data += c.pack("H", len(contours))
        for indices in contours:
            data += c.pack("H", len(indices)) + b"".join(c.pack("H", i) for i in indices)
    return data


def marker(c, *point):
    """Marker (79) at the points, given as x, y, z, x, y, z..."""
    return c.output_command(79, "", tail=c.floats_of(point))


def polyline(c, *points):
    """Polyline (85) through (x, y, z) points."""
    return c.output_command(85, "", tail=c.floats_of([v for p in points for v in p]))


def fill_area(c, *points):
    """FillArea (89) of shape 1, edges not ignored, through (x, y, z) points."""
    return c.output_command(89, "HBx", 1, 0, tail=c.floats_of([v for p in points for v in p]))


def execute(c, sid):
    """ExecuteStructure (75) of the structure."""
    return c.output_command(75, "I", sid)


def network(c):
    """A stored network for picking and searching.  root: 1 marker (0.2, 0.2), 2 vertical line x = 0.5, 3 square 0.7-0.9,
    4 the child (1 marker (0.3, 0.8)), 5 marker (0.6, 0.6); all at z 0.5."""
    child = c.create_structure()
    c.store(child, [marker(c, 0.3, 0.8, 0.5)])
    root = c.create_structure()
    c.store(root, [marker(c, 0.2, 0.2, 0.5), polyline(c, (0.5, 0.1, 0.5), (0.5, 0.9, 0.5)),
                   fill_area(c, (0.7, 0.7, 0.5), (0.9, 0.7, 0.5), (0.9, 0.9, 0.5), (0.7, 0.9, 0.5)),
                   execute(c, child), marker(c, 0.6, 0.6, 0.5)])
    return root, child


def trim_curve(c, rational, order=2, points=2, visibility=1):
    knots = [float(k) for k in range(points + order)]
    per = 3 if rational else 2
    return (c.pack("BxHHHFFFII", visibility, order, 0 if rational else 1, 3, 0.5, 0.0, 1.0, len(knots), points) +
            c.floats_of(knots) + c.floats_of([0.25 * i for i in range(points * per)]))


def trim_loops(c, loops):
    """loops: for each loop, a list of (rational, order, points)."""
    data = b""
    for curves in loops:
        data += c.pack("I", len(curves)) + b"".join(trim_curve(c, *curve) for curve in curves)
    return data


# Every output command type, 1 to 104, and an implementation-specific one.
ROWS = [
    ("MarkerType", 1, "hxx", (3,), none),
    ("MarkerScale", 2, "F", (1.5,), none),
    ("MarkerColourIndex", 3, "Hxx", (5,), none),
    ("MarkerColour", 4, "", (), lambda c: c.colour(0, *COLOURS[0])),
    ("MarkerBundleIndex", 5, "Hxx", (2,), none),
    ("TextFontIndex", 6, "Hxx", (1,), none),
    ("TextPrecision", 7, "Hxx", (2,), none),
    ("CharExpansion", 8, "F", (0.75,), none),
    ("CharSpacing", 9, "F", (0.125,), none),
    ("TextColourIndex", 10, "Hxx", (9,), none),
    ("TextColour", 11, "", (), lambda c: c.colour(1, *COLOURS[1])),
    ("CharHeight", 12, "F", (0.25,), none),
    ("CharUpVector", 13, "FF", (0.0, 1.0), none),
    ("TextPath", 14, "Hxx", (1,), none),
    ("TextAlignment", 15, "HH", (1, 2), none),
    ("AtextHeight", 16, "F", (2.0,), none),
    ("AtextUpVector", 17, "FF", (1.0, 0.0), none),
    ("AtextPath", 18, "Hxx", (3,), none),
    ("AtextAlignment", 19, "HH", (2, 3), none),
    ("AtextStyle", 20, "Hxx", (2,), none),
    ("TextBundleIndex", 21, "Hxx", (4,), none),
    ("LineType", 22, "hxx", (2,), none),
    ("LineWidth", 23, "F", (3.0,), none),
    ("LineColourIndex", 24, "Hxx", (12,), none),
    ("LineColour", 25, "", (), lambda c: c.colour(2, *COLOURS[2])),
    ("CurveApproximation", 26, "HxxF", (2, 0.5), none),
    ("PolylineInterpolation", 27, "Hxx", (1,), none),
    ("LineBundleIndex", 28, "Hxx", (3,), none),
    ("InteriorStyle", 29, "Hxx", (2,), none),
    ("InteriorStyleIndex", 30, "Hxx", (1,), none),
    ("SurfaceColourIndex", 31, "Hxx", (6,), none),
    ("SurfaceColour", 32, "", (), lambda c: c.colour(3, *COLOURS[3])),
    ("SurfaceReflAttr", 33, "5F", (0.5, 0.25, 0.75, 2.0, 1.0), lambda c: c.colour(4, *COLOURS[4])),
    ("SurfaceReflModel", 34, "Hxx", (2,), none),
    ("SurfaceInterp", 35, "Hxx", (1,), none),
    ("BfInteriorStyle", 36, "Hxx", (3,), none),
    ("BfInteriorStyleIndex", 37, "Hxx", (2,), none),
    ("BfSurfaceColourIndex", 38, "Hxx", (8,), none),
    ("BfSurfaceColour", 39, "", (), lambda c: c.colour(5, *COLOURS[5])),
    ("BfSurfaceReflAttr", 40, "5F", (0.25, 0.5, 0.5, 4.0, 0.5), lambda c: c.colour(6, *COLOURS[6])),
    ("BfSurfaceReflModel", 41, "Hxx", (1,), none),
    ("BfSurfaceInterp", 42, "Hxx", (2,), none),
    ("SurfaceApproximation", 43, "HxxFF", (1, 0.5, 0.25), none),
    ("CullingMode", 44, "Hxx", (1,), none),
    ("DistinguishFlag", 45, "Hxx", (1,), none),
    ("PatternSize", 46, "FF", (2.0, 3.0), none),
    ("PatternRefPt", 47, "FF", (0.5, 0.5), none),
    ("PatternAttributes", 48, "9F", (1.0, 2.0, 3.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0), none),
    ("InteriorBundleIndex", 49, "Hxx", (5,), none),
    ("SurfaceEdgeFlag", 50, "Bxxx", (1,), none),
    ("SurfaceEdgeType", 51, "Hxx", (2,), none),
    ("SurfaceEdgeWidth", 52, "F", (1.5,), none),
    ("SurfaceEdgeColourIndex", 53, "Hxx", (4,), none),
    ("SurfaceEdgeColour", 54, "", (), lambda c: c.colour(1, 0.0, 1.0, 0.5)),
    ("EdgeBundleIndex", 55, "Hxx", (6,), none),
    ("SetAsfValues", 56, "IBxxx", (0x1234, 1), none),
    ("LocalTransform", 57, "Hxx16F", (2,) + tuple(float(i) for i in range(16)), none),
    ("LocalTransform2D", 58, "Hxx9F", (1,) + tuple(float(i) for i in range(9)), none),
    ("GlobalTransform", 59, "16F", tuple(0.5 * i for i in range(16)), none),
    ("GlobalTransform2D", 60, "9F", tuple(0.25 * i for i in range(9)), none),
    ("ModelClip", 61, "Bxxx", (1,), none),
    ("ModelClipVolume", 62, "hH", (2, 2), floats(1, 2, 3, 0, 0, 1, -1, -2, -3, 1, 0, 0)),
    ("ModelClipVolume2D", 63, "hH", (1, 1), floats(1, 2, 0, 1)),
    ("RestoreModelClip", 64, "", (), none),
    ("ViewIndex", 65, "Hxx", (3,), none),
    ("LightState", 66, "HH", (3, 1), lambda c: c.card16s([1, 2, 5, 0, 7])),
    ("DepthCueIndex", 67, "Hxx", (2,), none),
    ("PickId", 68, "I", (77,), none),
    ("HlhsrIdentifier", 69, "I", (2,), none),
    ("ColourApproxIndex", 70, "Hxx", (1,), none),
    ("RenderingColourModel", 71, "hxx", (1,), none),
    ("ParaSurfCharacteristics", 72, "hH", (4, 36), lambda c: c.floats_of([0, 0, 0, 0, 0, 1]) + c.pack("Hxx", 2) +
     c.floats_of([0.5, 1.5])),
    ("AddToNameSet", 73, "", (), lambda c: c.card32s([1, 2, 3])),
    ("RemoveFromNameSet", 74, "", (), lambda c: c.card32s([2])),
    ("ExecuteStructure", 75, "I", None, none),  # the child structure's id
    ("Label", 76, "i", (-5,), none),
    ("ApplicationData", 77, "Hxx", (5,), lambda c: b"hello"),
    ("Gse", 78, "IHxx", (9, 3), lambda c: b"abc"),
    ("Marker", 79, "", (), floats(1, 2, 3, 4, 5, 6)),
    ("Marker2D", 80, "", (), floats(1, 2, 3, 4, 5, 6)),
    ("Text", 81, "9FHxx", (1, 2, 3, 1, 0, 0, 0, 1, 0, 2), text(([65, 66, 67], 0), ([0x4142], 1))),
    ("Text2D", 82, "FFHxx", (0.5, 0.5, 1), text(([1, 2], 2))),
    ("AnnotationText", 83, "6FHxx", (1, 1, 1, 0, 0.5, 0, 1), text(([72, 105], 0))),
    ("AnnotationText2D", 84, "4FHxx", (1, 1, 0.5, 0.5, 1), text(([65], 1))),
    ("Polyline", 85, "", (), floats(0, 0, 0, 1, 1, 1, 2, 0, 2)),
    ("Polyline2D", 86, "", (), floats(0, 0, 1, 1, 2, 0)),
    ("PolylineSet", 87, "hHI", (6, 3, 2), counted((2, vertices(2, 6, True)), (1, vertices(1, 6, True)))),
    ("NurbCurve", 88, "HHFFII", (3, 0, 0.0, 1.0, 6, 3),
     then(floats(0, 0, 0, 1, 1, 1), floats(*[0.5 * i for i in range(12)]))),
    ("FillArea", 89, "HBx", (1, 1), floats(0, 0, 0, 1, 0, 0, 0, 1, 0)),
    ("FillArea2D", 90, "HBx", (2, 0), floats(0, 0, 1, 0, 0, 1)),
    ("ExtFillArea", 91, "HBxhHHxx", (1, 0, 6, 3, 5),
     then(lambda c: facet(c, 6, True), lambda c: c.pack("I", 3), vertices(3, 6, False, True))),
    ("FillAreaSet", 92, "HBBI", (1, 0, 2, 2), counted((3, vertices(3)), (2, vertices(2)))),
    ("FillAreaSet2D", 93, "HBBI", (1, 1, 1, 1), counted((3, floats(0, 0, 1, 0, 0, 1)))),
    ("ExtFillAreaSet", 94, "HBBhHHxxI", (2, 1, 3, 1, 1, 1, 2),
     then(lambda c: facet(c, 1), counted((2, vertices(2, 1)), (3, vertices(3, 1))))),
    ("TriangleStrip", 95, "hHHxxI", (0, 1, 2, 4), then(lambda c: facet(c, 0) * 2, vertices(4, None, True))),
    ("QuadrilateralMesh", 96, "hHHHHBx", (5, 3, 2, 3, 1, 1),
     then(lambda c: facet(c, 5, True) * 2, vertices(6, 5))),
    ("SetOfFillAreaSets", 97, "HhHHHBBHHHH", (1, 1, 1, 0, 1, 0, 0, 2, 4, 6, 3),
     then(lambda c: facet(c, 1) * 2, vertices(4), lambda c: bytes([1, 0, 1, 1, 0, 1, 0, 0]),
          lambda c: sofas_connectivity(c, [[[0, 1, 2], [1, 2]], [[3]]]))),
    ("NurbSurface", 98, "HHHxxIIHHI", (1, 2, 2, 4, 4, 2, 2, 2),
     then(floats(0, 0, 1, 1, 0, 0, 1, 1), vertices(4), lambda c: trim_loops(c, [[(True, 2, 2), (False, 2, 3)], []]))),
    ("CellArray", 99, "9FII", (0, 0, 0, 1, 0, 0, 0, 1, 0, 3, 1), lambda c: c.card16s([1, 2, 3])),
    ("CellArray2D", 100, "4FII", (0, 0, 1, 1, 1, 2), lambda c: c.card16s([4, 5])),
    ("ExtCellArray", 101, "hxx9FII", (1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 1),
     lambda c: c.colour_value(1, *COLOURS[1]) + c.colour_value(1, 1.0, 1.0, 1.0)),
    ("Gdp", 102, "III", (42, 2, 5), then(floats(1, 2, 3, 4, 5, 6), lambda c: b"12345")),
    ("Gdp2D", 103, "III", (43, 2, 5), then(floats(1, 2, 3, 4), lambda c: b"abcde")),
    ("Noop", 104, "", (), none),
    ("Proprietary", 0x8003, "II", (1, 2), lambda c: b"vendor"),
]


def build(c, row, child=None):
    name, oc_type, layout, values, tail = row
    if values is None:
        values = (child,)
    return c.output_command(oc_type, layout, *values, tail=tail(c))


def every_output_command(c, child):
    """(name, command bytes) for every row, in the client's form."""
    return [(row[0], build(c, row, child)) for row in ROWS]


# Malformed commands: (what, type, layout, values, tail, length) where a
# length of None is the true one.  Each must answer the OutputCommand error.
HUGE = 0xFFFFFFFF
MALFORMED = [
    ("length 0", 22, "hxx", (1,), none, 0),
    ("runs past the request", 85, "", (), floats(0, 0, 0), 40),
    ("type 0", 0, "I", (1,), none, None),
    ("type 105", 105, "I", (1,), none, None),
    ("type 0x7fff", 0x7FFF, "I", (1,), none, None),
    ("colour type 7", 4, "hxxI", (7, 0), none, None),
    ("colour value cut", 11, "hxxF", (1, 0.5), none, None),
    ("generic short", 23, "", (), none, None),
    ("transform short", 57, "Hxx8F", (1,) + (0.0,) * 8, none, None),
    ("execute structure length 3", 75, "II", (0, 0), none, None),
    ("application data past the end", 77, "Hxx", (9,), lambda c: b"1234", None),
    ("gse data past the end", 78, "IHxx", (1, 5), lambda c: b"1234", None),
    ("clip volume count", 62, "hH", (1, 2), floats(0, 0, 0, 0, 0, 1), None),
    ("light state count", 66, "HH", (2, 3), lambda c: c.card16s([1, 2, 3, 4]), None),
    ("psc type 0", 72, "hH", (0, 0), none, None),
    ("psc type 6", 72, "hH", (6, 0), none, None),
    ("psc levels past the end", 72, "hH", (5, 36), lambda c: c.floats_of([0] * 6) + c.pack("Hxx", 9), None),
    ("text width 3", 82, "FFHxx", (0, 0, 1), lambda c: c.pack("HBBxxH", 1, 3, 0, 2) + b"abcdefgh", None),
    ("text encodings past the end", 82, "FFHxx", (0, 0, 2), text(([1], 0)), None),
    ("text characters past the end", 81, "9FHxx", (0,) * 9 + (1,), lambda c: c.pack("HBBxxH", 1, 1, 0, 9), None),
    ("polyline set colour type 7", 87, "hHI", (7, 0, 0), none, None),
    ("polyline set list past the end", 87, "hHI", (0, 0, 1), lambda c: c.pack("I", 5) + c.floats_of([0] * 3), None),
    ("polyline set lists huge", 87, "hHI", (0, 0, HUGE), counted((1, vertices(1))), None),
    ("nurb curve order 0", 88, "HHFFII", (0, 1, 0, 1, 2, 2), floats(0, 1, 0, 0, 0, 1, 1, 1), None),
    ("nurb curve knots not points + order", 88, "HHFFII", (2, 1, 0, 1, 3, 2), floats(0, 1, 2, 0, 0, 0, 1, 1, 1), None),
    ("nurb curve knots past 65535", 88, "HHFFII", (2, 1, 0, 1, 70000, 69998), none, None),
    ("fill area short", 89, "", (), none, None),
    ("ext fill area colour type 9", 91, "HBxhHHxx", (1, 0, 9, 0, 0), lambda c: c.pack("I", 0), None),
    ("ext fill area vertices past the end", 91, "HBxhHHxx", (1, 0, 1, 0, 0), lambda c: c.pack("I", 4), None),
    ("fill area set lists past the end", 92, "HBBI", (1, 0, 0, 3), counted((1, vertices(1))), None),
    ("triangle strip of 1 vertex", 95, "hHHxxI", (0, 0, 0, 1), vertices(1), None),
    ("triangle strip past the end", 95, "hHHxxI", (0, 0, 0, HUGE), vertices(3), None),
    ("quad mesh m 0", 96, "hHHHHBx", (0, 0, 2, 0, 0, 1), none, None),
    ("quad mesh n 0", 96, "hHHHHBx", (0, 2, 0, 0, 0, 1), none, None),
    ("quad mesh m x n past the end", 96, "hHHHHBx", (0, 0xFFFF, 0xFFFF, 1, 1, 1), vertices(2), None),
    ("sofas index past the vertices", 97, "HhHHHBBHHHH", (1, 0, 0, 0, 0, 0, 0, 1, 2, 0, 1),
     then(vertices(2), lambda c: sofas_connectivity(c, [[[0, 2]]])), None),
    ("sofas edges do not cover the contours", 97, "HhHHHBBHHHH", (1, 0, 0, 0, 1, 0, 0, 1, 3, 2, 1),
     then(vertices(3), lambda c: bytes(4), lambda c: sofas_connectivity(c, [[[0, 1, 2]]])), None),
    ("sofas contours past the end", 97, "HhHHHBBHHHH", (1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1),
     then(vertices(1), lambda c: c.pack("HH", 40, 3)), None),
    ("nurb surface order 0", 98, "HHHxxIIHHI", (1, 0, 2, 1, 4, 1, 2, 0), floats(*[0] * 5), None),
    ("nurb surface knots not points + order", 98, "HHHxxIIHHI", (1, 2, 2, 3, 4, 2, 2, 0), none, None),
    ("nurb surface m 0", 98, "HHHxxIIHHI", (1, 1, 1, 1, 2, 0, 1, 0), none, None),
    ("nurb surface trim loops huge", 98, "HHHxxIIHHI", (1, 1, 1, 2, 2, 1, 1, HUGE), floats(*[0] * 7), None),
    ("nurb surface trim order 0", 98, "HHHxxIIHHI", (1, 1, 1, 2, 2, 1, 1, 1),
     then(floats(*[0] * 7), lambda c: c.pack("I", 1) + trim_curve(c, False, order=0, points=2)), None),
    ("cell array dx x dy huge", 99, "9FII", (0,) * 9 + (HUGE, HUGE), lambda c: c.card16s([1]), None),
    ("cell array 2D past the end", 100, "4FII", (0, 0, 1, 1, 2, 2), lambda c: c.card16s([1, 2]), None),
    ("ext cell array colour type 7", 101, "hxx9FII", (7,) + (0,) * 9 + (1, 1), lambda c: bytes(4), None),
    ("gdp points past the end", 102, "III", (1, 9, 0), floats(1, 2, 3), None),
    ("gdp data past the end", 103, "III", (1, 1, 99), floats(1, 2), None),
]


def malformed(c, row):
    what, oc_type, layout, values, tail, length = row
    return c.output_command(oc_type, layout, *values, tail=tail(c), length=length)
