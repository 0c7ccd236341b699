"""The image extension's codecs through the whole server: a Group 4 A4 page
at 300 dpi (2480x3508) decoded (ImportClientPhoto CCITT-G42D into
ExportClientPhoto UNCOMPRESSED-SINGLE) and encoded (the other way round),
beside libtiff's tiffcp -c none and -c g4 of the same page; a 2048x2048
grey and a 1024x1024 4:2:0 colour JPEG decoded and encoded, beside
djpeg -dct int and cjpeg -dct int of the same pictures.  Server figures
include sending the data and fetching the result on loopback; the
programs' include reading and writing their files, less their start-up
(timed on a 16x16 picture); each the best of a few rounds, in the same
run."""

import os
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from x_wire import RawClient  # noqa: E402
from xie_client import XieClient, single_params, triple_params  # noqa: E402
from xie_images import pbm_raster, write_tiff, tiff_strips  # noqa: E402

ROUNDS = 3
PIECE = 128 * 1024


def page(width=2480, height=3508, seed=7):
    """Text-like strokes, a rule and a box, black 1."""
    rng = np.random.default_rng(seed)
    bits = np.zeros((height, width), np.uint8)
    for line in range(150, height - 190, 50):
        x = 150
        while x < width - 200:
            word = int(rng.integers(30, 150))
            for k in range(0, word, int(rng.integers(9, 15))):
                top, tall, thick = line + int(rng.integers(0, 8)), int(rng.integers(18, 32)), int(rng.integers(2, 5))
                bits[top:top + tall, x + k:x + k + thick] = 1
            x += word + int(rng.integers(20, 60))
    bits[100:104, 100:width - 100] = 1
    bits[3000:3200, 300:900] = 1
    return bits


def raster_of(bits):
    return np.packbits(bits, axis=1).tobytes()


def best(action):
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return min(times)


def program_time(command, small_command):
    """A program's best time, less its start-up."""
    def once(cmd):
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return max(best(lambda: once(command)) - best(lambda: once(small_command)), 1e-6)


class Flows:
    def __init__(self, server):
        self.c = RawClient(server, timeout=600)
        self.xie = XieClient(self.c)
        self.space = self.c.new_id()
        assert self.xie.create("Photospace", self.space) is None

    def run(self, elements, inputs, bands_out=1):
        """Executes the flo, sends each band's data, fetches every output band."""
        xie = self.xie
        flo = self.c.new_id()
        assert xie.execute_immediate(self.space, flo, elements, notify=False) is None
        for band, data in enumerate(inputs):
            for at in range(0, len(data), PIECE):
                piece = data[at:at + PIECE]
                assert xie.put_client_data(self.space, flo, 1, piece, final=at + PIECE >= len(data), band=band) is None
        out = []
        for band in range(bands_out):
            got = bytearray()
            while True:
                state, chunk = xie.get_client_data(self.space, flo, 2, 1 << 20, band=band)
                got += chunk
                if state != 2:
                    break
            out.append(bytes(got))
        return out

    def photo(self, width, height, levels, technique, params, bands=1):
        n = (width,) * bands, (height,) * bands, (levels,) * bands
        return self.xie.element("ImportClientPhoto", data_class=1 if bands == 1 else 2, width=n[0], height=n[1],
                                levels=n[2], technique=technique, params=params)

    def export(self, technique, params):
        return self.xie.element("ExportClientPhoto", src=1, notify=1, technique=technique, params=params)


def jpeg_params(c, interleave=1, h=(1, 1, 1), v=(1, 1, 1)):
    return bytes([interleave, 1] + list(h) + list(v)) + c.pack("HHH", 0, 0, 0) + b"\0\0"


