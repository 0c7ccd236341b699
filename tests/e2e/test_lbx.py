"""LBX end to end through the test proxy (lbx_proxy.py): StartProxy
negotiation, several ordinary clients (python-xlib and raw) sharing the
proxy's one connection and seeing what direct clients see, squished
requests and events, tags and their invalidation, the delta caches and
LZW measured on the wire, coded images both ways, StopProxy and the loss
of a proxy, the notices of server grabs, and malformed proxy input."""

import socket
import struct
import time

import pytest
from Xlib import X
from Xlib.display import Display

import lbx_codecs
import lbx_proxy
from lbx_proxy import (Proxy, connect_raw, connection_prefix, delta_option, option, pad, query_lbx, read_exact,
                       squish_option, start_proxy_request, stream_option)
from test_connection import COOKIE_NAME, bump_time, write_cookie
from x_wire import RawClient, XError


@pytest.fixture
def proxies(server):
    made = []

    def make(**settings):
        proxy = Proxy(server.port, **settings)
        made.append(proxy)
        return proxy

    yield make
    for proxy in made:
        proxy.close()


def wait_until(condition, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.01)
    return condition()


def start_raw_proxy(server, options):
    """StartProxy on a fresh connection: (socket, reply or error packet)."""
    sock, _, _ = connect_raw(server.port)
    major, _, _ = query_lbx(sock)
    sock.sendall(start_proxy_request(major, options))
    head = read_exact(sock, 32)
    if head[0] == 1:
        head += read_exact(sock, struct.unpack("<I", head[4:8])[0] * 4)
    return sock, head


def reply_items(reply):
    items, at = [], 8
    for _ in range(reply[1] if reply[1] != 255 else 0):
        items.append((reply[at], reply[at + 2:at + reply[at + 1]]))
        at += reply[at + 1]
    return items


# ---------------------------------------------------------------------------
# Negotiation
# ---------------------------------------------------------------------------

NEGOTIATIONS = [
    ("empty list", [], 0, []),
    ("unknown code skipped, positions still count it", [option(7, b"\1\2"), squish_option(1)], 1, [(1, b"\1")]),
    ("delta length under 32 bytes is malformed", [delta_option(0, 8, 16), squish_option(1)], 255, []),
    ("cache turned off", [delta_option(1, 20, 0)], 1, [(0, b"\0\0")]),
    ("cache of no entries echoes its length", [delta_option(0, 0, 64)], 1, [(0, bytes([0, 16]))]),
    ("cache sizes taken", [delta_option(0, 32, 128)], 1, [(0, bytes([32, 32]))]),
    ("only 16-bit codes: declined", [stream_option((16,))], 0, []),
    ("widths 16 then 14 choose 14", [stream_option((16, 14))], 1, [(0, b"\0\1")]),
    ("squishing off echoed", [squish_option(0)], 1, [(0, b"\0")]),
    ("option longer than the list", [bytes([5, 40, 1])], 255, []),
    ("option shorter than its header", [bytes([5, 1])], 255, []),
    ("malformed after accepted options", [squish_option(1), delta_option(1, 8, 64), bytes([5, 40, 1])], 255, []),
    ("lzw block of the wrong size", [option(2, bytes([1, 3]) + b"lzw" + bytes([4, 2, 12]))], 255, []),
    ("many squish options fit the reply", [squish_option(1)] * 60, 60, [(k, b"\1") for k in range(60)]),
]


@pytest.mark.parametrize("name,options,accepted,items", NEGOTIATIONS, ids=[n[0] for n in NEGOTIATIONS])
def test_start_proxy_negotiates_each_option(server, name, options, accepted, items):
    sock, reply = start_raw_proxy(server, options)
    try:
        assert reply[0] == 1
        assert reply[1] == accepted
        assert reply_items(reply) == items
        if accepted == 255:
            assert reply[8:] == bytes(len(reply) - 8)
        assert len(reply) == max(32, len(reply))
        if not items:
            assert len(reply) == 32
    finally:
        sock.close()


def test_a_proxy_index_is_taken_per_live_proxy(server):
    socks = []
    try:
        for _ in range(7):
            sock, reply = start_raw_proxy(server, [])
            socks.append(sock)
            assert reply[0] == 1
        sock, reply = start_raw_proxy(server, [])
        socks.append(sock)
        assert reply[0] == 0 and reply[1] == 11  # BadAlloc: every index is taken
        socks.pop(0).close()

        def another():  # the index comes free once the server has seen the close
            sock, reply = start_raw_proxy(server, [])
            socks.append(sock)
            return reply[0] == 1
        assert wait_until(another)
    finally:
        for sock in socks:
            sock.close()


def test_start_proxy_twice_and_query_version(server):
    sock, reply = start_raw_proxy(server, [])
    try:
        probe, _, _ = connect_raw(server.port)
        major, _, _ = query_lbx(probe)
        probe.close()
        sock.sendall(start_proxy_request(major, []))           # already a proxy: nothing comes back
        sock.sendall(struct.pack("<BBH", major, 0, 1))         # QueryVersion
        version = read_exact(sock, 32)
        assert version[0] == 1 and struct.unpack("<HH", version[8:12]) == (0, 1)
    finally:
        sock.close()


# ---------------------------------------------------------------------------
# Clients through the proxy see what direct clients see
# ---------------------------------------------------------------------------

