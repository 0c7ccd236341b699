"""Fixtures for the end-to-end tests.

    def test_something(corvane):
        server = corvane(config=TEXT, args=["-s", "5"])      # waits for the port
        ... connect to server.display ...

    def test_exit(corvane):
        server = corvane(args=["-foo"], wait_for_port=False, with_display=False)
        assert server.wait() == 1

Every server a test starts is stopped (SIGTERM, then SIGKILL) when the
test ends.
"""

import pytest

from corvane_harness import DEFAULT_CONFIG, CorvaneServer
from x_drawing import start_drawing_server


@pytest.fixture
def corvane(tmp_path):
    servers = []

    def start(args=(), config=DEFAULT_CONFIG, files=None, env=None, wait_for_port=True,
              with_display=True, timeout=30.0):
        workdir = tmp_path / ("server%d" % len(servers))
        workdir.mkdir()
        server = CorvaneServer(workdir, args=args, config=config, files=files, env=env,
                               with_display=with_display)
        servers.append(server)
        if wait_for_port:
            server.wait_for_port(timeout)
        return server

    yield start
    for server in servers:
        server.stop()


@pytest.fixture
def server(corvane):
    """A server with the default configuration, ready for clients."""
    return corvane()


@pytest.fixture
def drawing_server(request, corvane):
    """A server whose fills and window backgrounds are checked to read back
    (x_drawing.start_drawing_server): the default configuration, or the
    depth a test asks for through x_drawing.every_depth."""
    return start_drawing_server(corvane, depth=getattr(request, "param", 8))


@pytest.fixture
def scripted(corvane, tmp_path):
    """A server reading the input script CORVANE_INPUT names, and a writer
    that appends lines to it."""
    script = tmp_path / "input.txt"
    script.write_text("")
    server = corvane(env={"CORVANE_INPUT": str(script)})

    def write(*lines):
        with open(script, "a") as f:
            f.write("".join(line + "\n" for line in lines))

    return server, write
