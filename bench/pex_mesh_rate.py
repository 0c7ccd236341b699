"""PEX surfaces against the core: a lit 100 x 100 QuadrilateralMesh (an
ambient and a directional light, diffuse reflection, flat shading) filling
most of a 1024x768 window, rendered repeatedly through RenderOutputCommands;
the floor is the core FillPoly of the same device triangles (computed by the
float32 pipeline model) into the same window on the same server in the same
run.  The figure is meshes per second beside the core's."""

from pex_device_model import Pipeline
from pex_mesh_wire import light_table, lit_mesh_commands, mesh_rows
from pex_polyline_rate import finish, request
from pex_wire import OPCODES, PexClient

REPEATS = 10
W, H = 1024, 768


def measure(server):
    """(PEX seconds, core seconds) for REPEATS meshes."""
    c = PexClient(server, timeout=600)
    x = c.x
    window = x.create_window(x.root, 0, 0, W, H, klass=1, values=[(0x2, 0)])
    x.call(8, 0, x.pack("I", window))
    rows = mesh_rows(100)
    rid = c.create_renderer(window, {"clearImage": 0})
    mask, body = c.renderer_values({"lightTable": light_table(c)})
    c.call("ChangeRenderer", rid, mask, tail=body)
    commands = lit_mesh_commands(c, rows)
    render = [request(x, c.major, OPCODES["RenderOutputCommands"],
                      c.body("RenderOutputCommands", rid, len(commands), tail=b"".join(commands)))
              for _ in range(REPEATS)]
    c.call("BeginRendering", rid, window)
    pex = finish(c, render)
    c.call("EndRendering", rid, 1)
    model = Pipeline(W, H)
    gc = x.new_id()
    x.call(55, 0, x.pack("IIII", gc, window, 0x4, 231))
    device = [[model.device(model.to_cc(p)) for p in row] for row in rows]
    triangles = []
    for j in range(1, len(device)):
        strip = [p for pair in zip(device[j - 1], device[j]) for p in pair]
        for k in range(2, len(strip)):
            tri = strip[k - 2:k + 1] + [strip[k - 2]]
            triangles.append(request(x, 69, 0, x.pack("IIBBxx", window, gc, 2, 0) +
                                     b"".join(x.pack("hh", *p) for p in tri)))
    core = finish(c, triangles * REPEATS)
    c.close()
    return pex, core


def report(server, row):
    pex, core = measure(server)
    print("== PEX surfaces (a lit 100 x 100 QuadrilateralMesh, 1024x768 linear; the floor is the core FillPoly of"
          " the same device triangles)")
    row("pex-lit-mesh-100x100 (linear)", REPEATS / pex, "1/s", "core FillPoly of the device triangles", REPEATS / core)
