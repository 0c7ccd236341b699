"""Font directories holding a pipe where the font library expects a file:
a fonts.dir, a fonts.alias, a font file that fonts.dir names, or the
encodings.dir beside a scalable font or an encoding file it names.  The
library opens and reads those files with blocking calls, so a pipe nobody
writes to would stop the server for every client.  Such a directory is
refused as a bad path element, by SetFontPath and in the configured path
at start-up, and the server goes on serving; the same directory with
regular files (or with a listed file missing) is taken."""

import os
import shutil
import socket

import pytest

import font_wire as fw
from corvane_harness import DEFAULT_CONFIG
from x_wire import RawClient, XError

MISC = "/usr/share/fonts/X11/misc/"
FONT_FILE = MISC + "6x13-ISO8859-1.pcf.gz"
SCALABLE_FILE = "/usr/share/fonts/X11/Type1/c0419bt_.pfb"
ENCODING_FILE = "/usr/share/fonts/X11/encodings/dec-special.enc.gz"
REAL = "-corvane-real-medium-r-semicondensed--13-120-75-75-c-60-iso8859-1"
PIPED = "-corvane-piped-medium-r-semicondensed--13-120-75-75-c-60-iso8859-1"
# An encoding the library does not carry itself: it looks for it in the
# encodings.dir beside the font file.
SCALABLE = "-corvane-scalable-medium-r-normal--0-0-0-0-m-0-dec-special"
SCALED = "-corvane-scalable-medium-r-normal--13-120-75-75-m-80-dec-special"
BAD_VALUE, BAD_NAME = 2, 15
# A server stuck in the library answers nothing: the clients give up.
PATIENCE = 10


def font_directory(root, pipe):
    """A directory with two bitmap fonts (real.pcf.gz and piped.pcf.gz), an
    alias of the second, and a scalable font whose encoding file
    dec-special.enc.gz its encodings.dir names; the file `pipe` names is a
    FIFO ("missing" leaves the second font's file and the encoding file
    out, None makes every file regular)."""
    d = root / ("fonts-%s" % pipe)
    d.mkdir()
    shutil.copy(FONT_FILE, d / "real.pcf.gz")
    shutil.copy(SCALABLE_FILE, d / "scalable.pfb")
    files = {"fonts.dir": "3\nreal.pcf.gz %s\npiped.pcf.gz %s\nscalable.pfb %s\n" % (REAL, PIPED, SCALABLE),
             "fonts.alias": "corvane-piped %s\n" % PIPED,
             "encodings.dir": "1\ndec-special dec-special.enc.gz\n"}
    for name, text in files.items():
        if name != pipe:
            (d / name).write_text(text)
    if pipe == "missing":
        return d, []
    if pipe != "dec-special.enc.gz":
        shutil.copy(ENCODING_FILE, d / "dec-special.enc.gz")
    if pipe is None:
        shutil.copy(FONT_FILE, d / "piped.pcf.gz")
        return d, []
    os.mkfifo(d / pipe)
    return d, [d / pipe]


def release(pipes):
    """Lets a server that opened a pipe go on: a writer comes and goes, so
    its open returns and its read sees the end."""
    for pipe in pipes:
        try:
            os.close(os.open(pipe, os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            pass


def outcome(client, directory):
    """What SetFontPath from MISC alone to MISC and the directory does, and
    what opening the directory's fonts then does: (path error, [open
    errors])."""
    fw.set_font_path(client, [MISC])
    try:
        fw.set_font_path(client, [MISC, str(directory) + "/"])
        refused = None
    except XError as e:
        refused = (e.code, e.value)
    opened = []
    for name in ("corvane-piped", PIPED, REAL, SCALED):
        try:
            fw.close_font(client, fw.open_font(client, name))
            opened.append(None)
        except XError as e:
            opened.append(e.code)
    return refused, opened


REFUSED = ((BAD_VALUE, 1), [BAD_NAME] * 4)


@pytest.mark.parametrize("pipe, expected", [
    ("fonts.dir", REFUSED),
    ("fonts.alias", REFUSED),
    ("piped.pcf.gz", REFUSED),
    ("encodings.dir", REFUSED),
    ("dec-special.enc.gz", REFUSED),
    ("missing", (None, [BAD_NAME, BAD_NAME, None, None])),
    (None, (None, [None, None, None, None])),
])
def test_a_pipe_in_a_font_directory_refuses_the_element(server, tmp_path, pipe, expected):
    directory, pipes = font_directory(tmp_path, pipe)
    other = RawClient(server, timeout=PATIENCE)
    client = RawClient(server, timeout=PATIENCE)
    try:
        assert outcome(client, directory) == expected
        listed = fw.list_fonts(client, "-corvane-*--13-120-*-iso8859-1")
        assert fw.get_font_path(client) == ([MISC] if pipes else [MISC, str(directory) + "/"])
    except socket.timeout:
        pytest.fail("the server stopped answering")
    finally:
        release(pipes)
        client.close()
    assert sorted(listed) == ([] if expected == REFUSED else [PIPED, REAL])
    fw.close_font(other, fw.open_font(other, "fixed"))
    assert fw.get_font_path(other)
    other.close()


def test_the_configured_path_drops_a_directory_with_a_pipe(corvane, tmp_path):
    directory, pipes = font_directory(tmp_path, "fonts.alias")
    config = DEFAULT_CONFIG.replace('FontPath "built-ins"', 'FontPath "%s/"\n    FontPath "built-ins"' % directory)
    try:
        server = corvane(config=config)
        client = RawClient(server, timeout=PATIENCE)
        assert str(directory) + "/" not in fw.get_font_path(client)
        fw.close_font(client, fw.open_font(client, "fixed"))
        client.close()
    finally:
        release(pipes)
    assert '"%s/fonts.alias" is not a regular file' % directory in server.log()
