"""Backing store and save-unders through the real binary, on the banked and
the linear screen at 8 bits per pixel and at 16 and 32: the set-up block
offers them; a window with backing store Always keeps its contents when it
is covered and uncovered, unmapped and mapped, moved off the screen and
back, with no Expose events and its pixels restored (GetImage and the
monitor's picture), drawing into its covered part kept; a WhenMapped
window keeps them while mapped; a NotUseful one is told what it lost; and
the windows under a save-under popup are spared their Expose events."""

import random
import subprocess

import pytest

from corvane_harness import DEFAULT_CONFIG
from test_screen import SCREEN_IDS, SCREENS, assert_picture_shows, hide_cursor, root_of, snapshot, start_screen
from x_drawing import (CW_BACK_PIXEL, FOREGROUND, MAP_WINDOW, Z_PIXMAP, bits_per_pixel,
                       create_gc, encode_z, fill, get_pixels, put, random_image)
from x_wire import RawClient, xlib_connect

UNMAP_WINDOW, CONFIGURE_WINDOW, EXPOSE = 10, 12, 12
CW_OVERRIDE_REDIRECT, CW_SAVE_UNDER, CW_EVENT_MASK, CW_BACKING_STORE = 0x200, 0x400, 0x800, 0x40
EXPOSURE_MASK = 0x8000
NOT_USEFUL, WHEN_MAPPED, ALWAYS = 0, 1, 2

@pytest.fixture(params=SCREENS, ids=SCREEN_IDS)
def screen(request, corvane):
    server = start_screen(corvane, *request.param)
    c = RawClient(server)
    yield server, c
    c.close()


def window(c, x, y, w, h, backing=NOT_USEFUL, background=0, extra=()):
    values = [(CW_BACK_PIXEL, background), (CW_BACKING_STORE, backing), (CW_EVENT_MASK, EXPOSURE_MASK)]
    wid = c.create_window(c.root, x, y, w, h, klass=1, values=values + list(extra))
    return wid


def map_window(c, wid):
    c.call(MAP_WINDOW, 0, c.pack("I", wid))


def unmap_window(c, wid):
    c.call(UNMAP_WINDOW, 0, c.pack("I", wid))


def move(c, wid, x, y):
    c.call(CONFIGURE_WINDOW, 0, c.pack("IH2xii", wid, 0x3, x, y))


def exposures(c):
    """The pixels the Expose events sent since last asked report, by window."""
    pixels = {}
    for e in c.take_events(EXPOSE):
        w, x, y, width, height = c.unpack("IHHHH", e[4:16])
        pixels.setdefault(w, set()).update((px, py) for py in range(y, y + height) for px in range(x, x + width))
    return pixels


def exposed(c, wid):
    return exposures(c).get(wid, set())


def painted(c, wid, depth, width, height, seed):
    """The window drawn over with a random image; its rows."""
    rows = random_image(random.Random(seed), width, height, depth)
    gc = create_gc(c, wid)
    put(c, wid, gc, Z_PIXMAP, depth, 0, 0, width, height, encode_z(rows, depth, bits_per_pixel(depth)))
    return rows, gc


def assert_monitor_matches(server, c):
    """The monitor shows the screen's pixels as GetImage reads them."""
    rows = get_pixels(c, c.root, c.root_depth, 0, 0, c.root_width, c.root_height)
    d = xlib_connect(server.display)
    try:
        hide_cursor(d)
        assert_picture_shows(snapshot(server), root_of(d, rows))
    finally:
        d.close()
    return rows


@pytest.mark.parametrize("args, offered", [((), (ALWAYS, 1)), (("-bs",), (NOT_USEFUL, 0)),
                                           (("-su",), (ALWAYS, 0))], ids=["default", "-bs", "-su"])
def test_the_setup_block_offers_backing_store_and_save_unders(corvane, args, offered):
    server = corvane(args=args)
    d = xlib_connect(server.display)
    try:
        screen = d.screen()
        assert (screen.backing_store, screen.save_unders) == offered
    finally:
        d.close()


