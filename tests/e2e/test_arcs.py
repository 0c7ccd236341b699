"""Arcs through the real binary: a python-xlib client draws filled arcs
(whole ellipses, pie slices and chords at every angle) checked pixel by
pixel against the reference rasteriser, and zero-width arcs checked
against the ellipse they follow, on a pixmap (the 8-bit frame buffer) and
on a window (the screen) at every depth, which light the same pixels; raw requests
in both byte orders meet the checks of PolyArc and PolyFillArc, with arcs
far outside the drawable; wide circles with every cap; eyes drawn as
xeyes draws them; xeyes and xclock's analog face on the monitor at every
depth."""

import itertools
import random
import subprocess

import pytest
from Xlib import X

from drawing_reference import FilledArc, thin_arc_faults, wide_circle
from monitor_picture import watch
from corvane_harness import DEFAULT_CONFIG
from x_drawing import DEPTHS, create_gc, create_pixmap, depth_config, every_depth, get_pixels, xlib_pixels
from x_wire import RawClient, xlib_connect

POLY_ARC, POLY_FILL_ARC = 68, 71
BAD_DRAWABLE, BAD_GC, BAD_LENGTH = 9, 13, 16
FOREGROUND, ARC_MODE = 0x4, 0x400000

WIDTH, HEIGHT = 160, 120


def drawable_of(d, kind):
    screen = d.screen()
    if kind == "pixmap":
        return screen.root.create_pixmap(WIDTH, HEIGHT, screen.root_depth)
    window = screen.root.create_window(9, 4, WIDTH, HEIGHT, 0, screen.root_depth, background_pixel=0)
    window.map()
    return window


def lit(drawable):
    return xlib_pixels(drawable, WIDTH, HEIGHT)


def random_arc(rng):
    w = rng.randrange(0, 140)
    h = w if rng.random() < 0.3 else rng.randrange(0, 110)
    a2 = rng.choice([23040, -23040]) if rng.random() < 0.2 else rng.randrange(-23039, 23040)
    return (rng.randrange(-30, WIDTH - 20), rng.randrange(-20, HEIGHT - 20), w, h, rng.randrange(-23040, 23040), a2)


@every_depth
def test_filled_and_thin_arcs_follow_the_rules_on_pixmaps_and_windows(drawing_server):
    d = xlib_connect(drawing_server.display)
    rng = random.Random(20)
    drawables = {kind: drawable_of(d, kind) for kind in ("pixmap", "window")}
    gcs = {kind: drawable.create_gc(foreground=0, function=X.GXcopy) for kind, drawable in drawables.items()}
    for round_ in range(30):
        arc = random_arc(rng)
        filled, pie = round_ % 3 != 2, rng.random() < 0.5
        seen = {}
        for kind, drawable in drawables.items():
            gc = gcs[kind]
            gc.change(function=X.GXcopy, foreground=0)
            drawable.fill_rectangle(gc, 0, 0, WIDTH, HEIGHT)
            # By xor, so that a pixel painted twice shows.
            gc.change(function=X.GXxor, foreground=0x6B, arc_mode=X.ArcPieSlice if pie else X.ArcChord)
            if filled:
                drawable.fill_arc(gc, *arc)
            else:
                drawable.arc(gc, *arc)
            seen[kind] = lit(drawable)
        assert seen["pixmap"] == seen["window"], arc
        assert set(seen["pixmap"].values()) <= {0x6B}, arc
        got = set(seen["pixmap"])
        if filled:
            must, either = FilledArc(arc, pie).pixels(WIDTH, HEIGHT)
            assert must <= got and got <= must | either, (arc, pie, sorted(must - got)[:8], sorted(got - must - either)[:8])
        elif all(0 <= v and a + v <= lim for v, a, lim in ((arc[0], arc[2], WIDTH - 1), (arc[1], arc[3], HEIGHT - 1))):
            x, y = arc[0], arc[1]
            local = [(px - x, py - y) for px, py in got]
            assert not thin_arc_faults((0, 0) + arc[2:], local), (arc, thin_arc_faults((0, 0) + arc[2:], local)[:5])
    d.close()


@every_depth
def test_thin_arcs_draw_an_even_circle_once_and_meet_at_their_ends(drawing_server):
    d = xlib_connect(drawing_server.display)
    drawable = drawable_of(d, "window")
    gc = drawable.create_gc(foreground=0x21, function=X.GXxor)
    drawable.arc(gc, 10, 10, 100, 100, 0, 23040)
    circle = lit(drawable)
    assert set(circle.values()) == {0x21}
    # The same circle as four quarters: the quarters' ends are shared, each
    # drawn by one quarter only, so xor leaves nothing.
    drawable.poly_arc(gc, [(10, 10, 100, 100, q * 5760, 5760) for q in range(4)])
    left = lit(drawable)
    assert len(left) < 8, left
    d.close()


