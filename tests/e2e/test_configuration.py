"""corvane.cfg through the real binary: where it is found, the log it
writes, the configuration error report and its exit status, the fatal
messages for missing files and sections, hostile files, and the
device-dependent options."""

import os
import random
import shutil
import subprocess
import tempfile
import time

import pytest

from corvane_harness import DEFAULT_CONFIG, corvane_binary
from x_wire import RawClient

DEVICE_USAGE = (
    "\n\nDevice Dependent Usage\n"
    "-tesyconfig file       specify a configuration file\n"
    "-probeonly             probe for devices, then exit\n"
    "-verbose               verbose startup messages\n"
    "-quiet                 minimal startup messages\n"
    "-bpp n                 set number of bits per pixel. Default: 8\n"
    "-gamma f               set gamma value (0.1 < f < 10.0) Default: 1.0\n"
    "-rgamma f              set gamma value for red phase\n"
    "-ggamma f              set gamma value for green phase\n"
    "-bgamma f              set gamma value for blue phase\n"
    "-weight nnn            set RGB weighting at 16 bpp.  Default: 565\n"
    "-showconfig            show which drivers are included in the server\n"
    "-rexec host-name       contact named host for session activation\n"
    "\n"
)

KEYBOARD = 'Section "Keyboard"\nEndSection\n'
POINTER = 'Section "Pointer"\n    Protocol "PS/2"\n    Device "mouse"\nEndSection\n'
DEVICE_MONITOR = (
    'Section "Device"\n    Identifier "card"\nEndSection\n'
    'Section "Monitor"\n    Identifier "monitor"\n    HorizSync 31.5\n    VertRefresh 50-70\n'
    '    ModeLine "640x480" 25.175 640 664 760 800 480 491 493 525\nEndSection\n'
)
SCREEN = (
    'Section "Screen"\n    Driver "svga"\n    Device "card"\n    Monitor "monitor"\n'
    '    SubSection "Display"\n        Modes "640x480"\n    EndSubSection\nEndSection\n'
)


def finish(server, timeout=30.0):
    """The exit status of a server expected to end by itself."""
    return server.wait(timeout=timeout)


def run_to_exit(corvane, config, args=(), **kw):
    server = corvane(config=config, args=args, wait_for_port=False, with_display=False, **kw)
    return server, finish(server)


def test_a_good_file_logs_the_values_it_supplies(corvane):
    server = corvane(wait_for_port=False)
    assert server.wait_for_log("FontPath set to"), server.output()
    log = server.log()
    cfg = os.path.join(server.library, "corvane.cfg")
    assert log.startswith("CORVANE Config: %s\n"
                          "(**) stands for supplied, (--) stands for probed/default values\n" % cfg), log
    assert "(**) Mouse: type: PS/2, device: mouse\n" in log
    assert '(**) SVGA: Graphics device ID: "card"\n' in log
    assert '(**) SVGA: Monitor ID: "monitor"\n' in log
    assert ('(**) FontPath set to "/usr/share/fonts/X11/misc/,/usr/share/fonts/X11/75dpi/,'
            '/usr/share/fonts/X11/100dpi/,built-ins"\n') in log
    # Nothing of the configuration goes to the original standard error.
    assert "CORVANE Config" not in server.stderr()


def test_quiet_logs_no_start_up_values(corvane):
    server = corvane(args=["-quiet"])
    # A client that gets its set-up block has a screen to use: the start-up,
    # and whatever it logs, is over.
    RawClient(server).close()
    log = server.log()
    assert "Virtual resolution" not in log and "SVGA: videoram:" not in log, log
    assert "(**)" not in log, log
    assert "CORVANE Config" not in log, log
    # What -quiet keeps is there: the banner and the probed clock limit.
    assert "Tessary Version" in log and "(--) SVGA: Maximum allowed dot-clock" in log, log


def test_a_font_path_on_the_command_line_wins(corvane):
    server = corvane(args=["-fp", "/usr/share/fonts/X11/misc"], wait_for_port=False)
    assert server.wait_for_log("FontPath set to"), server.output()
    assert '(--) FontPath set to "/usr/share/fonts/X11/misc"\n' in server.log()


