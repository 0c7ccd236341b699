"""XIE process elements through the real binary, in both client byte
orders: small images sent with PutClientData into ImportClientPhoto (and a
table into ImportClientLUT), passed through one or a few process elements
and read back from ExportClientPhoto with GetClientData, each result
checked against a numpy model of what the element computes."""

import zlib

import numpy as np
import pytest

from xie_client import single_params, triple_params
from xie_images import Session

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])
WIDTH, HEIGHT = 16, 8


def f32(v):
    return np.asarray(v, dtype=np.float64).astype(np.float32).astype(np.float64)


def clip_trunc(v, levels):
    """A result limited to 0 ... levels - 1 and truncated toward zero."""
    return np.trunc(np.clip(v, 0, levels - 1)).astype(np.int64)


def rounded_table(f, levels):
    """A level table entry: f rounded to single float, plus a half, again
    rounded, kept within 0 ... levels - 0.5 and truncated."""
    x = f32(f32(f) + 0.5)
    return np.trunc(np.clip(x, 0, levels - 0.5)).astype(np.int64)


def convolved(a, kernel, levels):
    """K x K weighted sums with pixels outside the image counting as 0."""
    k = np.asarray(kernel, dtype=np.float64)
    n = k.shape[0] // 2
    padded = np.pad(a.astype(np.float64), n)
    total = np.zeros(a.shape)
    for i in range(k.shape[0]):
        for j in range(k.shape[1]):
            total += k[i, j] * padded[i:i + a.shape[0], j:j + a.shape[1]]
    return clip_trunc(total, levels)


def pasted(width, height, constant, tiles):
    """The constant with each (image, x, y), lying inside, painted over it in turn."""
    out = np.full((height, width), constant, dtype=np.int64)
    for image, x, y in tiles:
        h, w = image.shape
        out[y:y + h, x:x + w] = image
    return out


# Inputs: ("photo", levels) a one-band image, ("triple", levels) a
# three-band one, ("lut", table) a client table of byte entries, ("lut3",
# tables) a three-band one.
# Each case: (what, inputs, process elements (each a function of the
# session, the input element numbers and its own number), output ("single", levels) or
# ("bits",) or ("triple",), output size, model of the inputs' arrays).
def arithmetic(op, constant=0.0, src2=0):
    return lambda s, i, n: s.xie.element("Arithmetic", src1=i[0], src2=i[1] if src2 else 0, operator=op, band_mask=1,
                                      constant=(constant,))


def logical(op, constant):
    return lambda s, i, n: s.xie.element("Logical", src1=i[0], operator=op, band_mask=1, constant=(float(constant),))


def chained(name, **fields):
    """An element on the element just before it in the list."""
    return lambda s, i, n: s.xie.element(name, src=n - 1, **fields)


SHARPEN = [0, -1, 0, -1, 5, -1, 0, -1, 0]
SOFTEN = [0, 0.125, 0, 0.125, 0.5, 0.125, 0, 0.125, 0]
TABLE = [(i * 7 + 3) % 256 for i in range(256)]
TABLES3 = [[(i * (2 * b + 3) + 11 * b) % 256 for i in range(256)] for b in range(3)]

