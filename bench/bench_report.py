"""Runs the benchmark suite and prints every figure beside its floor.

In-process figures come from corvane_bench (Google Benchmark; each names
its floor in its label); whole-server figures from x_wire_bench against a
banked and a linear server at 1024x768 started through the end-to-end
harness, and x11perf on each (and on linear screens at 16 and 32 bits per
pixel) when it is installed; an image through the image extension on a
linear server beside the core's PutImage and GetImage of it.  Floors are
measured in the same run.  Where the machine has two processors the
servers run on one and the clients on another (CORVANE_BENCH_PIN=0 leaves
them free).
Usage: bench_report.py BUILD_DIR [benchmark program arguments]"""

import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

from corvane_harness import DEFAULT_CONFIG, CorvaneServer  # noqa: E402
import font_work_latency  # noqa: E402
import pex_mesh_rate  # noqa: E402
import pex_polyline_rate  # noqa: E402
import xie_image_speed  # noqa: E402

CONFIG = DEFAULT_CONFIG.replace('Modes "640x480"', 'Modes "1024x768"')
LINEAR = CONFIG.replace("    Clocks     25.175 40 65\n", "    Clocks     25.175 40 65\n    Option     \"linear\"\n")
SCREENS = {"linear": LINEAR, "banked": CONFIG, "linear16": LINEAR.replace("Depth 8", "Depth 16"),
           "linear32": LINEAR.replace("Depth 8", "Depth 32")}

_CPUS = sorted(os.sched_getaffinity(0))
_PIN = os.environ.get("CORVANE_BENCH_PIN", "1") != "0" and len(_CPUS) > 1 and shutil.which("taskset")
SERVER_CPU, CLIENT_CPU = (_CPUS[-1], _CPUS[-2]) if _PIN else (None, None)


def start_server(work, kind, name=None):
    """A fresh server of the given kind, on the servers' processor."""
    os.makedirs(os.path.join(work, name or kind))
    server = CorvaneServer(os.path.join(work, name or kind), config=SCREENS[kind])
    server.wait_for_port()
    if SERVER_CPU is not None:
        os.sched_setaffinity(server.process.pid, {SERVER_CPU})
    return server


def client(command):
    """A client command run on the clients' processor."""
    return (["taskset", "-c", str(CLIENT_CPU)] if CLIENT_CPU is not None else []) + command


def row(name, value, unit, floor_name=None, floor=None, higher_is_better=True):
    if floor is None:
        print("%-36s %14.6g %-6s" % (name, value, unit))
        return
    ratio = value / floor if higher_is_better else floor / value
    print("%-36s %14.6g %-6s  floor %-28s %14.6g  ratio %6.1f%%" % (name, value, unit, floor_name, floor, ratio * 100))


