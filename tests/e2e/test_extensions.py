"""The built-in extensions through the real binary: the list the server
registers in its fixed order (the same with -kb), with opcodes and bases
as QueryExtension reports them, xdpyinfo's view of it, and the small
extensions XC-MISC and MIT-SUNDRY-NONSTANDARD in both byte orders."""

import subprocess

import pytest

from x_extensions import Extension, card32_list, list_extensions, query_extension, registered
from x_wire import RawClient

BAD_ALLOC, BAD_VALUE, BAD_LENGTH, BAD_REQUEST = 11, 2, 16, 1
GET_INPUT_FOCUS = 43
SYNC_CREATE_COUNTER = 2

ORDERS = pytest.mark.parametrize("order", [b"l", b"B"], ids=["little-endian", "big-endian"])


# -kb is accepted and changes nothing: the same list with the same opcodes.
@ORDERS
@pytest.mark.parametrize("args", [[], ["-kb"]], ids=["plain", "kb"])
def test_the_extensions_answer_in_their_fixed_order(corvane, order, args):
    c = RawClient(corvane(args=args), order)
    names = registered()
    assert list_extensions(c) == names
    majors = [query_extension(c, name)[1] for name in names]
    assert majors == list(range(128, 128 + len(names)))
    # SHAPE comes first and takes the first extension event.
    assert query_extension(c, "SHAPE") == (1, 128, 64, 0)
    assert query_extension(c, "SHAPES")[0] == 0


def test_xdpyinfo_lists_the_extensions_with_their_opcodes(server):
    # xdpyinfo goes on to requests not all served yet (QueryBestSize): only
    # its list of extensions is read here.
    out = subprocess.run(["xdpyinfo", "-display", server.display, "-queryExtensions"], capture_output=True,
                         text=True, timeout=30).stdout
    assert "number of extensions:    %d" % len(registered()) in out
    for major, name in enumerate(registered(), start=128):
        assert "    %s  (opcode: %d" % (name, major) in out, name
    assert "SHAPE  (opcode: 128, base event: 64)" in out


@ORDERS
def test_xc_misc_finds_free_ids_of_the_client(server, order):
    c = RawClient(server, order)
    xc = Extension(c, "XC-MISC")
    version = xc.call(0, c.pack("HH", 1, 1))
    assert c.unpack("HH", version[8:12]) == (1, 1)
    used = c.create_window(c.root)  # the client's first ID is taken
    start, count = c.unpack("II", xc.call(1)[8:16])
    assert count >= 1 and start & ~c.id_mask == c.id_base
    assert not start <= used < start + count
    reply = xc.call(2, c.pack("I", 3))
    assert c.unpack("II", reply[4:12]) == (3, 3)
    ids = card32_list(c, reply[32:], 3)
    assert used not in ids and all(i & ~c.id_mask == c.id_base for i in ids)
    assert xc.error(2, c.pack("I", 0))[0] == BAD_ALLOC
    assert xc.error(1, c.pack("I", 0))[0] == BAD_LENGTH
    assert xc.error(3)[0] == BAD_REQUEST


def test_xc_misc_lists_the_free_ids_of_a_crowded_range_at_once(server):
    c = RawClient(server, timeout=120)
    sync, xc = Extension(c, "SYNC"), Extension(c, "XC-MISC")
    crowd, gaps = 1 << 20, (7, 1000)
    # A million counters take the bottom of the client's range but for two gaps.
    c.sock.sendall(b"".join(c.pack("BBHI8x", sync.major, SYNC_CREATE_COUNTER, 4, c.id_base | i)
                            for i in range(crowd) if i not in gaps))
    c.sequence += crowd - len(gaps)
    c.call(GET_INPUT_FOCUS)
    c.sock.settimeout(5)  # searching the table for every ID of the crowd took minutes
    reply = xc.call(2, c.pack("I", 4))
    assert card32_list(c, reply[32:], 4) == [c.id_base | i for i in gaps + (crowd, crowd + 1)]


@ORDERS
def test_bug_mode_is_set_refused_and_outlives_its_client(server, order):
    c = RawClient(server, order)
    sundry = Extension(c, "MIT-SUNDRY-NONSTANDARD")
    assert sundry.call(1)[1] == 0
    assert sundry.error(0, bytes([2, 0, 0, 0])) == (BAD_VALUE, 2)
    sundry.call(0, bytes([1, 0, 0, 0]))
    c.close()
    other = RawClient(server, order)
    assert Extension(other, "MIT-SUNDRY-NONSTANDARD").call(1)[1] == 1
