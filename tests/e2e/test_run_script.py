"""scripts/run.sh as a user runs it: each display gets a directory of its
own under the default location, so servers on two displays, and a second
start on a display in use, keep their logs and monitor pictures apart and
intact; a start that fails shows the end of its log and where it is (a
missing driver file names the path looked for); the picture left after the
server stops holds its last graphics frame.  INT, TERM and HUP sent to
run.sh stop the server; the DISPLAY it prints names the address the server
listens on, once it listens; -help prints the usage alone."""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import pytest
from Xlib import display as xlib_display, error

from corvane_harness import DEFAULT_CONFIG, corvane_binary, reserve_display
from test_screen import assert_picture_shows, read_png, root_pixels

RUN_SH = os.path.join(os.environ.get("CORVANE_SOURCE", ""), "scripts", "run.sh")


class RunScript:
    """One run.sh, started with a display argument and the environment of a
    user who has set no CORVANE, its output in a file."""

    def __init__(self, tmpdir, display, extra_env=None, args=None):
        self.display = display
        self.output_path = os.path.join(tmpdir, "run-%d-%d.out" % (display, time.monotonic_ns()))
        env = {k: v for k, v in os.environ.items() if k not in ("CORVANE", "CORVANE_MONITOR")}
        env.update({"TMPDIR": tmpdir, "CORVANE_BIN": corvane_binary()})
        env.update(extra_env or {})
        self._out = open(self.output_path, "wb")
        self.process = subprocess.Popen(["bash", RUN_SH] + (args or [":%d" % display]), stdin=subprocess.DEVNULL,
                                        stdout=self._out, stderr=subprocess.STDOUT, env=env)

    def output(self):
        with open(self.output_path, "rb") as f:
            return f.read().decode(errors="replace")

    def said(self, pattern, timeout=30.0):
        """The first group of the pattern in the output, waiting for it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = re.search(pattern, self.output())
            if found:
                return found.group(1)
            if self.process.poll() is not None:
                found = re.search(pattern, self.output())
                return found.group(1) if found else None
            time.sleep(0.05)
        return None

    def directory(self):
        log = self.said(r"corvane: log in (\S+)/corvane\.log\n")
        assert log, self.output()
        return log

    def server_pid(self):
        pid = self.said(r"corvane: server process (\d+) ")
        assert pid, self.output()
        return int(pid)

    def wait_for_screen(self, timeout=30.0):
        """Waits until the server listens and has logged its screen."""
        log = os.path.join(self.directory(), "corvane.log")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            assert self.process.poll() is None, self.output()
            try:
                with open(log, "rb") as f:
                    screen_up = b"Virtual resolution" in f.read()
                with socket.create_connection(("127.0.0.1", 6000 + self.display), timeout=0.5):
                    pass
                if screen_up:
                    return
            except OSError:
                pass
            time.sleep(0.05)
        raise TimeoutError(self.output())

    def wait(self, timeout=30.0):
        code = self.process.wait(timeout=timeout)
        self._out.close()
        return code

    def stop(self):
        """Ends the server (SIGTERM to the process run.sh names); run.sh's status."""
        if self.process.poll() is None:
            os.kill(self.server_pid(), signal.SIGTERM)
        return self.wait()

    def kill(self):
        if self.process.poll() is None:
            try:
                os.kill(self.server_pid(), signal.SIGKILL)
            except (AssertionError, ProcessLookupError):
                pass
            self.process.kill()
            self.process.wait(timeout=10)
        self._out.close()


@pytest.fixture
def run_script():
    # A short default location: the library directory must keep its driver
    # path within the DOS limit.
    tmpdir = tempfile.mkdtemp(prefix="cvr", dir="/tmp")
    started, locks = [], []

    def display():
        number, lock = reserve_display()
        locks.append(lock)
        return number

    def start(number, extra_env=None, args=None):
        script = RunScript(tmpdir, number, extra_env, args)
        started.append(script)
        return script

    start.display = display
    start.tmpdir = tmpdir
    yield start
    for script in started:
        script.kill()
    for lock in locks:
        try:
            os.unlink(lock)
        except FileNotFoundError:
            pass
    shutil.rmtree(tmpdir, ignore_errors=True)


