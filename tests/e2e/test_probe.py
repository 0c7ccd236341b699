"""The SVGA probe through the real binary with -probeonly: the chipset it
takes, the video memory, clocks, modes and virtual size it reports in
corvane.log with their (**)/(--) markers, the modes the monitor, the clocks,
the BIOS or video memory refuse and why, and the end of the run: exit status
0 with the card back in text mode, or the fatal end when no mode is left."""

import re
import struct
import zlib

import pytest

from corvane_harness import DEFAULT_CONFIG

CLOCKS = "    Clocks     25.175 40 65\n"
assert CLOCKS in DEFAULT_CONFIG


def config(device="", clocks=CLOCKS, modelines="", modes='"640x480"', display="", depth=8):
    """The default configuration with lines added to the Device section (before its
    Clocks line, which `clocks` replaces), ModeLines added to the Monitor and a
    Display subsection of the given depth, Modes line and extra lines."""
    text = DEFAULT_CONFIG.replace(CLOCKS, device + clocks)
    text = text.replace('EndSection\n\nSection "Device"', modelines + 'EndSection\n\nSection "Device"')
    text = text.replace('        Depth 8\n', '        Depth %d\n' % depth)
    return text.replace('        Modes "640x480"\n', '        Modes %s\n%s' % (modes, display))