def test_xdpyinfo_reports_backing_store_and_save_unders(corvane):
    server = corvane(config=DEFAULT_CONFIG)
    # xdpyinfo prints each screen's block before it asks for the cursor
    # sizes (QueryBestSize), which it may not get.
    out = subprocess.run(["xdpyinfo", "-display", server.display], capture_output=True, text=True, timeout=30)
    assert "options:    backing-store YES, save-unders YES" in out.stdout, out.stderr


def test_an_always_window_keeps_its_contents(screen):
    server, c = screen
    D = c.root_depth
    W, H = 200, 150
    w = window(c, 100, 80, W, H, ALWAYS, background=0x11)
    map_window(c, w)
    rows, gc = painted(c, w, D, W, H, 1)
    exposed(c, w)

    cover = window(c, 180, 140, 300, 200, background=0x22)
    map_window(c, cover)
    # Drawing into the covered part is kept too.
    fill_colour = 0x35 if D == 8 else 0x1F35
    change_fg = create_gc(c, w, [(FOREGROUND, fill_colour)])
    fill(c, w, change_fg, [(60, 40, 130, 90)])
    for y in range(40, 130):
        for x in range(60, 190):
            rows[y][x] = fill_colour
    assert get_pixels(c, w, D, 0, 0, W, H) == rows
    unmap_window(c, cover)
    assert exposed(c, w) == set()
    assert get_pixels(c, w, D, 0, 0, W, H) == rows
    screen_rows = assert_monitor_matches(server, c)
    assert [row[100:100 + W] for row in screen_rows[80:80 + H]] == rows

    unmap_window(c, w)
    map_window(c, w)
    assert exposed(c, w) == set()
    assert get_pixels(c, w, D, 0, 0, W, H) == rows

    # Off the screen to the left and to the bottom, drawn on there, and back.
    move(c, w, -120, 400)
    fill(c, w, change_fg, [(0, 0, 20, 150)])
    for y in range(H):
        for x in range(20):
            rows[y][x] = fill_colour
    move(c, w, 100, 80)
    assert exposed(c, w) == set()
    assert get_pixels(c, w, D, 0, 0, W, H) == rows
    screen_rows = assert_monitor_matches(server, c)
    assert [row[100:100 + W] for row in screen_rows[80:80 + H]] == rows


def test_when_mapped_keeps_contents_while_mapped_and_not_useful_is_told_what_it_lost(screen):
    server, c = screen
    D = c.root_depth
    W, H = 120, 90
    kept = window(c, 40, 40, W, H, WHEN_MAPPED, background=0x11)
    lost = window(c, 300, 40, W, H, NOT_USEFUL, background=0x12)
    for wid in (kept, lost):
        map_window(c, wid)
    kept_rows, _ = painted(c, kept, D, W, H, 2)
    painted(c, lost, D, W, H, 3)
    exposed(c, kept)
    cover = window(c, 100, 70, 260, 100, background=0x22)
    map_window(c, cover)
    unmap_window(c, cover)
    told = exposures(c)
    assert kept not in told
    assert get_pixels(c, kept, D, 0, 0, W, H) == kept_rows
    assert told[lost] == {(x, y) for y in range(30, 90) for x in range(0, 60)}
    # Unmapped, a WhenMapped window keeps nothing: all of it is reported.
    unmap_window(c, kept)
    map_window(c, kept)
    assert exposed(c, kept) == {(x, y) for y in range(H) for x in range(W)}


