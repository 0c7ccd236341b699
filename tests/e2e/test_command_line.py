"""The command line through the real binary: usage text, exit codes and
option files."""

import signal

CORE_USAGE = (
    "use: X [:<display>] [option]\n"
    "-a #                   mouse acceleration (pixels)\n"
    "-ac                    disable access control restrictions\n"
    "-audit int             set audit trail level\n"
    "-auth string           select authorization file\n"
    "bc                     enable bug compatibility\n"
    "-bs                    disable any backing store support\n"
    "-c                     turns off key-click\n"
    "c #                    key-click volume (0-100)\n"
    "-cc int                default color visual class\n"
    "-co string             color database file\n"
    "-config string         read options from file\n"
    "-core                  generate core dump on fatal error\n"
    "-dpi int               screen resolution in dots per inch\n"
    "-deferglyphs [none|all|16] defer loading of [no|all|16-bit] glyphs\n"
    "-f #                   bell base (0-100)\n"
    "-fc string             cursor font\n"
    "-fn string             default font name\n"
    "-fp string             default font path\n"
    "-help                  prints message with these options\n"
    "-I                     ignore all remaining arguments\n"
    "-kb                    disable XKB extension\n"
    "-logo                  enable logo in screen saver\n"
    "nologo                 disable logo in screen saver\n"
    "-p #                   screen-saver pattern duration (minutes)\n"
    "-pn                    accept failure to listen on all ports\n"
    "-nopn                  reject failure to listen on all ports\n"
    "-r                     turns off auto-repeat\n"
    "r                      turns on auto-repeat \n"
    "-s #                   screen-saver timeout (minutes)\n"
    "-su                    disable any save under support\n"
    "-t #                   mouse threshold (pixels)\n"
    "-terminate             terminate at server reset\n"
    "-to #                  connection time out\n"
    "-tst                   disable testing extensions\n"
    "ttyxx                  server started from init on /dev/ttyxx\n"
    "v                      video blanking for screen-saver\n"
    "-v                     screen-saver without video blanking\n"
    "-wm                    WhenMapped default backing-store\n"
    "-x string              loads named extension at init time \n"
)


def run(corvane, args, **kw):
    server = corvane(args=args, wait_for_port=False, with_display=False, **kw)
    return server.wait(), server.stderr()


def test_help_prints_the_usage_and_exits_0(corvane):
    code, err = run(corvane, ["-help"])
    assert code == 0
    assert err.startswith(CORE_USAGE)


def test_an_unknown_option_prints_the_usage_and_exits_1(corvane):
    for args in (["-foo"], [":1", "-s", "5", "-foo"], ["-config"]):
        code, err = run(corvane, args)
        assert code == 1, args
        assert err.startswith(CORE_USAGE), args


def test_nothing_is_looked_at_after_I(corvane):
    # The server goes on to run (it is not told to exit); it is stopped.
    server = corvane(args=["-I", "-foo", "-help"], wait_for_port=False, with_display=False)
    code = server.stop()
    assert CORE_USAGE not in server.stderr()
    assert code != 1


def test_a_missing_value_prints_the_usage_and_goes_on(corvane):
    server = corvane(args=["-s"], wait_for_port=False)
    assert server.wait_for_output(CORE_USAGE, timeout=30), server.output()
    server.stop()
    assert server.returncode in (0, -signal.SIGTERM), server.output()
    assert server.stderr().count("use: X") == 1


def test_option_files_are_spliced_in(corvane, tmp_path):
    inner = tmp_path / "inner.opt"
    inner.write_text("# the help option\r\n-help\r\n")
    outer = tmp_path / "outer.opt"
    outer.write_text("-s 2 # screen saver\n-config %s\n-foo\n" % inner)
    code, err = run(corvane, ["-config", str(outer)])
    assert code == 0 and err.startswith(CORE_USAGE), "-help must come before -foo"


def test_an_option_file_without_words_adds_nothing(corvane, tmp_path):
    empty = tmp_path / "empty.opt"
    empty.write_text("# nothing here\n\n")
    code, err = run(corvane, ["-config", str(empty), "-help"])
    assert code == 0 and err.startswith(CORE_USAGE)
    assert "Out of memory" not in err


def test_an_unreadable_option_file_is_fatal(corvane, tmp_path):
    missing = tmp_path / "missing.opt"
    code, err = run(corvane, ["-config", str(missing)])
    assert code == 1
    assert err == "\nFatal server error:\nCan't open option file %s\n\n" % missing


def test_an_option_file_naming_itself_stops(corvane, tmp_path):
    a, b = tmp_path / "a.opt", tmp_path / "b.opt"
    a.write_text("-bs -config %s\n" % b)
    b.write_text("-config %s\n" % a)
    code, err = run(corvane, ["-config", str(a)])
    assert code == 1
    assert err.startswith("\nFatal server error:\nOption files nested too deeply")
