"""Server generations through the real binary: a generation starts (the
colour database is read at its start, with a message per bad line), the
server idles, and SIGTERM or SIGINT takes the generation down in order and
ends the program with status 0; the reset after the last client keeps a
connection made while that client was there."""

import signal
import socket
import struct
import time

import pytest

from x_wire import RawClient


def wait_for_text(server, text, timeout=30.0):
    """Waits until the server's output (standard error or its log) holds text."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if text in server.output():
            return True
        if not server.running():
            return text in server.output()
        time.sleep(0.05)
    return False


def start_with_colours(corvane, tmp_path, lines):
    rgb = tmp_path / "colours"
    (tmp_path / "colours.txt").write_text(lines)
    server = corvane(args=["-co", str(rgb)], wait_for_port=False)
    return server, str(rgb) + ".txt"


def test_a_generation_reads_the_colour_database_and_stops_on_sigterm(corvane, tmp_path):
    server, path = start_with_colours(corvane, tmp_path, "255 250 250 snow\nbad line\n")
    assert wait_for_text(server, "Syntax Error: %s:2\n" % path), server.output()
    assert server.running()
    assert server.stop() == 0, server.output()


def test_sigint_ends_the_server_as_a_terminate_does(corvane, tmp_path):
    server, path = start_with_colours(corvane, tmp_path, "300 0 0 toored\n")
    assert wait_for_text(server, 'Value for "toored" out of range: %s:1\n' % path), server.output()
    server.process.send_signal(signal.SIGINT)
    assert server.wait(timeout=10) == 0, server.output()


def test_a_missing_colour_database_is_reported_and_the_server_goes_on(corvane, tmp_path):
    missing = str(tmp_path / "nowhere" / "rgb")
    server = corvane(args=["-co", missing], wait_for_port=False)
    assert wait_for_text(server, "Couldn't open RGB_DB '%s'\n" % missing), server.output()
    assert server.running()
    assert server.stop() == 0, server.output()


SET_UP_PREFIX = b"l\0" + struct.pack("<HHHH", 11, 0, 0, 0) + b"\0\0"


def atom_exists(client, name):
    name = name.encode()
    reply = client.call(16, 1, client.pack("H2x", len(name)) + name)  # InternAtom, only if it exists
    return client.unpack("I", reply[8:12])[0] != 0


@pytest.mark.parametrize("partial", [0, 2, 4])
def test_a_connection_made_before_the_last_client_leaves_survives_the_reset(server, partial):
    """The reset that follows the last client waits for a connection made
    while that client was there: it is set up into the same generation, and
    the reset comes when it leaves in its turn."""
    last = RawClient(server)
    last.intern("MADE_BY_THE_LAST_CLIENT")
    waiting = socket.create_connection(("127.0.0.1", server.port), timeout=5)
    time.sleep(0.3)  # accepted, its set-up not yet sent
    last.sock.sendall(b"\x10\x00\x02\x00"[:partial])  # the start of a request, never finished
    last.close()
    time.sleep(0.3)
    waiting.sendall(SET_UP_PREFIX)
    head = waiting.recv(8)
    assert head[:1] == b"\x01", "the waiting connection got no set-up"
    waiting.close()
    time.sleep(0.3)
    assert not atom_exists(RawClient(server), "MADE_BY_THE_LAST_CLIENT")


def test_a_connection_that_leaves_without_its_set_up_lets_the_reset_happen(server):
    last = RawClient(server)
    last.intern("MADE_BY_THE_LAST_CLIENT")
    waiting = socket.create_connection(("127.0.0.1", server.port), timeout=5)
    time.sleep(0.3)
    last.close()
    time.sleep(0.3)
    waiting.close()
    time.sleep(0.3)
    assert not atom_exists(RawClient(server), "MADE_BY_THE_LAST_CLIENT")


def test_a_reset_started_by_the_time_out_sweep_keeps_the_connection_that_ran_it(corvane):
    server = corvane(args=["-to", "1"])
    last = RawClient(server)
    silent = socket.create_connection(("127.0.0.1", server.port), timeout=5)
    time.sleep(0.3)
    last.close()
    time.sleep(1.5)  # the silent connection is now overdue; the next acceptance closes it
    assert RawClient(server, timeout=5).intern("PRIMARY") == 1
    silent.close()
