"""Other clients' round trips while one client lists or opens fonts: a
raw client times InternAtom round trips on a server where another client
runs ListFontsWithInfo of "*" over the whole path, or opens large scaled
bitmap fonts; the floor is the same round trip on the idle server, in the
same run."""

import struct
import threading
import time

from x_wire import RawClient

SCALED = "-misc-fixed-medium-r-normal--%d-0-0-0-c-0-iso8859-1"


def round_trips(client, seconds=None, stop=None):
    """Round-trip times in ms, for the given time or until stop is set."""
    times = []
    end = time.monotonic() + seconds if seconds else None
    while (end is None or time.monotonic() < end) and not (stop and stop.is_set()):
        start = time.monotonic()
        client.intern("PRIMARY")
        times.append((time.monotonic() - start) * 1000)
        time.sleep(0.002)
    return times


def run_work(server, batch):
    """Sends the requests and a round trip behind them in one write; waits
    until they are done."""
    worker = RawClient(server, timeout=600)
    requests = batch(worker)
    worker.sock.sendall(b"".join(requests) + worker.pack("BBH", 43, 0, 1))
    marker = worker.sequence + len(requests) + 1
    while True:
        packet = worker.packet()
        if packet[0] == 1 and struct.unpack("<H", packet[2:4])[0] == marker:
            break
    worker.close()


def list_everything(worker):
    return [worker.pack("BBHHH", 50, 0, 3, 65535, 1) + b"*\0\0\0"]


def open_scaled(worker):
    batch = []
    for size in (1000, 1001, 1002, 1003):
        name = (SCALED % size).encode()
        batch.append(worker.pack("BBHIH2x", 45, 0, 3 + (len(name) + 3) // 4, worker.new_id(), len(name)) + name +
                     b"\0" * (-len(name) % 4))
    return batch


def during(server, batch):
    """Round-trip times of another client while the work runs."""
    other = RawClient(server)
    stop = threading.Event()
    times = []
    pinger = threading.Thread(target=lambda: times.extend(round_trips(other, stop=stop)))
    pinger.start()
    started = time.monotonic()
    run_work(server, batch)
    took = time.monotonic() - started
    stop.set()
    pinger.join()
    other.close()
    return times, took


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def report(server, row):
    """Prints the figures through row(name, value, unit, floor name, floor,
    higher_is_better)."""
    idle = round_trips(RawClient(server), seconds=1.0)
    floor_median, floor_max = median(idle), max(idle)
    print("== font work (another client's round trips; the floor is the idle server's)")
    for title, batch in (("ListFontsWithInfo *", list_everything), ("4 OpenFont scaled 1000 px", open_scaled)):
        times, took = during(server, batch)
        row("round-trip median during %s" % title, median(times), "ms", "idle round-trip median", floor_median,
            higher_is_better=False)
        row("round-trip max during %s" % title, max(times), "ms", "idle round-trip max", floor_max,
            higher_is_better=False)
        row("the work itself: %s" % title, took * 1000, "ms")
