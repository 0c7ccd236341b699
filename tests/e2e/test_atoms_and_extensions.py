"""Atoms and the extension registry through the real binary: the predefined
atoms as xlsatoms lists them, InternAtom and GetAtomName in both byte orders
with their errors, QueryExtension and ListExtensions."""

import struct
import subprocess

import pytest

from x_wire import RawClient

PREDEFINED = [
    "PRIMARY", "SECONDARY", "ARC", "ATOM", "BITMAP", "CARDINAL", "COLORMAP", "CURSOR",
    "CUT_BUFFER0", "CUT_BUFFER1", "CUT_BUFFER2", "CUT_BUFFER3", "CUT_BUFFER4",
    "CUT_BUFFER5", "CUT_BUFFER6", "CUT_BUFFER7", "DRAWABLE", "FONT", "INTEGER", "PIXMAP",
    "POINT", "RECTANGLE", "RESOURCE_MANAGER", "RGB_COLOR_MAP", "RGB_BEST_MAP",
    "RGB_BLUE_MAP", "RGB_DEFAULT_MAP", "RGB_GRAY_MAP", "RGB_GREEN_MAP", "RGB_RED_MAP",
    "STRING", "VISUALID", "WINDOW", "WM_COMMAND", "WM_HINTS", "WM_CLIENT_MACHINE",
    "WM_ICON_NAME", "WM_ICON_SIZE", "WM_NAME", "WM_NORMAL_HINTS", "WM_SIZE_HINTS",
    "WM_ZOOM_HINTS", "MIN_SPACE", "NORM_SPACE", "MAX_SPACE", "END_SPACE", "SUPERSCRIPT_X",
    "SUPERSCRIPT_Y", "SUBSCRIPT_X", "SUBSCRIPT_Y", "UNDERLINE_POSITION",
    "UNDERLINE_THICKNESS", "STRIKEOUT_ASCENT", "STRIKEOUT_DESCENT", "ITALIC_ANGLE",
    "X_HEIGHT", "QUAD_WIDTH", "WEIGHT", "POINT_SIZE", "RESOLUTION", "COPYRIGHT", "NOTICE",
    "FONT_NAME", "FAMILY_NAME", "FULL_NAME", "CAP_HEIGHT", "WM_CLASS", "WM_TRANSIENT_FOR",
]

INTERN_ATOM, GET_ATOM_NAME, QUERY_EXTENSION, LIST_EXTENSIONS = 16, 17, 98, 99
BAD_VALUE, BAD_ATOM = 2, 5


class AtomClient(RawClient):
    """Reads each request's answer straight after it, so tests see the raw
    reply or error packet (with reply data) of the request they sent."""

    def request(self, opcode, data_byte, body=b""):
        sequence = self.send(opcode, data_byte, body)
        packet = self.packet()
        assert self.unpack("H", packet[2:4])[0] == sequence
        return packet

    def counted_string(self, text):
        return struct.pack(self.fmt + "H", len(text)) + b"\0\0" + text

    def intern(self, name, only_if_exists=0):
        packet = self.request(INTERN_ATOM, only_if_exists, self.counted_string(name))
        assert packet[0] == 1, packet[:2]
        return struct.unpack(self.fmt + "I", packet[8:12])[0]

    def atom_name(self, atom):
        return self.request(GET_ATOM_NAME, 0, struct.pack(self.fmt + "I", atom))

    def error(self, packet):
        assert packet[0] == 0, "expected an error"
        code, = packet[1:2]
        value, minor = struct.unpack(self.fmt + "IH", packet[4:10])
        return code, value, minor, packet[10]


@pytest.fixture(params=[b"l", b"B"], ids=["little-endian", "big-endian"])
def client(request, corvane):
    c = AtomClient(corvane(), request.param)
    yield c
    c.close()


def test_xlsatoms_lists_the_predefined_atoms_in_protocol_order(corvane):
    server = corvane()
    out = subprocess.run(["xlsatoms", "-display", server.display, "-range", "1-68"],
                         capture_output=True, text=True, timeout=30, check=True).stdout
    assert [line.split("\t") for line in out.splitlines()] == \
        [[str(i + 1), name] for i, name in enumerate(PREDEFINED)]


def test_intern_atom_and_get_atom_name(client):
    assert client.intern(b"PRIMARY") == 1
    assert client.intern(b"WM_TRANSIENT_FOR", only_if_exists=1) == 68
    assert client.intern(b"CORVANE_NEVER_SEEN", only_if_exists=1) == 0
    made = client.intern(b"CORVANE_NEW_ATOM")
    assert made > 68
    assert client.intern(b"CORVANE_NEW_ATOM", only_if_exists=1) == made
    assert client.intern(b"CORVANE_NEW_ATOM_LONGER") not in (0, made)
    reply = client.atom_name(made)
    length, = struct.unpack(client.fmt + "H", reply[8:10])
    assert reply[32:32 + length] == b"CORVANE_NEW_ATOM"
    assert struct.unpack(client.fmt + "I", reply[4:8])[0] == (length + 3) // 4


def test_names_with_zero_bytes_are_atoms_of_their_own(client):
    # Every byte of a name counts, a zero byte as much as any other.
    names = [b"", b"\0", b"\0\0", b"CORVANE\0A", b"CORVANE\0B", b"CORVANE", b"WM_NAME\0"]
    atoms = [client.intern(name) for name in names]
    assert len(set(atoms)) == len(names) and 39 not in atoms
    for name, atom in zip(names, atoms):
        assert client.intern(name, only_if_exists=1) == atom
        reply = client.atom_name(atom)
        length, = struct.unpack(client.fmt + "H", reply[8:10])
        assert reply[32:32 + length] == name


def test_atom_errors_name_the_bad_value(client):
    assert client.error(client.atom_name(0)) == (BAD_ATOM, 0, 0, GET_ATOM_NAME)
    assert client.error(client.atom_name(0x7FFFFFF)) == (BAD_ATOM, 0x7FFFFFF, 0, GET_ATOM_NAME)
    packet = client.request(INTERN_ATOM, 2, client.counted_string(b"X"))
    assert client.error(packet) == (BAD_VALUE, 2, 0, INTERN_ATOM)


def test_query_and_list_extensions_agree(client):
    packet = client.request(QUERY_EXTENSION, 0, client.counted_string(b"CORVANE-NO-SUCH-EXTENSION"))
    assert packet[0] == 1 and packet[8:12] == b"\0\0\0\0"
    reply = client.request(LIST_EXTENSIONS, 0)
    names, data, at = [], reply[32:], 0
    for _ in range(reply[1]):
        names.append(data[at + 1:at + 1 + data[at]])
        at += 1 + data[at]
    assert struct.unpack(client.fmt + "I", reply[4:8])[0] == (at + 3) // 4
    for name in names:
        packet = client.request(QUERY_EXTENSION, 0, client.counted_string(name))
        assert packet[8] == 1 and packet[9] >= 128, name