def run_workload(display):
    """A python-xlib session and a second client reading its property."""
    d = Display(display)
    other = Display(display)
    try:
        s = d.screen()
        w = s.root.create_window(20, 20, 64, 48, 0, s.root_depth, X.InputOutput, X.CopyFromParent,
                                 background_pixel=s.white_pixel,
                                 event_mask=X.ExposureMask | X.StructureNotifyMask | X.PropertyChangeMask)
        w.map()
        gc = w.create_gc(foreground=s.black_pixel)
        for k in range(6):
            w.fill_rectangle(gc, 2 + 9 * k, 5, 6, 6 + k)
        w.poly_fill_rectangle(gc, [(30, 30, 4, 4), (40, 2, 3, 3), (50, 40, 300, 2)])
        w.change_property(d.intern_atom("LBX_TEXT"), d.intern_atom("STRING"), 8, b"some text here")
        w.change_property(d.intern_atom("LBX_WORDS"), d.intern_atom("CARDINAL"), 32, [1, 2, 70000])
        w.get_geometry()
        seen = other.create_resource_object("window", w.id)
        text = seen.get_full_property(other.intern_atom("LBX_TEXT"), X.AnyPropertyType).value
        words = seen.get_full_property(other.intern_atom("LBX_WORDS"), X.AnyPropertyType).value
        image = w.get_image(0, 0, 64, 48, X.ZPixmap, 0xFFFFFFFF).data
        w.configure(width=70, height=50)
        w.unmap()
        w.get_geometry()
        events = []
        while d.pending_events():
            e = d.next_event()
            events.append((e.type, getattr(e, "width", None), getattr(e, "count", None)))
        return text, list(words), image, events
    finally:
        d.close()
        other.close()


@pytest.mark.parametrize("lzw", [False, True], ids=["plain", "lzw"])
def test_two_clients_share_one_proxy_and_see_what_direct_clients_see(server, proxies, lzw):
    proxy = proxies(lzw=lzw)
    through = run_workload(proxy.display)
    direct = run_workload(server.display)
    assert through == direct
    assert through[0] == b"some text here"
    # Expose, ConfigureNotify, MapNotify, UnmapNotify and PropertyNotify came squished.
    assert {12, 19, 22, 18, 28} <= set(proxy.events_seen)
    # The values stayed in the proxy; the second client read them from it.
    assert sorted(proxy.held_properties.values()) == sorted([b"some text here", struct.pack("<III", 1, 2, 70000)])


def test_raw_clients_of_both_byte_orders_share_the_proxy(server, proxies):
    proxy = proxies()
    little = RawClient(proxy)
    big = RawClient(proxy, order=b"B")
    direct = RawClient(server, order=b"B")
    for client in (little, big, direct):
        assert client.intern("LBX_SHARED") == direct.intern("LBX_SHARED")
        wid = client.create_window(client.root, 3, 4, 50, 60, klass=2)
        reply = client.call(14, 0, client.pack("I", wid))
        assert client.unpack("hhHH", reply[12:20]) == (3, 4, 50, 60)
        assert client.error(14, 0, client.pack("I", 0x7FFFFF)) == (9, 0x7FFFFF)


def test_lzw_and_the_delta_caches_shrink_the_bytes_on_the_wire(server, proxies):
    plain = proxies(lzw=False, options=lbx_proxy.options_for(delta=(0, 0), lzw=False), delta_requests=False)
    packed = proxies(lzw=True)
    for proxy in (plain, packed):
        run_workload(proxy.display)
        run_workload(proxy.display)
    assert plain.reply_deltas == plain.request_deltas == 0
    assert packed.reply_deltas > 0 and packed.request_deltas > 0
    plain_total = plain.bytes_sent + plain.bytes_received
    packed_total = packed.bytes_sent + packed.bytes_received
    # LZW: fewer bytes on the wire than the stream carried.
    assert packed.bytes_sent + packed.bytes_received < packed.raw_sent + packed.raw_received
    assert packed_total < 0.7 * plain_total, (packed_total, plain_total)


# ---------------------------------------------------------------------------
# Squished requests
# ---------------------------------------------------------------------------

def draw_through(client, window, gc):
    """Drawing requests that the proxy squishes; the errors they give."""
    errors = []
    requests = [
        (70, 0, client.pack("II", window, gc) + client.pack("hhHH", 1, 2, 10, 300) + client.pack("hhHH", -5, 40, 20, 3)),
        (62, 0, client.pack("IIIhhhhHH", window, window, gc, 0, 0, 30, 30, 8, 8)),
        (69, 0, client.pack("IIBBxx", window, gc, 2, 0) + client.pack("hhhhhh", 40, 40, 60, 42, 45, 55)),
        (64, 0, client.pack("II", window, gc) + client.pack("hhhh", 1, 1, 3, 3)),
        (66, 0, client.pack("II", window, gc) + client.pack("hhhh", 0, 0, 10, 10)),
        (68, 0, client.pack("II", window, gc) + client.pack("hhHHhh", 5, 5, 20, 20, 0, 23040)),
        (74, 0, client.pack("IIhh", window, gc, 3, 60) + bytes([5, 0]) + b"hello"),
        (76, 5, client.pack("IIhh", window, gc, 3, 75) + b"world"),
    ]
    for opcode, data, body in requests:
        try:
            client.call(opcode, data, body)
            errors.append(None)
        except XError as e:
            errors.append((e.code, e.major))
    return errors


