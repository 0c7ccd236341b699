"""PEX structures through the real binary, for clients of both byte orders
with IEEE and DEC floats: every output command stored and fetched back
unchanged, malformed commands refused with one OutputCommand error, the
element pointer, labels, search and edits checked against a model, and
structure networks: references, cycles, long and doubling chains, the
network queries and the destruction of executed structures."""

import random

from pex_output_commands import MALFORMED, ROWS, build, every_output_command, malformed
from pex_wire import DEC, IEEE, Codec, PexClient, assert_clean_exit, every_form

BEGINNING, CURRENT, END = 0, 1, 2
INSERT, REPLACE = 0, 1
TOP_FIRST, BOTTOM_FIRST = 0, 1
LABEL, EXECUTE = 76, 75


def label(c, value):
    return c.output_command(LABEL, "i", value)


def execute(c, child):
    return c.output_command(EXECUTE, "I", child)


def line_width(c, width=1.0):
    return c.output_command(23, "F", width)


def ids_of(c, reply, count_at):
    count, = c.fields("I", reply, count_at)
    return [c.unpack("I", reply, 32 + 4 * i)[0] for i in range(count)]


def paths_of(c, reply):
    count, = c.fields("I", reply, 20)
    paths, at = [], 32
    for _ in range(count):
        n, = c.unpack("I", reply, at)
        paths.append([c.unpack("II", reply, at + 4 + 8 * i) for i in range(n)])
        at += 4 + 8 * n
    return paths