@pytest.mark.parametrize("order", [b"l", b"B"])
def test_arc_requests_check_their_arguments(server, order):
    c = RawClient(server, order)
    pixmap = create_pixmap(c, c.root_depth, 40, 20)
    gc = create_gc(c, pixmap, [(FOREGROUND, 9), (ARC_MODE, 1)])
    head = c.pack("II", pixmap, gc)
    arc = c.pack("hhHHhh", 2, 2, 30, 14, 0, 23040)
    for opcode in (POLY_ARC, POLY_FILL_ARC):
        assert c.error(opcode, 0, head + arc + c.pack("hh", 1, 1))[0] == BAD_LENGTH
        assert c.error(opcode, 0, head + arc + c.pack("hhhh", 1, 1, 1, 1))[0] == BAD_LENGTH
        assert c.error(opcode, 0, c.pack("I", pixmap))[0] == BAD_LENGTH
        assert c.error(opcode, 0, c.pack("II", pixmap + 99, gc) + arc) == (BAD_DRAWABLE, pixmap + 99)
        assert c.error(opcode, 0, c.pack("II", pixmap, gc + 99) + arc) == (BAD_GC, gc + 99)
        c.call(opcode, 0, head)  # no arcs: nothing
    assert get_pixels(c, pixmap, 8, 0, 0, 40, 20) == [[0] * 40 for _ in range(20)]
    # Arcs far larger than the pixmap, at both ends of the coordinate range,
    # and angles beyond a full turn: drawn by the rules, inside the pixmap.
    far = [(0, 0, 65535, 65535, 0, 23040), (-32768, -32768, 65535, 65535, 1000, 30000),
           (-200, -10, 300, 25, 25000, -32000)]
    c.call(POLY_FILL_ARC, 0, head + b"".join(c.pack("hhHHhh", *a) for a in far))
    must, either = set(), set()
    for a in far:
        m, e = FilledArc(a, True).pixels(40, 20)
        must |= m
        either |= e
    got = {(x, y) for y, row in enumerate(get_pixels(c, pixmap, 8, 0, 0, 40, 20)) for x, v in enumerate(row) if v}
    assert must - either <= got <= must | either
    c.call(POLY_ARC, 0, head + b"".join(c.pack("hhHHhh", *a) for a in far))
    c.close()


@every_depth
def test_wide_circles_follow_the_outline_with_every_cap_once(drawing_server):
    d = xlib_connect(drawing_server.display)
    rng = random.Random(21)
    drawables = {kind: drawable_of(d, kind) for kind in ("pixmap", "window")}
    gcs = {kind: drawable.create_gc(foreground=0, function=X.GXcopy) for kind, drawable in drawables.items()}
    for round_ in range(12):
        size = rng.randrange(10, 90)
        arc = (rng.randrange(5, WIDTH - size - 5), rng.randrange(5, HEIGHT - size - 5), size, size,
               rng.randrange(0, 23040), rng.choice([23040, rng.randrange(-23039, 23040)]))
        lw, cap = rng.randrange(1, 16), rng.choice([X.CapButt, X.CapRound, X.CapProjecting])
        seen = {}
        for kind, drawable in drawables.items():
            gc = gcs[kind]
            gc.change(function=X.GXcopy, foreground=0)
            drawable.fill_rectangle(gc, 0, 0, WIDTH, HEIGHT)
            gc.change(function=X.GXxor, foreground=0x35, line_width=lw, cap_style=cap)
            drawable.arc(gc, *arc)
            seen[kind] = lit(drawable)
        assert seen["pixmap"] == seen["window"], arc
        assert set(seen["pixmap"].values()) <= {0x35}, arc  # one coat, by xor
        must, either = wide_circle(arc, lw, cap)
        got = set(seen["pixmap"])
        assert must <= got <= must | either, (arc, lw, cap, sorted(must - got)[:8], sorted(got - must - either)[:8])
    d.close()