def draw_and_read(display, x, y):
    """A client that fills a rectangle on the root at (x, y) and stays
    connected (a reset would repaint the root); the root's pixels."""
    d = xlib_display.Display("127.0.0.1:%d" % display)
    screen = d.screen()
    screen.root.fill_rectangle(screen.root.create_gc(foreground=screen.black_pixel), x, y, 60, 40)
    return d, root_pixels(d)


def hang_up(d):
    with pytest.raises(error.ConnectionClosedError):
        d.close()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def test_two_displays_keep_their_logs_and_pictures_apart(run_script):
    first, second = run_script.display(), run_script.display()
    a, b = run_script(first), run_script(second)
    a.wait_for_screen()
    b.wait_for_screen()
    base = os.path.join(run_script.tmpdir, "corvane-%d" % os.getuid())
    assert a.directory() == os.path.join(base, "display%d" % first), a.output()
    assert b.directory() == os.path.join(base, "display%d" % second), b.output()
    da, shown_a = draw_and_read(first, 10, 10)
    db, shown_b = draw_and_read(second, 300, 200)
    assert shown_a.rows != shown_b.rows
    assert a.stop() == 0 and b.stop() == 0, a.output() + b.output()
    hang_up(da)
    hang_up(db)
    for script, shown in ((a, shown_a), (b, shown_b)):
        directory = script.directory()
        assert "Virtual resolution" in read(os.path.join(directory, "corvane.log")).decode()
        # The last graphics frame is kept; the text screen is beside it.
        assert_picture_shows(read_png(os.path.join(directory, "monitor.png")), shown)
        assert read_png(os.path.join(directory, "monitor-text.png"))[3]["Mode"] == "text"


def test_a_second_start_on_a_display_in_use_fails_aloud_and_leaves_the_first_alone(run_script):
    number = run_script.display()
    first = run_script(number)
    first.wait_for_screen()
    directory = first.directory()
    d, shown = draw_and_read(number, 40, 30)
    log_before = read(os.path.join(directory, "corvane.log"))

    second = run_script(number)
    assert second.wait() == 1, second.output()
    out = second.output()
    assert second.directory() != directory, out
    # The failure is on the terminal: the end of the log and where it is.
    assert "corvane: the server ended with status 1; the end of %s/corvane.log:" % second.directory() in out
    assert "Cannot establish any listening sockets" in out
    assert "clients use DISPLAY" not in out, "a DISPLAY was printed for a server that never listened"
    assert "Cannot establish" in read(os.path.join(second.directory(), "corvane.log")).decode()

    # The running server's log and pictures are untouched.
    assert read(os.path.join(directory, "corvane.log")) == log_before
    assert not os.path.exists(os.path.join(directory, "monitor.png"))
    assert not os.path.exists(os.path.join(directory, "monitor-text.png"))
    assert first.stop() == 0, first.output()
    hang_up(d)
    assert_picture_shows(read_png(os.path.join(directory, "monitor.png")), shown)


def test_a_configuration_error_is_shown_on_the_terminal(run_script):
    library = os.path.join(run_script.tmpdir, "lib")
    os.mkdir(library)
    with open(os.path.join(library, "corvane.cfg"), "w") as f:
        f.write('Section "Files"\nEndSection\nSection "Bogus"\n')
    script = run_script(run_script.display(), {"CORVANE": library})
    assert script.wait() == 255, script.output()
    out = script.output()
    assert "corvane: log in %s/corvane.log" % library in out
    assert "the end of %s/corvane.log:" % library in out
    assert "Config Error: %s/corvane.cfg:3\n" % library in out
    assert "not a recognized section name" in out


