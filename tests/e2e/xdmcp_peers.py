"""The other side of XDMCP for end-to-end tests: Debian's xdm run from a
temporary directory, a scripted manager that speaks the packets itself, and
a port shift of their own for the privileged ports (the server's
CORVANE_PORT_SHIFT), so that tests run in parallel without root.

The server under test takes the address 127.0.0.2 (its UDP port binds it),
xdm listens on 127.0.0.1, scripted managers and forgers use 127.0.0.3 and
up; all of them on the same shifted port 177."""

import errno
import os
import signal
import socket
import struct
import subprocess
import time

from corvane_harness import DEFAULT_CONFIG

DISPLAY_ADDRESS = "127.0.0.2"
XDM_ADDRESS = "127.0.0.1"
SHIFT_LOCK_DIR = "/tmp/corvane-e2e-port-shifts"

# Opcodes.
BROADCAST_QUERY, QUERY, INDIRECT_QUERY, FORWARD_QUERY, WILLING, UNWILLING, REQUEST, ACCEPT, DECLINE, \
    MANAGE, REFUSE, FAILED, KEEPALIVE, ALIVE = range(1, 15)

# A configuration whose own address is not the loopback one, so that it is
# offered to the manager as the display's connection address.
CONFIG = DEFAULT_CONFIG.replace('MyIP    "127.0.0.1"', 'MyIP    "%s"' % DISPLAY_ADDRESS)


def _free(kind, address, port):
    with socket.socket(socket.AF_INET, kind) as s:
        try:
            s.bind((address, port))
        except OSError:
            return False
    return True


class PortShift:
    """A shift whose ports 177, 512 and 514 are free, locked against other tests."""

    def __init__(self):
        os.makedirs(SHIFT_LOCK_DIR, exist_ok=True)
        start = 20000 + (os.getpid() * 7) % 20000
        for k in range(0, 20000, 1100):
            shift = 20000 + (start - 20000 + k) % 20000
            lock = os.path.join(SHIFT_LOCK_DIR, str(shift))
            try:
                fd = os.open(lock, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644)
            except FileExistsError:
                if self._stale(lock):
                    os.unlink(lock)
                continue
            os.write(fd, str(os.getpid()).encode())
            os.close(fd)
            if all(_free(socket.SOCK_DGRAM, a, 177 + shift) for a in ("0.0.0.0",)) and \
                    all(_free(socket.SOCK_STREAM, "0.0.0.0", p + shift) for p in (512, 514)):
                self.shift, self.lock = shift, lock
                self.port = 177 + shift
                return
            os.unlink(lock)
        raise RuntimeError("no free port shift")

    @staticmethod
    def _stale(lock):
        try:
            with open(lock) as f:
                os.kill(int(f.read().strip() or "0"), 0)
        except (OSError, ValueError) as e:
            return not (isinstance(e, OSError) and e.errno == errno.EPERM)
        return False

    def env(self):
        return {"CORVANE_PORT_SHIFT": str(self.shift)}

    def release(self):
        try:
            os.unlink(self.lock)
        except FileNotFoundError:
            pass


# Packet fields.
def card16(v):
    return struct.pack(">H", v)


def card32(v):
    return struct.pack(">I", v)


def array8(b):
    return card16(len(b)) + b


def packet(opcode, body):
    return struct.pack(">HHH", 1, opcode, len(body)) + body


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        chunk = self.data[self.at:self.at + n]
        assert len(chunk) == n, "packet too short"
        self.at += n
        return chunk

    def card8(self):
        return self.take(1)[0]

    def card16(self):
        return struct.unpack(">H", self.take(2))[0]

    def card32(self):
        return struct.unpack(">I", self.take(4))[0]

    def array8(self):
        return self.take(self.card16())

    def arrays(self):
        return [self.array8() for _ in range(self.card8())]

    def array16(self):
        return [self.card16() for _ in range(self.card8())]


def decode(data):
    """(opcode, fields) of a packet the display sent."""
    version, opcode, length = struct.unpack(">HHH", data[:6])
    assert version == 1 and length == len(data) - 6
    r = Reader(data[6:])
    if opcode in (QUERY, BROADCAST_QUERY, INDIRECT_QUERY):
        fields = {"authentication_names": r.arrays()}
    elif opcode == REQUEST:
        fields = {"display": r.card16(), "types": r.array16(), "addresses": r.arrays(),
                  "authentication_name": r.array8(), "authentication_data": r.array8(),
                  "authorization_names": r.arrays(), "display_id": r.array8()}
    elif opcode == MANAGE:
        fields = {"session": r.card32(), "display": r.card16(), "class": r.array8()}
    elif opcode == KEEPALIVE:
        fields = {"display": r.card16(), "session": r.card32()}
    else:
        raise AssertionError("unexpected opcode %d" % opcode)
    assert r.at == len(r.data), "trailing bytes"
    return opcode, fields