def test_unusable_font_directories_are_dropped_with_warnings(corvane, tmp_path):
    config = DEFAULT_CONFIG.replace('FontPath "built-ins"', 'FontPath "/no/such/fonts"')
    server = corvane(config=config, wait_for_port=False)
    assert server.wait_for_log("FontPath set to"), server.output()
    log = server.log()
    assert ('Warning: The directory "/no/such/fonts" does not exist.\n'
            '         Entry deleted from font path.\n') in log
    assert '/no/such/fonts"\n' not in log.split("FontPath set to")[1]


def test_a_config_error_shows_the_line_with_carets_and_exits_255(corvane):
    config = KEYBOARD + 'Section "Pointer"\n\tProtocol\t"Microsoft"\nEndSection\n'
    server, code = run_to_exit(corvane, config)
    assert code == 255, server.output()
    cfg = os.path.join(server.library, "corvane.cfg")
    assert server.log().endswith(
        "\nConfig Error: %s:5\n\nEndSection\n^^^^^^^^^^^\nNo mouse device given\n" % cfg), server.output()


def test_the_caret_line_follows_tabs(corvane):
    config = 'Section "Files"\n\t\tFontPath bare\nEndSection\n'
    server, code = run_to_exit(corvane, config)
    assert code == 255, server.output()
    assert "\t\tFontPath bare\n" + " " * 25 + "^^^^^\nFont path component expected\n" in server.log()


@pytest.mark.parametrize("config,message", [
    (POINTER + DEVICE_MONITOR + SCREEN, "You must specify a keyboard in TesyConfig"),
    (KEYBOARD + DEVICE_MONITOR + SCREEN, "You must specify a mouse in TesyConfig"),
    (KEYBOARD + POINTER, "No configured graphics devices"),
    (KEYBOARD + POINTER + DEVICE_MONITOR + SCREEN.replace('"svga"', '"vga16"'), "No configured graphics devices"),
    (KEYBOARD + 'Section "Pointer"\n', "Unexpected EOF (missing EndSection?)"),
])
def test_missing_sections_are_fatal(corvane, config, message):
    server, code = run_to_exit(corvane, config)
    assert code == 1, server.output()
    assert "\nFatal server error:\n" + message in server.log(), server.output()


def test_no_screen_section_lists_the_drivers(corvane):
    server, code = run_to_exit(corvane, KEYBOARD + POINTER)
    assert code == 1
    assert ('\nYou must provide a "Screen" section in TesyConfig for at\n'
            "least one of the following graphics drivers: svga\n") in server.log()


def test_a_missing_tesyconfig_file_is_reported_on_standard_error(corvane, tmp_path):
    missing = str(tmp_path / "nothing.cfg")
    server, code = run_to_exit(corvane, DEFAULT_CONFIG, args=["-tesyconfig", missing])
    assert code == 1
    assert 'Cannot read file "%s" specified by the -tesyconfig flag\n' % missing in server.stderr()
    assert server.log() == ""


@pytest.mark.parametrize("kind", ["endless device", "pipe without a writer"])
def test_a_tesyconfig_that_is_no_regular_file_is_refused(corvane, tmp_path, kind):
    path = "/dev/zero"
    if kind == "pipe without a writer":
        path = str(tmp_path / "pipe.cfg")
        os.mkfifo(path)
    server, code = run_to_exit(corvane, DEFAULT_CONFIG, args=["-tesyconfig", path])
    assert code == 1, server.output()
    assert 'Cannot read file "%s" specified by the -tesyconfig flag\n' % path in server.stderr()


def test_a_log_that_is_a_pipe_is_not_written(corvane, tmp_path):
    library = tmp_path / "piped"
    library.mkdir()
    (library / "corvane.cfg").write_text(KEYBOARD + POINTER)
    os.mkfifo(str(library / "corvane.log"))
    server, code = run_to_exit(corvane, None, env={"CORVANE": str(library)})
    assert code == 1, server.output()


def test_a_colour_database_that_is_a_pipe_is_not_read(corvane, tmp_path):
    os.mkfifo(str(tmp_path / "rgb.txt"))
    config = DEFAULT_CONFIG.replace('"/usr/share/X11/rgb"', '"%s"' % (tmp_path / "rgb"))
    server = corvane(config=config)
    assert server.wait_for_log("Couldn't open RGB_DB '%s'\n" % (tmp_path / "rgb")), server.output()
    RawClient(server).close()