def monitor_mode(path):
    """The "Mode" text of the monitor's PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        assert struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0] == zlib.crc32(kind + body)
        if kind == b"tEXt" and body.startswith(b"Mode\0"):
            return body[5:].decode()
        at += 12 + length
    return None


def probe(corvane, tmp_path, text, args=("-verbose",)):
    """Runs corvane -probeonly; (exit status, corvane.log)."""
    picture = tmp_path / "monitor.png"
    # The listening sockets open before the probe: the run takes a display
    # number of its own.
    server = corvane(config=text, args=["-probeonly", *args], wait_for_port=False,
                     env={"CORVANE_MONITOR": str(picture)})
    status = server.wait()
    log = server.log()
    assert "Configured drivers:\n  SVGA: server for 8-bit colour SVGA (Patchlevel 0):\n      VESA, generic\n" in log, \
        server.output()
    # Whatever the probe decided, the card is given back in text mode (the
    # monitor writes the text screen beside the picture file).
    assert monitor_mode(tmp_path / "monitor-text.png") == "text", server.output()
    return status, log


def assert_in_order(log, texts):
    at = 0
    for text in texts:
        found = log.find(text, at)
        assert found >= 0, "%r not found in order in:\n%s" % (text, log)
        at = found + len(text)


NONE_DETECTED = "\n *** None of the configured devices were detected.***\n\n"
NOT_RESOLVED = "\n *** A configured device found, but display modes could not be resolved.***\n\n"
NO_VALID_MODES = "\nFatal server error:\nNo valid modes found.\n"
MAX_CLOCK = "(--) SVGA: Maximum allowed dot-clock: 90.000 MHz\n"

# Modes the monitor (HorizSync 31.5-82, VertRefresh 50-90), the clocks
# (25.175 40 65 108, at most 90 MHz) or the VBE mode list cannot show.
REFUSED_MODELINES = (
    '    ModeLine "512x384"   20      512  528  600  640  384  385  388  400\n'   # 31.25 kHz
    '    ModeLine "800x600h"  65      800  840  968 1056  600  601  605  628\n'   # 98.01 Hz
    '    ModeLine "720x400"   28.322  720  736  844  900  400  412  414  449\n'   # 3.1 MHz from any clock
    '    ModeLine "1152x864"  108    1152 1216 1344 1600  864  865  868  900\n'   # above the limit
    '    ModeLine "640x400"   25.175  640  664  760  800  400  412  414  449\n'   # not a VBE mode
)

# name: (configuration, extra arguments, exit status, texts in order, texts absent)
CASES = {
    "vesa chipset named in any case": (
        config(device='    Chipset "vesa"\n', modes='"640x480" "800x600" "1024x768"'), (), 0,
        ["(**) SVGA: chipset:  VESA\n",
         "(--) SVGA: videoram: 8192k\n(**) SVGA: clocks:  25.18  40.00  65.00\n",
         MAX_CLOCK,
         '(**) SVGA: Mode "640x480": mode clock =  25.175, clock used =  25.175\n',
         '(**) SVGA: Mode "800x600": mode clock =  40.000, clock used =  40.000\n',
         '(**) SVGA: Mode "1024x768": mode clock =  65.000, clock used =  65.000\n',
         "(--) SVGA: Virtual resolution set to 1024x768\n",
         "(--) SVGA: Generic SpeedUps selected (Flags=0x30)\n"],
        ["Removing mode", "Using linear framebuffer", NONE_DETECTED, NOT_RESOLVED, "Fatal"]),
    "vesa chipset probed": (
        config(), (), 0,
        ["(--) SVGA: chipset:  VESA\n", "(--) SVGA: videoram: 8192k\n",
         '(**) SVGA: Mode "640x480": mode clock =  25.175, clock used =  25.175\n',
         "(--) SVGA: Virtual resolution set to 640x480\n",
         "(--) SVGA: SpeedUp code selection modified because virtualX != 1024\n"],
        ["Generic SpeedUps", NONE_DETECTED, NOT_RESOLVED]),
    "generic chipset with its builtin mode": (
        config(device='    Chipset "generic"\n', modes='"640x480" "800x600"'), (), 0,
        ["(**) SVGA: chipset:  generic\n",
         "(--) SVGA: videoram: 64k\n(**) SVGA: clocks:  25.18  40.00  65.00\n",
         "(--) SVGA: Using builtin driver modes\n",
         "(--) SVGA: Builtin Mode: 320x200\n",
         "(--) SVGA: Virtual resolution set to 320x200\n",
         "(--) SVGA: SpeedUp code selection modified because virtualX != 1024\n"],
        ["Maximum allowed dot-clock", 'Mode "640x480"', "Removing mode", NONE_DETECTED, NOT_RESOLVED]),
    "generic chipset without clocks": (
        config(device='    Chipset "Generic"\n', clocks=""), (), 0,
        ["(**) SVGA: chipset:  generic\n", "(--) SVGA: videoram: 64k\n(--) SVGA: clocks:  25.18\n",
         "(--) SVGA: Builtin Mode: 320x200\n"],
        [NONE_DETECTED, NOT_RESOLVED]),
    "modes refused by monitor, clocks and BIOS": (
        config(clocks="    Clocks     25.175 40 65 108\n", modelines=REFUSED_MODELINES,
               modes='"512x384" "800x600h" "720x400" "1152x864" "640x400" "640x480" "1600x1200"'), (), 0,
        ['(--) SVGA: Mode "512x384" needs hsync freq of 31.25 kHz. Deleted.\n',
         '(--) SVGA: Mode "800x600h" needs vert refresh rate of 98.01 Hz. Deleted.\n',
         "(**) SVGA: clocks:  25.18  40.00  65.00 108.00\n",
         MAX_CLOCK,
         '(--) SVGA: There is no mode definition named "512x384"\n',
         '(--) SVGA: Removing mode "512x384" from list of valid modes.\n',
         '(--) SVGA: There is no mode definition named "800x600h"\n',
         '(--) SVGA: Removing mode "800x600h" from list of valid modes.\n',
         '(--) SVGA: There is no defined dot-clock matching mode "720x400"\n',
         '(--) SVGA: Removing mode "720x400" from list of valid modes.\n',
         '(--) SVGA: Clock for mode "1152x864" is too high for the configured hardware.\n'
         '\tLimit is  90.000 MHz\n',
         '(--) SVGA: Removing mode "1152x864" from list of valid modes.\n',
         '(**) SVGA: Unable to support mode "640x400"\n',
         '(--) SVGA: Removing mode "640x400" from list of valid modes.\n',
         '(**) SVGA: Mode "640x480": mode clock =  25.175, clock used =  25.175\n',
         '(--) SVGA: There is no mode definition named "1600x1200"\n',
         '(--) SVGA: Removing mode "1600x1200" from list of valid modes.\n',
         "(--) SVGA: Virtual resolution set to 640x480\n"],
        ['Removing mode "640x480"', NOT_RESOLVED, "Fatal"]),
    "interlace doubles and double scan halves the refresh": (
        config(clocks="    Clocks     25.175 40 65 44.9 12.588 28.322 31.5 36 50\n",
               modelines='    ModeLine "1024x768i" 44.9 1024 1032 1208 1264 768 768 776 817 Interlace\n'
                         '    ModeLine "320x240" 12.588 320 336 384 400 240 245 246 262 DoubleScan\n'
                         '    ModeLine "1024x768n" 44.9 1024 1032 1208 1264 768 768 776 817\n',
               modes='"1024x768i" "320x240" "1024x768n"'), (), 0,
        ['(--) SVGA: Mode "1024x768n" needs vert refresh rate of 43.48 Hz. Deleted.\n',
         "(**) SVGA: clocks:  25.18  40.00  65.00  44.90  12.59  28.32  31.50  36.00\n"
         "(**) SVGA: clocks:  50.00\n",
         '(**) SVGA: Mode "1024x768i": mode clock =  44.900, clock used =  44.900\n',
         # Kept by the monitor at 60 Hz, refused only by the BIOS.
         '(**) SVGA: Unable to support mode "320x240"\n',
         '(--) SVGA: There is no mode definition named "1024x768n"\n',
         "(--) SVGA: Virtual resolution set to 1024x768\n"],
        ["needs vert refresh rate of 86", 'Mode "320x240" needs', NOT_RESOLVED]),
    "quiet keeps only the refusals": (
        config(modelines=REFUSED_MODELINES, modes='"512x384" "640x480"'), ("-quiet",), 0,
        [MAX_CLOCK,
         '(--) SVGA: There is no mode definition named "512x384"\n',
         '(--) SVGA: Removing mode "512x384" from list of valid modes.\n'],
        ["needs hsync", "chipset:", "videoram:", 'Mode "640x480"', "Virtual resolution"]),
    "no mode survives the monitor": (
        config(modelines=REFUSED_MODELINES, modes='"512x384"'), (), 1,
        ['(--) SVGA: Mode "512x384" needs hsync freq of 31.25 kHz. Deleted.\n',
         '(--) SVGA: There is no mode definition named "512x384"\n' + NO_VALID_MODES],
        ["Removing mode", "Virtual resolution"]),
    "no mode fits video memory": (
        config(device="    VideoRam 256\n"), (), 1,
        ["(**) SVGA: videoram: 256k\n",
         "(--) SVGA: Insufficient video memory for all resolutions\n" + NO_VALID_MODES],
        ["Removing mode", "Virtual resolution"]),
    "a mode too large for video memory": (
        config(device="    VideoRam 512\n", modes='"640x480" "800x600" "1024x768"'), (), 0,
        ["(**) SVGA: videoram: 512k\n",
         '(**) SVGA: Mode "1024x768": mode clock =  65.000, clock used =  65.000\n',
         "(--) SVGA: Insufficient video memory for all resolutions\n",
         '(--) SVGA: Removing mode "1024x768" from list of valid modes.\n',
         "(--) SVGA: Virtual resolution set to 800x600\n"],
        [NOT_RESOLVED]),
    "VideoRam beyond the card is capped": (
        config(device="    VideoRam 16384\n"), (), 0,
        ["(**) SVGA: videoram: 8192k\n", "(--) SVGA: Virtual resolution set to 640x480\n"],
        ["16384k", NOT_RESOLVED]),
    "generic video memory is one window": (
        config(device='    Chipset "generic"\n    VideoRam 16384\n'), (), 0,
        ["(**) SVGA: chipset:  generic\n", "(**) SVGA: videoram: 64k\n",
         "(--) SVGA: Virtual resolution set to 320x200\n"],
        ["16384k", NOT_RESOLVED]),
    "virtual size too small for a mode": (
        config(modes='"640x480" "1024x768"', display="        Virtual 800 600\n"), (), 0,
        ["(--) SVGA: Resolution 1024x768 too large for virtual 800x600\n",
         '(--) SVGA: Removing mode "1024x768" from list of valid modes.\n',
         "(**) SVGA: Virtual resolution set to 800x600\n"],
        [NOT_RESOLVED]),
    "virtual width rounded down": (
        config(display="        Virtual 1001 768\n"), (), 0,
        ["(--) SVGA: Virtual width rounded down to a multiple of 8 (1000)\n",
         "(--) SVGA: Virtual resolution set to 1000x768\n"],
        [NOT_RESOLVED]),
    "virtual size beyond video memory": (
        config(device="    VideoRam 512\n", display="        Virtual 1024 768\n"), (), 0,
        ["SVGA: Too little memory for virtual resolution 1024 768\n" + NOT_RESOLVED],
        ["Virtual resolution set", NONE_DETECTED]),
    "unknown chipset": (
        config(device='    Chipset "s3"\n'), (), 0,
        ["SVGA: 's3' is an invalid chipset" + NONE_DETECTED],
        ["chipset:", NOT_RESOLVED]),
    "24 bpp is not a pixel size of the driver": (
        config(depth=24), ("-bpp", "24"), 0,
        ["\n(**) SVGA: Unsupported bpp for SVGA server (24)\n" + NONE_DETECTED],
        ["chipset:", NOT_RESOLVED]),
    "16 bpp refuses a visual other than TrueColor": (
        config(device='    Option "linear"\n', depth=16), ("-bpp", "16", "-cc", "3"), 0,
        ["Invalid default visual type: 3 (PseudoColor)\n" + NONE_DETECTED],
        ["chipset:", NOT_RESOLVED]),
    "16 bpp needs the linear frame buffer": (
        config(depth=16), ("-bpp", "16"), 0,
        ["(--) SVGA: chipset:  VESA\n", "\n\n(**) SVGA: 16bpp not supported for this chipset\n" + NOT_RESOLVED],
        [NONE_DETECTED]),
    "16 bpp through the linear frame buffer": (
        config(device='    Option "linear"\n', depth=16), ("-bpp", "16"), 0,
        ["(--) SVGA: chipset:  VESA\n", '(**) SVGA: Option "linear"\n',
         '(**) SVGA: Mode "640x480": mode clock =  25.175, clock used =  25.175\n',
         "(--) SVGA: Virtual resolution set to 640x480\n"],
        [NOT_RESOLVED, NONE_DETECTED]),
    "options accepted and refused": (
        config(device='    Option "power_saver"\n    Option "fifo_aggressive"\n'), (), 0,
        ['(**) SVGA: Option flag "fifo_aggressive" is not defined for this driver\n',
         '(**) SVGA: Option "power_saver"\n', MAX_CLOCK],
        [NOT_RESOLVED]),
    "programmable clock": (
        config(clocks='    ClockChip "icd2061a"\n', modes='"800x600" "640x480"'), (), 0,
        ["(--) SVGA: videoram: 8192k\n" + MAX_CLOCK,
         '(**) SVGA: Mode "800x600": mode clock =  40.000\n',
         '(**) SVGA: Mode "640x480": mode clock =  25.175\n',
         "(--) SVGA: Virtual resolution set to 800x600\n"],
        ["clock used", NOT_RESOLVED]),
}


@pytest.mark.parametrize("name", list(CASES))
def test_probe_only_reports_and_exits(corvane, tmp_path, name):
    text, extra, status, present, absent = CASES[name]
    args = extra if "-quiet" in extra else ("-verbose", *extra)
    code, log = probe(corvane, tmp_path, text, args)
    assert code == status, log
    assert_in_order(log, present)
    for text in absent:
        assert text not in log, (text, log)


def test_the_linear_frame_buffer_is_reported_by_its_address_in_mb(corvane, tmp_path):
    code, log = probe(corvane, tmp_path, config(device='    Option "linear"\n'))
    assert code == 0, log
    found = re.search(r"\(--\) SVGA: VESA: Using linear framebuffer at 0x([0-9a-f]{8}) \((\d+)Mb\)\n", log)
    assert found, log
    assert int(found.group(2)) == int(found.group(1), 16) >> 20


@pytest.mark.parametrize("device, kept", [
    ("    VideoRam 16384\n", "8192k"),
    ('    Option "linear"\n    VideoRam 16384\n', "8192k"),
    ('    Chipset "generic"\n    VideoRam 2000000000\n', "64k"),
])
def test_a_capped_video_ram_brings_the_screen_up(corvane, device, kept):
    # The first generation clears all of video memory; it must stop at what
    # the chipset can reach, banked and linear.
    server = corvane(config=config(device=device))
    assert server.wait_for_log("(**) SVGA: videoram: %s\n" % kept), server.output()
    assert server.stop() == 0, server.output()
