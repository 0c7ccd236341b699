"""Image helpers for the XIE photo tests: a session on a raw XIE client
that runs a flo and collects an export's bytes, an independent writer of
the uncompressed layouts for any number of fields a pixel, PBM rasters,
a minimal TIFF writer and strip reader (so that the codec tools' streams
can be taken out of their files and the server's wrapped into one), and
the running of the oracle programs."""

import os
import random
import struct
import subprocess
import tempfile

from x_wire import RawClient
from xie_client import XieClient


class Session:
    def __init__(self, server, order=b"l"):
        self.c = RawClient(server, order)
        self.xie = XieClient(self.c)
        self.space = self.c.new_id()
        assert self.xie.create("Photospace", self.space) is None

    def start(self, elements):
        flo = self.c.new_id()
        packet = self.xie.execute_immediate(self.space, flo, elements)
        assert packet is None, self.xie.error_of(packet)
        return flo

    def put(self, flo, element, data, piece=None, band=0):
        """The data in pieces of `piece` bytes (all at once without), the last final."""
        piece = piece or max(len(data), 1)
        cuts = list(range(piece, len(data), piece))
        for packet in self.xie.put_in_pieces(self.space, flo, element, data, cuts, band):
            raise AssertionError(self.xie.error_of(packet))

    def get(self, flo, element, band=0, piece=65536):
        """(final state, every byte the export has for the band)."""
        data = b""
        while True:
            reply = self.xie.get_client_data(self.space, flo, element, piece, band=band)
            assert reply is not None and not isinstance(reply, (bytes, bytearray)), reply
            state, chunk = reply
            data += chunk
            if state != 2:
                return state, data

    def flo_error(self, flo, element, data, piece=None):
        """The Flo error the data's PutClientData requests end with."""
        piece = piece or max(len(data), 1)
        cuts = list(range(piece, len(data), piece))
        packets = self.xie.put_in_pieces(self.space, flo, element, data, cuts)
        assert packets, "no error"
        return self.xie.flo_error_of(packets[0])

    def alive(self):
        """The server still answers."""
        self.xie.query_image_extension()


