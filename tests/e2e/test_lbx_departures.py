"""A proxy that leaves with output still queued for the clients behind it:
two clients on one raw proxy connection ask for many root images that the
proxy never reads, then the proxy goes, in each of the ways a proxy can go.
The server must drop everything it kept for the shared descriptor, serve a
fresh client at once and fall back to idle."""

import socket
import struct
import time

import pytest

from lbx_proxy import connect_raw, options_for, pad, query_lbx, read_exact, start_proxy_request
from test_hostile_clients import GET_IMAGE, assert_idle, assert_serves_a_fresh_client

STOP_PROXY, SWITCH, NEW_CLIENT, CLOSE_CLIENT = 2, 3, 4, 5
SET_UP_PREFIX = b"l\0" + struct.pack("<HHHH", 11, 0, 0, 0) + b"\0\0"


def lbx(major, minor, body=b""):
    body = pad(body)
    return struct.pack("<BBH", major, minor, 1 + len(body) // 4) + body


def root_window(block):
    vendor_length, formats = struct.unpack("<H", block[16:18])[0], block[21]
    at = 32 + len(pad(b"x" * vendor_length)) + 8 * formats
    return struct.unpack("<I", block[at:at + 4])[0]


def blocked_proxy(server, clients=2, images=20):
    """A proxy connection whose clients' replies back up unread: (socket,
    LBX major opcode)."""
    sock, _, block = connect_raw(server.port)
    whole_root = struct.pack("<BBHIhhHHI", GET_IMAGE, 2, 5, root_window(block), 0, 0, 640, 480, 0xFFFFFFFF)
    major, _, _ = query_lbx(sock)
    sock.sendall(start_proxy_request(major, options_for(lzw=False)))
    head = read_exact(sock, 32)
    assert head[0] == 1, "StartProxy failed"
    read_exact(sock, struct.unpack("<I", head[4:8])[0] * 4)
    stream = b""
    for cid in range(1, clients + 1):
        stream += lbx(major, NEW_CLIENT, struct.pack("<I", cid) + SET_UP_PREFIX)
    for cid in range(1, clients + 1):
        stream += lbx(major, SWITCH, struct.pack("<I", cid))
        stream += whole_root * images
    sock.sendall(stream)
    return sock, major


def reset(sock):
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


def go_by_reset(sock, major):
    reset(sock)


def go_by_close(sock, major):
    sock.close()


def go_by_stop_proxy(sock, major):
    sock.sendall(lbx(major, SWITCH, struct.pack("<I", 0)) + lbx(major, STOP_PROXY))
    time.sleep(0.3)
    sock.close()


def go_after_closing_a_client(sock, major):
    sock.sendall(lbx(major, SWITCH, struct.pack("<I", 0)) + lbx(major, CLOSE_CLIENT, struct.pack("<I", 1)))
    time.sleep(0.3)
    reset(sock)


@pytest.mark.parametrize("leave", [go_by_reset, go_by_close, go_by_stop_proxy, go_after_closing_a_client],
                         ids=["reset", "close", "stop-proxy", "after-close-client"])
def test_a_departing_proxy_with_blocked_output_leaves_the_server_serving(server, leave):
    sock, major = blocked_proxy(server)
    time.sleep(0.5)  # the replies fill the connection and the rest waits
    leave(sock, major)
    time.sleep(0.3)
    assert_serves_a_fresh_client(server)
    assert_idle(server)
