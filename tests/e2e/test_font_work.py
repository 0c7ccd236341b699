"""Font work that takes many calls into the font library, through the real
binary: a long ListFontsWithInfo and large scaled opens leave the other
clients served between their shares, work for a client that resets stops,
and the font requests free what they hold on every path (the sanitizer
build checks for leaks at exit)."""

import socket
import struct
import threading
import time

import pytest

from test_hostile_clients import assert_serves_a_fresh_client
from x_wire import RawClient, XError

LIST_FONTS_WITH_INFO, OPEN_FONT, SET_FONT_PATH, GET_INPUT_FOCUS = 50, 45, 51, 43


def list_with_info(client, pattern, maximum):
    pattern = pattern.encode()
    return client.pack("BBHHH", LIST_FONTS_WITH_INFO, 0, 2 + (len(pattern) + 3) // 4, maximum, len(pattern)) + \
        pattern + b"\0" * (-len(pattern) % 4)


def open_font(client, name):
    name = name.encode()
    return client.pack("BBHIH2x", OPEN_FONT, 0, 3 + (len(name) + 3) // 4, client.new_id(), len(name)) + \
        name + b"\0" * (-len(name) % 4)


class Arrivals:
    """Reads a raw client's packets in the background and notes when the
    replies to the given sequence numbers come."""

    def __init__(self, client, sequences):
        self.client, self.waiting = client, set(sequences)
        self.at, self.events = {}, {n: threading.Event() for n in sequences}
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while self.waiting:
            packet = self.client.packet()
            number = struct.unpack("<H", packet[2:4])[0]
            if packet[0] == 1 and number in self.waiting:
                self.waiting.discard(number)
                self.at[number] = time.monotonic()
                self.events[number].set()

    def wait(self, sequence, timeout=120):
        assert self.events[sequence].wait(timeout), "no reply to request %d" % sequence
        return self.at[sequence]


def final_info_reply(packet):
    return packet[0] == 1 and packet[1] == 0 and len(packet) == 60


@pytest.mark.parametrize("requests", [
    lambda c: [list_with_info(c, "*", 65535)],
    lambda c: [open_font(c, "-misc-fixed-medium-r-normal--%d-0-0-0-c-0-iso8859-1" % size) for size in (800, 801, 802)],
], ids=["list-with-info", "large-scaled-opens"])
def test_another_client_is_answered_between_the_shares_of_font_work(server, requests):
    """A marker request leads the work and one follows each piece of it; the
    other client asks once the first marker is answered (the work has
    begun) and is answered before the marker after the second piece (or
    after the only one)."""
    worker, other = RawClient(server, timeout=120), RawClient(server)
    worker.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)  # replies arrive as they are sent
    marker = worker.pack("BBH", GET_INPUT_FOCUS, 0, 1)
    batch, markers = marker, [worker.sequence + 1]
    worker.sequence += 1
    for request in requests(worker):
        batch += request + marker
        worker.sequence += 2
        markers.append(worker.sequence)
    arrivals = Arrivals(worker, [markers[0], markers[min(2, len(markers) - 1)]])
    worker.sock.sendall(batch)
    arrivals.wait(markers[0])
    assert other.intern("PRIMARY") == 1
    answered = time.monotonic()
    assert answered < arrivals.wait(markers[min(2, len(markers) - 1)]), "the other client waited for the font work"


def cpu_until_idle(server, timeout=120):
    """Processor time the server uses from now until it falls idle."""
    start = last = server.cpu_seconds()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(0.2)
        now = server.cpu_seconds()
        if now - last < 0.02:
            return now - start
        last = now
    raise AssertionError("the server never fell idle")


def test_font_work_for_a_client_that_resets_stops(server):
    """Eight whole listings in one write, and a reset soon after: what the
    server does after the reset costs less than one whole listing (its
    element's listing finished, nothing else)."""
    probe = RawClient(server, timeout=120)
    before = server.cpu_seconds()
    probe.sock.sendall(list_with_info(probe, "*", 65535))
    probe.sequence += 1
    while not final_info_reply(probe.packet()):
        pass
    one_listing = server.cpu_seconds() - before
    worker = RawClient(server)
    worker.sock.sendall(b"".join(list_with_info(worker, "*", 65535) for _ in range(8)))
    time.sleep(0.05)  # the server has the requests and is at work on them
    worker.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    worker.close()
    assert_serves_a_fresh_client(server)
    assert cpu_until_idle(server) < one_listing


def test_font_requests_free_what_they_hold(server):
    client = RawClient(server)
    # Aliases found by listings cut short by their maximum.
    for pattern in ("fixed", "variable", "5x7"):
        client.sock.sendall(list_with_info(client, pattern, 1))
        client.sequence += 1
        while not final_info_reply(client.packet()):
            pass
    # A catalogue the library refuses.
    for _ in range(3):
        name = b"catalogue:/nonexistent/catalogue"
        assert client.error(SET_FONT_PATH, 0, client.pack("H2x", 1) + bytes([len(name)]) + name)[0] == 2
    # A listing left behind by a client that goes.
    leaver = RawClient(server)
    leaver.sock.sendall(list_with_info(leaver, "*", 65535))
    time.sleep(0.1)
    leaver.close()
    assert client.intern("PRIMARY") == 1
    assert server.stop() == 0, server.output()
    assert "LeakSanitizer" not in server.output(), server.output()


def test_a_refused_font_path_leaves_the_path_whole(server):
    """The path stays as it was, and so do the sources scaled fonts are made
    from."""
    client = RawClient(server)
    name = b"catalogue:/nonexistent/catalogue"
    assert client.error(SET_FONT_PATH, 0, client.pack("H2x", 1) + bytes([len(name)]) + name) == (2, 0)
    for font in ("-misc-fixed-medium-r-normal--101-0-0-0-c-0-iso8859-1",
                 "-adobe-courier-medium-r-normal--101-0-0-0-m-0-iso8859-1"):
        client.sock.sendall(open_font(client, font))
        client.sequence += 1
        assert client.outcome(client.sequence) is None, font  # opened: no error