def pack_fields(rows, stride, fill=1, pixel=1, pad=0):
    """The bytes of lines of pixels, each pixel a list of (value, depth)
    fields written one after another, then zero bits up to `stride`; lines
    padded with zeros to a multiple of `pad` bytes (0: the next line starts
    at the next bit).  A field is cut at byte boundaries, its low part
    first (pixel order 1) or its high part first (2); stream bit k is bit
    k % 8 of byte k / 8 (fill order 1) or bit 7 - k % 8 (2)."""
    bits = []
    for row in rows:
        start = len(bits)
        for fields in row:
            used = 0
            for value, depth in fields:
                at, left, pieces = len(bits), depth, []
                while left:
                    take = min(left, 8 - at % 8)
                    pieces.append(take)
                    at += take
                    left -= take
                chunks, rest, shift = [], value, depth
                for take in pieces:
                    if pixel == 1:
                        chunks.append((rest & ((1 << take) - 1), take))
                        rest >>= take
                    else:
                        shift -= take
                        chunks.append(((value >> shift) & ((1 << take) - 1), take))
                for chunk, take in chunks:
                    order = range(take) if fill == 1 else range(take - 1, -1, -1)
                    bits.extend((chunk >> j) & 1 for j in order)
                used += depth
            bits.extend([0] * (stride - used))
        if pad:
            bits.extend([0] * (-(len(bits) - start) % (8 * pad)))
    bits += [0] * (-len(bits) % 8)
    out = bytearray(len(bits) // 8)
    for k, b in enumerate(bits):
        if b:
            out[k // 8] |= 1 << (k % 8 if fill == 1 else 7 - k % 8)
    return bytes(out)


def bitonal_page(width, height, seed=3):
    """A bitonal page (rows of 0/1, 1 black): strokes, boxes, dots, full
    rows, alternating pixels, black at both edges."""
    rng = random.Random(seed)
    rows = [[0] * width for _ in range(height)]
    for y in range(height):
        if y % 17 == 5:
            rows[y] = [1] * width
        elif y % 13 == 7:
            rows[y] = [(x + y) % 2 for x in range(width)]
        else:
            for _ in range(rng.randrange(1, 6)):
                a = rng.randrange(width)
                b = min(width, a + rng.randrange(1, 90))
                for x in range(a, b):
                    rows[y][x] = 1
        rows[y][0] = y % 2
        rows[y][width - 1] = (y // 2) % 2
    return rows


def pbm_raster(rows):
    """PBM (P4) raster bytes: rows MSB first, 1 black, padded to bytes."""
    width = len(rows[0])
    out = bytearray()
    for row in rows:
        line = bytearray((width + 7) // 8)
        for x, v in enumerate(row):
            if v:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def write_pbm(path, rows):
    with open(path, "wb") as f:
        f.write(b"P4\n%d %d\n" % (len(rows[0]), len(rows)) + pbm_raster(rows))


def read_pnm(data):
    """(kind, width, height, maxval, raster) of a binary PNM."""
    fields, at = [], 0
    need = 3 if data[:2] == b"P4" else 4
    while len(fields) < need:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    kind, width, height = fields[0], int(fields[1]), int(fields[2])
    maxval = int(fields[3]) if need == 4 else 1
    return kind, width, height, maxval, data[at:]


def write_tiff(path, width, height, strip, compression, photometric=0, fill_order=1, bits=1, samples=1, t4=None):
    """A little-endian TIFF of one strip."""
    tags = [(256, 4, width), (257, 4, height), (258, 3, bits), (259, 3, compression), (262, 3, photometric),
            (266, 3, fill_order), (273, 4, None), (277, 3, samples), (278, 4, height), (279, 4, len(strip))]
    if t4 is not None:
        tags.append((292, 4, t4))
    ifd_at = 8
    data_at = ifd_at + 2 + 12 * len(tags) + 4
    out = bytearray(b"II*\0" + struct.pack("<I", ifd_at))
    out += struct.pack("<H", len(tags))
    for tag, kind, value in tags:
        value = data_at if value is None else value
        out += struct.pack("<HHI", tag, kind, 1) + (struct.pack("<HH", value, 0) if kind == 3 else
                                                     struct.pack("<I", value))
    out += struct.pack("<I", 0) + strip
    with open(path, "wb") as f:
        f.write(bytes(out))


def tiff_strips(path):
    """The raw strip bytes of the first image of a TIFF, joined, and its tags."""
    with open(path, "rb") as f:
        data = f.read()
    e = "<" if data[:2] == b"II" else ">"
    ifd, = struct.unpack(e + "I", data[4:8])
    count, = struct.unpack(e + "H", data[ifd:ifd + 2])
    tags = {}
    sizes = {1: 1, 3: 2, 4: 4}
    for i in range(count):
        tag, kind, n = struct.unpack(e + "HHI", data[ifd + 2 + 12 * i:ifd + 10 + 12 * i])
        raw = data[ifd + 10 + 12 * i:ifd + 14 + 12 * i]
        size = sizes.get(kind, 4) * n
        if size > 4:
            at, = struct.unpack(e + "I", raw)
            raw = data[at:at + size]
        fmt = {1: "B", 3: "H", 4: "I"}.get(kind, "I")
        tags[tag] = list(struct.unpack(e + fmt * n, raw[:sizes.get(kind, 4) * n]))
    strip = b"".join(data[o:o + n] for o, n in zip(tags[273], tags[279]))
    return strip, tags


def run(command, data=None):
    """A program's standard output; it must succeed."""
    done = subprocess.run(command, input=data, capture_output=True, check=False)
    assert done.returncode == 0, (command, done.stderr)
    return done.stdout, done.stderr


class Scratch:
    def __init__(self):
        self.dir = tempfile.TemporaryDirectory()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)