def test_squished_drawing_draws_what_the_core_requests_draw(server, proxies):
    proxy = proxies()
    images, outcomes = [], []
    for client in (RawClient(proxy), RawClient(server)):
        window = client.create_window(client.root, 100, 100, 80, 80, klass=1, depth=0,
                                      values=((2, 1),))  # background pixel 1
        client.call(8, 0, client.pack("I", window))
        gc = client.new_id()
        font = client.new_id()
        client.call(45, 0, client.pack("IH2x", font, 5) + pad(b"fixed"))
        client.call(55, 0, client.pack("IIIII", gc, window, 4 | 0x4000, 0, font))  # foreground 0, the font
        outcomes.append(draw_through(client, window, gc))
        reply = client.call(73, 2, client.pack("IhhHHI", window, 0, 0, 80, 80, 0xFFFFFFFF))
        images.append(reply[32:])
    assert outcomes[0] == outcomes[1]
    assert images[0] == images[1]
    assert outcomes[0][0] is None  # the rectangle fill is served
    assert outcomes[0][-2:] == [None, None]  # and text
    assert any(b != images[1][0] for b in images[1])  # something was drawn


# ---------------------------------------------------------------------------
# Tags
# ---------------------------------------------------------------------------

def window_for_properties(client):
    window = client.create_window(client.root, 0, 0, 10, 10)
    return window


def replace_property(client, window, atom, data):
    """ChangeProperty Replace of a STRING value, format 8."""
    client.call(18, 0, client.pack("IIIB3xI", window, atom, 31, 8, len(data)) + data)


