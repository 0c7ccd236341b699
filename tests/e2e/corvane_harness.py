"""Starting and stopping the real corvane binary for end-to-end tests.

A server gets its own library directory (CORVANE) holding the corvane.cfg
given as text, a free display number (TCP port 6000 + N on 127.0.0.1) and
its standard error in a file.  Servers that are expected to exit by
themselves (bad options, -help) are run with wait_for_port=False.
"""

import errno
import os
import resource
import shutil
import signal
import socket
import subprocess
import tempfile
import time

# A configuration for the emulated PC: one SVGA screen at 8 bits per pixel.
DEFAULT_CONFIG = """\
Section "Files"
    RgbPath  "/usr/share/X11/rgb"
    FontPath "/usr/share/fonts/X11/misc/"
    FontPath "/usr/share/fonts/X11/75dpi/"
    FontPath "/usr/share/fonts/X11/100dpi/"
    FontPath "built-ins"
EndSection

Section "ServerFlags"
EndSection

Section "Network"
    MyIP    "127.0.0.1"
    NetMask "255.0.0.0"
EndSection

Section "Keyboard"
    Protocol "standard"
EndSection

Section "Pointer"
    Protocol "PS/2"
    Device   "mouse"
EndSection

Section "Monitor"
    Identifier  "monitor"
    HorizSync   31.5-82
    VertRefresh 50-90
    ModeLine "640x480"   25.175  640  664  760  800  480  491  493  525
    ModeLine "800x600"   40      800  840  968 1056  600  601  605  628
    ModeLine "1024x768"  65     1024 1048 1184 1344  768  771  777  806
EndSection

Section "Device"
    Identifier "card"
    VendorName "emulated"
    BoardName  "svga"
    Clocks     25.175 40 65
EndSection

Section "Screen"
    Driver  "svga"
    Device  "card"
    Monitor "monitor"
    Subsection "Display"
        Depth 8
        Modes "640x480"
    EndSubsection
EndSection
"""

LOCK_DIR = "/tmp/corvane-e2e-displays"
FIRST_DISPLAY = 20
LAST_DISPLAY = 999


def corvane_binary():
    binary = os.environ.get("CORVANE_BIN")
    if not binary or not os.access(binary, os.X_OK):
        raise RuntimeError("CORVANE_BIN must name the corvane binary (got %r)" % binary)
    return binary


def _port_is_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def _lock_is_stale(path):
    try:
        with open(path) as f:
            pid = int(f.read().strip() or "0")
        os.kill(pid, 0)
    except (OSError, ValueError) as e:
        return not (isinstance(e, OSError) and e.errno == errno.EPERM)
    return False


def take_numbered_lock(lock_dir, numbers, usable=lambda n: True):
    """The first number whose lock file in lock_dir this process could
    create (stale locks of ended processes are taken over) and that is
    usable; (number, lock path), or None when none is free."""
    os.makedirs(lock_dir, exist_ok=True)
    for n in numbers:
        lock = os.path.join(lock_dir, str(n))
        if os.path.exists(lock) and _lock_is_stale(lock):
            try:
                os.unlink(lock)
            except FileNotFoundError:
                pass
        try:
            fd = os.open(lock, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644)
        except FileExistsError:
            continue
        os.write(fd, str(os.getpid()).encode())
        os.close(fd)
        if usable(n):
            return n, lock
        os.unlink(lock)
    return None


def reserve_display():
    """A display number whose port is free, locked against other test runs."""
    start = FIRST_DISPLAY + os.getpid() % (LAST_DISPLAY - FIRST_DISPLAY)
    span = LAST_DISPLAY - FIRST_DISPLAY
    numbers = (FIRST_DISPLAY + (start - FIRST_DISPLAY + k) % span for k in range(span))
    taken = take_numbered_lock(LOCK_DIR, numbers, lambda n: _port_is_free(6000 + n))
    if not taken:
        raise RuntimeError("no free display number between %d and %d" % (FIRST_DISPLAY, LAST_DISPLAY))
    return taken


