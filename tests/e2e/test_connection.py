"""Connection set-up through the real binary: the prefix in both byte
orders, refusals, hostile byte streams, authorization cookies, the client
limit, and the reset when the last client closes."""

import os
import socket
import struct
import subprocess
import time

import pytest

COOKIE_NAME = b"MIT-MAGIC-COOKIE-1"


def prefix(order=b"l", major=11, minor=0, name=b"", data=b""):
    fmt = "<" if order == b"l" else ">"
    pad = lambda b: b + b"\0" * (-len(b) % 4)
    return (order + b"\0" + struct.pack(fmt + "HHHH", major, minor, len(name), len(data)) + b"\0\0"
            + pad(name) + pad(data))


def read_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            break
        data += chunk
    return data


def set_up(server, order=b"l", **fields):
    """Sends a prefix; returns (socket, success, reason or block, byte-order format)."""
    sock = socket.create_connection(("127.0.0.1", server.port), timeout=10)
    sock.sendall(prefix(order, **fields))
    fmt = "<" if order == b"l" else ">"
    head = read_exactly(sock, 8)
    assert len(head) == 8, "no set-up reply"
    success, reason_length, major, minor, length = struct.unpack(fmt + "BBHHH", head)
    assert (major, minor) == (11, 0)
    body = read_exactly(sock, length * 4)
    assert len(body) == length * 4
    return sock, success, body[:reason_length] if success == 0 else body, fmt


def refusal(server, **fields):
    sock, success, reason, _ = set_up(server, **fields)
    sock.close()
    assert success == 0
    return reason.decode()


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_set_up_block_comes_in_the_clients_byte_order(corvane, order):
    server = corvane()
    sock, success, block, fmt = set_up(server, order)
    sock.close()
    assert success == 1
    release, base, mask, motion, vendor_length, max_request = struct.unpack(fmt + "IIIIHH", block[:20])
    assert release == 3121
    assert mask == 0x3FFFFF
    assert base != 0 and base % (1 << 22) == 0
    assert max_request == 65535
    assert block[32:32 + vendor_length] == b"Pelmar"


@pytest.mark.parametrize("version", [(11, 1), (10, 0), (12, 0)])
def test_other_protocol_versions_are_refused(corvane, version):
    server = corvane()
    assert refusal(server, major=version[0], minor=version[1]) == "Protocol version mismatch"


def test_a_bad_byte_order_byte_closes_the_connection_silently(corvane):
    server = corvane()
    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as sock:
        sock.sendall(b"x" + prefix()[1:])
        assert sock.recv(100) == b""


def test_hostile_streams_leave_the_server_serving(corvane):
    server = corvane()
    # A client that stays, so that no close below ends the generation.
    keeper, success, _, _ = set_up(server)
    assert success == 1
    streams = [
        b"l\0\x0b",                                         # short prefix, then close
        b"B\0\0\x0b\0\0\xff\xff\xff\xff\0\0" + b"A" * 100,   # huge authorization lengths
        bytes(range(256)) * 4,                               # garbage
        b"",                                                 # connect and leave
    ]
    for data in streams:
        with socket.create_connection(("127.0.0.1", server.port), timeout=10) as sock:
            sock.sendall(data)
    # Set-up done, then a request that claims more than it sends, then close.
    sock, success, _, _ = set_up(server)
    assert success == 1
    sock.sendall(struct.pack("<BBH", 16, 0, 1000) + b"partial")
    sock.close()
    sock, success, _, _ = set_up(server, b"B")
    assert success == 1
    sock.close()
    keeper.close()
    assert server.running()


def test_xlsatoms_lists_the_predefined_atoms(corvane):
    server = corvane()
    result = subprocess.run(["xlsatoms", "-display", server.display], capture_output=True, timeout=30,
                            env=dict(os.environ, XAUTHORITY=os.devnull))
    assert result.returncode == 0, result.stderr
    lines = result.stdout.decode().splitlines()
    assert lines[0] == "1\tPRIMARY"
    assert "68\tWM_TRANSIENT_FOR" in lines


def write_cookie(tmp_path, name, display, hexkey):
    path = str(tmp_path / name)
    subprocess.run(["xauth", "-f", path, "add", display, "MIT-MAGIC-COOKIE-1", hexkey], check=True,
                   capture_output=True, timeout=30)
    return path


def bump_time(path, seconds):
    stamp = time.time() + seconds
    os.utime(path, (stamp, stamp))


def test_cookies_admit_and_refuse_clients(corvane, tmp_path):
    server = corvane(args=["-auth", str(tmp_path / "server-auth")])
    good, other = "00112233445566778899aabbccddeeff", "ffeeddccbbaa99887766554433221100"
    write_cookie(tmp_path, "server-auth", server.display, good)
    bump_time(str(tmp_path / "server-auth"), 10)
    client_file = write_cookie(tmp_path, "client-good", server.display, good)
    wrong_file = write_cookie(tmp_path, "client-wrong", server.display, other)

    def xlsatoms(authority):
        return subprocess.run(["xlsatoms", "-display", server.display], capture_output=True, timeout=30,
                              env=dict(os.environ, XAUTHORITY=authority))

    # A client that stays, so that the others' closes do not reset the server.
    keeper, success, _, _ = set_up(server, name=COOKIE_NAME, data=bytes.fromhex(good))
    assert success == 1
    assert xlsatoms(client_file).returncode == 0
    refused = xlsatoms(wrong_file)
    assert refused.returncode != 0
    assert b"Invalid MIT-MAGIC-COOKIE-1 key" in refused.stderr
    assert refusal(server, name=COOKIE_NAME, data=bytes.fromhex(other)) == "Invalid MIT-MAGIC-COOKIE-1 key"
    # With cookies in force, being on this machine is not enough.
    assert refusal(server) == "Client is not authorized to connect to Server"

    # The server's file now holds the other cookie only: the old one stops working.
    write_cookie(tmp_path, "server-auth", server.display, other)
    bump_time(str(tmp_path / "server-auth"), 20)
    assert refusal(server, name=COOKIE_NAME, data=bytes.fromhex(good)) == "Invalid MIT-MAGIC-COOKIE-1 key"
    assert xlsatoms(wrong_file).returncode == 0
    assert xlsatoms(client_file).returncode != 0
    keeper.close()


