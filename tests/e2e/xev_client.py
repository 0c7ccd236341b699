"""xev as end-to-end tests run it: on the root window, its output collected
by a thread as it comes, read up to a line that shows an event."""

import subprocess
import threading
import time

from Xlib import X
from Xlib.ext import xtest


class Xev:
    """xev on the root window; a thread collects its output as it comes."""

    def __init__(self, server):
        self.process = subprocess.Popen(["xev", "-display", server.display, "-root", "-event", "mouse",
                                         "-event", "keyboard"], stdout=subprocess.PIPE, text=True)
        self.lines = []
        self.seen = 0
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line)

    def read_until(self, text, timeout=10.0):
        """The output since the last call, up to the first line holding text."""
        deadline = time.monotonic() + timeout
        while True:
            for i in range(self.seen, len(self.lines)):
                if text in self.lines[i]:
                    out = "".join(self.lines[self.seen:i + 1])
                    self.seen = i + 1
                    return out
            if time.monotonic() > deadline:
                raise AssertionError("xev never printed %r:\n%s" % (text, "".join(self.lines)))
            time.sleep(0.02)

    def wait_until_selected(self, d):
        """Until xev has selected its events a faked motion goes unseen: moves
        the pointer (through the python-xlib display d) back and forth until
        xev reports a motion, which this consumes."""
        deadline = time.monotonic() + 10
        x = 0
        while True:
            x = 100 if x != 100 else 101
            xtest.fake_input(d, X.MotionNotify, x=x, y=100)
            d.sync()
            try:
                self.read_until("MotionNotify", timeout=0.5)
                return
            except AssertionError:
                assert time.monotonic() < deadline, "xev reported no motion"

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.reader.join(timeout=5)
