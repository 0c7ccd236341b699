"""Port shifts for servers whose privileged ports (177, 512, 514) move.

The kit moves every port below 1024 up by CORVANE_PORT_SHIFT, so that the
services run without root.  Each test takes a shift of its own, locked
against other test processes (the unit tests of the daemon use the same
slots), between the X displays' ports and the host's ephemeral ports.
"""

import os
import time

from corvane_harness import take_numbered_lock

LOCK_DIR = "/tmp/corvane-unit-port-shifts"
SLOTS = 23


class PortShift:
    """Holds one shift until released; host_port() maps a program port."""

    def __init__(self, timeout=60.0):
        deadline = time.monotonic() + timeout
        while True:
            taken = take_numbered_lock(LOCK_DIR, ((os.getpid() + k) % SLOTS for k in range(SLOTS)))
            if taken:
                slot, self.path = taken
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