def test_the_client_limit_refuses_further_connections(corvane):
    server = corvane()
    clients = []
    try:
        reason = None
        dropped = 0
        for _ in range(130):
            try:
                sock, success, body, _ = set_up(server)
            except (AssertionError, ConnectionError):
                # A peer whose first byte has not arrived when it is refused is
                # dropped without a word; the next attempt sends it in time.
                dropped += 1
                assert dropped < 10
                continue
            if success == 0:
                sock.close()
                reason = body.decode()
                break
            clients.append(sock)
        assert reason == "Maximum number of clients reached"
        # The TCP kit has descriptors 3 to 47, one of them the listener's:
        # the table of 128 clients is never what runs out.
        assert len(clients) == 44
        clients.pop().close()
        time.sleep(0.2)
        deadline = time.monotonic() + 10
        while True:
            sock, success, _, _ = set_up(server)
            if success == 1 or time.monotonic() > deadline:
                break
            sock.close()
            time.sleep(0.1)
        assert success == 1
        clients.append(sock)
    finally:
        for sock in clients:
            sock.close()


def set_up_after_reset(server):
    """A reset closes every connection it finds, also one that arrived while
    the last client was closing: such a connection is made again."""
    for _ in range(50):
        try:
            return set_up(server)
        except (AssertionError, ConnectionError):
            time.sleep(0.1)
    return set_up(server)


def intern(server, name, only_if_exists):
    """InternAtom on a connection of its own; the atom (0: none)."""
    sock, success, _, _ = set_up_after_reset(server)
    assert success == 1
    try:
        name = name.encode()
        request = struct.pack("<BBHH2x", 16, int(only_if_exists), 2 + (len(name) + 3) // 4, len(name))
        sock.sendall(request + name + b"\0" * (-len(name) % 4))
        reply = read_exactly(sock, 32)
        assert reply[0] == 1, reply
        return struct.unpack("<I", reply[8:12])[0]
    finally:
        sock.close()


def test_closing_the_last_client_resets_the_server(corvane):
    server = corvane()
    assert intern(server, "CORVANE_PROBE", False) > 68
    # Its close was the last one: the atom went with the generation.
    assert intern(server, "CORVANE_PROBE", True) == 0

    # While another client stays, nothing resets.
    keeper, success, _, _ = set_up(server)
    assert success == 1
    atom = intern(server, "CORVANE_PROBE", False)
    assert intern(server, "CORVANE_PROBE", True) == atom
    keeper.close()


def test_terminate_ends_the_server_with_its_last_client(corvane):
    server = corvane(args=["-terminate"])
    sock, success, _, _ = set_up(server)
    assert success == 1
    sock.close()
    assert server.wait(timeout=20) == 0


def test_audit_lines_name_the_peer(corvane):
    server = corvane(args=["-audit", "2"])
    keeper, success, _, _ = set_up(server)
    assert success == 1
    port = keeper.getsockname()[1]
    sock, success, _, _ = set_up(server)
    assert success == 1
    sock.close()
    keeper.close()
    # The two closes may be seen in separate turns: both lines are waited for.
    deadline = time.monotonic() + 10
    while not ("client 1 disconnected" in server.log().split("port %d" % port, 1)[-1]
               and "client 2 disconnected\n" in server.log()):
        assert time.monotonic() < deadline, server.log()
        time.sleep(0.05)
    assert "client 1 connected from IP 127.0.0.1 port %d\n" % port in server.log()


def test_an_authorization_name_cannot_forge_audit_lines(corvane):
    server = corvane(args=["-audit", "2"])
    sock, success, _, _ = set_up(server, name=b"X\nAUDIT: forged\\\0\xff")
    assert success == 1
    sock.close()
    assert server.wait_for_log("Auth name: X\\012AUDIT: forged\\134\\000\\377\n"), server.log()
    assert "\nAUDIT: forged" not in server.log()


def test_connections_that_never_set_up_are_closed_after_the_time_out(corvane):
    server = corvane(args=["-to", "1"])
    keeper, success, _, _ = set_up(server)
    assert success == 1
    idle = socket.create_connection(("127.0.0.1", server.port), timeout=10)
    time.sleep(1.5)
    # The next acceptance closes connections older than the time-out.
    sock, success, _, _ = set_up(server)
    assert success == 1
    assert idle.recv(100) == b""
    for s in (idle, sock, keeper):
        s.close()


def test_without_access_control_every_client_is_admitted(corvane, tmp_path):
    server = corvane(args=["-ac", "-auth", str(tmp_path / "server-auth")])
    write_cookie(tmp_path, "server-auth", server.display, "00112233445566778899aabbccddeeff")
    bump_time(str(tmp_path / "server-auth"), 10)
    admitted = []
    for fields in ({}, {"name": COOKIE_NAME, "data": b"0" * 16}):
        sock, success, _, _ = set_up(server, **fields)
        assert success == 1
        admitted.append(sock)
    for sock in admitted:
        sock.close()
