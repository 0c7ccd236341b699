"""A small LBX proxy for the end-to-end tests, written from the wire
description.  It connects to the server as an X client, negotiates with
StartProxy, listens on a display port of its own and carries every client
that connects there over its one connection: NewClient, Switch and
CloseClient; squished drawing and text requests; ChangeProperty and
GetProperty with the bytes kept in the proxy under tags; PutImage and
GetImage coded with fax coding and PackBits; Delta requests against its
request cache; and on the way back switch events, squished events, motion
deltas, reply deltas, tag requests and invalidations.  It counts the bytes
on its connection in both directions.

Clients of the other byte order ('B') are carried unchanged apart from the
byte-order work the wire asks of a proxy."""

import selectors
import socket
import struct
import threading

from lbx_codecs import (DeltaCache, LzwDecoder, LzwEncoder, byte_stride, fax_decode, fax_encode, fax_stride,
                        packbits_decode, packbits_encode, packet_header, reverse_bits)

SQUISHED = {}
for _length, _types in ((12, (9, 10, 14, 15, 17, 20, 25)), (16, (18, 19, 24, 32)), (20, (12, 26, 27, 28, 29)),
                        (24, (13, 16, 21, 31)), (28, (22, 23, 30))):
    for _t in _types:
        SQUISHED[_t] = _length

NOT_CACHEABLE = {0, 1, 3, 4, 7, 9, 32, 33, 34}


def pad(data):
    return data + b"\0" * (-len(data) % 4)


def option(code, data):
    return bytes([code, len(data) + 2]) + data


