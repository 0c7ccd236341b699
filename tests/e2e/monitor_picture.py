"""The emulated monitor's picture as tests read it: the PNG that a running
server writes on SIGUSR1 into the file CORVANE_MONITOR names (the tests use
"monitor.png" in the server's work directory), decoded to RGB bytes."""

import os
import signal
import struct
import time
import zlib


def monitor_path(server):
    return os.path.join(os.path.dirname(server.stderr_path), "monitor.png")


def read_png(path):
    """(width, height, rgb bytes, text chunks) of an 8-bit RGB PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, text = 8, b"", {}
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 2)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"tEXt":
            key, value = body.split(b"\0", 1)
            text[key.decode()] = value.decode()
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = previous[i]
            c = previous[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        out += line
        previous = line
    return width, height, bytes(out), text


def snapshot(server):
    """The monitor's picture, freshly written by the running server."""
    path = monitor_path(server)
    if os.path.exists(path):
        os.unlink(path)
    server.process.send_signal(signal.SIGUSR1)
    deadline = time.monotonic() + 10
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert os.path.exists(path), server.output()
    return read_png(path)


def watch(server, faults_of, client, seconds=20):
    """Takes the monitor's picture until faults_of(width, rgb) finds nothing
    wrong, the time is up or the client has left; what was wrong last."""
    deadline = time.monotonic() + seconds
    while True:
        width, _, rgb, _ = snapshot(server)
        faults = faults_of(width, rgb)
        if not faults or time.monotonic() > deadline or client.poll() is not None:
            return faults
        time.sleep(0.1)