def report(server, row):
    work = tempfile.mkdtemp(prefix="corvane-codecs-")
    path = lambda name: os.path.join(work, name)  # noqa: E731
    flows = Flows(server)
    c = flows.c
    # Group 4.
    bits = page()
    height, width = bits.shape
    raster = raster_of(bits)
    write_tiff(path("page.tif"), width, height, raster, 1)
    write_tiff(path("small.tif"), 16, 16, raster_of(np.zeros((16, 16), np.uint8)), 1)
    subprocess.run(["tiffcp", "-c", "g4", "-r", "100000", path("page.tif"), path("g4.tif")], check=True)
    subprocess.run(["tiffcp", "-c", "g4", path("small.tif"), path("small-g4.tif")], check=True)
    g4, _ = tiff_strips(path("g4.tif"))
    unpacked = single_params(fill=2, stride=1, pad=1)
    decode = best(lambda: flows.run([flows.photo(width, height, 2, "CCITT-G42D", bytes([2, 1, 0, 0])),
                                     flows.export("UNCOMPRESSED-SINGLE", bytes([2, 1, 1, 1]))], [g4]))
    encode = best(lambda: flows.run([flows.photo(width, height, 2, "UNCOMPRESSED-SINGLE", unpacked),
                                     flows.export("CCITT-G42D", bytes([2, 0, 0, 0]))], [raster]))
    none = program_time(["tiffcp", "-c", "none", path("g4.tif"), path("out.tif")],
                        ["tiffcp", "-c", "none", path("small-g4.tif"), path("out.tif")])
    coded = program_time(["tiffcp", "-c", "g4", path("page.tif"), path("out.tif")],
                         ["tiffcp", "-c", "g4", path("small.tif"), path("out.tif")])
    # The transport alone: the raster in and out uncompressed (GetClientData
    # hands over a strip of 8 KiB a reply).
    moved = best(lambda: flows.run([flows.photo(width, height, 2, "UNCOMPRESSED-SINGLE", unpacked),
                                    flows.export("UNCOMPRESSED-SINGLE", bytes([2, 1, 1, 1]))], [raster]))
    row("xie g4 decode a4 (pages/s)", 1 / decode, "1/s", "tiffcp -c none", 1 / none)
    row("xie g4 encode a4 (pages/s)", 1 / encode, "1/s", "tiffcp -c g4", 1 / coded)
    row("xie a4 raster in and out (pages/s)", 1 / moved, "1/s", "g4 decode through the server", 1 / decode)
    # JPEG: a grey and a 4:2:0 colour picture.
    rng = np.random.default_rng(3)
    y, x = np.mgrid[0:2048, 0:2048]
    grey = ((x // 3 + y // 5) % 256 ^ (rng.integers(0, 24, (2048, 2048)))).astype(np.uint8)
    with open(path("grey.pgm"), "wb") as f:
        f.write(b"P5\n2048 2048\n255\n" + grey.tobytes())
    small = bytes(16 * 16 * 3)
    with open(path("small.pgm"), "wb") as f:
        f.write(b"P5\n16 16\n255\n" + small[:256])
    with open(path("small.ppm"), "wb") as f:
        f.write(b"P6\n16 16\n255\n" + small)
    planes = [grey[:1024, :1024], grey[1024:, :1024] // 2 + 64, grey[:1024, 1024:] // 2 + 64]
    rgb = np.stack(planes, -1)
    with open(path("colour.ppm"), "wb") as f:
        f.write(b"P6\n1024 1024\n255\n" + rgb.tobytes())
    for name, source, switches in [("grey.jpg", "grey.pgm", []), ("colour.jpg", "colour.ppm", ["-sample", "2x2"]),
                                   ("small.jpg", "small.pgm", []), ("small-colour.jpg", "small.ppm", [])]:
        subprocess.run(["cjpeg", "-dct", "int"] + switches + ["-outfile", path(name), path(source)], check=True)
    with open(path("grey.jpg"), "rb") as f:
        grey_jpeg = f.read()
    with open(path("colour.jpg"), "rb") as f:
        colour_jpeg = f.read()
    ours = best(lambda: flows.run([flows.photo(2048, 2048, 256, "JPEG-BASELINE", bytes([1, 1, 0, 0])),
                                   flows.export("UNCOMPRESSED-SINGLE", bytes([1, 1, 8, 1]))], [grey_jpeg]))
    theirs = program_time(["djpeg", "-dct", "int", "-outfile", path("out.pnm"), path("grey.jpg")],
                          ["djpeg", "-dct", "int", "-outfile", path("out.pnm"), path("small.jpg")])
    row("xie jpeg decode 2048x2048 grey (1/s)", 1 / ours, "1/s", "djpeg -dct int", 1 / theirs)
    moved = best(lambda: flows.run([flows.photo(2048, 2048, 256, "UNCOMPRESSED-SINGLE", single_params(pad=1)),
                                    flows.export("UNCOMPRESSED-SINGLE", bytes([1, 1, 8, 1]))], [grey.tobytes()]))
    row("xie 2048x2048 grey in and out (1/s)", 1 / moved, "1/s", "jpeg decode through the server", 1 / ours)
    ours = best(lambda: flows.run([flows.photo(2048, 2048, 256, "UNCOMPRESSED-SINGLE", single_params(pad=1)),
                                   flows.export("JPEG-BASELINE", jpeg_params(c))], [grey.tobytes()]))
    theirs = program_time(["cjpeg", "-dct", "int", "-outfile", path("out.jpg"), path("grey.pgm")],
                          ["cjpeg", "-dct", "int", "-outfile", path("out.jpg"), path("small.pgm")])
    row("xie jpeg encode 2048x2048 grey (1/s)", 1 / ours, "1/s", "cjpeg -dct int", 1 / theirs)
    by_plane = bytes([8, 8, 8, 1, 1, 1, 1, 1, 1, 2, 0, 0])
    ours = best(lambda: flows.run([flows.photo(1024, 1024, 256, "JPEG-BASELINE", bytes([1, 1, 1, 0]), bands=3),
                                   flows.export("UNCOMPRESSED-TRIPLE", by_plane)], [colour_jpeg], bands_out=3))
    theirs = program_time(["djpeg", "-dct", "int", "-outfile", path("out.pnm"), path("colour.jpg")],
                          ["djpeg", "-dct", "int", "-outfile", path("out.pnm"), path("small-colour.jpg")])
    row("xie jpeg decode 1024x1024 4:2:0 (1/s)", 1 / ours, "1/s", "djpeg -dct int", 1 / theirs)
    ours = best(lambda: flows.run([flows.photo(1024, 1024, 256, "UNCOMPRESSED-TRIPLE",
                                               triple_params(pads=(1, 1, 1), interleave=2), bands=3),
                                   flows.export("JPEG-BASELINE", jpeg_params(c, h=(2, 1, 1), v=(2, 1, 1)))],
                                  [p.tobytes() for p in planes]))
    theirs = program_time(["cjpeg", "-dct", "int", "-sample", "2x2", "-outfile", path("out.jpg"), path("colour.ppm")],
                          ["cjpeg", "-dct", "int", "-sample", "2x2", "-outfile", path("out.jpg"), path("small.ppm")])
    row("xie jpeg encode 1024x1024 4:2:0 (1/s)", 1 / ours, "1/s", "cjpeg -dct int", 1 / theirs)


if __name__ == "__main__":
    from corvane_harness import CorvaneServer  # noqa: E402

    def show(name, value, unit, floor_name, floor):
        print("%-40s %10.3f %-4s  beside %-16s %10.3f  ratio %6.1f%%" % (name, value, unit, floor_name, floor,
                                                                         100 * value / floor))

    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "release"))
    os.environ.setdefault("CORVANE_BIN", os.path.join(build, "corvane"))
    os.environ.setdefault("CORVANE_SOURCE", os.path.join(HERE, ".."))
    server = CorvaneServer(tempfile.mkdtemp(prefix="corvane-codecs-server-"))
    try:
        server.wait_for_port()
        report(server, show)
    finally:
        server.stop()