def delta_option(code, entries, max_length):
    return option(code, bytes([0, 0, entries, 0, 0, max_length // 4]))


def stream_option(widths=(12,)):
    block = bytes([len(widths)]) + bytes(widths)
    return option(2, bytes([1, 3]) + b"lzw" + bytes([len(block) + 1]) + block)


def squish_option(on=1):
    return option(5, bytes([on]))


def options_for(delta=(16, 64), lzw=True, squish=True):
    items = [delta_option(0, *delta), delta_option(1, *delta)]
    if lzw:
        items.append(stream_option())
    items.append(squish_option(1 if squish else 0))
    return items


def connection_prefix(order=b"l", major=11, minor=0, name=b"", data=b""):
    fmt = "<" if order == b"l" else ">"
    return order + b"\0" + struct.pack(fmt + "HHHH", major, minor, len(name), len(data)) + b"\0\0" + pad(name) + pad(data)


def connect_raw(port, order=b"l", authorization=(b"", b"")):
    """A raw X connection: the socket, its set-up block."""
    fmt = "<" if order == b"l" else ">"
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    sock.sendall(connection_prefix(order, 11, 0, *authorization))
    head = read_exact(sock, 8)
    block = read_exact(sock, struct.unpack(fmt + "H", head[6:8])[0] * 4)
    return sock, head, block


def read_exact(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise ConnectionError("connection closed")
        data += chunk
    return data


def query_lbx(sock):
    """(major opcode, first event, first error) of LBX through QueryExtension."""
    name = b"LBX"
    sock.sendall(struct.pack("<BBHH2x", 98, 0, 2 + len(pad(name)) // 4, len(name)) + pad(name))
    reply = read_exact(sock, 32)
    assert reply[0] == 1 and reply[8] == 1, "LBX is not registered"
    return reply[9], reply[10], reply[11]


def start_proxy_request(major, options):
    body = bytes([len(options)]) + b"".join(options)
    body = pad(body)
    return struct.pack("<BBH", major, 1, 1 + len(body) // 4) + body


class Client:
    """One client behind the proxy."""

    def __init__(self, sock, cid, order):
        self.sock = sock
        self.id = cid
        self.order = order
        self.fmt = "<" if order == b"l" else ">"
        self.inbuf = b""
        self.in_setup = True
        self.sequence = 0   # requests the server counted for it
        self.pending = {}   # sequence -> translation of the reply
        self.last_motion = None
        self.closing = False
        self.prefix_seen = False


class Proxy:
    def __init__(self, server_port, options=None, lzw=True, squish_requests=True, delta_requests=True,
                 tag_setup=False, property_tags=True, image_coding=True, motion_allowance=1000000,
                 hold_tag_data=False, start=True, authorization=(b"", b"")):
        self.hold_tag_data = hold_tag_data
        self.held_requests = []
        self.sock, _, self.setup_block = connect_raw(server_port, authorization=authorization)
        self.major, self.event_base, self.error_base = query_lbx(self.sock)
        self.options = options if options is not None else options_for(lzw=lzw)
        self.squish_requests = squish_requests
        self.delta_requests = delta_requests
        self.tag_setup = tag_setup
        self.property_tags = property_tags
        self.image_coding = image_coding
        self.bitmap_lsb_first = self.setup_block[23] == 0
        self.bytes_sent = self.bytes_received = 0
        self.raw_sent = self.raw_received = 0
        self.lzw = False
        self.tags = {}             # tag -> bytes
        self.held_properties = {}  # tag -> bytes this proxy keeps
        self.invalidated = []
        self.tag_requests = []
        self.close_events = []
        self.refusals = {}         # client ID -> the reason its set-up was refused
        self.grab_events = []
        self.reply_deltas = 0
        self.request_deltas = 0
        self.motion_deltas = 0
        self.events_seen = {}
        self.font_tags = []
        self.map_tags = []
        self.clients = {}
        self.input_id = 0
        self.output_id = 0
        self.own_sequence = 2  # QueryExtension and StartProxy
        self.lock = threading.Lock()
        self.stop_flag = False
        self.stream = b""
        self.raw_in = b""
        self.reply = self._start(self.options)
        if self.lzw:
            self.encoder, self.decoder = LzwEncoder(12), LzwDecoder(12)
        self.sock.setblocking(False)
        self.listener = self._listen()
        self.port = self.listener.getsockname()[1]
        self.display = "127.0.0.1:%d" % (self.port - 6000)
        if motion_allowance:
            self._send_own(self._lbx(7, struct.pack("<i", motion_allowance)))
        self.thread = None
        if start:
            self.thread = threading.Thread(target=self._run, daemon=True)
            self.thread.start()

    # ---- set-up ---------------------------------------------------------

    def _start(self, options):
        self.sock.sendall(start_proxy_request(self.major, options))
        head = read_exact(self.sock, 32)
        assert head[0] == 1, "StartProxy failed: %r" % head[:4]
        rest = read_exact(self.sock, struct.unpack("<I", head[4:8])[0] * 4)
        reply = head + rest
        self.accepted = reply[1]
        self.items = []
        at = 8
        for _ in range(self.accepted if self.accepted != 255 else 0):
            position, length = reply[at], reply[at + 1]
            self.items.append((position, reply[at + 2:at + length]))
            at += length
        proxy_cache, server_cache = (16, 64), (16, 64)
        for position, answer in self.items:
            code = options[position][0]
            if code == 0:
                proxy_cache = (answer[0], 4 * answer[1])
            elif code == 1:
                server_cache = (answer[0], 4 * answer[1])
            elif code == 2:
                self.lzw = True
            elif code == 5:
                self.squish = answer[0]
        if not any(options[p][0] == 5 for p, _ in self.items):
            self.squish = 1
        self.proxy_cache = DeltaCache(*proxy_cache)
        self.server_cache = DeltaCache(*server_cache)
        return reply

    def _listen(self):
        for port in range(6300, 6999):
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                s.close()
                continue
            s.listen(8)
            s.setblocking(False)
            return s
        raise RuntimeError("no free display port for the proxy")

    # ---- the proxy connection -------------------------------------------

    def _write_stream(self, data):
        self.raw_sent += len(data)
        if self.lzw:
            out = b""
            for at in range(0, len(data), 270):
                chunk = data[at:at + 270]
                payload = self.encoder.packet(chunk)
                out += packet_header(len(payload), True) + payload
            data = out
        self.bytes_sent += len(data)
        self.sock.setblocking(True)
        self.sock.sendall(data)
        self.sock.setblocking(False)

    def _lbx(self, minor, body=b""):
        body = pad(body)
        return struct.pack("<BBH", self.major, minor, 1 + len(body) // 4) + body

    def _switch_to(self, cid):
        if self.input_id != cid:
            self._write_stream(self._lbx(3, struct.pack("<I", cid)))
            self.input_id = cid

    def _send_request(self, cid, request, cacheable=True, allow_delta=True):
        """One request on the stream for the client, as a Delta when a cached
        request is close enough."""
        self._switch_to(cid)
        length = len(request)
        if cacheable and self.proxy_cache.on() and 7 < length <= self.proxy_cache.max_length:
            found = None
            if self.delta_requests and allow_delta:
                found = self.proxy_cache.find(request, min(8, (length - 6) // 2))
            self.proxy_cache.add(request)
            if found is not None:
                index, pairs = found
                self.request_deltas += 1
                self._write_stream(self._lbx(9, bytes([len(pairs) // 2, index]) + pairs))
                return
        self._write_stream(request)

    def _send_own(self, request):
        self._send_request(0, request, cacheable=request[0] != self.major or request[1] not in NOT_CACHEABLE)
        self.own_sequence += 1

    def send_raw_stream(self, data):
        """Bytes straight onto the stream (malformed input for tests)."""
        with self.lock:
            self._write_stream(data)

    def inject(self, cid, request):
        """A request as given, for the client cid, counted in its sequence
        (and in the request cache as the server will)."""
        with self.lock:
            cacheable = request[0] != self.major or request[1] not in NOT_CACHEABLE
            self._send_request(cid, request, cacheable=cacheable, allow_delta=False)
            self.clients[cid].sequence += 1

    def lbx_request(self, minor, body=b"", length=None):
        request = self._lbx(minor, body)
        if length is not None:
            request = request[:2] + struct.pack("<H", length) + request[4:]
        return request

    def newest_client(self):
        with self.lock:
            return max(self.clients)

    def release_tag_data(self):
        with self.lock:
            held, self.held_requests = self.held_requests, []
            for tag in held:
                self._answer_tag(tag)

    # ---- reading the server ---------------------------------------------

    def _read_server(self):
        try:
            data = self.sock.recv(65536)
        except BlockingIOError:
            return True
        if not data:
            return False
        self.bytes_received += len(data)
        if not self.lzw:
            self.stream += data
            self.raw_received += len(data)
            return True
        self.raw_in += data
        while len(self.raw_in) >= 2:
            length = ((self.raw_in[0] & 0x0F) << 8) | self.raw_in[1]
            if len(self.raw_in) < 2 + length:
                break
            payload = self.raw_in[2:2 + length]
            decoded = self.decoder.packet(payload) if self.raw_in[0] & 0x80 else payload
            self.raw_in = self.raw_in[2 + length:]
            self.stream += decoded
            self.raw_received += len(decoded)
        return True

    def _message_length(self, data):
        client = self.clients.get(self.output_id)
        b0 = data[0]
        if client is not None and client.in_setup and self.output_id != 0:
            if len(data) < 8:
                return None
            return 8 + 4 * struct.unpack("<H", data[6:8])[0]
        if b0 == self.event_base + 1:
            return 4
        if b0 == self.event_base + 2:
            return 8
        if b0 == 1:
            if len(data) < 8:
                return None
            return 32 + 4 * struct.unpack("<I", data[4:8])[0]
        if b0 == self.event_base:
            return 32
        return SQUISHED.get(b0, 32) if self.squish else 32

    def _drain_stream(self):
        while self.stream:
            b0 = self.stream[0]
            if b0 == self.event_base and len(self.stream) >= 2 and self.stream[1] == 0:
                if len(self.stream) < 32:
                    return
                self.output_id = struct.unpack("<I", self.stream[4:8])[0]
                self.stream = self.stream[32:]
                continue
            if b0 == self.event_base and len(self.stream) >= 4 and self.stream[1] == 2:
                length = 4 * struct.unpack("<H", self.stream[2:4])[0]
                if len(self.stream) < length:
                    return
                count, index = self.stream[4], self.stream[5]
                message = self.server_cache.decode(index, self.stream[6:6 + 2 * count])
                self.stream = self.stream[length:]
                self.reply_deltas += 1
                self.server_cache.add(message)
                self._message(message)
                continue
            length = self._message_length(self.stream)
            if length is None or len(self.stream) < length:
                return
            message, self.stream = self.stream[:length], self.stream[length:]
            if 7 < length <= self.server_cache.max_length and self.server_cache.on():
                self.server_cache.add(message)
            self._message(message)

    def _message(self, message):
        cid = self.output_id
        if cid == 0:
            return self._own_message(message)
        client = self.clients.get(cid)
        if client is None:
            return
        if client.in_setup:
            client.in_setup = False
            if message[0] == 0:
                self.refusals[cid] = message[8:8 + message[1]].decode()
            return self._deliver(client, self._setup_reply(client, message))
        b0 = message[0]
        if b0 in (self.event_base + 1, self.event_base + 2):
            self.motion_deltas += 1
            return self._deliver(client, self._motion(client, message))
        if b0 == 1 or b0 == 0:
            if client.order != b"l":
                message = message[:4] + message[4:8][::-1] + message[8:]
            return self._reply(client, message)
        event = message + b"\0" * (32 - len(message))
        if client.order != b"l":
            event = event[:4] + event[4:8][::-1] + event[8:]
        self.events_seen[b0 & 0x7F] = self.events_seen.get(b0 & 0x7F, 0) + 1
        if b0 == 6:
            client.last_motion = bytearray(event)
        self._deliver(client, event)

    def _own_message(self, message):
        if message[0] != self.event_base:
            return
        subtype = message[1]
        if subtype == 1:
            cid = struct.unpack("<I", message[4:8])[0]
            self.close_events.append(cid)
            client = self.clients.pop(cid, None)
            if client:
                # Its descriptor number may come back with the next client.
                if self.selector.get_map().get(client.sock) is not None:
                    self.selector.unregister(client.sock)
                client.sock.close()
        elif subtype == 3:
            tag = struct.unpack("<I", message[8:12])[0]
            self.invalidated.append(tag)
            self.tags.pop(tag, None)
        elif subtype == 4:
            tag = struct.unpack("<I", message[8:12])[0]
            self.tag_requests.append(tag)
            if self.hold_tag_data:
                self.held_requests.append(tag)
            else:
                self._answer_tag(tag)
        elif subtype == 5:  # the grabber's ID on this proxy, -1 for a client outside it
            self.grab_events.append((5, struct.unpack("<i", message[4:8])[0]))
        elif subtype == 6:
            self.grab_events.append((6,))

    def _answer_tag(self, tag):
        data = self.held_properties.get(tag, b"")
        self._send_own(self._lbx(25, struct.pack("<II", tag, len(data)) + data))
        self.own_sequence -= 1

    def _motion(self, client, delta):
        event = client.last_motion
        if delta[0] == self.event_base + 1:
            dtime, dx, dy, dseq = delta[1], struct.unpack("b", delta[2:3])[0], struct.unpack("b", delta[3:4])[0], 0
        else:
            dx, dy = struct.unpack("bb", delta[1:3])
            dtime, dseq = struct.unpack("<HH", delta[4:8])
        seq, time = struct.unpack("<HI", event[2:8])
        rx, ry, ex, ey = struct.unpack("<hhhh", event[20:28])
        struct.pack_into("<HI", event, 2, (seq + dseq) & 0xFFFF, (time + dtime) & 0xFFFFFFFF)
        struct.pack_into("<hhhh", event, 20, rx + dx, ry + dy, ex + dx, ey + dy)
        return bytes(event)

    def _setup_reply(self, client, message):
        if len(message) >= 12 and self.tag_setup and message[0] != 0:
            # The tag and what follows come in the client's byte order.
            tag = struct.unpack(client.fmt + "I", message[8:12])[0]
            if message[1] == 0:
                block = message[12:]
                self.tags[tag] = block
            else:
                block = bytearray(self.tags[tag])
                id_base = message[12:16]
                block[4:8] = id_base
            return bytes([1, 0]) + struct.pack(client.fmt + "HHH", 11, 0, len(block) // 4) + bytes(block)
        if client.order != b"l":
            message = message[:6] + message[6:8][::-1] + message[8:]
        return message

    def _deliver(self, client, data):
        try:
            client.sock.sendall(data)
        except OSError:
            pass

    # ---- replies of translated requests ---------------------------------

    def _reply(self, client, message):
        seq = struct.unpack(client.fmt + "H", message[2:4])[0]
        translation = client.pending.pop(seq, None)
        if translation is not None:
            rebuild, opcode = translation
            if message[0] == 0:
                # The error names the request the client sent.
                message = message[:8] + b"\0\0" + bytes([opcode]) + message[11:]
            elif rebuild is not None:
                message = rebuild(message)
                if message is None:
                    return
        self._deliver(client, message)

    # ---- requests from clients ------------------------------------------

    def _accept(self):
        try:
            sock, _ = self.listener.accept()
        except BlockingIOError:
            return
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        cid = next(i for i in range(1, 128) if i not in self.clients)
        client = Client(sock, cid, b"?")
        self.clients[cid] = client
        self.selector.register(sock, selectors.EVENT_READ, client)

    def _client_input(self, client):
        try:
            data = client.sock.recv(65536)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            self.selector.unregister(client.sock)
            if client.prefix_seen and not client.closing:
                client.closing = True
                # Cacheable: it enters both request caches.
                self._send_request(client.id, self._lbx(5, struct.pack("<I", client.id)), allow_delta=False)
            elif not client.prefix_seen:
                self.clients.pop(client.id, None)
                client.sock.close()
            return
        client.inbuf += data
        if not client.prefix_seen:
            if len(client.inbuf) < 12:
                return
            client.order = client.inbuf[:1]
            client.fmt = "<" if client.order == b"l" else ">"
            name_length, data_length = struct.unpack(client.fmt + "HH", client.inbuf[6:10])
            total = 12 + len(pad(b"x" * name_length)) + len(pad(b"x" * data_length))
            if len(client.inbuf) < total:
                return
            prefix = bytearray(client.inbuf[:total])
            client.inbuf = client.inbuf[total:]
            if self.tag_setup:
                prefix[1] = 1
            client.prefix_seen = True
            self._switch_to(0)
            self._write_stream(self._lbx(4, struct.pack("<I", client.id) + bytes(prefix)))
            self.own_sequence += 1
        while len(client.inbuf) >= 4:
            length = struct.unpack(client.fmt + "H", client.inbuf[2:4])[0] * 4
            if length == 0 or len(client.inbuf) < length:
                return
            request, client.inbuf = client.inbuf[:length], client.inbuf[length:]
            client.sequence += 1
            if client.order != b"l":
                request = request[:2] + request[2:4][::-1] + request[4:]
                self._send_request(client.id, request)
            else:
                self._translate(client, request)

    def _translate(self, client, request):
        op = request[0]
        out, rebuild = None, None
        if self.squish_requests:
            out = squish(self, client, request)
        for wanted, translator in ((self.property_tags and op == 18 and request[1] == 0, self._change_property),
                                   (self.property_tags and op == 20, self._get_property),
                                   (self.property_tags and op == 47, self._query_font),
                                   (self.property_tags and op == 119, self._get_modifier_mapping),
                                   (self.property_tags and op == 101, self._get_keyboard_mapping),
                                   (self.image_coding and op == 72, self._put_image),
                                   (self.image_coding and op == 73, self._get_image)):
            if out is None and wanted:
                translated = translator(request)
                if translated is not None:
                    out, rebuild = translated
        if out is None:
            out = request
        else:
            client.pending[client.sequence & 0xFFFF] = (rebuild, op)
        self._send_request(client.id, out, cacheable=out[0] != self.major or out[1] not in NOT_CACHEABLE)

    def _change_property(self, request):
        window, prop, kind, fmt, count = struct.unpack("<IIIB3xI", request[4:24])
        data = request[24:24 + count * (fmt // 8)]
        body = struct.pack("<IIIBB2xI", window, prop, kind, fmt, 0, count)

        def taken(reply):
            tag = struct.unpack("<I", reply[8:12])[0]
            if tag:
                self.held_properties[tag] = data
                self.tags[tag] = data
            return None  # ChangeProperty has no reply
        return self._lbx(23, body), taken

    def _get_property(self, request):
        delete, = struct.unpack("<B", request[1:2])
        window, prop, kind, offset, length = struct.unpack("<IIIII", request[4:24])
        body = struct.pack("<IIIB3xII", window, prop, kind, delete, offset, length)

        def rebuild(reply):
            fmt = reply[1]
            words, ptype, after, items, tag = struct.unpack("<IIIII", reply[4:24])
            if words:
                data = reply[32:32 + 4 * words]
                size = items * (fmt // 8) if fmt else 0
                data = data[:size]
                if tag:
                    self.tags[tag] = data
            elif tag and tag in self.tags:
                data = self.tags[tag]
            else:
                data = b""
            body = pad(data)
            return struct.pack("<BBHIIII12x", 1, fmt, struct.unpack("<H", reply[2:4])[0], len(body) // 4, ptype,
                               after, items) + body
        return self._lbx(24, body), rebuild

    def _tagged_map(self, minor, body, kind):
        def rebuild(reply):
            count, seq = reply[1], struct.unpack("<H", reply[2:4])[0]
            words, tag = struct.unpack("<II", reply[4:12])
            data = reply[32:32 + 4 * words] if words else self.tags.get(tag, b"")
            if words and tag:
                self.tags[tag] = data
            self.map_tags.append((kind, tag, bool(words)))
            return struct.pack("<BBHI24x", 1, count, seq, len(data) // 4) + data
        return self._lbx(minor, body), rebuild

    def _get_modifier_mapping(self, request):
        return self._tagged_map(10, b"", "modifiers")

    def _get_keyboard_mapping(self, request):
        return self._tagged_map(21, request[4:8], "keys")

    def _query_font(self, request):
        def rebuild(reply):
            packed, seq = reply[1], struct.unpack("<H", reply[2:4])[0]
            words, tag = struct.unpack("<II", reply[4:12])
            data = reply[32:32 + 4 * words] if words else self.tags.get(tag, b"")
            if words and tag:
                self.tags[tag] = data
            self.font_tags.append((tag, bool(words), packed))
            if packed:
                properties = struct.unpack("<H", data[38:40])[0]
                count = struct.unpack("<I", data[48:52])[0]
                header = data[:52 + 8 * properties]
                attributes = data[10:12]
                infos = b""
                for k in range(count):
                    w = struct.unpack("<I", data[len(header) + 4 * k:len(header) + 4 * k + 4])[0]

                    def field(shift, bits):
                        v = (w >> shift) & ((1 << bits) - 1)
                        return v - (1 << bits) if v >> (bits - 1) else v
                    infos += struct.pack("<hhhhh", field(20, 6), field(13, 7), field(26, 6), field(7, 6),
                                         field(0, 7)) + attributes
                data = header + infos
            return struct.pack("<BBHI", 1, 0, seq, (len(data) + 8 - 32) // 4) + data
        return self._lbx(22, request[4:8]), rebuild

    def _put_image(self, request):
        fmt, depth = request[1], request[21]
        drawable, gc, width, height, x, y = struct.unpack("<IIHHhh", request[4:20])
        left_pad = request[20]
        data = request[24:]
        if left_pad or width == 0 or height == 0:
            return None
        if depth == 1 and fmt in (0, 2):
            image = data[:fax_stride(width) * height]
            if self.bitmap_lsb_first:
                image = reverse_bits(image)
            coded, method = fax_encode(image, width, height), 2
        elif depth == 8 and fmt == 2:
            coded, method = packbits_encode(data, width, height), 1
        else:
            return None
        body = struct.pack("<HBBIIHHhhBBx", len(request) // 4, method, fmt, drawable, gc, width, height, x, y,
                           depth, left_pad) + coded
        lbx = self._lbx(33, body)
        return (lbx, None) if len(lbx) < len(request) else None

    def _get_image(self, request):
        fmt = request[1]
        drawable, x, y, width, height, mask = struct.unpack("<IhhHHI", request[4:20])
        body = struct.pack("<IhhHHIB3x", drawable, x, y, width, height, mask, fmt)

        def rebuild(reply):
            depth, seq = reply[1], struct.unpack("<H", reply[2:4])[0]
            words, plain_words, visual = struct.unpack("<III", reply[4:16])
            method = reply[16]
            data = reply[32:32 + 4 * words]
            if method == 1:
                data = packbits_decode(data, width, height)
            elif method == 2:
                planes = plain_words * 4 // max(1, fax_stride(width) * height)
                data = fax_decode(data, width, height * max(planes, 1))
                if self.bitmap_lsb_first:
                    data = reverse_bits(data)
            data = pad(data[:4 * plain_words])
            self.image_methods.append(method)
            return struct.pack("<BBHII20x", 1, depth, seq, len(data) // 4, visual) + data
        return self._lbx(34, body), rebuild

    image_methods = None

    # ---- the loop ---------------------------------------------------------

    def _run(self):
        self.image_methods = []
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.sock, selectors.EVENT_READ, "server")
        self.selector.register(self.listener, selectors.EVENT_READ, "listener")
        while not self.stop_flag:
            for key, _ in self.selector.select(0.05):
                with self.lock:
                    if key.data == "server":
                        if not self._read_server():
                            self.server_closed = True
                            self.stop_flag = True
                            for c in list(self.clients.values()):
                                c.sock.close()
                            break
                        self._drain_stream()
                    elif key.data == "listener":
                        self._accept()
                    else:
                        self._client_input(key.data)

    server_closed = False

    def stop_proxy(self):
        """StopProxy on the proxy's own stream."""
        with self.lock:
            self._send_own(self._lbx(2))

    def drop_connection(self):
        """The proxy's connection to the server goes away without a word."""
        self.stop_flag = True
        if self.thread:
            self.thread.join(5)
        self.sock.close()

    def close(self):
        self.stop_flag = True
        if self.thread:
            self.thread.join(5)
        for c in list(self.clients.values()):
            c.sock.close()
        self.listener.close()
        self.sock.close()


# --------------------------------------------------------------------------
# Squished requests
# --------------------------------------------------------------------------

def _signed(v):
    if -112 <= v <= 127:
        return bytes([v & 0xFF])
    if -2048 <= v <= 2047:
        v &= 0xFFF
        return bytes([0x80 | (v >> 8), v & 0xFF])
    return None


def _unsigned(v):
    if 0 <= v <= 239:
        return bytes([v])
    if v <= 4095:
        return bytes([0xF0 | (v >> 8), v & 0xFF])
    return None


def _angle(v):
    if v % 5760 == 0 and -4 <= v // 5760 <= 11:
        return bytes([0x80 | (v // 5760 + 4)])
    if (v >> 8) & 0xF0 == 0x80 or not -32768 <= v <= 32767:
        return None  # would read as a multiple of 90 degrees
    return struct.pack(">h", v)


class _Caches:
    def __init__(self):
        self.drawables = [0] * 15
        self.gcs = [0] * 15


def _cache_nibble(cache, value):
    """The nibble naming value, updating the cache as the server will; and
    the explicit bytes when it is not cached."""
    if value in cache:
        n = cache.index(value)
        cache.insert(0, cache.pop(n))
        return n, b""
    cache.insert(0, value)
    cache.pop()
    return 15, struct.pack("<I", value)


def _values(encoders):
    out = b""
    for encode, value in encoders:
        piece = encode(value)
        if piece is None:
            return None
        out += piece
    return out


def squish(proxy, client, request):
    op = request[0]
    if not hasattr(client, "caches"):
        client.caches = _Caches()
    caches = client.caches
    body = request[4:]
    if 64 <= op <= 71:
        drawable, gc = struct.unpack("<II", body[:8])
        items = body[8:] if op != 69 else body[12:]
        minor = {64: 13, 65: 14, 66: 15, 67: 16, 68: 17, 69: 18, 70: 19, 71: 20}[op]
        mode = request[1] if op in (64, 65) else body[9] if op == 69 else 1
        coded = _squish_items(op, mode, items)
        if coded is None:
            return None
        dn, dbytes = _cache_nibble(caches.drawables, drawable)
        gn, gbytes = _cache_nibble(caches.gcs, gc)
        fixed_length = 3 if op == 69 else 2
        padding = -(4 + fixed_length + len(dbytes) + len(gbytes) + len(coded)) % 4
        fixed = bytes([dn | (gn << 4)]) + (bytes([body[8], padding]) if op == 69 else bytes([padding]))
        return proxy._lbx(minor, fixed + dbytes + gbytes + coded + b"\0" * padding)
    if op in (62, 63):
        src, dst, gc = struct.unpack("<III", body[:12])
        sx, sy, dx, dy, w, h = struct.unpack("<hhhhHH", body[12:24])
        values = _values([(_signed, sx), (_signed, sy), (_signed, dx), (_signed, dy), (_unsigned, w), (_unsigned, h)])
        if values is None:
            return None
        sn, sbytes = _cache_nibble(caches.drawables, src)
        dn, dbytes = _cache_nibble(caches.drawables, dst)
        gn, gbytes = _cache_nibble(caches.gcs, gc)
        head = b"" if op == 62 else body[24:28]
        return proxy._lbx(26 if op == 62 else 27, head + bytes([sn, dn | (gn << 4)]) + sbytes + dbytes + gbytes + values)
    if op in (74, 75, 76, 77):
        drawable, gc = struct.unpack("<II", body[:8])
        x, y = struct.unpack("<hh", body[8:12])
        xy = _values([(_signed, x), (_signed, y)])
        if xy is None:
            return None
        dn, dbytes = _cache_nibble(caches.drawables, drawable)
        gn, gbytes = _cache_nibble(caches.gcs, gc)
        cache_byte = bytes([dn | (gn << 4)])
        if op in (74, 75):
            return proxy._lbx(28 if op == 74 else 29, cache_byte + dbytes + gbytes + xy + body[12:])
        n = request[1]
        text = body[12:12 + n * (2 if op == 77 else 1)]
        return proxy._lbx(30 if op == 76 else 31, cache_byte + bytes([n]) + dbytes + gbytes + xy + text)
    return None


def _squish_items(op, mode, items):
    out = b""
    if op in (64, 65, 69):
        points = [struct.unpack("<hh", items[i:i + 4]) for i in range(0, len(items) - 3, 4)]
        previous = None
        for x, y in points:
            step = (x - previous[0], y - previous[1]) if mode == 0 and previous else (x, y)
            previous = (x, y)
            piece = _values([(_signed, step[0]), (_signed, step[1])])
            if piece is None:
                return None
            out += piece
        return out
    sum_x = sum_y = 0
    if op == 66:
        for i in range(0, len(items) - 7, 8):
            x1, y1, x2, y2 = struct.unpack("<hhhh", items[i:i + 8])
            piece = _values([(_signed, x1 - sum_x), (_signed, y1 - sum_y), (_signed, x2 - x1), (_signed, y2 - y1)])
            sum_x, sum_y = x1, y1
            if piece is None:
                return None
            out += piece
        return out
    if op in (67, 70):
        for i in range(0, len(items) - 7, 8):
            x, y, w, h = struct.unpack("<hhHH", items[i:i + 8])
            piece = _values([(_signed, x - sum_x), (_signed, y - sum_y), (_unsigned, w), (_unsigned, h)])
            sum_x, sum_y = x, y
            if piece is None:
                return None
            out += piece
        return out
    for i in range(0, len(items) - 11, 12):
        x, y, w, h, a1, a2 = struct.unpack("<hhHHhh", items[i:i + 12])
        piece = _values([(_signed, x - sum_x), (_signed, y - sum_y), (_unsigned, w), (_unsigned, h), (_angle, a1),
                         (_angle, a2)])
        sum_x, sum_y = x, y
        if piece is None:
            return None
        out += piece
    return out
