"""The PC keyboard and mouse through the input script: xev sees typed keys
with their keysyms, motion and the buttons through the three-button
emulation; Ctrl+Alt+Backspace ends the server and Ctrl+Alt with keypad 9
and 3 switch modes (the monitor shows the new size) unless the ServerFlags
forbid it; the viewport follows the pointer over a virtual screen larger
than the mode; xset's LED and repeat settings reach the keyboard; the US
layout's keymap file ships beside the program."""

import os
import subprocess
import time

import pytest
from Xlib import X, display

from corvane_harness import DEFAULT_CONFIG
from test_screen import snapshot
from x_wire import RawClient

KEY_PRESS = 2


def scripted_server(corvane, tmp_path, config=DEFAULT_CONFIG, files=None):
    """A server reading the input script, and a writer for its lines."""
    tmp_path.mkdir(parents=True, exist_ok=True)
    script = tmp_path / "pc-input.txt"
    script.write_text("")
    server = corvane(config=config, files=files,
                     env={"CORVANE_INPUT": str(script), "CORVANE_MONITOR": "monitor.png"})

    def write(*lines):
        with open(script, "a") as f:
            f.write("".join(line + "\n" for line in lines))

    return server, write


def wait_until(condition, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < deadline, what
        time.sleep(0.02)


def keys(*codes):
    return ["scan %02x" % code for code in codes]


CTRL_ALT = keys(0x1D, 0x38)
CTRL_ALT_UP = keys(0xB8, 0x9D)


def with_lines(config, section, *lines):
    marker = 'Section "%s"\n' % section
    assert marker in config
    return config.replace(marker, marker + "".join("    %s\n" % line for line in lines))


def test_xev_sees_keys_motion_and_emulated_buttons(corvane, tmp_path):
    config = with_lines(DEFAULT_CONFIG, "Pointer", "Emulate3Buttons", "Emulate3Timeout 10000")
    server, write = scripted_server(corvane, tmp_path, config)
    xev = subprocess.Popen(["xev", "-display", server.display, "-root", "-event", "keyboard", "-event", "mouse",
                            "-event", "button"], stdout=subprocess.PIPE)
    output = []
    try:
        # xev has selected its events once the root's masks hold them.
        c = RawClient(server)
        wait_until(lambda: _selected(c), "xev selects its events")
        write(*keys(0x1E, 0x9E, 0x2A, 0x1E, 0x9E, 0xAA), "move 3 1",
              "buttons 1", "buttons 0",     # a left click
              "buttons 2", "buttons 0",     # a right click
              "buttons 1", "buttons 3", "buttons 2", "buttons 0")  # both: the middle button
        os.set_blocking(xev.stdout.fileno(), False)

        def read():
            try:
                output.append(os.read(xev.stdout.fileno(), 65536).decode())
            except BlockingIOError:
                pass
            return "".join(output).count("ButtonRelease event") >= 3
        wait_until(read, "xev saw three clicks")
    finally:
        xev.terminate()
        xev.wait(10)
    seen = "".join(output)
    presses = [line for line in seen.splitlines() if "keysym" in line]
    assert "keycode 38 (keysym 0x61, a)" in presses[0]
    assert "keycode 50 (keysym 0xffe1, Shift_L)" in presses[2]
    assert "keycode 38 (keysym 0x41, A)" in presses[3]
    assert "MotionNotify event" in seen and "root:(326,242)" in seen  # 3 + 1 reaches the threshold: doubled
    buttons = [line.split("button ")[1].split(",")[0] for line in seen.splitlines() if ", button " in line]
    assert buttons == ["1", "1", "3", "3", "2", "2"]
    c.close()


def _selected(c):
    # GetWindowAttributes of the root: all event masks, xev's among them.
    reply = c.call(3, 0, c.pack("I", c.root))
    return c.unpack("I", reply[32:36])[0] & X.KeyPressMask


def test_ctrl_alt_backspace_ends_the_server_unless_dont_zap(corvane, tmp_path):
    kept, write_kept = scripted_server(corvane, tmp_path / "kept",
                                       with_lines(DEFAULT_CONFIG, "ServerFlags", "DontZap"))
    c = RawClient(kept)
    c.call(2, 0, c.pack("III", c.root, 0x800, X.KeyPressMask))
    write_kept(*CTRL_ALT, *keys(0x0E, 0x8E), *CTRL_ALT_UP)
    presses = c.wait_for_events(3)
    assert [e[1] for e in presses] == [37, 64, 22]
    assert kept.running()
    c.close()

    server, write = scripted_server(corvane, tmp_path / "zapped")
    write(*CTRL_ALT, *keys(0x0E))
    assert server.wait() == 0, server.output()


@pytest.mark.parametrize("dont_zoom", [False, True])
def test_ctrl_alt_keypad_nine_and_three_switch_modes(corvane, tmp_path, dont_zoom):
    config = DEFAULT_CONFIG.replace('Modes "640x480"', 'Modes "640x480" "800x600"')
    if dont_zoom:
        config = with_lines(config, "ServerFlags", "DontZoom")
    server, write = scripted_server(corvane, tmp_path, config)
    c = RawClient(server)
    c.call(2, 0, c.pack("III", c.root, 0x800, X.KeyPressMask))
    write(*CTRL_ALT, *keys(0x49, 0xC9), *CTRL_ALT_UP)
    presses = [e[1] for e in c.wait_for_events(3 if dont_zoom else 2)]
    c.call(43)  # nothing more on the way
    presses += [e[1] for e in c.take_events()]
    assert presses == ([37, 64, 81] if dont_zoom else [37, 64])
    assert snapshot(server)[:2] == ((640, 480) if dont_zoom else (800, 600))
    write(*CTRL_ALT, *keys(0x51, 0xD1), *CTRL_ALT_UP)
    c.wait_for_events(3 if dont_zoom else 2)
    assert snapshot(server)[:2] == (640, 480)
    c.close()


def test_the_viewport_follows_the_pointer_over_a_larger_virtual_screen(corvane, tmp_path):
    config = DEFAULT_CONFIG.replace('Modes "640x480"', 'Modes "640x480"\n        Virtual 1024 768')
    server, write = scripted_server(corvane, tmp_path, config)
    d = display.Display(server.display)
    screen = d.screen()
    assert (screen.width_in_pixels, screen.height_in_pixels) == (1024, 768)
    screen.root.change_attributes(background_pixel=screen.black_pixel)
    screen.root.clear_area()
    corner = screen.root.create_window(900, 700, 124, 68, 0, screen.root_depth,
                                       background_pixel=screen.white_pixel)
    corner.map()
    d.sync()
    width, height, rgb, _ = snapshot(server)
    assert (width, height) == (640, 480)

    def pixel(rgb, x, y):
        return rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
    black = pixel(rgb, 600, 460)
    # The viewport starts centred (192..831 by 144..623): the corner window
    # is out of sight until the pointer goes there.
    write("move 400 300")  # doubled past the threshold: to the bottom-right corner
    wait_until(lambda: d.screen().root.query_pointer()._data["root_x"] == 1023, "the pointer moved")
    d.sync()
    _, _, rgb, _ = snapshot(server)
    assert pixel(rgb, 600, 460) != black  # the window's white, at 900 - 384, 700 - 288
    assert pixel(rgb, 500, 460) == black
    d.close()


def test_xset_leds_and_auto_repeat_reach_the_keyboard(server):
    d = display.Display(server.display)
    env = dict(os.environ, DISPLAY=server.display)
    subprocess.run(["xset", "led", "3"], env=env, check=True, timeout=30)
    assert d.get_keyboard_control().led_mask == 4
    subprocess.run(["xset", "-led", "3"], env=env, check=True, timeout=30)
    assert d.get_keyboard_control().led_mask == 0
    subprocess.run(["xset", "r", "off"], env=env, check=True, timeout=30)
    assert d.get_keyboard_control().global_auto_repeat == X.AutoRepeatModeOff
    d.close()


def test_the_shipped_us_layout_loads_and_an_unknown_one_is_reported(corvane):
    server = corvane(config=with_lines(DEFAULT_CONFIG, "Keyboard", 'Layout "us"'))
    d = display.Display(server.display)
    assert [d.keycode_to_keysym(24, i) for i in range(4)] == [ord("Q"), 0, 0, 0]
    assert d.keycode_to_keysym(11, 1) == ord("@")
    assert d.keycode_to_keysym(64, 1) == 0xFFE7  # Alt_L / Meta_L
    d.close()
    assert "Keyboard map file" not in server.log()
    other = corvane(config=with_lines(DEFAULT_CONFIG, "Keyboard", 'Layout "xx"'))
    assert other.wait_for_log("drv/keymap.xx not found"), other.output()
    d = display.Display(other.display)
    assert d.keycode_to_keysym(24, 0) == ord("Q")
    d.close()
