"""Hostile and misbehaving clients through the real binary: zero-sized
images, connections reset with requests and replies in flight, clients that
never read, more connections than there are descriptors, the listener's
address, and clean exits (no leaks) on the paths that used to leak.  After
each, the server must serve a fresh client at once, fall back to idle and
keep its log small."""

import socket
import struct
import time

import pytest

from corvane_harness import DEFAULT_CONFIG
from x_wire import RawClient

NO_OPERATION = 127
GET_IMAGE = 73
CREATE_PIXMAP = 53
INTERN_ATOM = 16


def assert_serves_a_fresh_client(server):
    """A new client is set up and answered within a second."""
    client = RawClient(server, timeout=1.0)
    try:
        assert client.intern("PRIMARY") == 1
    finally:
        client.close()


def assert_idle(server):
    """The server is not spinning: over half a second it uses well under
    half a second of processor time (a busy loop uses all of it)."""
    before = server.cpu_seconds()
    time.sleep(0.5)
    assert server.cpu_seconds() - before < 0.25


def intern_request(client, name=b"PRIMARY"):
    return client.pack("BBHH2x", INTERN_ATOM, 1, 2 + (len(name) + 3) // 4, len(name)) + name + \
        b"\0" * (-len(name) % 4)


def get_image_request(client, drawable, x, y, width, height, format=2, planes=0xFFFFFFFF):
    return client.pack("BBHIhhHHI", GET_IMAGE, format, 5, drawable, x, y, width, height, planes)


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_zero_sized_images_answer_at_once_with_nothing(server, order):
    client = RawClient(server, order)
    pixmaps = {}
    for depth in (client.root_depth, 1):
        pixmaps[depth] = client.new_id()
        client.call(CREATE_PIXMAP, depth, client.pack("IIHH", pixmaps[depth], client.root, 16, 16))
    client.sock.settimeout(5)
    for drawable, depth in ((client.root, client.root_depth), (pixmaps[client.root_depth], client.root_depth),
                            (pixmaps[1], 1)):
        for format in (1, 2):  # XYPixmap, ZPixmap
            for width, height in ((0, 5), (5, 0), (0, 0)):
                reply = client.call(GET_IMAGE, format, client.pack("IhhHHI", drawable, 1, 1, width, height,
                                                                   0xFFFFFFFF))
                assert reply[1] == depth
                assert client.unpack("I", reply[4:8])[0] == 0, (drawable, format, width, height)
                assert len(reply) == 32
    client.close()
    assert_serves_a_fresh_client(server)
    assert_idle(server)


def test_a_reset_with_requests_and_a_reply_in_flight_closes_the_connection(server):
    keeper = RawClient(server)  # so that no close ends the generation
    log_before = len(server.log())
    # A reply is queued behind more than one input buffer of requests when the
    # reset arrives; the exact moment varies, so a few sizes are tried.
    for batches in (7, 8, 9, 10, 8, 9):
        client = RawClient(server)
        batch = intern_request(client) + client.pack("BBH", NO_OPERATION, 0, 1) * 300
        client.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        client.sock.sendall(batch * batches)
        client.sock.close()  # with the linger time 0: a reset
        assert_serves_a_fresh_client(server)
    assert_idle(server)
    assert len(server.log()) - log_before < 2048, server.log()[log_before:]
    keeper.close()


def test_a_client_that_never_reads_costs_bounded_memory_and_loses_nothing(server):
    reader = RawClient(server)
    width, height = reader.root_width, reader.root_height
    image_bytes = ((width + 3) // 4 * 4) * height  # 8 bits per pixel, lines padded to 32 bits
    # A pixmap of the screen's size: its image costs the server the least
    # to read, so the replies pile up fastest.
    pixmap = reader.new_id()
    reader.call(CREATE_PIXMAP, reader.root_depth, reader.pack("IIHH", pixmap, reader.root, width, height))
    first = reader.sequence + 1
    count = 400
    before = server.resident_kib()
    reader.sock.sendall(get_image_request(reader, pixmap, 0, 0, width, height) * count)
    # Others are served at once while it backs up, and the server stops
    # taking its requests instead of growing without bound.
    assert_serves_a_fresh_client(server)
    time.sleep(0.5)
    assert_serves_a_fresh_client(server)
    assert_idle(server)
    grown = server.resident_kib() - before
    assert grown < 48 * 1024, grown
    # Once it reads, every reply arrives whole and in order.
    reader.sock.settimeout(30)
    buffer = memoryview(bytearray(32 + image_bytes))
    for sequence in range(1, count + 1):
        got = 0
        while got < len(buffer):
            n = reader.sock.recv_into(buffer[got:])
            assert n > 0, "connection closed"
            got += n
        head = bytes(buffer[:32])
        assert head[0] == 1
        assert reader.unpack("H", head[2:4])[0] == first + sequence - 1
        assert reader.unpack("I", head[4:8])[0] * 4 == image_bytes
    reader.close()
    assert_serves_a_fresh_client(server)


def test_more_connections_than_descriptors_wait_without_spinning(server):
    log_before = len(server.log())
    held = []
    try:
        for _ in range(60):
            try:
                held.append(socket.create_connection(("127.0.0.1", server.port), timeout=0.5))
            except OSError:
                pass  # beyond the host's backlog the connection does not complete
        assert len(held) >= 50
        assert_idle(server)
        log = server.log()[log_before:]
        assert len(log) < 2048, log
        assert log.count("Maximum number of clients reached") <= 1
    finally:
        for sock in held:
            sock.close()
    assert_serves_a_fresh_client(server)
    assert_idle(server)
    assert len(server.log()) - log_before < 2048


def test_the_listener_is_bound_to_the_own_address_only(corvane):
    without_network = DEFAULT_CONFIG.replace(
        'Section "Network"\n    MyIP    "127.0.0.1"\n    NetMask "255.0.0.0"\nEndSection\n', "")
    assert without_network != DEFAULT_CONFIG
    for config in (DEFAULT_CONFIG, without_network):
        server = corvane(config=config)
        socket.create_connection(("127.0.0.1", server.port), timeout=5).close()
        # Another address of this host: it reaches the display only when the
        # listener took every interface.
        with pytest.raises(OSError):
            socket.create_connection(("127.0.0.2", server.port), timeout=5).close()
        server.stop()


def test_paths_that_used_to_leak_end_cleanly(corvane, tmp_path):
    # An option file that only names another one.
    inner = tmp_path / "inner.opt"
    inner.write_text("-s 2\n")
    outer = tmp_path / "outer.opt"
    outer.write_text("-config %s\n" % inner)
    probe = corvane(args=["-config", str(outer), "-probeonly"], wait_for_port=False)
    assert probe.wait() == 0, probe.output()
    assert "LeakSanitizer" not in probe.output()

    # A display whose port another server holds; without the suppression of
    # the transport library's own leak, which this path must not reach.
    running = corvane()
    second = corvane(args=[":%d" % running.display_number], wait_for_port=False, with_display=False,
                     env={"LSAN_OPTIONS": ""})
    assert second.wait() == 1, second.output()
    assert "Cannot establish any listening sockets" in second.output()
    assert "LeakSanitizer" not in second.output()
    assert running.running()