def seconds(result):
    """A Google Benchmark result's time per iteration in seconds."""
    return result["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[result["time_unit"]]


def in_process(build, arguments):
    out = subprocess.run([os.path.join(build, "bench", "corvane_bench"), "--benchmark_format=json",
                          "--benchmark_min_time=0.5"] + arguments, capture_output=True, text=True,
                         check=True).stdout
    results = {b["name"]: b for b in json.loads(out)["benchmarks"]}
    print("== in process (time per iteration; the ratio is floor time / figure time)")
    for name, b in results.items():
        if name.startswith("floor/"):
            continue
        if b.get("run_type") == "aggregate":
            # A family's fitted growth (BigO) and the fit's error (RMS).
            if b.get("aggregate_name") == "BigO":
                print("%-36s %14.6g %-6s  growth %s" % (name, b["real_coefficient"], b["time_unit"], b["big_o"]))
            elif b.get("aggregate_name") == "RMS":
                print("%-36s %13.1f%%  of the fit" % (name, b["rms"] * 100))
            continue
        floor_name = b.get("label", "").replace("floor=", "")
        floor = results.get("floor/" + floor_name)
        if floor:
            row(name, b["real_time"], b["time_unit"], floor_name, floor["real_time"], higher_is_better=False)
            continue
        # A benchmark that times its floor itself reports the ratio as a
        # counter "<figure>_per_<floor>" (the rates Google Benchmark adds,
        # bytes_per_second and items_per_second, are not ratios).
        ratios = {k: v for k, v in b.items() if "_per_" in k and not k.endswith("_per_second")}
        for key, ratio in ratios.items():
            figure, floor_key = key.split("_per_", 1)
            print("%-36s %14.6g %-6s  floor %-28s %14s  ratio %6.1f%%" % (name, b["real_time"], b["time_unit"],
                                                                          floor_key, "(same run)", ratio * 100))
        if not ratios:
            row(name, b["real_time"], b["time_unit"])
    return results


def wire(build, server, figures):
    # The floors' peers run where the servers run.
    env = dict(os.environ, X_WIRE_BENCH_PEER_CPU=str(SERVER_CPU)) if SERVER_CPU is not None else None
    out = subprocess.run(client([os.path.join(build, "bench", "x_wire_bench"), str(server.port)] + figures),
                         capture_output=True, text=True, timeout=1800, env=env)
    if out.returncode != 0:
        print("x_wire_bench failed: %s" % out.stderr.strip())
    values = {}
    for line in out.stdout.splitlines():
        name, value, unit = line.split()
        values[name] = (float(value), unit)
    return values


X11PERF_TESTS = ["-rect1", "-rect10", "-rect100", "-seg10", "-circle100", "-fcircle100", "-wcircle100", "-copywinwin500",
                 "-f8text", "-tilerect100", "-srect100", "-putimage500", "-getimage500", "-noop"]
# The linear screens at 16 and 32 bits per pixel: the fills beside memset.
X11PERF_DEEP_TESTS = ["-rect100", "-tilerect100", "-srect100"]
# Drawing figures also set banked beside linear (the banked screen's target:
# at least 30% of the linear rate).
X11PERF_BANKED_VS_LINEAR = ["1x1 rectangle", "10x10 rectangle", "100x100 rectangle", "10-pixel line segment",
                            "100-pixel circle", "100-pixel solid circle", "100-pixel wide circle",
                            "Copy 500x500 from window to window", "Char in 70-char line (8x13)",
                            "100x100 tiled rectangle (4x4 tile)", "100x100 stippled rectangle (8x8 stipple)"]
X11PERF_FILLS = ["100x100 rectangle", "100x100 tiled rectangle (4x4 tile)", "100x100 stippled rectangle (8x8 stipple)"]
X11PERF_LINE = re.compile(r"^\s*\d+ reps @\s+[\d.]+ msec \(\s*([\d.]+)/sec\): (.+)$")


def x11perf(server, tests):
    """x11perf's rates by test title ("PutImage 500x500 square", ...), or
    None when it stopped."""
    result = subprocess.run(client(["x11perf", "-display", server.display, "-repeat", "1", "-time", "1"] + tests),
                            capture_output=True, text=True, timeout=900)
    if result.returncode != 0:
        reason = (result.stderr.strip().splitlines() or ["exit status %d" % result.returncode])[0]
        print("x11perf stopped: %s" % reason)
        return None
    rates = {}
    for line in result.stdout.splitlines():
        match = X11PERF_LINE.match(line)
        if match:
            rates[match.group(2).strip()] = float(match.group(1))
    return rates


def x11perf_on_each_screen(work, x11perf_floors, memset_seconds, box_rows_seconds):
    """x11perf (when installed) on a fresh server of each kind; the image
    figures beside the same floors as x_wire_bench's, the linear 100x100
    fills beside a memset of their rows at the screen's stride and beside a
    memset of their bytes in one run (at 8, 16 and 32 bits per pixel), the
    banked drawing beside the same on the linear screen."""
    if shutil.which("x11perf") is None:
        print("x11perf not installed: skipped")
        return
    print("== x11perf (rates per second)")
    fill_floors = {}
    for kind, bytes_per_pixel in (("linear", 1), ("linear16", 2), ("linear32", 4)):
        floors = []
        if box_rows_seconds.get(bytes_per_pixel):
            floors.append(("memset of its rows, stride", 1 / box_rows_seconds[bytes_per_pixel]))
        if memset_seconds:
            # Its bytes in one run, timed on 250000.
            bytes = 10000 * bytes_per_pixel
            floors.append(("memset %d B in one run" % bytes, 250000 / bytes / memset_seconds))
        fill_floors[kind] = {title: floors for title in X11PERF_FILLS}
    screens = {}
    for kind, tests in (("linear", X11PERF_TESTS), ("banked", X11PERF_TESTS), ("linear16", X11PERF_DEEP_TESTS),
                        ("linear32", X11PERF_DEEP_TESTS)):
        server = start_server(work, kind, "x11perf-" + kind)
        try:
            rates = x11perf(server, tests)
        finally:
            server.stop()
        screens[kind] = rates or {}
        for title, rate in screens[kind].items():
            for floor in fill_floors.get(kind, {}).get(title) or [x11perf_floors.get(kind, {}).get(title)]:
                row("x11perf %s (%s)" % (title, kind), rate, "1/s", *(floor or (None, None)))
    for title in X11PERF_BANKED_VS_LINEAR:
        if title in screens["banked"] and title in screens["linear"]:
            row("x11perf %s banked/linear" % title, screens["banked"][title], "1/s", "the same on the linear screen",
                screens["linear"][title])


ROUND_TRIP_PAIRS = 9


def whole_server(build, in_process_results):
    work = tempfile.mkdtemp(prefix="corvane-bench-")
    servers = []
    try:
        for kind in ("linear", "banked"):
            servers.append(start_server(work, kind))
        linear, banked = servers
        floors = wire(build, linear, ["floors"])
        lin = wire(build, linear, ["round-trip", "get-geometry", "fill-pipelined", "change-gc-pipelined", "put-image",
                                   "get-image", "fill"])
        ban = wire(build, banked, ["fill-pipelined", "change-gc-pipelined", "put-image", "get-image", "fill",
                                   "windows"])
        pairs = [wire(build, linear, ["echo", "get-geometry"]) for _ in range(ROUND_TRIP_PAIRS)]
    finally:
        for server in servers:
            server.stop()
    print("== whole server (rates per second unless shown)")
    row("round-trip (linear)", lin["round-trip"][0], "1/s", "loopback echo", floors["floor-echo"][0])
    row("get-geometry round trip (linear)", lin["get-geometry"][0], "1/s", "loopback echo", floors["floor-echo"][0])
    # A round trip swings with the host's scheduling: the echo and GetGeometry
    # timed in turn, their ratio's median and range.
    ratios = sorted(p["get-geometry"][0] / p["floor-echo"][0] for p in pairs)
    print("%-36s %14.3f %-6s  range %.3f-%.3f over %d pairs" % ("get-geometry / echo, median", statistics.median(ratios),
                                                                "", ratios[0], ratios[-1], len(ratios)))
    # Pipelined small requests: time per request beside the same bytes
    # streamed to a peer that only walks them; ChangeGC also as a rate
    # beside 4-byte messages streamed.
    for kind, values in (("linear", lin), ("banked", ban)):
        row("fill-1x1-pipelined (%s)" % kind, values["fill-1x1-pipelined"][0], "ns", "20-byte requests walked",
            floors["floor-walk-20B"][0], higher_is_better=False)
        row("change-gc-pipelined (%s)" % kind, 1e9 / values["change-gc-pipelined"][0], "1/s",
            "4-byte messages streamed", 1e9 / floors["floor-walk-4B"][0])
    row("put-image-500x500 (linear)", lin["put-image-500x500"][0], "1/s", "loopback stream + copy",
        floors["floor-stream-500x500"][0])
    row("get-image-500x500 (linear)", lin["get-image-500x500"][0], "1/s", "loopback reply + copy",
        floors["floor-source-500x500"][0])
    # The banked floor: the same socket traffic plus the copy through a 64
    # KiB window remapped per bank.
    window_seconds = in_process_results["floor/banked-copy/500x500"]["real_time"] * 1e-9
    x11perf_floors = {"linear": {}, "banked": {}}
    for name, stream, title in (("put-image-500x500", "floor-stream-500x500", "PutImage 500x500 square"),
                                ("get-image-500x500", "floor-source-500x500", "GetImage 500x500 square")):
        floor = 1 / (1 / floors[stream][0] + window_seconds)
        row(name + " (banked)", ban[name][0], "1/s", "socket + banked copy", floor)
        x11perf_floors["banked"][title] = ("socket + banked copy", floor)
    x11perf_floors["linear"]["PutImage 500x500 square"] = ("loopback stream + copy", floors["floor-stream-500x500"][0])
    x11perf_floors["linear"]["GetImage 500x500 square"] = ("loopback reply + copy", floors["floor-source-500x500"][0])
    memset = in_process_results.get("floor/memset/250000")
    row("fill-1x1 (banked)", ban["fill-1x1"][0], "1/s", "fill-1x1 (linear)", lin["fill-1x1"][0])
    targets = {"map-each-of-20000-siblings": 2.0, "map-subwindows-of-100000": 1.0, "unmap-map-one-of-100000": 2.0,
               "raise-one-of-100000": 1.0, "move-one-of-100000": 1.0}
    for name, target in targets.items():
        value, unit = ban[name]
        row(name, value, unit, "target", target, higher_is_better=False)
    box_rows = {pixel: seconds(in_process_results["floor/memset-box-rows/%d" % pixel])
                for pixel in (1, 2, 4) if "floor/memset-box-rows/%d" % pixel in in_process_results}
    x11perf_on_each_screen(work, x11perf_floors, seconds(memset) if memset else None, box_rows)
    os.makedirs(os.path.join(work, "fonts"))
    server = CorvaneServer(os.path.join(work, "fonts"))
    try:
        server.wait_for_port()
        font_work_latency.report(server, row)
    finally:
        server.stop()
    server = start_server(work, "linear", "pex")
    try:
        server.wait_for_port()
        pex_polyline_rate.report(server, row)
        pex_mesh_rate.report(server, row)
    finally:
        server.stop()
    server = start_server(work, "linear", "xie")
    try:
        xie_image_speed.report(server, row)
    finally:
        server.stop()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build", "release"))
    os.environ.setdefault("CORVANE_BIN", os.path.join(build, "corvane"))
    os.environ.setdefault("CORVANE_SOURCE", SOURCE)
    arguments = sys.argv[2:]
    results = in_process(build, arguments)
    if "floor/banked-copy/500x500" in results:
        whole_server(build, results)


if __name__ == "__main__":
    main()