@pytest.mark.parametrize("backing", [WHEN_MAPPED, ALWAYS])
@pytest.mark.parametrize("first_gravity", [1, 0])  # NorthWest; Forget, which leaves no pixmap behind
def test_a_shrunken_window_forgets_what_it_saved_past_its_new_edges(server, backing, first_gravity):
    c = RawClient(server)
    w = window(c, 20, 20, 98, 60, backing, background=19, extra=[(0x10, first_gravity)])
    cover = window(c, 10, 50, 150, 40, background=50)                          # hides rows 30 and below
    map_window(c, w)
    map_window(c, cover)
    fill(c, w, create_gc(c, w, [(FOREGROUND, 7)]), [(0, 0, 98, 60)])          # the hidden rows too
    c.call(CONFIGURE_WINDOW, 0, c.pack("IH2xI", w, 0x4, 97))                    # width 97
    c.call(2, 0, c.pack("III", w, 0x10, 1))                                     # bit gravity NorthWest
    c.call(CONFIGURE_WINDOW, 0, c.pack("IH2xII", w, 0x4 | 0x8, 40, 20))         # 40 x 20
    map_window(c, window(c, 15, 15, 20, 10, background=51))                     # a popup saves a corner
    exposures(c)
    c.call(61, 1, c.pack("IhhHH", w, 0, 0, 200, 200))                           # ClearArea, exposures
    assert exposed(c, w) == {(x, y) for x in range(40) for y in range(20)}
    c.close()


@pytest.mark.parametrize("backing", [WHEN_MAPPED, ALWAYS])
def test_covering_a_window_whose_saved_contents_were_dropped_reports_nothing(server, backing):
    c = RawClient(server)
    w = window(c, 20, 20, 98, 60, backing, background=19)           # bit gravity Forget, the default
    cover = window(c, 10, 50, 150, 40, background=50)                # hides rows 30 and below
    map_window(c, w)
    map_window(c, cover)
    gc = create_gc(c, w, [(FOREGROUND, 7)])
    fill(c, w, gc, [(0, 0, 98, 60)])
    c.call(CONFIGURE_WINDOW, 0, c.pack("IH2xI", w, 0x4, 97))        # resized: nothing is held any more
    unmap_window(c, cover)                                           # rows 30 and below shown, reported
    fill(c, w, gc, [(0, 0, 97, 60)])
    exposures(c)
    map_window(c, window(c, 15, 15, 20, 10, background=51))          # a popup over the window
    assert exposed(c, w) == set()
    c.close()


def test_save_unders_spare_the_windows_under_a_popup(screen):
    server, c = screen
    D = c.root_depth
    a = window(c, 50, 50, 200, 150, background=0x11)
    b = window(c, 200, 120, 200, 150, background=0x12)
    for wid in (a, b):
        map_window(c, wid)
    a_rows, _ = painted(c, a, D, 200, 150, 4)
    b_rows, _ = painted(c, b, D, 200, 150, 5)
    c.take_events(EXPOSE)
    popup = window(c, 150, 100, 160, 120, background=0x33,
                   extra=[(CW_OVERRIDE_REDIRECT, 1), (CW_SAVE_UNDER, 1)])
    map_window(c, popup)
    move(c, popup, 120, 140)
    unmap_window(c, popup)
    told = exposures(c)
    assert a not in told and b not in told
    assert get_pixels(c, a, D, 0, 0, 200, 70) == a_rows[:70]
    assert get_pixels(c, b, D, 0, 0, 200, 150) == b_rows
    assert_monitor_matches(server, c)


def test_wm_makes_when_mapped_every_windows_default(corvane):
    server = corvane(args=["-wm"])
    c = RawClient(server)
    D = c.root_depth
    wid = c.create_window(c.root, 40, 40, 100, 80, klass=1,
                          values=[(CW_BACK_PIXEL, 0x11), (CW_EVENT_MASK, EXPOSURE_MASK)])
    map_window(c, wid)
    rows, _ = painted(c, wid, D, 100, 80, 6)
    exposed(c, wid)
    cover = window(c, 90, 60, 100, 100, background=0x22)
    map_window(c, cover)
    unmap_window(c, cover)
    assert exposed(c, wid) == set()
    assert get_pixels(c, wid, D, 0, 0, 100, 80) == rows
    # The server's default is not the client's choice: it reads NotUseful.
    reply = c.call(3, 0, c.pack("I", wid))
    assert reply[1] == NOT_USEFUL
    c.close()
