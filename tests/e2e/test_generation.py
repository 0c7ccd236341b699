"""Server generations through the real binary: a generation starts (the
colour database is read at its start, with a message per bad line), the
server idles, and SIGTERM or SIGINT takes the generation down in order and
ends the program with status 0."""

import signal
import time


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
