"""The lit mesh of the surface benchmark: its grid, its light table and the
output commands that draw it."""


def mesh_rows(n):
    return [[(0.02 + 0.96 * i / (n - 1), 0.02 + 0.96 * j / (n - 1), 0.5) for i in range(n)] for j in range(n)]


def light_table(c):
    tid = c.new_id()
    c.call("CreateLookupTable", c.x.root, tid, 10)
    white = (1, 1.0, 1.0, 1.0)
    entries = [[(1,) + (0.0,) * 10, white], [(2, 0.3, -0.2, -0.9) + (0.0,) * 7, white]]
    c.call("SetTableEntries", tid, 1, len(entries), tail=c.lut_entries(10, entries))
    return tid


def lit_mesh_commands(c, rows):
    m, n = len(rows[0]), len(rows)
    return [c.output_command(29, "Hxx", 2),  # solid interiors
            c.output_command(32, "", tail=c.colour(1, 0.9, 0.6, 0.3)),
            c.output_command(34, "hxx", 3),  # diffuse reflection
            c.output_command(66, "HH", 2, 0, tail=c.card16s([1, 2])),
            c.output_command(96, "hHHHHBx", 1, m, n, 0, 0, 0,
                             tail=c.floats_of([v for row in rows for p in row for v in p]))]