def test_every_output_command_comes_back_as_it_was_stored(server):
    native = PexClient(server)
    for c in every_form(server):
        child = c.create_structure()
        sid = c.create_structure()
        commands = every_output_command(c, child)
        c.store(sid, [command for _, command in commands])
        fetched = c.fetch(sid)
        assert len(fetched) == len(commands)
        for (name, sent), back in zip(commands, fetched):
            assert back == sent, name
        # The server holds the same values whatever form they came in (an
        # implementation-specific command's body is the client's bytes).
        for (name, sent), held in zip(every_output_command(native, child), native.fetch(sid)):
            assert held == sent or name == "Proprietary", name
        info = c.element_info(sid)
        assert [t for t, _ in info] == [row[1] for row in ROWS]
        assert [size for _, size in info] == [len(command) // 4 for _, command in commands]
        mode, pointer, count, size, refs = c.structure_info(sid)
        assert (mode, pointer, count, size, refs) == (INSERT, len(ROWS), len(ROWS), sum(s for _, s in info), 0)
        assert c.structure_info(child)[4] == 1
        # What was fetched stores again, and a copy gives the same commands.
        again = c.create_structure()
        c.store(again, fetched)
        assert c.fetch(again) == fetched
        copy = c.create_structure()
        c.call("CopyStructure", sid, copy)
        assert c.fetch(copy) == fetched
    assert_clean_exit(server)


def test_floats_come_back_in_the_format_the_fetch_names(server):
    dec, ieee = PexClient(server, b"B", DEC), PexClient(server, b"l", IEEE)
    sid = dec.create_structure()
    rows = [row for row in ROWS if row[0] in ("Polyline", "NurbSurface", "ExtFillAreaSet", "Text", "LineColour")]
    dec.store(sid, [build(dec, row) for row in rows])
    assert dec.fetch(sid, fp_format=IEEE) == [build(Codec(b"B", IEEE), row) for row in rows]
    assert ieee.fetch(sid) == [build(ieee, row) for row in rows]
    assert ieee.fetch(sid, fp_format=DEC) == [build(Codec(b"l", DEC), row) for row in rows]


def test_malformed_commands_answer_the_output_command_error(server):
    for c in every_form(server):
        sid = c.create_structure()
        c.store(sid, [label(c, 1)])
        before = c.fetch(sid)
        for row in MALFORMED:
            name, resource, oc_type, done = c.output_command_error(sid, [malformed(c, row)])
            assert (name, resource, oc_type, done) == ("OutputCommand", sid, row[1], 0), row[0]
            assert c.fetch(sid) == before, row[0]
            assert c.structure_info(sid)[1:3] == (1, 1), row[0]
    assert_clean_exit(server)


def test_a_count_beyond_the_commands_and_the_count_of_the_error(server):
    for c in every_form(server):
        sid = c.create_structure()
        assert c.output_command_error(sid, [label(c, 1)], count=2) == ("OutputCommand", sid, 0, 0)
        assert c.structure_info(sid)[2] == 0
        bad = c.output_command(4, "hxxI", 9, 0)
        # Insert mode: the commands before the bad one stay, counted.
        assert c.output_command_error(sid, [label(c, 1), label(c, 2), bad]) == ("OutputCommand", sid, 4, 2)
        assert c.structure_info(sid)[1:3] == (2, 2)
        # Replace mode counts the elements made anew, not those rebuilt in place.
        c.call("SetEditingMode", sid, REPLACE)
        c.call("SetElementPointer", sid, BEGINNING, 1)
        assert c.output_command_error(sid, [label(c, 5), line_width(c), bad]) == ("OutputCommand", sid, 4, 1)
        assert c.fetch(sid) == [label(c, 5), line_width(c)]
        # The pointer rests on the last element stored, which is alive.
        assert c.structure_info(sid)[1] == 2
        assert c.fetch(sid, (CURRENT, 0), (CURRENT, 0)) == [line_width(c)]
        assert c.error("StoreElements", 0x1234, 1, tail=label(c, 1)) == ("Structure", 0x1234)
        assert c.error("StoreElements", sid, 1, tail=execute(c, 0x999)) == ("Structure", 0x999)


def test_replace_mode_rebuilds_in_place_and_appends_past_the_end(server):
    c = PexClient(server)
    sid = c.create_structure()
    c.store(sid, [label(c, 1), label(c, 2), label(c, 3)])
    c.call("SetEditingMode", sid, REPLACE)
    c.call("SetElementPointer", sid, BEGINNING, 2)
    c.store(sid, [label(c, 20), label(c, 30)])
    assert c.fetch(sid) == [label(c, 1), label(c, 20), label(c, 30)]
    assert c.structure_info(sid)[1:3] == (3, 3)
    c.store(sid, [line_width(c), label(c, 4), label(c, 5)])
    assert c.fetch(sid) == [label(c, 1), label(c, 20), line_width(c), label(c, 4), label(c, 5)]
    assert c.structure_info(sid)[1] == 5
    # At pointer 0 the first command goes in front; the next replaces what
    # was the first element.
    c.call("SetElementPointer", sid, BEGINNING, 0)
    c.store(sid, [label(c, 0), label(c, 10)])
    assert c.fetch(sid)[:3] == [label(c, 0), label(c, 10), label(c, 20)]


class StructureModel:
    """What a structure should hold: its commands, the pointer and the mode."""

    def __init__(self):
        self.elements, self.pointer, self.mode = [], 0, INSERT

    def resolve(self, whence, offset):
        base = {BEGINNING: 0, CURRENT: self.pointer, END: len(self.elements)}[whence]
        return max(0, min(len(self.elements), base + offset))

    def range(self, a, b):
        a, b = sorted((self.resolve(*a), self.resolve(*b)))
        return max(a, 1), b

    def store(self, commands):
        at = self.pointer
        for command in commands:
            if self.mode == INSERT or at == 0:
                self.elements.insert(at, command)
                at += 1
            elif at > len(self.elements):
                self.elements.append(command)
                at = len(self.elements)
            else:
                self.elements[at - 1] = command
            self.pointer = at
            at += 1 if self.mode == REPLACE else 0

    def find_label(self, value, start):
        for p in range(max(start, 1), len(self.elements) + 1):
            if self.elements[p - 1][:2] == ("label", value):
                return p
        return None

    def delete(self, a, b):
        if a <= b:
            del self.elements[a - 1:b]
            self.pointer = a - 1


def test_structure_edits_against_a_model(server):
    rng = random.Random(50)
    c = PexClient(server)
    sid, model = c.create_structure(), StructureModel()

    def command(element):
        return label(c, element[1]) if element[0] == "label" else line_width(c, element[1])

    def random_element():
        return ("label", rng.randrange(4)) if rng.random() < 0.5 else ("width", float(rng.randrange(8)))

    def position():
        return rng.randrange(3), rng.randrange(-3, 8)

    for step in range(400):
        op = rng.randrange(9)
        if op < 3:
            elements = [random_element() for _ in range(rng.randrange(1, 4))]
            c.store(sid, [command(e) for e in elements])
            model.store(elements)
        elif op == 3:
            model.mode = rng.randrange(2)
            c.call("SetEditingMode", sid, model.mode)
        elif op == 4:
            p = position()
            c.call("SetElementPointer", sid, *p)
            model.pointer = model.resolve(*p)
        elif op == 5:
            a, b = position(), position()
            c.call("DeleteElements", sid, *a, *b)
            model.delete(*model.range(a, b))
        elif op == 6:
            p, value = position(), rng.randrange(4)
            at = model.resolve(*p)
            found = model.find_label(value, at + 1)
            if found is None:
                assert c.error("DeleteElementsToLabel", sid, *p, value) == ("Label", 0)
            else:
                c.call("DeleteElementsToLabel", sid, *p, value)
                model.delete(at + 1, found - 1)
                model.pointer = at
        elif op == 7:
            value, offset = rng.randrange(4), rng.randrange(-4, 4)
            found = model.find_label(value, model.pointer + 1)
            if found is None:
                assert c.error("SetElementPointerAtLabel", sid, value, offset) == ("Label", 0)
            else:
                c.call("SetElementPointerAtLabel", sid, value, offset)
                model.pointer = max(0, min(len(model.elements), found + offset))
        else:
            a, b, p = position(), position(), position()
            c.call("CopyElements", sid, *a, *b, sid, *p)
            first, last = model.range(a, b)
            at = model.resolve(*p)
            copied = model.elements[first - 1:last] if first <= last else []
            model.elements[at:at] = copied
            if copied:
                model.pointer = at + len(copied)
        assert c.fetch(sid) == [command(e) for e in model.elements], step
        assert c.structure_info(sid)[:3] == (model.mode, model.pointer, len(model.elements)), step


def test_element_pointer_positions_clamp_in_64_bits(server):
    for c in every_form(server):
        sid = c.create_structure()
        c.store(sid, [label(c, i) for i in range(3)])
        for whence, offset, pointer in [(END, 5, 3), (BEGINNING, -2, 0), (CURRENT, 0x7FFFFFFF, 3),
                                        (CURRENT, 0x7FFFFFFF, 3), (END, -0x80000000, 0), (CURRENT, -0x80000000, 0),
                                        (BEGINNING, 2, 2)]:
            c.call("SetElementPointer", sid, whence, offset)
            assert c.structure_info(sid)[1] == pointer
        assert c.error("SetElementPointer", sid, 3, 0) == ("BadValue", 0)
        assert c.error("SetEditingMode", sid, 2) == ("BadValue", 0)
        assert c.element_info(sid, (BEGINNING, 0), (BEGINNING, 0)) == []
        assert c.fetch(sid, (END, 0), (BEGINNING, 3)) == [label(c, 2)]
        c.call("SetElementPointer", sid, BEGINNING, 0)
        c.call("SetElementPointerAtLabel", sid, 1, -9)
        assert c.structure_info(sid)[1] == 0


def test_element_search(server):
    for c in every_form(server):
        sid, child = c.create_structure(), c.create_structure()
        c.store(sid, [label(c, 1), execute(c, child), line_width(c), label(c, 2)])

        def search(position, direction, include, exclude):
            tail = c.card16s(include) + c.card16s(exclude)
            reply = c.call("ElementSearch", sid, *position, direction, len(include), len(exclude), tail=tail)
            return c.fields("HxxI", reply)

        found, not_found = 2, 1
        assert search((BEGINNING, 1), 1, [0], []) == (found, 1)
        assert search((BEGINNING, 0), 0, [0], []) == (found, 0)
        assert search((BEGINNING, 1), 0, [0], [76]) == (found, 2)
        assert search((BEGINNING, 1), 0, [0], [76, 75]) == (found, 3)
        assert search((BEGINNING, 0), 0, [23, 75, 76], [76]) == (found, 2)
        assert search((END, 0), 1, [75], []) == (found, 2)
        assert search((BEGINNING, 3), 0, [75], []) == (not_found, 0)
        assert search((BEGINNING, 0), 0, [0], [0]) == (not_found, 0)
        assert c.error("ElementSearch", sid, 0, 0, 0, 3, 0, tail=c.card16s([1])) == ("BadLength", 0)


def test_delete_labels_and_copy_structure(server):
    c = PexClient(server)
    sid = c.create_structure()
    c.store(sid, [label(c, 1), line_width(c), label(c, 2), line_width(c, 2.0), label(c, 3)])
    c.call("SetElementPointer", sid, BEGINNING, 0)
    c.call("DeleteBetweenLabels", sid, 1, 3)
    assert c.fetch(sid) == [label(c, 1), label(c, 3)]
    assert c.structure_info(sid)[1] == 1
    c.call("DeleteElementsToLabel", sid, BEGINNING, 1, 3)  # the label follows: nothing goes
    assert len(c.fetch(sid)) == 2
    assert c.error("DeleteBetweenLabels", sid, 9, 3) == ("Label", 0)
    other = c.create_structure()
    c.store(other, [line_width(c)])
    c.call("SetEditingMode", sid, REPLACE)
    c.call("CopyStructure", sid, other)
    assert c.fetch(other) == c.fetch(sid)
    assert c.structure_info(other)[:3] == (REPLACE, 1, 2)
    c.call("CopyStructure", sid, sid)
    assert c.structure_info(sid)[:3] == (REPLACE, 1, 2)
    c.call("CopyElements", sid, BEGINNING, 1, END, 0, sid, BEGINNING, 0)
    assert c.fetch(sid) == [label(c, 1), label(c, 3)] * 2
    assert c.structure_info(sid)[1] == 2
    c.call("DestroyStructures", 2, tail=c.card32s([sid, other]))
    assert c.error("GetStructureInfo", sid, 0) == ("Structure", sid)
    assert c.error("DestroyStructures", 2, tail=c.card32s([0x77])) == ("BadLength", 0)


def test_references_and_the_network_queries(server):
    for c in every_form(server):
        a, b, e, x = (c.create_structure() for _ in range(4))
        c.store(a, [label(c, 1), execute(c, b), execute(c, b)])
        c.store(b, [execute(c, e)])
        c.store(x, [execute(c, e)])
        ancestors = paths_of(c, c.call("GetAncestors", b, BOTTOM_FIRST, 0))
        assert ancestors == [[(b, 0), (a, 2)], [(b, 0), (a, 3)]]
        assert paths_of(c, c.call("GetAncestors", e, TOP_FIRST, 0)) == [[(x, 1), (e, 0)], [(a, 2), (b, 1), (e, 0)],
                                                                       [(a, 3), (b, 1), (e, 0)]]
        assert paths_of(c, c.call("GetAncestors", e, TOP_FIRST, 1)) == [[(x, 1)], [(a, 2)], [(a, 3)]]
        assert paths_of(c, c.call("GetAncestors", e, TOP_FIRST, 2)) == [[(x, 1), (e, 0)], [(a, 2), (b, 1)], [(a, 3), (b, 1)]]
        # Cut to the top entries, the two paths through b are one.
        c.store(x, [execute(c, b)])
        assert paths_of(c, c.call("GetAncestors", e, TOP_FIRST, 1)) == [[(x, 1)], [(x, 2)], [(a, 2)], [(a, 3)]]
        assert paths_of(c, c.call("GetAncestors", e, BOTTOM_FIRST, 2)) == [[(e, 0), (x, 1)], [(e, 0), (b, 1)]]
        c.call("DeleteElements", x, END, 0, END, 0)
        assert paths_of(c, c.call("GetDescendants", a, TOP_FIRST, 1)) == [[(a, 2)], [(a, 3)]]
        assert paths_of(c, c.call("GetDescendants", a, BOTTOM_FIRST, 1)) == [[(e, 0)]]
        assert paths_of(c, c.call("GetDescendants", a, BOTTOM_FIRST, 0)) == [[(e, 0), (b, 1), (a, 2)],
                                                                            [(e, 0), (b, 1), (a, 3)]]
        network = lambda s, which: ids_of(c, c.call("GetStructuresInNetwork", s, which), 16)
        assert network(a, 0) == [a, b, e]
        assert network(a, 1) == [a, b]  # e is reached from x too
        assert network(b, 1) == []
        assert network(x, 0) == [x, e]
        # Deleting one of the two elements leaves one parent entry.
        c.call("DeleteElements", a, BEGINNING, 2, BEGINNING, 2)
        assert paths_of(c, c.call("GetAncestors", b, BOTTOM_FIRST, 0)) == [[(b, 0), (a, 2)]]
        assert c.error("GetAncestors", b, 2, 0) == ("BadValue", 2)
        assert c.error("GetDescendants", 0x4321, 0, 0) == ("Structure", 0x4321)


def test_destroying_an_executed_structure_takes_it_out_of_its_parents(server):
    for c in every_form(server):
        parent, child = c.create_structure(), c.create_structure()
        c.store(parent, [label(c, 1), execute(c, child), label(c, 2), execute(c, child), label(c, 3)])
        c.call("SetElementPointer", parent, BEGINNING, 4)
        c.call("DestroyStructures", 1, tail=c.card32s([child]))
        assert c.fetch(parent) == [label(c, 1), label(c, 2), label(c, 3)]
        assert c.structure_info(parent)[1:] == (2, 3, 6, 0)
        assert paths_of(c, c.call("GetDescendants", parent, TOP_FIRST, 0)) == [[(parent, 0)]]


def test_change_structure_refs(server):
    for c in every_form(server):
        p, q, old, new = (c.create_structure() for _ in range(4))
        c.store(p, [execute(c, old), execute(c, old)])
        c.store(q, [execute(c, old)])
        c.call("ChangeStructureRefs", old, old)
        assert c.fetch(p) == [execute(c, old)] * 2
        c.call("ChangeStructureRefs", old, new)
        assert c.fetch(p) == [execute(c, new)] * 2 and c.fetch(q) == [execute(c, new)]
        assert c.structure_info(old)[4] == 0 and c.structure_info(new)[4] == 1
        assert paths_of(c, c.call("GetAncestors", new, BOTTOM_FIRST, 1)) == [[(new, 0)]]
        assert len(paths_of(c, c.call("GetAncestors", new, TOP_FIRST, 0))) == 3
        # A change that would make new execute itself is refused as a whole.
        c.store(new, [execute(c, old)])
        assert c.error("ChangeStructureRefs", old, new) == ("BadMatch", 0)
        assert c.fetch(new) == [execute(c, old)]


def test_cycles_are_refused_everywhere(server):
    for c in every_form(server):
        a, b, d = (c.create_structure() for _ in range(3))
        assert c.output_command_error(a, [execute(c, a)]) == ("OutputCommand", a, EXECUTE, 0)
        c.store(a, [execute(c, b)])
        c.store(b, [execute(c, d)])
        assert c.output_command_error(d, [label(c, 1), execute(c, a)]) == ("OutputCommand", d, EXECUTE, 1)
        # Copies: of an element that executes d into d, of a structure that reaches d into d.
        assert c.error("CopyElements", b, BEGINNING, 1, BEGINNING, 1, d, END, 0) == ("BadMatch", 0)
        assert c.error("CopyStructure", a, d) == ("BadMatch", 0)
        assert c.fetch(d) == [label(c, 1)]
        # Replace in place: the element keeps its old child.
        c.call("SetEditingMode", b, REPLACE)
        c.call("SetElementPointer", b, BEGINNING, 1)
        assert c.output_command_error(b, [execute(c, a)]) == ("OutputCommand", b, EXECUTE, 0)
        assert c.fetch(b) == [execute(c, d)]
        assert c.error("ChangeStructureRefs", d, a) == ("BadMatch", 0)
    assert_clean_exit(server)


def test_long_chains_stop_at_the_depth_limit(server):
    c = PexClient(server)
    depth = 1024
    chain = [c.new_id() for _ in range(depth + 1)]
    for sid in chain:
        c.send("CreateStructure", sid)
    for parent, child in zip(chain[:depth - 1], chain[1:depth]):
        c.send("StoreElements", parent, 1, tail=execute(c, child))
    assert c.call("GetStructureInfo", chain[depth - 2], 0)
    # The 1024th structure below the top is the last a path may hold.
    assert c.output_command_error(chain[depth - 1], [execute(c, chain[depth])])[0] == "OutputCommand"
    assert len(ids_of(c, c.call("GetStructuresInNetwork", chain[0], 0), 16)) == depth
    assert paths_of(c, c.call("GetDescendants", chain[0], BOTTOM_FIRST, 1)) == [[(chain[depth - 1], 0)]]
    assert len(paths_of(c, c.call("GetAncestors", chain[depth - 1], TOP_FIRST, 0))[0]) == depth
    assert_clean_exit(server)


def test_a_doubling_chain_costs_its_links_not_its_paths(server):
    c = PexClient(server)
    levels = 48
    chain = [c.create_structure() for _ in range(levels + 1)]
    for parent, child in zip(chain, chain[1:]):
        c.send("StoreElements", parent, 2, tail=execute(c, child) * 2)
    assert ids_of(c, c.call("GetStructuresInNetwork", chain[0], 1), 16) == chain
    assert paths_of(c, c.call("GetAncestors", chain[-1], BOTTOM_FIRST, 1)) == [[(chain[-1], 0)]]
    assert paths_of(c, c.call("GetDescendants", chain[-2], BOTTOM_FIRST, 0)) == [[(chain[-1], 0), (chain[-2], 1)],
                                                                                [(chain[-1], 0), (chain[-2], 2)]]
    # 2^48 paths: the queries that would list them stop at their bound.
    assert c.error("GetDescendants", chain[0], TOP_FIRST, 0) == ("BadAlloc", 0)
    assert c.error("GetAncestors", chain[-1], TOP_FIRST, 1) == ("BadAlloc", 0)
    c.call("CopyStructure", chain[0], c.create_structure())
    c.call("DestroyStructures", 1, tail=c.card32s([chain[levels // 2]]))
    assert c.structure_info(chain[levels // 2 - 1])[2] == 0
    assert_clean_exit(server)
