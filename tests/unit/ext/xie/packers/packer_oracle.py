"""Reads a packed export stream back with PIL's raw decoders or numpy's
bit unpacking and compares the values with the source the packers were
given.  Exit status 0 when they agree; the first differences otherwise."""
import sys

import numpy as np
from PIL import Image


def pil(data, width, height, mode, rawmode, stride):
    im = Image.frombytes(mode, (width, height), data, "raw", rawmode, stride)
    # PIL keeps mode I signed.
    return np.array(im).astype(np.int64) & 0xFFFFFFFF


def bitstream(data, width, height, bands, order, pitch, stride):
    """Little-endian (fill and pixel LSFirst) or big-endian (both MSFirst)
    bit streams: value bit j at stream bit start + j, or its top bit first."""
    bits = np.unpackbits(np.frombuffer(data, np.uint8), bitorder="little" if order == "ls" else "big")
    out = np.zeros((height, width, len(bands)), np.int64)
    for y in range(height):
        for x in range(width):
            at = y * pitch + x * stride
            for b, depth in enumerate(bands):
                field = bits[at:at + depth].astype(np.int64)
                weights = 1 << np.arange(depth) if order == "ls" else 1 << np.arange(depth)[::-1]
                out[y, x, b] = int((field * weights).sum())
                at += depth
    return out


def nibbles_ls(data, width, height, stride_bytes):
    rows = np.frombuffer(data, np.uint8).reshape(height, stride_bytes)
    both = np.stack([rows & 15, rows >> 4], axis=2).reshape(height, -1)
    return both[:, :width].astype(np.int64)


def main(argv):
    _, kind, width, height, stream, values = argv[:6]
    width, height = int(width), int(height)
    args = argv[6:]
    data = open(stream, "rb").read()
    want = np.fromfile(values, np.uint32).astype(np.int64)
    if kind == "pil":
        mode, rawmode, stride, scale = args[0], args[1], int(args[2]), int(args[3])
        got = pil(data, width, height, mode, rawmode, stride).reshape(-1)
        want = want * scale
    elif kind == "bits":
        order, pitch, stride = args[0], int(args[1]), int(args[2])
        bands = [int(d) for d in args[3].split(",")]
        got = bitstream(data, width, height, bands, order, pitch, stride).reshape(-1)
    elif kind == "nibbles-ls":
        got = nibbles_ls(data, width, height, int(args[0])).reshape(-1)
    else:
        raise SystemExit("unknown kind " + kind)
    if got.shape != want.shape or not (got == want).all():
        bad = np.nonzero(got != want)[0][:5] if got.shape == want.shape else []
        print("differ", got.shape, want.shape, [(int(i), int(got[i]), int(want[i])) for i in bad])
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