CASES = [
    ("Arithmetic add 60, saturating at 255", [("photo", 256)], [arithmetic(1, 60.0)], ("single", 256),
     lambda a: np.minimum(a + 60, 255)),
    ("Arithmetic add 5.6 on 32 levels: the constant rounds to 6", [("photo", 32)], [arithmetic(1, 5.6)],
     ("single", 32), lambda a: np.minimum(a + 6, 31)),
    ("Arithmetic subtract 100, floor at 0", [("photo", 256)], [arithmetic(2, 100.0)], ("single", 256),
     lambda a: np.maximum(a - 100, 0)),
    ("Arithmetic multiply by 1.3", [("photo", 256)], [arithmetic(4, 1.3)], ("single", 256),
     lambda a: np.trunc(np.clip(f32(a * f32(1.3) + 0.5), 0, 255.5)).astype(np.int64)),
    ("Arithmetic add two sources", [("photo", 256), ("photo", 256)], [arithmetic(1, src2=1)], ("single", 256),
     lambda a, b: np.minimum(a + b, 255)),
    ("Arithmetic max of two sources", [("photo", 256), ("photo", 256)], [arithmetic(8, src2=1)], ("single", 256),
     lambda a, b: np.maximum(a, b)),
    ("Arithmetic on bands 0 and 2 of three: band 1 passes unchanged", [("triple", 256)],
     [lambda s, i, n: s.xie.element("Arithmetic", src1=i[0], operator=1, band_mask=5, constant=(10.0, 99.0, 30.0))],
     ("triple",), lambda a: np.stack([np.minimum(a[0] + 10, 255), a[1], np.minimum(a[2] + 30, 255)])),
    ("Math square root", [("photo", 256)],
     [lambda s, i, n: s.xie.element("Math", src=i[0], operator=6, band_mask=1)], ("single", 256),
     lambda a: rounded_table(np.sqrt(a), 256)),
    ("Logical and 0x5A", [("photo", 256)], [logical(1, 0x5A)], ("single", 256), lambda a: a & 0x5A),
    ("Logical xor 0xC3", [("photo", 256)], [logical(6, 0xC3)], ("single", 256), lambda a: a ^ 0xC3),
    ("Compare below 100 gives bits", [("photo", 256)],
     [lambda s, i, n: s.xie.element("Compare", src1=i[0], operator=1, constant=(100.0,), band_mask=1)], ("bits",),
     lambda a: (a < 100).astype(np.int64)),
    ("Compare greater than a second source", [("photo", 256), ("photo", 256)],
     [lambda s, i, n: s.xie.element("Compare", src1=i[0], src2=i[1], operator=5, band_mask=1)], ("bits",),
     lambda a, b: (a > b).astype(np.int64)),
    ("Compare three bands combined, equal to (1, 2, 0)", [("triple", 3)],
     [lambda s, i, n: s.xie.element("Compare", src1=i[0], operator=3, combine=1, constant=(1.0, 2.0, 0.0),
                                    band_mask=7)], ("bits",),
     lambda a: ((a[0] == 1) & (a[1] == 2) & (a[2] == 0)).astype(np.int64)),
    ("Point through a client LUT", [("photo", 256), ("lut", TABLE)],
     [lambda s, i, n: s.xie.element("Point", src=i[0], lut=i[1], band_mask=1)], ("single", 256),
     lambda a, t: np.asarray(TABLE)[a]),
    ("Point of three bands through a three-band LUT, the bands sent one by one", [("lut3", TABLES3), ("triple", 256)],
     [lambda s, i, n: s.xie.element("Point", src=i[1], lut=i[0], band_mask=7)], ("triple",),
     lambda t, a: np.stack([t[b][a[b]] for b in range(3)])),
    ("BandSelect band 1 of three", [("triple", 256)],
     [lambda s, i, n: s.xie.element("BandSelect", src=i[0], band=1)], ("single", 256), lambda a: a[1]),
    ("BandCombine of three bands", [("photo", 256), ("photo", 256), ("photo", 256)],
     [lambda s, i, n: s.xie.element("BandCombine", src1=i[0], src2=i[1], src3=i[2])], ("triple",),
     lambda a, b, c: np.stack([a, b, c])),
    ("Constrain HARD-CLIP to 16 levels", [("photo", 256)],
     [lambda s, i, n: s.xie.element("Constrain", src=i[0], levels=(16,), technique="HARD-CLIP")], ("single", 16),
     lambda a: np.minimum(a, 15)),
    ("Unconstrain, times 1.75 less 100, HARD-CLIP back to 256", [("photo", 256)],
     [chained("Unconstrain"),
      lambda s, i, n: s.xie.element("Arithmetic", src1=n - 1, operator=4, band_mask=1, constant=(1.75,)),
      lambda s, i, n: s.xie.element("Arithmetic", src1=n - 1, operator=2, band_mask=1, constant=(100.0,)),
      lambda s, i, n: s.xie.element("Constrain", src=n - 1, levels=(256,), technique="HARD-CLIP")],
     ("single", 256), lambda a: clip_trunc(a * 1.75 - 100, 256)),
    ("Blend of two sources at alpha 0.25", [("photo", 256), ("photo", 256)],
     [lambda s, i, n: s.xie.element("Blend", src1=i[0], src2=i[1], band_mask=1, alpha_constant=0.25)],
     ("single", 256), lambda a, b: np.trunc(0.75 * a + 0.25 * b).astype(np.int64)),
    ("Blend with the constant 200 at alpha 0.25", [("photo", 256)],
     [lambda s, i, n: s.xie.element("Blend", src1=i[0], band_mask=1, constant=(200.0,), alpha_constant=0.25)],
     ("single", 256), lambda a: np.trunc(0.75 * a + 50).astype(np.int64)),
    ("Convolve 3x3 soften, default edge constant 0", [("photo", 256)],
     [lambda s, i, n: s.xie.element("Convolve", src=i[0], band_mask=1, technique=0, kernel=SOFTEN)], ("single", 256),
     lambda a: convolved(a, np.reshape(SOFTEN, (3, 3)), 256)),
    ("Convolve 3x3 sharpen, clamped at both ends", [("photo", 256)],
     [lambda s, i, n: s.xie.element("Convolve", src=i[0], band_mask=1, technique=0, kernel=SHARPEN)], ("single", 256),
     lambda a: convolved(a, np.reshape(SHARPEN, (3, 3)), 256)),
    ("PasteUp of two overlapping tiles over the constant 7", [("photo", 256), ("photo", 256)],
     [lambda s, i, n: s.xie.element("PasteUp", width=24, height=12, constant=(7.0,),
                                    tiles=[(i[0], 0, 0), (i[1], 8, 4)])],
     ("single", 256), lambda a, b: pasted(24, 12, 7, [(a, 0, 0), (b, 8, 4)])),
    ("Geometry nearest neighbour, three bands flipped upside down", [("triple", 256)],
     [lambda s, i, n: s.xie.element("Geometry", src=i[0], band_mask=7, width=WIDTH, height=HEIGHT,
                                    coefficients=(1, 0, 0, -1, 0, HEIGHT - 0.5), technique="NEAREST-NEIGHBOR")],
     ("triple",), lambda a: a[:, ::-1, :]),
    ("MatchHistogram inside a control plane wholly right of the image: nothing changes",
     [("photo", 256), ("photo", 2)],
     [lambda s, i, n: s.xie.element("MatchHistogram", src=i[0], domain=i[1], domain_x=WIDTH, technique="FLAT")],
     ("single", 256), lambda a, plane: a),
    ("Blend of bands 0 and 2 of three with constants: each band ends on its own", [("triple", 256)],
     [lambda s, i, n: s.xie.element("Blend", src1=i[0], band_mask=5, constant=(200.0, 0.0, 100.0),
                                    alpha_constant=0.25)],
     ("triple",), lambda a: np.stack([np.trunc(0.75 * a[0] + 50), a[1], np.trunc(0.75 * a[2] + 25)]).astype(np.int64)),
    ("Geometry nearest neighbour, scaled by 2", [("photo", 256)],
     [lambda s, i, n: s.xie.element("Geometry", src=i[0], band_mask=1, width=2 * WIDTH, height=2 * HEIGHT,
                                 coefficients=(0.5, 0, 0, 0.5, 0, 0), technique="NEAREST-NEIGHBOR")],
     ("single", 256), lambda a: np.repeat(np.repeat(a, 2, 0), 2, 1)),
]


