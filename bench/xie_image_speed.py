"""A 1024x768 8-bit image through the image extension on the linear screen:
ImportClientPhoto (UNCOMPRESSED-SINGLE) into ExportDrawable of a window,
and ImportDrawable of that window out through ExportClientPhoto, each
beside the core's PutImage and GetImage of the same image into the same
window by the same client, in the same run.  Requests are sent in one
stream and timed to the round trip behind them."""

import time

from x_wire import RawClient
from xie_client import MINOR, XieClient, single_params

WIDTH, HEIGHT = 1024, 768
BAND = 128  # lines a request: each request stays under the core's 256 KiB
ROUNDS = 5
PUT_IMAGE, GET_IMAGE, MAP_WINDOW, CREATE_GC = 72, 73, 8, 55


class Bench:
    def __init__(self, server):
        self.c = RawClient(server, timeout=600)
        self.xie = XieClient(self.c)
        c = self.c
        self.window = c.create_window(c.root, 0, 0, WIDTH, HEIGHT, klass=1)
        c.call(MAP_WINDOW, 0, c.pack("I", self.window))
        self.gc = c.new_id()
        c.call(CREATE_GC, 0, c.pack("III", self.gc, self.window, 0))
        self.space = c.new_id()
        assert self.xie.create("Photospace", self.space) is None
        self.image = bytes((x * 7 + y * 3) & 0xFF for y in range(HEIGHT) for x in range(WIDTH))

    def finish(self, requests):
        """Sends the requests in one stream with a round trip behind them;
        the seconds until its reply (events and replies on the way are
        dropped)."""
        c = self.c
        started = time.perf_counter()
        c.sock.sendall(b"".join(requests) + c.pack("BBH", 43, 0, 1))
        c.sequence += len(requests) + 1
        while True:
            packet = c.packet()
            assert packet[0] != 0, "request failed: error %d" % packet[1]
            if packet[0] == 1 and c.unpack("H", packet[2:4])[0] == c.sequence & 0xFFFF:
                return time.perf_counter() - started

    def put_image(self):
        c, line = self.c, WIDTH
        return self.finish([c.pack("BBHIIHHhhBB2x", PUT_IMAGE, 2, 6 + BAND * line // 4, self.window, self.gc, WIDTH,
                                   BAND, 0, y, 0, 8) + self.image[y * line:(y + BAND) * line]
                            for y in range(0, HEIGHT, BAND)])

    def import_client_photo(self):
        c, xie, flo = self.c, self.xie, self.c.new_id()
        elements = [xie.element("ImportClientPhoto", data_class=1, width=(WIDTH,), height=(HEIGHT,), levels=(256,),
                                technique="UNCOMPRESSED-SINGLE", params=single_params()),
                    xie.element("ExportDrawable", src=1, drawable=self.window, gc=self.gc)]
        body = c.pack("IIHB1x", self.space, flo, len(elements), 0) + b"".join(elements)
        requests = [self.request("ExecuteImmediate", body)]
        for y in range(0, HEIGHT, BAND):
            piece = self.image[y * WIDTH:(y + BAND) * WIDTH]
            requests.append(self.request("PutClientData", c.pack("IIHBBI", self.space, flo, 1, int(y + BAND >= HEIGHT),
                                                                 0, len(piece)) + piece))
        return self.finish(requests)

    def request(self, name, body):
        return self.c.pack("BBH", self.xie.ext.major, MINOR[name], 1 + len(body) // 4) + body

    def get_image(self):
        c = self.c
        started = time.perf_counter()
        reply = c.call(GET_IMAGE, 2, c.pack("IhhHHI", self.window, 0, 0, WIDTH, HEIGHT, 0xFFFFFFFF))
        took = time.perf_counter() - started
        assert reply[32:32 + WIDTH * HEIGHT] == self.image
        return took

    def import_drawable(self):
        """The seconds of the run: the bytes come back LSFirst, 8 bits a
        pixel, lines padded to a byte (the encoding's parameters: fill
        order, pixel order, stride, scanline pad)."""
        c, xie, flo = self.c, self.xie, self.c.new_id()
        elements = [xie.element("ImportDrawable", drawable=self.window, width=WIDTH, height=HEIGHT),
                    xie.element("ExportClientPhoto", src=1, notify=1, technique="UNCOMPRESSED-SINGLE",
                                params=bytes([1, 1, 8, 1]))]
        started = time.perf_counter()
        error = xie.execute_immediate(self.space, flo, elements, notify=False)
        assert error is None, xie.error_of(error)
        data = b""
        while True:
            got = xie.get_client_data(self.space, flo, 2, 1 << 22)
            assert got is not None and got[0] in (1, 2, 3), got
            data += got[1]
            if got[0] == 1:
                break
        took = time.perf_counter() - started
        assert data == self.image
        return took


def best(measure):
    return min(measure() for _ in range(ROUNDS))


def report(server, row):
    """Prints the figures through row(name, value, unit, floor name, floor)."""
    bench = Bench(server)
    print("== XIE, 1024x768 8-bit image on the linear screen (images per second)")
    put = best(bench.put_image)
    xie_in = best(bench.import_client_photo)
    assert bench.get_image() is not None  # what ImportClientPhoto drew is the image
    row("ImportClientPhoto -> ExportDrawable", 1 / xie_in, "1/s", "PutImage of the image", 1 / put)
    get = best(bench.get_image)
    xie_out = best(bench.import_drawable)
    row("ImportDrawable -> ExportClientPhoto", 1 / xie_out, "1/s", "GetImage of the image", 1 / get)
    bench.c.close()
