"""Port shifts for servers whose privileged ports (177, 512, 514) move.

The kit moves every port below 1024 up by CORVANE_PORT_SHIFT, so that the
services run without root.  Each test takes a shift of its own, locked
against other test processes (the unit tests of the daemon use the same
slots), between the X displays' ports and the host's ephemeral ports.
"""

import errno
import os
import time

LOCK_DIR = "/tmp/corvane-unit-port-shifts"
SLOTS = 23


def _stale(path):
    try:
        with open(path) as f:
            pid = int(f.read().strip() or "0")
        os.kill(pid, 0)
    except (OSError, ValueError) as e:
        return not (isinstance(e, OSError) and e.errno == errno.EPERM)
    return False


class PortShift:
    """Holds one shift until released; host_port() maps a program port."""

    def __init__(self, timeout=60.0):
        os.makedirs(LOCK_DIR, exist_ok=True)
        deadline = time.monotonic() + timeout
        while True:
            for k in range(SLOTS):
                slot = (os.getpid() + k) % SLOTS
                path = os.path.join(LOCK_DIR, str(slot))
                if os.path.exists(path) and _stale(path):
                    try:
                        os.unlink(path)
                    except FileNotFoundError:
                        pass
                try:
                    fd = os.open(path, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644)
                except FileExistsError:
                    continue
                os.write(fd, str(os.getpid()).encode())
                os.close(fd)
                self.path = path
                self.shift = 7000 + slot * 1100
                return
            if time.monotonic() > deadline:
                raise RuntimeError("no free port shift")
            time.sleep(0.05)

    def host_port(self, port):
        return port + self.shift if port < 1024 else port

    def release(self):
        if self.path:
            try:
                os.unlink(self.path)
            except FileNotFoundError:
                pass
            self.path = None