def test_eyes_drawn_as_xeyes_draws_them(server):
    """What xeyes draws, by python-xlib, pixel by pixel: each eye a black
    filled ellipse with a white one inside it and a black pupil, on a white
    window."""
    d = xlib_connect(server.display)
    screen = d.screen()
    window = screen.root.create_window(0, 0, WIDTH, HEIGHT, 0, screen.root_depth, background_pixel=screen.white_pixel)
    window.map()
    gc = window.create_gc(foreground=screen.white_pixel)
    window.fill_rectangle(gc, 0, 0, WIDTH, HEIGHT)
    eyes = [(8, 10, 68, 100), (84, 10, 68, 100)]
    for x, y, w, h in eyes:
        gc.change(foreground=screen.black_pixel)
        window.fill_arc(gc, x, y, w, h, 0, 23040)
        gc.change(foreground=screen.white_pixel)
        window.fill_arc(gc, x + 8, y + 8, w - 16, h - 16, 0, 23040)
        gc.change(foreground=screen.black_pixel)
        window.fill_arc(gc, x + w // 2 - 8, y + h // 2 + 10, 16, 16, 0, 23040)
    image = window.get_image(0, 0, WIDTH, HEIGHT, X.ZPixmap, 0xFFFFFFFF).data
    stride = len(image) // HEIGHT
    want = {}
    for x, y, w, h in eyes:
        for shape, colour in (((x, y, w, h), screen.black_pixel), ((x + 8, y + 8, w - 16, h - 16), screen.white_pixel),
                              ((x + w // 2 - 8, y + h // 2 + 10, 16, 16), screen.black_pixel)):
            must, _ = FilledArc(shape + (0, 23040), True).pixels(WIDTH, HEIGHT)
            for p in must:
                want[p] = colour
    wrong = [(px, py) for py in range(HEIGHT) for px in range(WIDTH)
             if image[py * stride + px] != want.get((px, py), screen.white_pixel)]
    assert not wrong, wrong[:10]
    d.close()


def eyes_faults(width, rgb):
    """What is wrong with the top left 150 x 100 pixels as xeyes' two eyes
    (the window has no background of its own, so the root's weave shows
    around them): black and white only, each half holding one white eye of
    about the other's size (white runs of 10 pixels or more; the weave has
    none) with a black pupil inside it (a row running white, black, white)."""
    pixel = lambda x, y: rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
    faults = []
    colours = {pixel(x, y) for y in range(100) for x in range(150)}
    if not colours <= {b"\0\0\0", b"\xff\xff\xff"}:
        faults.append(("colours", sorted(colours)[:4]))
    whites = []
    for left in (0, 75):
        white, pupil = 0, False
        for y in range(100):
            row = [pixel(x, y) != b"\0\0\0" for x in range(left, left + 75)]
            runs = [(k, len(list(g))) for k, g in itertools.groupby(row)]
            white += sum(n for k, n in runs if k and n >= 10)
            pupil |= any(a[0] and a[1] >= 5 and not b[0] and 3 <= b[1] <= 20 and c[0] and c[1] >= 5
                         for a, b, c in zip(runs, runs[1:], runs[2:]))
        whites.append(white)
        if not pupil:
            faults.append(("pupil", left))
    if not (1500 < min(whites) and max(whites) < 1.15 * min(whites)):
        faults.append(("eyes", whites))
    return faults


@pytest.mark.parametrize("depth", DEPTHS)
def test_xeyes_draws_its_eyes_on_the_monitor(corvane, depth):
    config = DEFAULT_CONFIG if depth == 8 else depth_config(depth)
    server = corvane(config=config, env={"CORVANE_MONITOR": "monitor.png"})
    assert server.wait_for_log("Virtual resolution"), server.output()
    eyes = subprocess.Popen(["xeyes", "-display", server.display, "-geometry", "150x100+0+0", "-bw", "0", "-fg",
                             "black", "-bg", "white", "-outline", "black"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    try:
        faults = watch(server, eyes_faults, eyes)
        assert not faults, faults
        assert eyes.poll() is None, eyes.stderr.read()
    finally:
        eyes.kill()
        eyes.wait()


def face_faults(width, rgb, size):
    """What is wrong with the top left size x size pixels as xclock's analog
    face: white with black ink, tick marks around the rim at 12, 3, 6 and 9
    o'clock, hands meeting at the centre."""
    pixel = lambda x, y: rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
    black = lambda x, y: pixel(x, y) == b"\0\0\0"
    faults = []
    colours = {pixel(x, y) for y in range(size) for x in range(size)}
    if not colours <= {b"\0\0\0", b"\xff\xff\xff"}:
        faults.append(("colours", sorted(colours)[:4]))
    c = size // 2
    for name, (dx, dy) in {"12": (0, -1), "3": (1, 0), "6": (0, 1), "9": (-1, 0)}.items():
        if not any(black(c + dx * r + s * dy, c + dy * r + s * dx)
                   for r in range(int(size * 0.38), int(size * 0.5)) for s in (-1, 0, 1)):
            faults.append(("tick", name))
    if not any(black(c + dx, c + dy) for dx in range(-3, 4) for dy in range(-3, 4)):
        faults.append(("centre",))
    ink = sum(black(x, y) for y in range(size) for x in range(size))
    if not 200 < ink < size * size // 4:
        faults.append(("ink", ink))
    return faults


@pytest.mark.parametrize("depth", DEPTHS)
def test_xclock_draws_its_analog_face_on_the_monitor(corvane, depth):
    config = DEFAULT_CONFIG if depth == 8 else depth_config(depth)
    server = corvane(config=config, env={"CORVANE_MONITOR": "monitor.png"})
    assert server.wait_for_log("Virtual resolution"), server.output()
    clock = subprocess.Popen(["xclock", "-analog", "-norender", "-display", server.display, "-geometry",
                              "200x200+0+0", "-bw", "0", "-bg", "white", "-fg", "black", "-hd", "black",
                              "-hl", "black"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        faults = watch(server, lambda width, rgb: face_faults(width, rgb, 200), clock)
        assert not faults, faults
        assert clock.poll() is None, clock.stderr.read()
    finally:
        clock.kill()
        clock.wait()