def get_property(client, window, atom):
    reply = client.call(20, 0, client.pack("IIIII", window, atom, 0, 0, 1000))
    size = client.unpack("I", reply[16:20])[0] * (reply[1] // 8)
    return reply[32:32 + size]


def test_property_bytes_kept_by_the_proxy_reach_other_clients(server, proxies):
    proxy = proxies()
    behind = RawClient(proxy)
    direct = RawClient(server)
    atom = behind.intern("LBX_KEPT")
    window = window_for_properties(behind)
    replace_property(behind, window, atom, b"kept bytes!")
    assert proxy.held_properties  # the bytes stayed in the proxy
    assert get_property(direct, window, atom) == b"kept bytes!"
    assert len(proxy.tag_requests) == 1
    # The server holds the bytes now: no second tag request.
    assert get_property(direct, window, atom) == b"kept bytes!"
    assert len(proxy.tag_requests) == 1
    assert get_property(behind, window, atom) == b"kept bytes!"
    # A change elsewhere invalidates the proxy's tag.
    tag = next(iter(proxy.held_properties))
    replace_property(direct, window, atom, b"new")
    assert wait_until(lambda: tag in proxy.invalidated)
    assert get_property(behind, window, atom) == b"new"
    # Offsets are counted in 64 bits: a long offset near 2^30 is past the value.
    assert behind.error(20, 0, behind.pack("IIIII", window, atom, 0, 0x40000001, 1)) == (2, 0x40000001)


def test_a_value_the_proxy_holds_can_be_replaced_by_one_of_the_same_size(server, proxies):
    proxy = proxies()
    behind = RawClient(proxy)
    direct = RawClient(server)
    atom = behind.intern("LBX_REPLACED")
    window = window_for_properties(behind)
    replace_property(behind, window, atom, b"old data")
    assert proxy.held_properties
    replace_property(direct, window, atom, b"new data")
    assert get_property(direct, window, atom) == b"new data"
    assert get_property(behind, window, atom) == b"new data"
    assert proxy.tag_requests == []


PROPERTY_READS = [
    # name, reads (long offset, long length) of a 12-byte value by a client behind the proxy
    ("a longer read after a short one", [(0, 1), (0, 100)]),
    ("a read further on", [(0, 1), (1, 2)]),
]


@pytest.mark.parametrize("name,reads", PROPERTY_READS, ids=[r[0] for r in PROPERTY_READS])
def test_reads_through_a_proxy_get_the_bytes_they_ask_for(server, proxies, name, reads):
    proxy = proxies()
    behind = RawClient(proxy)
    direct = RawClient(server)
    atom = direct.intern("LBX_READS")
    window = window_for_properties(direct)
    value = b"twelve bytes"
    direct.call(18, 0, direct.pack("IIIB3xI", window, atom, 31, 8, len(value)) + value)
    for offset, length in reads:
        reply = behind.call(20, 0, behind.pack("IIIII", window, atom, 0, offset, length))
        size = behind.unpack("I", reply[16:20])[0]
        assert reply[32:32 + size] == value[4 * offset:4 * offset + 4 * length]


@pytest.mark.parametrize("held_by", ["server", "proxy"])
def test_deleting_reads_through_a_proxy_carry_the_bytes(server, proxies, held_by):
    # Two clients read their values, then delete them with reads that reach
    # the server in one write: both invalidations come before the second
    # reply, so a reply naming the tag without the bytes would lose them.
    proxy = proxies()
    direct = RawClient(server)
    value = b"twelve bytes"
    readers = []
    for _ in range(2):
        client = RawClient(proxy)
        atom = client.intern("LBX_DELETED")
        window = window_for_properties(direct)
        writer = direct if held_by == "server" else client
        writer.call(18, 0, writer.pack("IIIB3xI", window, atom, 31, 8, len(value)) + value)
        assert client.call(20, 0, client.pack("IIIII", window, atom, 0, 0, 100))[32:44] == value
        readers.append((client, proxy.newest_client(), window, atom))
    stream = b""
    with proxy.lock:
        for client, cid, window, atom in readers:
            read = proxy.lbx_request(24, struct.pack("<IIIB3xII", window, atom, 0, 1, 0, 100))
            stream += proxy.lbx_request(3, struct.pack("<I", cid)) + read
            proxy.proxy_cache.add(read)  # as the server's copy of the cache does
            proxy.clients[cid].sequence += 1
            client.sequence += 1
        proxy.input_id = readers[-1][1]
        proxy._write_stream(stream)
    for client, cid, window, atom in readers:
        reply = client.outcome(client.sequence)
        assert client.unpack("I", reply[4:8])[0] == 3 and reply[32:44] == value
        assert client.call(20, 0, client.pack("IIIII", window, atom, 0, 0, 100))[1] == 0


def test_query_tag_and_invalidate_tag(server, proxies):
    proxy = proxies()
    behind = RawClient(proxy)
    direct = RawClient(server)
    atom = direct.intern("LBX_QUERIED")
    window = window_for_properties(direct)
    direct.call(18, 0, direct.pack("IIIB3xI", window, atom, 6, 32, 2) + direct.pack("II", 5, 0x01020304))
    assert get_property(behind, window, atom) == behind.pack("II", 5, 0x01020304)
    tag = max(proxy.tags)
    cid = proxy.newest_client()
    replies = []
    for minor in (11, 12, 11):  # QueryTag, InvalidateTag, QueryTag
        proxy.inject(cid, proxy.lbx_request(minor, struct.pack("<I", tag)))
        proxy.clients[cid].sequence -= 1  # they take no sequence number
        replies.append((behind.sequence, behind.outcome(behind.sequence)))
    assert replies[1][1] is None  # InvalidateTag has no reply
    for before, reply in (replies[0], replies[2]):
        # The reply carries the sequence number of the request before it.
        assert reply[1] == 1 and behind.unpack("HII", reply[2:12]) == (before, 2, 8)
        assert reply[32:40] == behind.pack("II", 5, 0x01020304)
    # The data came back with the tag; after InvalidateTag the next read sends
    # it again.
    assert get_property(behind, window, atom) == behind.pack("II", 5, 0x01020304)


def test_connection_set_up_travels_as_a_tag(server, proxies):
    proxy = proxies(tag_setup=True)
    first, second = RawClient(proxy), RawClient(proxy)
    direct = RawClient(server)
    assert first.root == second.root == direct.root
    assert first.id_base != second.id_base
    assert len(proxy.tags) == 1  # one set-up block, sent once
    for client in (first, second):
        assert client.intern("LBX_SETUP_TAG") == direct.intern("LBX_SETUP_TAG")


def test_several_waiting_clients_wake_on_one_tag_data(server, proxies):
    proxy = proxies(hold_tag_data=True)
    behind = RawClient(proxy)
    atom = behind.intern("LBX_WAIT")
    window = window_for_properties(behind)
    replace_property(behind, window, atom, b"wake")
    readers = [RawClient(server) for _ in range(3)]
    sequences = [r.send(20, 0, r.pack("IIIII", window, atom, 0, 0, 100)) for r in readers]
    assert wait_until(lambda: len(proxy.held_requests) == 1)
    leaver = RawClient(server)
    leaver.send(20, 0, leaver.pack("IIIII", window, atom, 0, 0, 100))
    time.sleep(0.1)
    leaver.close()  # a waiting client that closes leaves the queue
    proxy.release_tag_data()
    for reader, sequence in zip(readers, sequences):
        reply = reader.packet()
        assert reply[0] == 1 and reader.unpack("H", reply[2:4])[0] == sequence
        assert reply[32:36] == b"wake"


def test_a_departing_proxy_wakes_the_clients_waiting_for_its_bytes(server, proxies):
    proxy = proxies(hold_tag_data=True)
    behind = RawClient(proxy)
    atom = behind.intern("LBX_GONE")
    window = RawClient(server)  # the window must outlive the proxy's client
    wid = window.create_window(window.root, 0, 0, 5, 5)
    behind.call(18, 0, behind.pack("IIIB3xI", wid, atom, 31, 8, 6) + b"6bytes")
    reader = RawClient(server)
    sequence = reader.send(20, 0, reader.pack("IIIII", wid, atom, 0, 0, 100))
    assert wait_until(lambda: proxy.held_requests)
    proxy.close()
    reply = reader.packet()
    assert reply[0] == 1 and reader.unpack("H", reply[2:4])[0] == sequence
    assert reader.unpack("I", reply[16:20])[0] == 6
    assert reply[32:38] == b"\0" * 6  # the bytes never arrived


def test_font_information_travels_once_per_proxy(server, proxies):
    proxy = proxies()
    behind = RawClient(proxy)
    direct = RawClient(server)
    replies = []
    for client in (behind, behind, direct):
        font = client.new_id()
        client.call(45, 0, client.pack("IH2x", font, 5) + pad(b"fixed"))
        reply = client.call(47, 0, client.pack("I", font))
        replies.append(reply[:2] + reply[4:])
    assert replies[0] == replies[1] == replies[2]
    (tag, sent, packed), (tag2, sent2, _) = proxy.font_tags
    assert tag and tag == tag2 and sent and not sent2
    assert packed  # the fixed font's metrics fit one word a character


# ---------------------------------------------------------------------------
# Images
# ---------------------------------------------------------------------------

def put_and_get(client, depth, fmt, width, height, data):
    pixmap = client.new_id()
    client.call(53, depth, client.pack("IIHH", pixmap, client.root, width, height))
    gc = client.new_id()
    client.call(55, 0, client.pack("III", gc, pixmap, 0))
    client.call(72, fmt, client.pack("IIHHhhBB2x", pixmap, gc, width, height, 0, 0, 0, depth) + data)
    reply = client.call(73, 2 if depth == 8 else 1, client.pack("IhhHHI", pixmap, 0, 0, width, height, 0xFFFFFFFF))
    return reply[32:]


def test_images_travel_coded_both_ways(server, proxies):
    proxy = proxies()
    behind = RawClient(proxy)
    direct = RawClient(server)
    width, height = 37, 21
    # Bars and a slope: the kind of picture fax coding pays for.
    bitmap = bytes(0xF0 if x == y // 4 else 0x0F if y % 7 == 0 else 0 for y in range(height)
                   for x in range(lbx_codecs.fax_stride(width)))
    pixels = bytes((x // 5 + y) & 0xFF for y in range(height) for x in range(lbx_codecs.byte_stride(width)))
    for depth, fmt, data in ((1, 2, bitmap), (8, 2, pixels)):
        assert put_and_get(behind, depth, fmt, width, height, data) == put_and_get(direct, depth, fmt, width,
                                                                                   height, data)
    assert sorted(set(proxy.image_methods)) == [1, 2]
    blank = put_and_get(behind, 1, 2, 64, 64, bytes(8 * 64))
    assert blank == bytes(8 * 64)


def test_blank_bitmap_codes_far_shorter_than_its_bytes():
    coded = lbx_codecs.fax_encode(bytes(8 * 64), 64, 64)
    assert len(coded) < 64
    assert lbx_codecs.fax_decode(coded, 64, 64) == bytes(8 * 64)


# ---------------------------------------------------------------------------
# StopProxy and the loss of a proxy
# ---------------------------------------------------------------------------

def test_stop_proxy_closes_the_proxy_and_its_clients(server, proxies):
    proxy = proxies()
    behind = RawClient(proxy)
    wid = behind.create_window(behind.root, 0, 0, 5, 5)
    direct = RawClient(server)
    proxy.stop_proxy()
    assert wait_until(lambda: proxy.server_closed)
    assert direct.error(14, 0, direct.pack("I", wid)) == (9, wid)  # its client's window went with it
    assert RawClient(server).intern("STILL_SERVING")


def test_a_lost_proxy_takes_its_clients_and_nothing_else(server, proxies):
    proxy = proxies(lzw=True)
    clients = [RawClient(proxy) for _ in range(3)]
    windows = [c.create_window(c.root, 0, 0, 5, 5) for c in clients]
    direct = RawClient(server)
    proxy.drop_connection()
    for wid in windows:
        assert wait_until(lambda: direct.call(15, 0, direct.pack("I", direct.root)) and
                          not _window_exists(direct, wid))
    assert direct.intern("AFTER_LOSS")


def test_a_client_killing_its_own_proxy_leaves_the_server_serving(server, proxies):
    proxy = proxies(lzw=False)
    behind = RawClient(proxy)
    # A window of the proxy's own connection: KillClient of it closes the
    # proxy and with it the client asking.
    own_window = struct.unpack("<I", proxy.setup_block[4:8])[0] | 1
    proxy._send_own(struct.pack("<BBHIIhhHHHHII", 1, 0, 8, own_window, behind.root, 0, 0, 5, 5, 0, 2, 0, 0))
    direct = RawClient(server)
    assert wait_until(lambda: _window_exists(direct, own_window))
    behind.send(113, 0, behind.pack("I", own_window))
    assert wait_until(lambda: proxy.server_closed)
    assert not _window_exists(direct, own_window)
    assert RawClient(server).intern("STILL_SERVING")


def _window_exists(client, wid):
    try:
        client.call(14, 0, client.pack("I", wid))
        return True
    except XError:
        return False


# ---------------------------------------------------------------------------
# Server grabs
# ---------------------------------------------------------------------------

GRAB_SERVER, UNGRAB_SERVER, GET_INPUT_FOCUS = 36, 37, 43


def test_proxies_hear_of_each_server_grab_as_it_begins_and_ends(server, proxies):
    carrier, other = proxies(), proxies()
    grabber = RawClient(carrier)
    grabber_id = carrier.newest_client()
    waiter = RawClient(other)
    direct = RawClient(server)
    # A grab from outside the proxies reaches both while their streams are
    # idle; their clients wait for its end.
    direct.send(GRAB_SERVER)
    direct.call(GET_INPUT_FOCUS)
    assert wait_until(lambda: carrier.grab_events == other.grab_events == [(5, -1)])
    held = waiter.send(GET_INPUT_FOCUS)
    direct.send(UNGRAB_SERVER)
    assert waiter.unpack("H", waiter.packet()[2:4])[0] == held
    assert wait_until(lambda: carrier.grab_events == other.grab_events == [(5, -1), (6,)])
    # A proxied client's grab is named by its ID to its own proxy only; its
    # close ends the grab, and both proxies hear of that.
    grabber.send(GRAB_SERVER)
    grabber.call(GET_INPUT_FOCUS)
    assert wait_until(lambda: carrier.grab_events[2:] == [(5, grabber_id)] and other.grab_events[2:] == [(5, -1)])
    grabber.close()
    assert wait_until(lambda: carrier.grab_events[2:] == [(5, grabber_id), (6,)] and
                      other.grab_events[2:] == [(5, -1), (6,)])
    assert waiter.intern("LBX_AFTER_GRABS") == direct.intern("LBX_AFTER_GRABS")


# ---------------------------------------------------------------------------
# Malformed proxy input
# ---------------------------------------------------------------------------

def squished(proxy, minor, body):
    return proxy.lbx_request(minor, body)


REPLY, QUIET = "reply", "quiet"
MALFORMED = [
    # name, request builder (proxy, client) -> bytes, expected error code (REPLY: a reply and no
    # error; QUIET: neither)
    ("delta entry beyond the cache", lambda p, c: p.lbx_request(9, bytes([0, 40])), 2),
    ("delta pairs past the request", lambda p, c: p.lbx_request(9, bytes([30, 0, 1, 1])), 2),
    ("delta offset past the entry", lambda p, c: p.lbx_request(9, bytes([1, (p.proxy_cache.next - 1) % 16, 250, 1])), 2),
    ("squished padding past the end", lambda p, c: squished(p, 19, bytes([0x00, 200])), 16),
    ("squished explicit id cut off", lambda p, c: squished(p, 19, bytes([0xFF, 0, 1, 2])), 16),
    ("image text longer than the request", lambda p, c: squished(p, 30, bytes([0x00, 90, 1, 1])), 16),
    ("copy area values cut off", lambda p, c: squished(p, 26, bytes([0x00, 0x00, 1, 2])), 16),
    ("rebuilt request above 65535 units",
     lambda p, c: squished(p, 13, bytes([0xFF, 0]) + struct.pack("<II", c.root, 0)[:8] + b"\x01" * 140000), 16),
    ("query extension name past the request", lambda p, c: p.lbx_request(32, struct.pack("<I", 500)), 16),
    ("change property beyond what tag data carries",
     lambda p, c: p.lbx_request(23, struct.pack("<IIIBB2xI", c.root, 1, 31, 8, 0, 300000)), 16),
    ("change property unit count too large",
     lambda p, c: p.lbx_request(23, struct.pack("<IIIBB2xI", c.root, 1, 31, 8, 0, 0x3FFFFFFA)), 16),
    ("append bytes missing", lambda p, c: p.lbx_request(23, struct.pack("<IIIBB2xI", c.root, 1, 31, 8, 2, 100)), 16),
    ("get property with a long offset far out",
     lambda p, c: p.lbx_request(24, struct.pack("<IIIB3xII", c.root, 23, 0, 0, 0x7FFFFFFF, 1)), REPLY),
    ("put image header cannot fit", lambda p, c: p.lbx_request(33, struct.pack("<HBB", 3, 1, 2) + bytes(20)), 16),
    ("put image method 3", lambda p, c: p.lbx_request(33, struct.pack("<HBB", 10, 3, 2) + bytes(20)), 2),
    ("put image fax garbage", lambda p, c: p.lbx_request(33, struct.pack("<HBBIIHHhhBB", 200, 2, 2, c.root, 0, 64,
                                                                                          64, 0, 0, 1, 0) + b"\x00\x01" * 30), 13),
    ("get image wrong length", lambda p, c: p.lbx_request(34, bytes(12)), 16),
    ("get image bad format", lambda p, c: p.lbx_request(34, struct.pack("<IhhHHIB3x", c.root, 0, 0, 1, 1, 1, 7)), 2),
    ("increment pixel huge count", lambda p, c: p.lbx_request(8, struct.pack("<III", c.default_colormap, 0,
                                                                             0xFFFFFFFF)), QUIET),
    ("tag data for an unknown tag", lambda p, c: p.lbx_request(25, struct.pack("<II", 0x1234, 4) + b"abcd"), ("uncounted", QUIET)),
    ("tag data shorter than its length", lambda p, c: p.lbx_request(25, struct.pack("<I", 5)), ("uncounted", 16)),
    ("new client id above 127", lambda p, c: p.lbx_request(4, struct.pack("<I", 200) + b"l\0\x0b\0\0\0\0\0\0\0\0\0"),
     "lbx"),
    ("close client unknown id", lambda p, c: p.lbx_request(5, struct.pack("<I", 99)), "lbx"),
    ("new client prefix short of its authorization",
     lambda p, c: p.lbx_request(4, struct.pack("<I", 9) + b"B\0" + struct.pack(">HHHH2x", 11, 0, 1, 33) + bytes(8)), 16),
    ("minor beyond the table", lambda p, c: p.lbx_request(40), 1),
]


@pytest.mark.parametrize("name,build,expected", MALFORMED, ids=[m[0] for m in MALFORMED])
def test_malformed_proxy_input_is_answered_and_survived(server, proxies, name, build, expected):
    proxy = proxies()
    client = RawClient(proxy)
    cid = proxy.newest_client()
    request = build(proxy, client)
    proxy.inject(cid, request)
    if isinstance(expected, tuple):  # requests that only serve the proxy take no sequence number
        proxy.clients[cid].sequence -= 1
        expected = expected[1]
    else:
        client.sequence += 1
    packet = client.outcome(client.sequence)
    if expected == REPLY:
        assert packet is not None and packet[0] == 1, packet
    elif expected == QUIET:
        assert packet is None, packet
    else:
        code = proxy.error_base if expected == "lbx" else expected
        assert packet is not None and packet[0] == 0 and packet[1] == code, packet
    # The proxy's clients and everybody else go on.
    assert client.intern("LBX_AFTER") == RawClient(server).intern("LBX_AFTER")


def test_lbx_requests_that_need_a_proxy_answer_an_error_outside_one(server):
    client = RawClient(server)
    sock, _, _ = connect_raw(server.port)
    major, _, _ = query_lbx(sock)
    sock.close()
    for minor in (7, 9, 10, 11, 12, 13, 18, 21, 22, 23, 24, 25, 26, 30):
        assert client.error(major, minor, bytes(24))[0] == 10
    assert client.call(major, 0) is not None  # QueryVersion needs none
    assert client.call(major, 2) is None      # nor StopProxy
    assert client.error(major, 4, bytes(20))[0] == query_lbx(connect_raw(server.port)[0])[2]


def test_new_clients_sent_in_one_write_each_get_their_set_up(server, proxies):
    proxy = proxies(lzw=False, start=False, motion_allowance=0)
    prefix = b"l\0" + struct.pack("<HHHH", 11, 0, 0, 0) + b"\0\0"
    proxy.send_raw_stream(b"".join(proxy.lbx_request(4, struct.pack("<I", cid) + prefix) for cid in (1, 2)))
    proxy.sock.settimeout(5)
    stream, seen = b"", []
    while len(seen) < 4:
        try:
            stream += proxy.sock.recv(65536)
        except socket.timeout:
            break
        while len(stream) >= 8:
            if stream[0] == proxy.event_base:
                length = 32
            else:
                length = 8 + 4 * struct.unpack("<H", stream[6:8])[0]
            if len(stream) < length:
                break
            message, stream = stream[:length], stream[length:]
            seen.append(("switch", struct.unpack("<I", message[4:8])[0]) if message[0] == proxy.event_base
                        else ("set-up", message[0]))
    assert seen == [("switch", 1), ("set-up", 1), ("switch", 2), ("set-up", 1)]


GOOD_COOKIE = "00112233445566778899aabbccddeeff"
REFUSED_SET_UPS = [
    # (byte order, tagged set-up, cookies in force, prefix fields, reason)
    (b"l", False, False, dict(minor=1), "Protocol version mismatch"),
    (b"B", False, False, dict(major=10), "Protocol version mismatch"),
    (b"l", True, False, dict(major=12), "Protocol version mismatch"),
    (b"B", True, False, dict(major=10), "Protocol version mismatch"),
    (b"B", True, True, dict(name=COOKIE_NAME, data=bytes(16)), "Invalid MIT-MAGIC-COOKIE-1 key"),
    (b"l", False, True, {}, "Client is not authorized to connect to Server"),
]


@pytest.mark.parametrize("order,tagged,cookies,fields,reason", REFUSED_SET_UPS)
def test_a_client_refused_behind_a_proxy_hears_why(corvane, tmp_path, order, tagged, cookies, fields, reason):
    server = corvane(args=["-auth", str(tmp_path / "cookies")] if cookies else [])
    authorization = (b"", b"")
    if cookies:
        write_cookie(tmp_path, "cookies", server.display, GOOD_COOKIE)
        bump_time(str(tmp_path / "cookies"), 10)
        authorization = (COOKIE_NAME, bytes.fromhex(GOOD_COOKIE))
    proxy = Proxy(server.port, tag_setup=tagged, authorization=authorization)
    try:
        neighbour = RawClient(proxy, order=order, authorization=authorization)
        neighbour.intern("LBX_BEFORE_REFUSAL")
        sock = socket.create_connection(("127.0.0.1", proxy.port), timeout=10)
        sock.sendall(connection_prefix(order, **fields))
        fmt = "<" if order == b"l" else ">"
        head = read_exact(sock, 8)
        assert head[0] == 0 and struct.unpack(fmt + "HH", head[2:6]) == (11, 0)
        body = read_exact(sock, 4 * struct.unpack(fmt + "H", head[6:8])[0])
        assert body[:head[1]].decode() == reason
        assert sock.recv(1) == b""  # the proxy closes it on the close event that follows
        assert list(proxy.refusals.values()) == [reason] and list(proxy.refusals) == proxy.close_events
        assert neighbour.intern("LBX_AFTER_REFUSAL") == RawClient(server, authorization=authorization).intern(
            "LBX_AFTER_REFUSAL")
        sock.close()
    finally:
        proxy.close()


def test_switch_to_an_unknown_client_drops_requests_until_the_next_switch(server, proxies):
    proxy = proxies()
    client = RawClient(proxy)
    cid = proxy.newest_client()
    atom = client.intern("LBX_DISPOSE")
    with proxy.lock:
        proxy._write_stream(proxy.lbx_request(3, struct.pack("<I", 77)))
        proxy.input_id = 77
        proxy._write_stream(struct.pack("<BBHI", 18, 0, 0, 0))  # dropped, and so harmless
    assert client.intern("LBX_DISPOSE") == atom
    del cid


def test_an_lzw_code_above_the_next_free_code_closes_the_proxy(server, proxies):
    proxy = proxies(lzw=True)
    client = RawClient(proxy)
    client.intern("LBX_BEFORE")
    with proxy.lock:
        proxy.sock.setblocking(True)
        proxy.sock.sendall(bytes([0x80, 2, 0xFF, 0x01]))  # one 9-bit code, 511
    assert wait_until(lambda: proxy.server_closed)
    assert RawClient(server).intern("LBX_AFTER_BAD_CODE")


def test_requests_waiting_for_a_sleeping_client_are_capped(server, proxies):
    holder = proxies(hold_tag_data=True)
    keeper = RawClient(holder)
    atom = keeper.intern("LBX_STASH")
    direct = RawClient(server)
    window = window_for_properties(direct)
    replace_property(keeper, window, atom, b"held")
    carrier = proxies()
    sleeper = RawClient(carrier)
    sleeper_id = carrier.newest_client()
    sleeper.send(20, 0, sleeper.pack("IIIII", window, atom, 0, 0, 100))  # sleeps until the bytes come
    assert wait_until(lambda: holder.held_requests)
    big = sleeper.pack("BBH", 127, 0, 16000) + bytes(16000 * 4 - 4)  # NoOperation of 64000 bytes
    for _ in range(20):
        try:
            sleeper.sock.sendall(big)
        except OSError:
            break
    assert wait_until(lambda: sleeper_id in carrier.close_events)
    holder.release_tag_data()
    assert direct.intern("LBX_STASH") == atom
    assert get_property(direct, window, atom) == b"held"


def test_keyboard_and_modifier_maps_travel_under_tags(server, proxies):
    proxy = proxies()
    behind = RawClient(proxy)
    direct = RawClient(server)

    def modifiers(client):
        reply = client.call(119)
        return reply[1:2] + reply[8:]

    def keys(client, first, count):
        reply = client.call(101, 0, client.pack("BB2x", first, count))
        return reply[1:2] + reply[8:]

    assert modifiers(behind) == modifiers(direct) == modifiers(behind)
    assert keys(behind, 10, 5) == keys(direct, 10, 5)
    assert keys(behind, 10, 5) == keys(direct, 10, 5)
    assert keys(behind, 20, 3) == keys(direct, 20, 3)
    sent = [(kind, bool(tag), data) for kind, tag, data in proxy.map_tags]
    assert sent[:2] == [("modifiers", True, True), ("modifiers", True, False)]
    key_tags = [(tag, data) for kind, tag, data in proxy.map_tags if kind == "keys"]
    # The same range twice: data once; another range: a tag of its own, with data.
    assert [d for _, d in key_tags] == [True, False, True]
    assert key_tags[0][0] == key_tags[1][0] != key_tags[2][0]
    # A change of the modifier map invalidates the proxy's copy.
    old = next(tag for kind, tag, _ in proxy.map_tags if kind == "modifiers")
    table = direct.call(119)
    per = table[1]
    direct.call(118, per, table[32:32 + 8 * per])
    assert wait_until(lambda: old in proxy.invalidated)
    assert modifiers(behind) == modifiers(direct)


def test_a_byte_swapped_client_gets_the_keyboard_map_swapped_and_the_server_keeps_its_own(server, proxies):
    proxy = proxies()
    swapped = RawClient(proxy, order=b"B")
    cid = proxy.newest_client()
    direct = RawClient(server)
    first, count = direct.min_keycode, 6
    before = direct.call(101, 0, direct.pack("BB2x", first, count))
    request = struct.pack(">BB", proxy.major, 21) + struct.pack("<H", 2) + bytes([first, count, 0, 0])
    proxy.inject(cid, request)
    swapped.sequence += 1
    reply = swapped.outcome(swapped.sequence)
    words = count * before[1]
    assert reply[1] == before[1] and swapped.unpack("I", reply[4:8])[0] == words
    assert struct.unpack(">%dI" % words, reply[32:]) == struct.unpack("<%dI" % words, before[32:])
    assert direct.call(101, 0, direct.pack("BB2x", first, count))[4:] == before[4:]


def test_pointer_motion_travels_as_deltas_and_only_as_far_as_allowed(corvane, tmp_path):
    script = tmp_path / "input.txt"
    script.write_text("")
    server = corvane(env={"CORVANE_INPUT": str(script)})
    allowed, held = Proxy(server.port), Proxy(server.port, motion_allowance=0)
    try:
        clients = [RawClient(allowed), RawClient(held), RawClient(server)]
        for c in clients:
            c.call(2, 0, c.pack("III", c.root, X.CWEventMask, X.PointerMotionMask))
        def motion(c, count):
            # The mouse is read once a BIOS tick: motion comes in its own time.
            events = []
            deadline = time.monotonic() + 10
            while True:
                events += [e for e in c.take_events() if e[0] == 6]
                if len(events) >= count or time.monotonic() > deadline:
                    return events
                time.sleep(0.005)

        direct, through = [], []
        for step in ((2, 1), (3, 0), (-1, 2), (40, -30), (1, 1)):
            # One move at a time: moves read together make one event.
            with open(script, "a") as f:
                f.write("move %d %d\n" % step)
            direct += motion(clients[2], 1)
            through += motion(clients[0], 1)
        assert len(direct) == 5
        # Everything but the sequence numbers, which are each client's own.
        assert [e[:2] + e[4:] for e in through] == [e[:2] + e[4:] for e in direct]
        assert allowed.motion_deltas >= 3
        assert motion(clients[1], 0) == []  # no AllowMotion: nothing
    finally:
        allowed.close()
        held.close()


# The motion deltas as 32-byte events: their fields after the sequence
# number (none for the short form; the time and sequence differences, 16 bits
# each, for the long form), as the sender packs them.
SENT_DELTAS = [
    # (offset from the event base, sender's byte order, receiver's, layout from byte 4, values)
    (1, b"B", b"l", "BBBB", (4, 5, 6, 7)),
    (1, b"B", b"B", "BBBB", (4, 5, 6, 7)),
    (2, b"l", b"B", "HH", (0x1234, 0xBEEF)),
    (2, b"B", b"l", "HH", (0x1234, 0xBEEF)),
]


@pytest.mark.parametrize("offset,sender,receiver,layout,values", SENT_DELTAS)
def test_sent_motion_delta_events_read_the_same_in_either_byte_order(server, offset, sender, receiver, layout,
                                                                   values):
    kind = query_lbx(connect_raw(server.port)[0])[1] + offset
    to, by = RawClient(server, order=receiver), RawClient(server, order=sender)
    window = to.create_window(to.root)
    fixed = 4 + struct.calcsize("<" + layout)
    event = by.pack("BBH" + layout, kind, 9, 0, *values) + bytes(range(fixed, 32))
    assert by.call(25, 0, by.pack("II", window, 0) + event) is None
    got, = to.take_events(kind)
    assert got[:2] == bytes([0x80 | kind, 9])
    assert to.unpack(layout, got[4:fixed]) == values and got[fixed:] == bytes(range(fixed, 32))