def test_tesyconfig_names_the_file_to_read(corvane, tmp_path):
    other = tmp_path / "other.cfg"
    other.write_text(KEYBOARD + POINTER)
    server, code = run_to_exit(corvane, DEFAULT_CONFIG, args=["-tesyconfig", str(other)])
    assert code == 1
    assert "CORVANE Config: %s\n" % other in server.log()
    assert "No configured graphics devices" in server.log()


def test_a_library_directory_without_the_file_is_reported(corvane):
    server, code = run_to_exit(corvane, None)
    cfg = os.path.join(server.library, "corvane.cfg")
    assert code == 1
    assert 'Cannot read file "%s" specified by CORVANE variable\n' % cfg in server.stderr()


def test_without_corvane_the_program_directory_is_searched(tmp_path):
    program = tmp_path / "bin" / "corvane"
    program.parent.mkdir()
    os.symlink(corvane_binary(), program)
    env = {k: v for k, v in os.environ.items() if k != "CORVANE"}
    result = subprocess.run([str(program), ":999"], stdin=subprocess.DEVNULL, capture_output=True,
                            env=env, cwd=str(tmp_path), timeout=30)
    assert result.returncode == 1
    assert b"No config file found!\n" in result.stderr
    (program.parent / "corvane.cfg").write_text(KEYBOARD + POINTER)
    result = subprocess.run([str(program), ":999"], stdin=subprocess.DEVNULL, capture_output=True,
                            env=env, cwd=str(tmp_path), timeout=30)
    assert result.returncode == 1
    log = (program.parent / "corvane.log").read_text()
    assert "No configured graphics devices" in log


def hostile_files():
    """Each hostile file with how it ends: a configuration error at a line
    (exit 255), or a fatal error with its message (exit 1) once the file was
    read to the end without what the server needs."""
    rng = random.Random(1234)
    junk = bytes(rng.randrange(256) for _ in range(20000))
    no_keyboard = "You must specify a keyboard in TesyConfig"
    return {
        "binary junk": (junk, 1),
        "junk after a good start": (DEFAULT_CONFIG.encode() + junk, 51),
        "overlong line": (b'Section "Files"\n FontPath "' + b"x" * 5000 + b'"\nEndSection\n', 3),
        "overlong word": (b"Section " + b"y" * 70000 + b"\n", 1),
        "unterminated section": (b'Section "Monitor"\n Identifier "m"\n', "Unexpected EOF. Missing EndSection?"),
        "unterminated string": (b'Section "Files"\n FontPath "/usr\nEndSection\n', no_keyboard),
        "unterminated mode": (b'Section "Monitor"\n Mode "m"\n HTimings 640\nEndSection\n',
                              "Unexpected EOF (missing EndMode?)"),
        "huge numbers": ((KEYBOARD + POINTER + 'Section "Device"\n Identifier "c"\n Clocks 99999999999999999999 '
                          '1e400\n VideoRam 0xffffffffffffffff\nEndSection\n').encode(), 9),
        "too many clocks": (b'Section "Device"\n Clocks' + b" 25" * 200 + b"\nEndSection\n", 2),
        "too many ranges": (b'Section "Monitor"\n HorizSync ' + b"1," * 20 + b"2\nEndSection\n", 2),
        "nul bytes": (b'Section "Keyboard"\x00\x00\nEndSection\x00\n' * 50, "You must specify a mouse in TesyConfig"),
        "empty file": (b"", no_keyboard),
        "many sections": (b'Section "Device" Identifier "d" EndSection\n' * 3000, no_keyboard),
        "carriage returns": (DEFAULT_CONFIG.replace("\n", "\r\n").encode() + b"garbage\r\n", 51),
    }


@pytest.mark.parametrize("name", sorted(hostile_files()))
def test_hostile_files_end_in_a_message_and_an_exit_code(corvane, name):
    config, ending = hostile_files()[name]
    server = corvane(config=config, wait_for_port=False, with_display=False)
    code = server.wait()
    log = server.log()
    if isinstance(ending, int):
        assert code == 255, server.output()
        assert "\nConfig Error: " in log and "corvane.cfg:%d\n" % ending in log, server.output()
    else:
        assert code == 1, server.output()
        assert "\nFatal server error:\n%s\n" % ending in log, server.output()
    assert "Sanitizer" not in server.output()


