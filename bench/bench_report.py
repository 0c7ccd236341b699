"""Runs the benchmark suite and prints every figure beside its floor.

In-process figures come from corvane_bench (Google Benchmark; each names
its floor in its label); whole-server figures from x_wire_bench against a
banked and a linear server at 1024x768 started through the end-to-end
harness, and x11perf on each when it is installed.  Floors are measured in
the same run.  Usage: bench_report.py BUILD_DIR [benchmark program arguments]"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

from corvane_harness import DEFAULT_CONFIG, CorvaneServer  # noqa: E402
import font_work_latency  # noqa: E402

CONFIG = DEFAULT_CONFIG.replace('Modes "640x480"', 'Modes "1024x768"')
LINEAR = CONFIG.replace("    Clocks     25.175 40 65\n", "    Clocks     25.175 40 65\n    Option     \"linear\"\n")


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
    out = subprocess.run([os.path.join(build, "bench", "x_wire_bench"), str(server.port)] + figures,
                         capture_output=True, text=True, timeout=1800)
    if out.returncode != 0:
        print("x_wire_bench failed: %s" % out.stderr.strip())
    values = {}
    for line in out.stdout.splitlines():
        name, value, unit = line.split()
        values[name] = (float(value), unit)
    return values


X11PERF_TESTS = ["-rect1", "-rect10", "-rect100", "-seg10", "-putimage500", "-getimage500", "-noop"]
# Drawing figures also set banked beside linear (the banked screen's target:
# 1x1 fills at least 30% of the linear rate).
X11PERF_BANKED_VS_LINEAR = ["1x1 rectangle", "10x10 rectangle", "100x100 rectangle", "10-pixel line segment"]
X11PERF_LINE = re.compile(r"^\s*\d+ reps @\s+[\d.]+ msec \(\s*([\d.]+)/sec\): (.+)$")


def x11perf(server):
    """x11perf's rates by test title ("PutImage 500x500 square", ...), or
    None when it stopped."""
    result = subprocess.run(["x11perf", "-display", server.display, "-repeat", "1", "-time", "1"] + X11PERF_TESTS,
                            capture_output=True, text=True, timeout=600)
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


def x11perf_on_each_screen(work, x11perf_floors):
    """x11perf (when installed) on a fresh linear and banked server; the
    image figures beside the same floors as x_wire_bench's, the linear
    100x100 fill beside a memset of its bytes."""
    if shutil.which("x11perf") is None:
        print("x11perf not installed: skipped")
        return
    print("== x11perf (rates per second)")
    screens = {}
    for kind, config in (("linear", LINEAR), ("banked", CONFIG)):
        os.makedirs(os.path.join(work, "x11perf-" + kind))
        server = CorvaneServer(os.path.join(work, "x11perf-" + kind), config=config)
        try:
            server.wait_for_port()
            rates = x11perf(server)
        finally:
            server.stop()
        screens[kind] = rates or {}
        for title, rate in screens[kind].items():
            floor = x11perf_floors[kind].get(title)
            row("x11perf %s (%s)" % (title, kind), rate, "1/s", *(floor or (None, None)))
    for title in X11PERF_BANKED_VS_LINEAR:
        if title in screens["banked"] and title in screens["linear"]:
            row("x11perf %s banked/linear" % title, screens["banked"][title], "1/s", "the same on the linear screen",
                screens["linear"][title])


def whole_server(build, in_process_results):
    work = tempfile.mkdtemp(prefix="corvane-bench-")
    servers = []
    try:
        for kind, config in (("linear", LINEAR), ("banked", CONFIG)):
            os.makedirs(os.path.join(work, kind))
            server = CorvaneServer(os.path.join(work, kind), config=config)
            servers.append(server)
            server.wait_for_port()
        linear, banked = servers
        floors = wire(build, linear, ["floors"])
        lin = wire(build, linear, ["round-trip", "put-image", "get-image", "fill"])
        ban = wire(build, banked, ["put-image", "get-image", "fill", "windows"])
    finally:
        for server in servers:
            server.stop()
    print("== whole server (rates per second unless shown)")
    row("round-trip (linear)", lin["round-trip"][0], "1/s", "loopback echo", floors["floor-echo"][0])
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
    # A 100x100 fill at 8 bits per pixel is at best a memset of its 10000 bytes.
    memset = in_process_results.get("floor/memset/250000")
    if memset:
        x11perf_floors["linear"]["100x100 rectangle"] = ("memset 10000 B (from 250000)",
                                                       25 / seconds(memset))
    row("fill-1x1 (banked)", ban["fill-1x1"][0], "1/s", "fill-1x1 (linear)", lin["fill-1x1"][0])
    targets = {"map-each-of-20000-siblings": 2.0, "map-subwindows-of-100000": 1.0, "unmap-map-one-of-100000": 2.0,
               "raise-one-of-100000": 1.0, "move-one-of-100000": 1.0}
    for name, target in targets.items():
        value, unit = ban[name]
        row(name, value, unit, "target", target, higher_is_better=False)
    x11perf_on_each_screen(work, x11perf_floors)
    os.makedirs(os.path.join(work, "fonts"))
    server = CorvaneServer(os.path.join(work, "fonts"))
    try:
        server.wait_for_port()
        font_work_latency.report(server, row)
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