def library(run_script, config=None, driver=True):
    """A library directory of the user's: the configuration (the default
    one unless given) and, unless asked not to, the UniVBE driver file."""
    path = os.path.join(run_script.tmpdir, "lib")
    os.mkdir(path)
    with open(os.path.join(path, "corvane.cfg"), "w") as f:
        f.write(config or DEFAULT_CONFIG)
    if driver:
        shutil.copyfile(os.path.join(os.environ.get("CORVANE_SOURCE", ""), "platform", "pc", "univbe.drv"),
                        os.path.join(path, "univbe.drv"))
    return path


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP], ids=["INT", "TERM", "HUP"])
def test_a_signal_to_run_sh_stops_the_server_and_says_so(run_script, sig):
    script = run_script(run_script.display())
    script.wait_for_screen()
    server = script.server_pid()
    assert server != script.process.pid
    script.process.send_signal(sig)
    assert script.wait() == 0, script.output()
    assert script.output().endswith("corvane: the server ended with status 0\n"), script.output()
    with pytest.raises(ProcessLookupError):
        os.kill(server, 0)


def closed_loopback_connections(count):
    """`count` loopback connections closed by their client first, so that the
    host's TCP table holds them (in TIME_WAIT) for a minute."""
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(64)
        for _ in range(count):
            client = socket.create_connection(listener.getsockname())
            accepted, _ = listener.accept()
            client.close()
            accepted.close()


def test_the_display_and_a_signal_are_served_promptly_on_a_host_with_many_sockets(run_script):
    # The listening socket is looked up in the host's TCP table until the
    # server listens: with thousands of entries there, a byte-at-a-time read
    # of the table took a minute, and a signal waited for it.  The server
    # starts a second late, so that the table is read before it listens.
    closed_loopback_connections(6000)
    late = os.path.join(run_script.tmpdir, "late-corvane")
    with open(late, "w") as f:
        f.write('#!/bin/sh\nsleep 1\nexec "%s" "$@"\n' % corvane_binary())
    os.chmod(late, 0o755)
    number = run_script.display()
    script = run_script(number, {"CORVANE_BIN": late})
    assert script.said(r"corvane: clients use DISPLAY=(\S+)\n", timeout=20) == "127.0.0.1:%d" % number, \
        script.output()
    script.process.send_signal(signal.SIGTERM)
    assert script.wait(timeout=20) == 0, script.output()


def test_the_display_printed_is_the_address_the_server_listens_on(run_script):
    number = run_script.display()
    config = DEFAULT_CONFIG.replace('MyIP    "127.0.0.1"', 'MyIP    "127.0.0.2"')
    assert config != DEFAULT_CONFIG
    script = run_script(number, {"CORVANE": library(run_script, config)})
    assert script.said(r"corvane: clients use DISPLAY=(\S+)\n") == "127.0.0.2:%d" % number, script.output()
    d = xlib_display.Display("127.0.0.2:%d" % number)
    assert d.screen().width_in_pixels == 640
    d.close()
    assert script.stop() == 0, script.output()


def test_a_library_without_the_driver_file_names_the_path_looked_for(run_script):
    path = library(run_script, driver=False)
    script = run_script(run_script.display(), {"CORVANE": path})
    assert script.wait() == 1, script.output()
    out = script.output()
    looked_for = "UniVBE driver file %s/\\univbe.drv does not exist\n" % path
    assert looked_for in out and out.index(looked_for) < out.index("UniVBE driver file not found!\n"), out
    assert "clients use DISPLAY" not in out


def test_help_prints_the_usage_alone(run_script):
    script = run_script(run_script.display(), args=["-help"])
    assert script.wait() == 0, script.output()
    out = script.output()
    assert out.startswith("usage: ") and "\nuse: X [:<display>] [option]\n" in out, out
    assert "-kb                    disable XKB extension\n" in out
    assert "corvane:" not in out and not os.path.exists(os.path.join(run_script.tmpdir, "corvane-%d" % os.getuid()))