class Peer:
    """A UDP endpoint on a loopback address and the shifted XDMCP port."""

    def __init__(self, shift, address):
        self.port = shift.port
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((address, shift.port))
        self.display = (DISPLAY_ADDRESS, shift.port)

    def send(self, opcode, body, to=None):
        self.sock.sendto(packet(opcode, body), to or self.display)

    def receive(self, timeout=30.0):
        """(opcode, fields, sender) of the next packet the display sends."""
        self.sock.settimeout(timeout)
        data, sender = self.sock.recvfrom(65536)
        opcode, fields = decode(data)
        return opcode, fields, sender

    def expect(self, opcode, timeout=30.0):
        got, fields, sender = self.receive(timeout)
        assert got == opcode, "expected opcode %d, got %d %r" % (opcode, got, fields)
        return fields

    def nothing_waiting(self):
        self.sock.setblocking(False)
        try:
            self.sock.recvfrom(65536)
            return False
        except BlockingIOError:
            return True

    def close(self):
        self.sock.close()


def willing(name=b""):
    return array8(name) + array8(b"manager") + array8(b"Willing to manage")


def accept(session, cookie):
    return card32(session) + array8(b"") + array8(b"") + array8(b"MIT-MAGIC-COOKIE-1") + array8(cookie)


XDM_CONFIG = """\
DisplayManager.authDir: {dir}
DisplayManager.errorLogFile: {dir}/xdm.log
DisplayManager.pidFile: {dir}/xdm.pid
DisplayManager.keyFile: {dir}/xdm-keys
DisplayManager.servers: {dir}/Xservers
DisplayManager.accessFile: {dir}/Xaccess
DisplayManager.requestPort: {port}
DisplayManager.willing:
DisplayManager*authorize: true
DisplayManager*resources: {dir}/Xresources
DisplayManager*setup: {dir}/Xsetup
DisplayManager*startup: {dir}/Xstartup
DisplayManager*reset: {dir}/Xreset
DisplayManager*session: {session}
DisplayManager*userAuthDir: {user_auth_dir}
"""


class Xdm:
    """xdm -nodaemon from a directory of its own: no local server, XDMCP on
    127.0.0.1 at the shifted port, every host willing.  A session script
    and a directory for the session's authority file may be given where
    the user who logs in can reach them (the test's directories are not)."""

    def __init__(self, directory, shift, session=None, user_auth_dir=None):
        self.dir = str(directory)
        os.makedirs(self.dir, exist_ok=True)
        self.port = shift.port
        self._write("xdm-config", XDM_CONFIG.format(dir=self.dir, port=self.port,
                                                    session=session or os.path.join(self.dir, "Xsession"),
                                                    user_auth_dir=user_auth_dir or self.dir))
        self._write("Xaccess", "LISTEN %s\n*\n" % XDM_ADDRESS)
        self._write("Xservers", "")
        self._write("Xresources", "")
        for script in ("Xsetup", "Xstartup", "Xreset", "Xsession"):
            self._write(script, "#!/bin/sh\nexit 0\n", mode=0o755)
        self.process = subprocess.Popen(["xdm", "-nodaemon", "-config", os.path.join(self.dir, "xdm-config")],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        self._wait_until_willing()

    def _write(self, name, text, mode=0o644):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)

    def _wait_until_willing(self, timeout=30.0):
        """Asks as a query would, from a port of its own, until xdm answers."""
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        probe.bind(("127.0.0.1", 0))
        probe.settimeout(0.2)
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline:
                assert self.process.poll() is None, "xdm exited:\n" + self.log()
                probe.sendto(packet(QUERY, b"\0"), (XDM_ADDRESS, self.port))
                try:
                    data, _ = probe.recvfrom(65536)
                    if struct.unpack(">H", data[2:4])[0] == WILLING:
                        return
                except socket.timeout:
                    pass
            raise TimeoutError("xdm did not answer:\n" + self.log())
        finally:
            probe.close()

    def log(self):
        try:
            with open(os.path.join(self.dir, "xdm.log")) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def end_sessions(self):
        """Ends the processes xdm runs for its displays (their connections
        to the display close with them)."""
        try:
            with open("/proc/%d/task/%d/children" % (self.process.pid, self.process.pid)) as f:
                children = [int(p) for p in f.read().split()]
        except FileNotFoundError:
            children = []
        for pid in children:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(timeout=10)


def connect(port, cookie):
    """A connection set up with the cookie: (socket, admitted)."""
    # The display listens on its own address only.
    sock = socket.create_connection((DISPLAY_ADDRESS, port), timeout=10)
    name = b"MIT-MAGIC-COOKIE-1" if cookie else b""
    pad = lambda b: b + b"\0" * (-len(b) % 4)
    sock.sendall(b"l\0" + struct.pack("<HHHH", 11, 0, len(name), len(cookie)) + b"\0\0" + pad(name) + pad(cookie))
    head = b""
    while len(head) < 8:
        chunk = sock.recv(8 - len(head))
        if not chunk:
            break
        head += chunk
    assert len(head) == 8, "no set-up reply"
    length = struct.unpack("<H", head[6:8])[0] * 4
    body = b""
    while len(body) < length:
        chunk = sock.recv(length - len(body))
        assert chunk, "set-up cut short"
        body += chunk
    return sock, head[0] == 1


def round_trip(sock):
    """InternAtom of an existing atom, only-if-exists: one request and its reply."""
    name = b"PRIMARY"
    sock.sendall(struct.pack("<BBHH2x", 16, 1, 2 + (len(name) + 3) // 4, len(name)) + name + b"\0")
    reply = b""
    while len(reply) < 32:
        chunk = sock.recv(32 - len(reply))
        assert chunk, "connection closed"
        reply += chunk
    assert reply[0] == 1, "error %d" % reply[1]