def test_help_prints_the_device_usage_after_the_core_lines(corvane):
    server = corvane(args=["-help"], wait_for_port=False, with_display=False)
    assert finish(server) == 0
    err = server.stderr()
    assert err.endswith(DEVICE_USAGE), err
    assert err.index("-x string              loads named extension at init time \n") < err.index(DEVICE_USAGE)


def test_showconfig_prints_the_banner_and_exits_0(corvane):
    server = corvane(args=["-showconfig"], wait_for_port=False, with_display=False)
    assert finish(server) == 0
    assert server.stderr().startswith(
        "\nTessary Version 3.1.2 / X Window System\n"
        "(protocol Version 11, revision 0, vendor release 3100)\n"
        "Operating System: Msdos \n"
        "Configured drivers:\n")
    assert server.log() == ""


@pytest.mark.parametrize("args,message", [
    (["-bpp", "x"], "Invalid bpp\n"),
    (["-weight", "56"], "Invalid weighting\n"),
    (["-gamma", "10.5"], "gamma out of range, only  0.1 < gamma_value < 10  is valid\n"),
])
def test_bad_option_values_are_reported(corvane, args, message):
    server = corvane(args=args, wait_for_port=False, with_display=False)
    finish(server)
    assert server.stderr().startswith(message), server.output()


def test_accepted_device_options_let_start_up_go_on(corvane):
    server = corvane(args=["+vgahelp", "-bpp", "8", "-weight", "565", "-gamma", "2", "-verbose"],
                     wait_for_port=False)
    assert server.wait_for_log("FontPath set to"), server.output()
    assert "Unrecognized" not in server.stderr()


@pytest.mark.parametrize("length", [67, 68])
def test_a_library_directory_too_long_for_the_driver_path_says_so(corvane, tmp_path, length):
    # CORVANE, "/" and "\\univbe.drv" must fit the 79 characters of a DOS path.
    top = tempfile.mkdtemp(prefix="cvl", dir="/tmp")
    try:
        link = os.path.join(top, "l" * (length - len(top) - 1))
        os.symlink(str(tmp_path / "server0" / "lib"), link)     # the library the harness fills
        server = corvane(env={"CORVANE": link}, wait_for_port=False)
        if length == 67:
            assert server.wait_for_log("Virtual resolution"), server.output()
            assert "UniVBE driver path" not in server.log()
        else:
            assert server.wait() == 1, server.output()
            log = server.log()
            assert "UniVBE driver path %s/\\univbe.drv has 80 characters; DOS paths have at most 79\n" % link in log
            assert log.endswith("UniVBE driver file not found!\n"), log
    finally:
        shutil.rmtree(top, ignore_errors=True)


def test_too_long_tesyconfig_path_is_fatal(corvane):
    server = corvane(args=["-tesyconfig", "/" + "p" * 79], wait_for_port=False, with_display=False)
    assert finish(server) == 1
    assert "TesyConfig path name too long\n" in server.stderr()


def test_descriptors_0_and_1_stay_taken_after_the_redirect(corvane):
    server = corvane()          # listening: the redirect is done and the server runs on
    pid = server.process.pid
    links = [os.readlink("/proc/%d/fd/%d" % (pid, fd)) for fd in (0, 1, 2)]
    assert links[0] == "/dev/null"
    assert links[1] == "/dev/null"
    assert links[2] == server.log_path


def test_a_font_path_entry_too_long_for_the_protocol_is_dropped(corvane, tmp_path):
    # A font path element's length is one byte: a longer local directory,
    # usable as it is, cannot be installed, and must not take the rest of
    # the path (and the default font) with it.
    long_dir = tmp_path / ("d" * 120) / ("e" * 120) / "fonts"
    long_dir.mkdir(parents=True)
    (long_dir / "fonts.dir").write_text("0\n")
    assert len(str(long_dir)) > 255
    server = corvane(args=["-fp", "%s,/usr/share/fonts/X11/misc" % long_dir])
    log = server.log()
    assert ('Warning: The font path entry "%s" is longer than 255 characters.\n'
            '         Entry deleted from font path.\n' % long_dir) in log, log
    assert '(--) FontPath set to "/usr/share/fonts/X11/misc"\n' in log, log
    RawClient(server).close()