def import_element(s, kind, value):
    if kind == "photo":
        return s.xie.element("ImportClientPhoto", data_class=1, width=(WIDTH,), height=(HEIGHT,), levels=(value,),
                             technique="UNCOMPRESSED-SINGLE", params=single_params(stride=8, pad=1))
    if kind == "triple":
        return s.xie.element("ImportClientPhoto", data_class=2, width=(WIDTH,) * 3, height=(HEIGHT,) * 3,
                             levels=(value,) * 3, technique="UNCOMPRESSED-TRIPLE",
                             params=triple_params(strides=(8, 8, 8), pads=(1, 1, 1), interleave=2))
    if kind == "lut3":
        return s.xie.element("ImportClientLUT", data_class=2, band_order=1, lengths=tuple(map(len, value)),
                             levels=(256,) * 3)
    return s.xie.element("ImportClientLUT", data_class=1, band_order=1, lengths=(len(value),), levels=(256,))


def export_element(s, src, output):
    if output[0] == "triple":
        # 8-8-8 at 24 bits a pixel, band 0 first, lines padded to a byte.
        params = bytes([24, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0])
        return s.xie.element("ExportClientPhoto", src=src, notify=1, technique="UNCOMPRESSED-TRIPLE", params=params)
    stride = 1 if output[0] == "bits" else 8
    return s.xie.element("ExportClientPhoto", src=src, notify=1, technique="UNCOMPRESSED-SINGLE",
                         params=bytes([1, 1, stride, 1]))


def decoded(output, data, width, height):
    if output[0] == "triple":
        return np.frombuffer(data, np.uint8).reshape(height, width, 3).transpose(2, 0, 1).astype(np.int64)
    if output[0] == "bits":
        rows = np.frombuffer(data, np.uint8).reshape(height, -1)
        return np.unpackbits(rows, axis=1, bitorder="little")[:, :width].astype(np.int64)
    return np.frombuffer(data, np.uint8).reshape(height, width).astype(np.int64)


def run_case(s, rng, inputs, process, output):
    arrays, imports = [], []
    for kind, value in inputs:
        if kind in ("lut", "lut3"):
            arrays.append(np.asarray(value))
        else:
            shape = (3, HEIGHT, WIDTH) if kind == "triple" else (HEIGHT, WIDTH)
            arrays.append(rng.integers(0, value, shape))
        imports.append(import_element(s, kind, value))
    numbers = list(range(1, len(inputs) + 1))
    elements = list(imports)
    for make in process:
        elements.append(make(s, numbers, len(elements) + 1))
    elements.append(export_element(s, len(elements), output))
    flo = s.start(elements)
    for number, (kind, _), array in zip(numbers, inputs, arrays):
        if kind in ("triple", "lut3"):
            for band in range(3):
                s.put(flo, number, array[band].astype(np.uint8).tobytes(), band=band)
        else:
            s.put(flo, number, array.astype(np.uint8).tobytes())
    state, data = s.get(flo, len(elements))
    return state, data, arrays


@ORDERS
def test_process_element_results(server, order):
    """Every case on one server and connection; each case is its own flo."""
    s = Session(server, order)
    wrong = []
    for what, inputs, process, output, model in CASES:
        rng = np.random.default_rng(zlib.crc32(what.encode()))
        state, data, arrays = run_case(s, rng, inputs, process, output)
        want = np.asarray(model(*arrays))
        height, width = want.shape[-2:]
        if state != 1 or decoded(output, data, width, height).tolist() != want.tolist():
            wrong.append(what)
    assert wrong == []
