"""PEX polylines against the core: 10,000 polylines of 10 vertices each
through RenderOutputCommands into a 1024x768 window, and the floor: the core
PolyLine of the same device points (computed by the float32 pipeline model)
into the same window on the same server in the same run.  The figure is the
PEX rate in polylines per second beside the core's."""

import random
import struct
import time

from pex_device_model import Pipeline
from pex_wire import OPCODES, PexClient

COUNT, VERTICES, PER_REQUEST = 10000, 10, 1000
W, H = 1024, 768


def polylines(seed=52):
    rng = random.Random(seed)
    return [[(rng.uniform(0.02, 0.98), rng.uniform(0.02, 0.98), 0.5) for _ in range(VERTICES)] for _ in range(COUNT)]


def finish(client, requests):
    """Sends the requests and a round trip behind them; the seconds taken."""
    x = client.x
    start = time.monotonic()
    x.sock.sendall(b"".join(requests) + x.pack("BBH", 43, 0, 1))
    marker = (x.sequence + len(requests) + 1) & 0xFFFF
    x.sequence += len(requests) + 1
    while True:
        packet = x.packet()
        if packet[0] == 1 and struct.unpack(x.fmt + "H", packet[2:4])[0] == marker:
            return time.monotonic() - start
        assert packet[0] != 0, packet[:4]


def request(x, opcode, data, body):
    body += b"\0" * (-len(body) % 4)
    return x.pack("BBH", opcode, data, 1 + len(body) // 4) + body


def measure(server):
    """(PEX seconds, core seconds) for the same polylines."""
    c = PexClient(server, timeout=600)
    x = c.x
    window = x.create_window(x.root, 0, 0, W, H, klass=1, values=[(0x2, 0)])
    x.call(8, 0, x.pack("I", window))
    lines = polylines()
    rid = c.create_renderer(window, {"clearImage": 0})
    commands = [c.output_command(85, "", tail=c.floats_of([v for p in line for v in p])) for line in lines]
    render = [request(x, c.major, OPCODES["RenderOutputCommands"],
                      c.body("RenderOutputCommands", rid, PER_REQUEST, tail=b"".join(commands[i:i + PER_REQUEST])))
              for i in range(0, COUNT, PER_REQUEST)]
    c.call("BeginRendering", rid, window)
    pex = finish(c, render)
    c.call("EndRendering", rid, 1)
    model = Pipeline(W, H)
    gc = x.new_id()
    x.call(55, 0, x.pack("IIII", gc, window, 0x4, 231))
    core_requests = []
    for line in lines:
        for run in model.polyline(line):
            core_requests.append(request(x, 65, 0, x.pack("II", window, gc) + b"".join(x.pack("hh", *p) for p in run)))
    core = finish(c, core_requests)
    c.close()
    return pex, core


def report(server, row):
    pex, core = measure(server)
    print("== PEX polylines (10,000 x 10 vertices, 1024x768 linear; the floor is the core PolyLine of the same points)")
    row("pex-polylines-10x10000 (linear)", COUNT / pex, "1/s", "core PolyLine of the device points", COUNT / core)


if __name__ == "__main__":
    import os
    import sys
    import tempfile
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from bench_report import LINEAR
    from corvane_harness import CorvaneServer
    with tempfile.TemporaryDirectory() as work:
        server = CorvaneServer(work, config=LINEAR)
        server.wait_for_port()
        try:
            report(server, lambda name, value, unit, floor_name, floor, **kw: print(
                "%s: %.0f %s; %s: %.0f %s; ratio %.2f" % (name, value, unit, floor_name, floor, unit, value / floor)))
        finally:
            server.stop()
