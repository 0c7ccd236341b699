"""Start-up on hostile settings through the real binary: font path entries
that name nothing or repeat, and an authority file that never ends.  The
server must start, serve clients and stop on SIGTERM."""

import struct

import pytest

from corvane_harness import DEFAULT_CONFIG
from x_wire import RawClient

GOOD_PATH = ('    FontPath "/usr/share/fonts/X11/misc/"\n    FontPath "/usr/share/fonts/X11/75dpi/"\n'
             '    FontPath "/usr/share/fonts/X11/100dpi/"\n    FontPath "built-ins"\n')
assert GOOD_PATH in DEFAULT_CONFIG


def with_font_path(lines):
    return DEFAULT_CONFIG.replace(GOOD_PATH, lines)


def font_path(client):
    reply = client.call(52)
    count, = client.unpack("H", reply[8:10])
    names, at = [], 32
    for _ in range(count):
        names.append(reply[at + 1:at + 1 + reply[at]].decode())
        at += 1 + reply[at]
    return names


def opens(client, name):
    name = name.encode()
    client.call(45, 0, client.pack("IH2x", client.new_id(), len(name)) + name)
    return True


@pytest.mark.parametrize("lines, path", [
    # A catalogue whose directory is missing is skipped as a missing directory is.
    ('    FontPath "catalogue:/nonexistent/catalogue"\n' + GOOD_PATH,
     ["/usr/share/fonts/X11/misc/", "/usr/share/fonts/X11/75dpi/", "/usr/share/fonts/X11/100dpi/", "built-ins"]),
    # Each entry once, however often the file names it.
    ('    FontPath "/usr/share/fonts/X11/misc/"\n' * 2000 + '    FontPath "built-ins"\n',
     ["/usr/share/fonts/X11/misc/", "built-ins"]),
], ids=["missing-catalogue", "repeated-entries"])
def test_the_font_path_keeps_the_usable_entries_once(corvane, lines, path):
    server = corvane(config=with_font_path(lines))
    client = RawClient(server)
    assert font_path(client) == path
    assert opens(client, "fixed")
    if "catalogue" in lines:
        assert 'The directory "/nonexistent/catalogue" does not exist.' in server.log()
    assert server.stop() == 0, server.output()


def test_an_endless_authority_file_is_not_read_for_ever(corvane):
    server = corvane(args=["-auth", "/dev/urandom"])
    client = RawClient(server)  # no cookie read, so this machine is let in
    assert client.intern("PRIMARY") == 1
    assert 'Authority file "/dev/urandom" is not a file' in server.log()
    assert server.stop(timeout=5) == 0, server.output()
