"""The remote-file daemon and the rexec starter through the real binary.

Raw peers on a moved port range speak the remote-shell protocol to the
daemon and play the rexec host; as root, Debian's rsh and rcp talk to the
daemon on the real port 514.
"""

import fcntl
import os
import shutil
import socket
import subprocess
import threading
import time

import pytest

from corvane_harness import DEFAULT_CONFIG
from port_shift import PortShift

NUL = b"\0"
HOSTS = "127.0.0.1 alpha localhost\n"


@pytest.fixture
def shift():
    s = PortShift()
    yield s
    s.release()


@pytest.fixture
def drive(tmp_path):
    d = tmp_path / "drive_c"
    d.mkdir()
    return d


def wait_for_listener(port, timeout=30.0):
    """The daemon opens its port on the server's first pass through its
    wait loop, after the X port: waits until it accepts (the probe
    connection then ends without a word, which the daemon takes in its
    stride)."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=5).close()
            return
        except ConnectionRefusedError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def start_daemon(corvane, drive, rhosts, env=None, args=()):
    environment = {"CORVANE_DRIVE_C": str(drive)}
    environment.update(env or {})
    server = corvane(args=list(args), files={"HOSTS": HOSTS, "rhosts": rhosts}, env=environment)
    wait_for_listener(514 + int(environment.get("CORVANE_PORT_SHIFT", "0")))
    return server


_sources = iter(range(1000, 600, -1))


class RawPeer:
    """One remote-shell connection from a reserved (moved) source port, a
    fresh one each time (a closed connection holds its port for a while)."""

    def __init__(self, shift):
        source = next(_sources)
        self.shift = shift
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", shift.host_port(source)))
        self.sock.settimeout(20)
        self.sock.connect(("127.0.0.1", shift.host_port(514)))

    def command(self, text, user="fred"):
        self.sock.sendall(b"0" + NUL + user.encode() + NUL + user.encode() + NUL + text.encode() + NUL)

    def read_all(self):
        data = b""
        while True:
            chunk = self.sock.recv(65536)
            if not chunk:
                return data
            data += chunk

    def read(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            assert chunk, "the daemon closed after %r" % data
            data += chunk
        return data

    def close(self):
        self.sock.close()


def run(shift, text, user="fred"):
    peer = RawPeer(shift)
    peer.command(text, user)
    reply = peer.read_all()
    peer.close()
    return reply


def test_copies_in_and_out_lists_and_logs_with_net_debug(corvane, shift, drive):
    server = start_daemon(corvane, drive, "alpha fred\n",
                          env={"CORVANE_PORT_SHIFT": str(shift.shift)}, args=["-net_debug", "512"])
    assert server.wait_for_log("RCPD: numero di utenti = 1")
    data = bytes(range(256)) * 300
    peer = RawPeer(shift)
    peer.command("rcp -t copy.bin")
    assert peer.read(1) == NUL
    peer.sock.sendall(b"C0644 %d original.bin\n" % len(data))
    assert peer.read(1) == NUL
    peer.sock.sendall(data + NUL)
    assert peer.read(1) == NUL
    peer.close()
    assert server.wait_for_log("RCPD: file end")
    assert (drive / "copy.bin").read_bytes() == data

    peer = RawPeer(shift)
    peer.command("rcp -f copy.bin")
    peer.sock.sendall(NUL)
    header = b"C0755 %d copy.bin\n" % len(data)
    assert peer.read(1 + len(header)) == NUL + header
    peer.sock.sendall(NUL)
    assert peer.read(len(data) + 1) == data + NUL
    peer.close()

    assert run(shift, "ls") == NUL + b"copy.bin\n" + NUL
    assert run(shift, "ls", user="bob") == b"\x01bob: user not enabled\n"
    assert "RCPD: cmd = <ls>" in server.log()
    assert server.running()


def test_a_remote_cd_leaves_the_server_its_own_directory(corvane, shift, drive):
    (drive / "sub").mkdir()
    server = start_daemon(corvane, drive, "alpha fred\n", env={"CORVANE_PORT_SHIFT": str(shift.shift)})
    assert run(shift, "cd sub") == NUL + NUL
    assert run(shift, "pwd") == NUL + b"c:/sub\n" + NUL
    # A client comes and goes: the server resets, reading its files again.
    for _ in range(2):
        with socket.create_connection(("127.0.0.1", server.port), timeout=10) as x:
            x.sendall(b"l\0\x0b\0\0\0\0\0\0\0\0\0")
            assert x.recv(1) == b"\x01"
    assert server.running()
    assert "Fatal" not in server.log()
    # The daemon keeps its own directory across the resets.
    assert run(shift, "pwd") == NUL + b"c:/sub\n" + NUL


def test_a_pipe_on_the_drive_is_refused_and_holds_up_nothing(corvane, shift, drive):
    os.mkfifo(drive / "pipe")
    start_daemon(corvane, drive, "alpha fred\n", env={"CORVANE_PORT_SHIFT": str(shift.shift)})
    # Each reply opens with the command's acknowledgement.
    cases = [
        ("rcp -f pipe", NUL, NUL + b"\x01pipe: not a regular file\n"),
        ("rcp -t pipe", b"C0644 5 x\nhello" + NUL, NUL * 2 + b"\x01 Cannot open file for write\n"),
        ("rcp -t .", b"C0644 5 pipe\nhello" + NUL, NUL * 2 + b"\x01 Cannot open file for write\n"),
        ("rcp -t nul", b"C0644 5 x\nhello" + NUL, NUL * 4),
    ]
    for command, sent, answer in cases:
        peer = RawPeer(shift)
        peer.command(command)
        peer.sock.sendall(sent)
        peer.sock.shutdown(socket.SHUT_WR)
        assert peer.read_all() == answer, command
        peer.close()
        assert pwd_within(shift, 20) == NUL + b"c:/\n" + NUL, command


def pwd_within(shift, seconds):
    peer = RawPeer(shift)
    peer.sock.settimeout(seconds)
    peer.command("pwd")
    reply = peer.read_all()
    peer.close()
    return reply


@pytest.mark.parametrize("holders", [1, 6])
def test_connections_that_send_nothing_hold_up_no_other_peer(corvane, shift, drive, holders):
    start_daemon(corvane, drive, "alpha fred\n", env={"CORVANE_PORT_SHIFT": str(shift.shift)})
    # From unreserved ports, as anyone may connect; more than the daemon serves at once.
    held = [socket.create_connection(("127.0.0.1", shift.host_port(514)), timeout=5) for _ in range(holders)]
    try:
        time.sleep(0.3)
        for _ in range(2):
            assert pwd_within(shift, 5) == NUL + b"c:/\n" + NUL
    finally:
        for sock in held:
            sock.close()


@pytest.mark.parametrize("burst", [16, 40])
def test_the_daemon_answers_after_a_burst_of_connections(corvane, shift, drive, burst):
    start_daemon(corvane, drive, "alpha fred\n", env={"CORVANE_PORT_SHIFT": str(shift.shift)})
    opened = []
    for _ in range(burst):
        try:
            opened.append(socket.create_connection(("127.0.0.1", shift.host_port(514)), timeout=2))
        except OSError:
            pass  # beyond the listener's backlog
    for sock in opened:
        sock.close()
    assert pwd_within(shift, 5) == NUL + b"c:/\n" + NUL


def test_a_users_file_that_admits_everybody_is_warned_about(corvane, shift, drive):
    server = start_daemon(corvane, drive, "+\n", env={"CORVANE_PORT_SHIFT": str(shift.shift)})
    assert server.wait_for_log("every user of every host")
    assert run(shift, "pwd", user="anyone") == NUL + b"c:/\n" + NUL


class RexecHost(threading.Thread):
    """Accepts one rexec connection, records the request, answers."""

    def __init__(self, port, answer):
        super().__init__(daemon=True)
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(1)
        self.listener.settimeout(30)
        self.answer = answer
        self.request = b""
        self.source = None

    def run(self):
        try:
            conn, (_, self.source) = self.listener.accept()
        except OSError:
            return
        with conn:
            conn.settimeout(10)
            while self.request.count(NUL) < 4:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                self.request += chunk
            conn.sendall(self.answer)
        self.listener.close()


REXEC_CONFIG = DEFAULT_CONFIG.replace('    NetMask "255.0.0.0"\n',
                                      '    NetMask "255.0.0.0"\n    Rexec "start-session"\n')


def test_rexec_logs_in_at_the_console_and_logs_the_output(corvane, shift, tmp_path):
    keys = tmp_path / "keys"
    keys.write_bytes(b"fred\nsecret\n")
    host = RexecHost(shift.host_port(512), NUL + b"session for fred started\n")
    host.start()
    server = corvane(config=REXEC_CONFIG, args=["-rexec", "127.0.0.1"],
                     env={"CORVANE_PORT_SHIFT": str(shift.shift), "CORVANE_CONSOLE_INPUT": str(keys)})
    assert server.wait_for_log("session for fred started")
    host.join(10)
    assert host.request == NUL + b"fred" + NUL + b"secret" + NUL + b"start-session" + NUL
    assert 512 <= host.source - shift.shift <= 1023
    assert "login:" in server.stderr() and "Password: ******" in server.stderr()
    assert "secret" not in server.log()


# Debian's rsh and rcp need a reserved source port, so root, and speak to
# the real port 514, which one test run at a time may hold.
needs_root = pytest.mark.skipif(os.geteuid() != 0 or not shutil.which("rsh") or not shutil.which("rcp"),
                                reason="rsh and rcp need root and the rsh-client package")


@pytest.fixture
def port_514():
    with open("/tmp/corvane-e2e-port514.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield
        fcntl.flock(lock, fcntl.LOCK_UN)


def rsh(*command):
    result = subprocess.run(["rsh", "127.0.0.1"] + list(command), stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=60)
    return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")


@needs_root
def test_debian_rsh_and_rcp_work_against_the_daemon(corvane, port_514, drive, tmp_path):
    (drive / "dir").mkdir()
    server = start_daemon(corvane, drive, "alpha root\n", env={"CORVANE_LPT1": str(tmp_path / "lpt1")})
    local = tmp_path / "local.txt"
    local.write_bytes(b"from the host\n" * 1000)
    copy = subprocess.run(["rcp", str(local), "127.0.0.1:dir"], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60)
    assert copy.returncode == 0, copy.stderr
    assert (drive / "dir" / "local.txt").read_bytes() == local.read_bytes()

    back = tmp_path / "back"
    back.mkdir()
    fetch = subprocess.run(["rcp", "127.0.0.1:dir/local.txt", str(back)], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60)
    assert fetch.returncode == 0, fetch.stderr
    assert (back / "local.txt").read_bytes() == local.read_bytes()

    missing = subprocess.run(["rcp", "127.0.0.1:nothing.txt", str(back)], stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=60)
    assert b"nothing.txt: No such file or directory" in missing.stderr
    assert not (back / "nothing.txt").exists()

    code, out, err = rsh("ls", "-l", "dir")
    assert "-rw---a" in out and "local.txt" in out, (out, err)
    assert rsh("cd", "dir")[0] == 0
    assert rsh("pwd")[1].startswith("c:/dir\n")
    assert rsh("mv", "local.txt", "renamed.txt")[0] == 0
    assert (drive / "dir" / "renamed.txt").exists()
    assert rsh("rm", "renamed.txt")[0] == 0
    assert not (drive / "dir" / "renamed.txt").exists()
    code, out, err = rsh("rm", "renamed.txt")
    assert "renamed.txt: No such file or directory" in err
    code, out, err = rsh("date")
    assert "date: Command not found" in err
    printed = subprocess.run(["rsh", "127.0.0.1", "lp"], input=b"to the printer\n", capture_output=True,
                             timeout=60)
    assert printed.returncode == 0
    assert (tmp_path / "lpt1").read_bytes() == b"to the printer\n"
    assert "RSHD: peer = 127.0.0.1" in server.log()


@needs_root
def test_debian_rsh_is_refused_for_a_user_not_listed(corvane, port_514, drive):
    start_daemon(corvane, drive, "alpha fred\n")
    code, out, err = rsh("pwd")
    assert code != 0
    assert "root: user not enabled" in err