def _no_core_files():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class CorvaneServer:
    """One running (or finished) corvane process."""

    def __init__(self, workdir, args=(), config=DEFAULT_CONFIG, files=None, env=None,
                 with_display=True):
        # DOS paths are at most 80 characters, and the UniVBE loader keeps to
        # that: the server is given its library directory through a short
        # link, which names the library in everything the server prints.
        self.library_files = os.path.join(str(workdir), "lib")
        os.makedirs(self.library_files, exist_ok=True)
        self._link_dir = tempfile.mkdtemp(prefix="cv", dir="/tmp")
        self.library = os.path.join(self._link_dir, "lib")
        os.symlink(self.library_files, self.library)
        if config is not None:
            self.write_file("corvane.cfg", config)
        # The UniVBE driver file the video start-up loads from the library.
        driver = os.path.join(os.environ.get("CORVANE_SOURCE", ""), "platform", "pc", "univbe.drv")
        if os.path.exists(driver):
            shutil.copyfile(driver, os.path.join(self.library, "univbe.drv"))
        for name, text in (files or {}).items():
            self.write_file(name, text)
        self.log_path = os.path.join(self.library_files, "corvane.log")
        self.stderr_path = os.path.join(str(workdir), "stderr.txt")
        self.display_number, self._lock = reserve_display() if with_display else (None, None)
        self.display = "127.0.0.1:%d" % self.display_number if with_display else None
        self.port = 6000 + self.display_number if with_display else None
        command = [corvane_binary()]
        if with_display:
            command.append(":%d" % self.display_number)
        command.extend(args)
        self.command = command
        environment = dict(os.environ)
        environment["CORVANE"] = self.library
        environment.update(env or {})
        self._stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self._stderr,
                                        stderr=self._stderr, env=environment, cwd=str(workdir),
                                        preexec_fn=_no_core_files)
        self.returncode = None

    def write_file(self, name, text):
        """Writes a file (text or bytes) into the library directory; returns its path."""
        path = os.path.join(self.library, name)
        with open(path, "wb") as f:
            f.write(text.encode() if isinstance(text, str) else text)
        return path

    def wait_for_port(self, timeout=30.0):
        """Waits until the display's port accepts a connection."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("corvane exited with %s before listening:\n%s"
                                   % (self.process.returncode, self.output()))
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.5):
                    return
            except OSError:
                time.sleep(0.05)
        raise TimeoutError("corvane did not listen on port %d within %.0f s:\n%s"
                           % (self.port, timeout, self.output()))

    def wait_for_output(self, text, timeout=30.0):
        """Waits until standard error holds the text; returns whether it did."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.stderr():
                return True
            if self.process.poll() is not None:
                return text in self.stderr()
            time.sleep(0.05)
        return False

    def wait_for_log(self, text, timeout=30.0):
        """Waits until corvane.log holds the text; returns whether it did.

        The listener opens before the screens are set up, so a server that
        accepts connections may not have logged its screen lines yet."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.log():
                return True
            if not self.running():
                return text in self.log()
            time.sleep(0.05)
        return False

    def wait(self, timeout=30.0):
        """Waits for the process to end by itself; returns its exit code."""
        self.returncode = self.process.wait(timeout=timeout)
        self._release()
        return self.returncode

    def stop(self, timeout=10.0):
        """Ends the process (SIGTERM, then SIGKILL); returns its exit code."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=timeout)
        self.returncode = self.process.returncode
        self._release()
        return self.returncode

    def running(self):
        return self.process.poll() is None

    def cpu_seconds(self):
        """Processor time (user and system) the server has used so far."""
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def resident_kib(self):
        """The server's resident memory in KiB."""
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def log(self):
        """The server's corvane.log, or "" when it wrote none."""
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode(errors="replace")
        except FileNotFoundError:
            return ""

    def output(self):
        return "--- stderr ---\n%s--- corvane.log ---\n%s" % (self.stderr(), self.log())

    def _release(self):
        if not self._stderr.closed:
            self._stderr.close()
        if self._link_dir:
            shutil.rmtree(self._link_dir, ignore_errors=True)
            self._link_dir = None
        if self._lock:
            try:
                os.unlink(self._lock)
            except FileNotFoundError:
                pass
            self._lock = None
