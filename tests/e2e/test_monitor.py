"""The emulated PC's monitor: CORVANE_MONITOR names the PNG that shows what
the card displays in a graphics mode; the text screen written at exit goes to
a second file beside it ("monitor-text.png" for "monitor.png")."""

import struct
import zlib


def png_chunks(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, chunks = 8, []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        assert struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0] == zlib.crc32(kind + body)
        chunks.append((kind, body))
        at += 12 + length
    return chunks


def test_the_text_screen_at_exit_goes_beside_the_picture_file(corvane, tmp_path):
    # The program never left text mode: there is no graphics frame to keep.
    picture = tmp_path / "monitor.png"
    server = corvane(args=["-help"], wait_for_port=False, with_display=False,
                     env={"CORVANE_MONITOR": str(picture)})
    assert server.wait() == 0
    assert not picture.exists()
    chunks = png_chunks(tmp_path / "monitor-text.png")
    width, height = struct.unpack(">II", dict(chunks)[b"IHDR"][:8])
    assert (width, height) == (640, 400)
    texts = dict(body.split(b"\0", 1) for kind, body in chunks if kind == b"tEXt")
    assert texts[b"Mode"] == b"text"
    assert texts[b"Display"] == b"on"


def test_without_the_variable_no_picture_is_written(corvane, tmp_path):
    server = corvane(args=["-help"], wait_for_port=False, with_display=False)
    assert server.wait() == 0
    assert not list(tmp_path.rglob("*.png"))
