"""Conversion for byte-swapped and DEC-float clients, as a differential table:
every PEX request the server serves is sent by a native client, a swapped
one, a DEC one and a swapped DEC one, and each must get the same replies once
its own form is decoded, and leave the same state behind as a native client
reads it; malformed requests must be refused with the same error in every
form.  No request served here draws, so there are no pixels to compare."""

import pytest

from pex_output_commands import ROWS, build, every_output_command
from pex_wire import DEC, FORM_IDS, FORMS, IEEE, Codec, PexClient, PexError, assert_clean_exit
from test_pex_tables_and_contexts import MATRIX_A, PC_CHANGES, SAMPLES

PC_ALL = (0xFFFFFFFF, 0xFFFFFFFF, 0)
TEXT_FONT, PATTERN = 7, 6


# --- Decoding replies in the client's own form ---------------------------

def card_list(c, reply, code, count_at, data_at=32):
    count, = c.fields("I", reply, count_at)
    return list(c.unpack("%d%s" % (count, code), reply, data_at)) if count else []


def enumerated_lists(c, reply, item_mask):
    lists, = c.fields("I", reply)
    at, result = 32, []
    for _ in range(lists):
        count, = c.unpack("I", reply, at)
        at += 4
        if item_mask == 1:
            result.append(list(c.unpack("%dH" % count, reply, at)) if count else [])
            at += (2 * count + 3) // 4 * 4
        elif item_mask in (2, 3):
            # Mnemonics: a 16-bit length and the characters (after a 16-bit
            # value in format 3), each item padded to 4 bytes.
            head = 4 if item_mask == 3 else 2
            items = []
            for _ in range(count):
                value, = c.unpack("H", reply, at) if item_mask == 3 else (None,)
                length, = c.unpack("H", reply, at + head - 2)
                items.append((value, reply[at + head:at + head + length]))
                at += (head + length + 3) // 4 * 4
            result.append(items)
        else:
            result.append(count)
    return result


def imp_dep_values(c, reply, names):
    return [c.unpack("F" if 23 <= name <= 34 else "I", reply, 32 + 4 * i)[0] for i, name in enumerate(names)]


def font_infos(c, reply, at, count):
    infos = []
    for _ in range(count):
        info, at = c.font_info(reply, at)
        infos.append(info)
    return infos, at


def fonts_with_info(c, reply):
    count, = c.fields("I", reply)
    names, at = c.names(reply, count, 32)
    infos, = c.unpack("I", reply, at)
    return names, font_infos(c, reply, at + 4, infos)[0]


def extents(c, reply):
    words, = c.fields("I", reply, 4)
    return [c.unpack("6F", reply, 32 + 24 * i) for i in range(words // 6)]


def targets(c, reply):
    words, = c.fields("I", reply, 4)
    return [c.unpack("BxHI", reply, 32 + 8 * i) for i in range(words // 2)]


def lut_entries(c, reply, type_at, count_at):
    table_type, = c.fields("H", reply, type_at)
    count, = c.fields("I", reply, count_at)
    entries, end = c.read_lut_entries(table_type, reply, count, 32)
    assert end == len(reply)
    return table_type, entries


def one_entry(c, reply):
    status, table_type = c.fields("HH", reply)
    return status, table_type, c.read_lut_entry(table_type, reply, 32)[0]


def predefined(c, table_type):
    def read(reply):
        count, = c.fields("I", reply, 12)
        return c.read_lut_entries(table_type, reply, count, 32)[0]
    return read


def pc_values(c, mask):
    def read(reply):
        values, end = c.read_pc_values(mask, reply, 32)
        assert end == len(reply)
        return values
    return read


def element_refs(c, reply):
    paths, = c.fields("I", reply, 20)
    at, result = 32, []
    for _ in range(paths):
        count, = c.unpack("I", reply, at)
        result.append([c.unpack("Ii", reply, at + 4 + 8 * i) for i in range(count)])
        at += 4 + 8 * count
    return result


class Transcript:
    """Everything one client hears, decoded in its own form: a reply's
    values, the error of a refused request, or None for a request without
    a reply (checked by a round trip).  The resource ids the client made
    are written as their order of making, so clients compare."""

    def __init__(self, c):
        self.c, self.lines, self.ids = c, [], {}
        make = c.new_id

        def new_id():
            rid = make()
            self.ids[rid] = "id%d" % len(self.ids)
            return rid
        c.new_id = new_id

    def normalised(self):
        def norm(v):
            if isinstance(v, bool):
                return v
            if isinstance(v, int):
                return self.ids.get(v, v)
            if isinstance(v, (list, tuple)):
                return type(v)(norm(x) for x in v)
            if isinstance(v, dict):
                return {k: norm(x) for k, x in v.items()}
            return v
        return norm(self.lines)

    def __call__(self, name, *values, tail=b"", read=None, length=None, fp_format=None):
        try:
            reply = self.c.call(name, *values, tail=tail, length=length, fp_format=fp_format)
        except PexError as e:
            self.lines.append((name, "error", e.name, e.value))
            return None
        assert read or reply is None, "%s needs a reader for its reply" % name
        self.lines.append((name, read(reply) if read else reply))
        return reply

    def note(self, what, value):
        self.lines.append((what, value))


# --- The scenarios: one per protocol area ---------------------------------

def front_door(t, c, native):
    root = c.x.root
    t("GetExtensionInfo", 5, 1, read=lambda r: (c.fields("HHIII", r), r[32:32 + c.fields("I", r, 16)[0]]))
    for item_mask in (0, 1, 2, 3, 4):
        t("GetEnumeratedTypeInfo", root, item_mask, 5, tail=c.card16s([1, 2, 3, 7, 15]),
          read=lambda r, m=item_mask: enumerated_lists(c, r, m))
    t("GetEnumeratedTypeInfo", root, 3, 2, tail=c.card16s([2, 99]), read=lambda r: enumerated_lists(c, r, 3))
    names = list(range(1, 35))
    t("GetImpDepConstants", root, len(names), tail=c.card16s(names), read=lambda r: imp_dep_values(c, r, names))
    t("GetImpDepConstants", root, 3, tail=c.card16s([22, 23, 35]))
    t("MatchRendererTargets", root, 24, 0, 0, 4, read=lambda r: targets(c, r))
    t("MatchRendererTargets", root, 0, 1, 0, 0xFFFF, read=lambda r: targets(c, r))
    t("EscapeWithReply", 1)
    # SetEchoColor names its own float format: the renderer is looked up
    # only after the colour was read in that format.
    for fmt, colour in ((IEEE, c.colour(1, 0.5, 0.25, 1.0)), (DEC, c.colour(1, 0.5, 0.25, 1.0)),
                        (3, c.colour(0, 4)), (IEEE, c.colour(6, 1, 2, 3))):
        t("Escape", 1, tail=c.pack("HxxI", fmt, 0x2345) + colour)
    t("Escape", 7, tail=bytes(8))


def fonts(t, c, native):
    fid = c.new_id()
    t("OpenFont", fid, 5, tail=b"roman")
    t("QueryFont", fid, read=lambda r: c.font_info(r, 32)[0])
    t("ListFonts", 50, 1, tail=b"*", read=lambda r: c.names(r, c.fields("I", r)[0], 32)[0])
    t("ListFontsWithInfo", 50, 7, tail=b"roman_*", read=lambda r: fonts_with_info(c, r))
    table = c.new_id()
    t("CreateLookupTable", c.x.root, table, TEXT_FONT)
    t("SetTableEntries", table, 1, 1, tail=c.lut_entries(TEXT_FONT, [[[fid]]]))
    strings = c.text_strings([[c.mono_encoding(b"Hello"), c.mono_encoding([0x41, 0x42, 0x43], width=1)],
                              [c.mono_encoding([0x57, 0x21], width=2)], []])
    for path in (0, 1, 2, 3):
        t("QueryTextExtents", path, 1, table, 1.5, 0.25, 2.0, 1, 2, 3, tail=strings, read=lambda r: extents(c, r))
    t("CloseFont", fid)
    t("QueryFont", fid)


def lookup_tables(t, c, native):
    for table_type in range(1, 13):
        table = c.new_id()
        t("CreateLookupTable", c.x.root, table, table_type)
        t("GetTableInfo", c.x.root, table_type, read=lambda r: c.fields("xxHHHH", r))
        t("GetPredefinedEntries", c.x.root, table_type, 0, 3, read=predefined(c, table_type))
        sample = SAMPLES.get(table_type)
        if table_type == PATTERN:
            values = [[(1, 2, 1), [(0.5, 0.25, 1.0), (1.0, 0.0, 0.5)]], [(0, 1, 3), [(1,), (2,), (3,)]]]
        elif table_type == TEXT_FONT:
            values = None
        else:
            values = [sample[0], sample[0]]
        if values:
            t("SetTableEntries", table, 2, 2, tail=c.lut_entries(table_type, values))
        t("GetDefinedIndices", table, read=lambda r: card_list(c, r, "H", 8))
        for value_type in (0, 1):
            t("GetTableEntry", value_type, table, 2, read=lambda r: one_entry(c, r))
            t("GetTableEntries", value_type, table, 1, 3, read=lambda r: lut_entries(c, r, 8, 12))
        # What the client set, as a native client reads it.
        t.note("native view", lut_entries(native, native.call("GetTableEntries", 0, table, 1, 3), 8, 12))
        copy = c.new_id()
        t("CreateLookupTable", c.x.root, copy, table_type)
        t("CopyLookupTable", table, copy)
        t("DeleteTableEntries", table, 2, 1)
        t("GetTableEntries", 0, copy, 1, 3, read=lambda r: lut_entries(c, r, 8, 12))
        t("GetTableEntries", 0, table, 1, 3, read=lambda r: lut_entries(c, r, 8, 12))
        t("FreeLookupTable", copy)
        t("GetTableInfo", c.x.root, 13)


def pipeline_contexts(t, c, native):
    mask, values = c.pc_values(PC_CHANGES)
    pc, other = c.new_id(), c.new_id()
    t("CreatePipelineContext", pc, *mask, tail=values)
    t("GetPipelineContext", pc, *PC_ALL, read=pc_values(c, PC_ALL))
    t.note("native view", pc_values(native, PC_ALL)(native.call("GetPipelineContext", pc, *PC_ALL)))
    for subset in ((0x00FF00FF, 0x80000000, 0), (0x10000004, 0x00A20000, 0)):
        t("GetPipelineContext", pc, *subset, read=pc_values(c, subset))
    change_mask, change = c.pc_values({"markerColour": (0, 3), "localMat": MATRIX_A, "lightState": [2],
                                       "psc": (3, 1, 4, 5), "modelClipVolume": []})
    t("CreatePipelineContext", other, 0, 0, 0)
    t("ChangePipelineContext", other, *change_mask, tail=change)
    t("CopyPipelineContext", pc, other, 0x0000F000, 0x1, 0)
    t("GetPipelineContext", other, *PC_ALL, read=pc_values(c, PC_ALL))
    t("FreePipelineContext", other)
    t("GetPipelineContext", other, *PC_ALL)


def name_sets(t, c, native):
    ns, other = c.new_id(), c.new_id()
    t("CreateNameSet", ns)
    for action, names in ((0, [1, 5, 300, 5, 0xFFFFFFFF]), (1, [5]), (0, list(range(20, 60)))):
        t("ChangeNameSet", ns, action, tail=c.card32s(names))
        t("GetNameSet", ns, read=lambda r: card_list(c, r, "I", 8))
    t.note("native view", card_list(native, native.call("GetNameSet", ns), "I", 8))
    t("CreateNameSet", other)
    t("CopyNameSet", ns, other)
    t("ChangeNameSet", other, 2, tail=c.card32s([7, 3]))
    t("GetNameSet", other, read=lambda r: card_list(c, r, "I", 8))
    t("FreeNameSet", ns)
    t("GetNameSet", ns)


def structures(t, c, native):
    child, sid, top = c.new_id(), c.new_id(), c.new_id()
    for s in (child, sid, top):
        t("CreateStructure", s)
    commands = every_output_command(c, child)
    t("StoreElements", sid, len(commands), tail=b"".join(command for _, command in commands))
    sent = [command for _, command in commands]
    t("FetchElements", sid, 0, 0, 2, 0, read=lambda r: c.split_commands(r[32:], c.fields("I", r)[0]) == sent)
    other_floats = Codec(b"l" if c.prefix == "<" else b"B", DEC if c.floats == IEEE else IEEE)
    t("FetchElements", sid, 0, 0, 2, 0, fp_format=other_floats.floats,
      read=lambda r: c.split_commands(r[32:], c.fields("I", r)[0]) == [
          build(other_floats, row, child) for row in ROWS])
    # The server holds what a native client would have stored.
    native_view = native.fetch(sid)
    t.note("native view", [held == build(native, row, child) or row[0] == "Proprietary"
                           for row, held in zip(ROWS, native_view)])
    t("GetStructureInfo", sid, 0x7F, read=lambda r: c.fields("HxxIIIH", r))
    t("GetElementInfo", sid, 0, 3, 0, 40, read=lambda r: [c.unpack("HH", r, 32 + 4 * i)
                                                           for i in range(c.fields("I", r)[0])])
    t("StoreElements", top, 1, tail=build(c, ("Execute", 75, "I", None, lambda _: b""), sid))
    t("GetStructuresInNetwork", top, 0, read=lambda r: card_list(c, r, "I", 16))
    t("GetStructuresInNetwork", top, 1, read=lambda r: card_list(c, r, "I", 16))
    t("GetAncestors", child, 0, 0, read=lambda r: element_refs(c, r))
    t("GetDescendants", top, 1, 2, read=lambda r: element_refs(c, r))
    t("SetElementPointer", sid, 0, 2)
    t("StoreElements", sid, 2, tail=c.output_command(76, "i", 0x11) + c.output_command(76, "i", 0x22))
    t("SetEditingMode", sid, 1)
    t("SetElementPointer", sid, 0, 5)
    t("SetElementPointerAtLabel", sid, 0x11, 1)
    t("GetStructureInfo", sid, 0x7F, read=lambda r: c.fields("HxxIIIH", r))
    t("SetEditingMode", sid, 0)
    for included, excluded in (([76, 85, 23], [1, 2]), ([0], [76]), ([], [])):
        for direction in (0, 1):
            tail = c.card16s(included) + c.card16s(excluded)
            t("ElementSearch", sid, 0, 30, direction, len(included), len(excluded), tail=tail,
              read=lambda r: c.fields("Hxxi", r))
    t("DeleteBetweenLabels", sid, 0x11, 0x22)
    t("DeleteElementsToLabel", sid, 0, 1, 0x22)
    t("DeleteElements", sid, 0, 5, 0, 6)
    t("GetStructureInfo", sid, 0x7F, read=lambda r: c.fields("HxxIIIH", r))
    t("CopyElements", sid, 0, 1, 0, 4, child, 2, 0)
    copy, other = c.new_id(), c.new_id()
    t("CreateStructure", other)
    t("CopyStructure", sid, copy)
    t("ChangeStructureRefs", child, other)
    t("GetElementInfo", copy, 0, 0, 2, 0, read=lambda r: [c.unpack("HH", r, 32 + 4 * i)
                                                            for i in range(c.fields("I", r)[0])])
    t("GetElementInfo", other, 0, 0, 2, 0, read=lambda r: c.fields("I", r))
    t("DestroyStructures", 4, tail=c.card32s([top, sid, child, copy]))
    t("GetStructureInfo", sid, 0x7F)


# --- Malformed requests ----------------------------------------------------

class Resources:
    """What the malformed requests name: a structure, a name set, tables
    of four types, a pipeline context and a font."""

    def __init__(self, c):
        self.sid, self.ns, self.pc, self.font = c.new_id(), c.new_id(), c.new_id(), c.new_id()
        c.call("CreateStructure", self.sid)
        c.call("CreateNameSet", self.ns)
        c.call("CreatePipelineContext", self.pc, 0, 0, 0)
        c.open_font("roman", self.font)
        self.tables = {}
        for table_type in (1, 7, 8, 9):
            self.tables[table_type] = c.new_id()
            c.call("CreateLookupTable", c.x.root, self.tables[table_type], table_type)
        c.call("SetTableEntries", self.tables[7], 1, 1, tail=c.lut_entries(7, [[[self.font]]]))


def qte(c, r, path=0, table=None, strings=1, tail=b""):
    table = r.tables[7] if table is None else table
    return "QueryTextExtents", (path, 1, table, 1.0, 0.0, 1.0, 0, 0, strings), tail


def pc_list(c, r, values):
    mask, body = c.pc_values(values)
    return "ChangePipelineContext", (r.pc,) + mask, body


def entries(c, r, table_type, count, body, start=1):
    return "SetTableEntries", (r.tables[table_type], start, count), body


HUGE = 0xFFFFFFFF
def wide(c):
    """A mono encoding of width 3, which has no character size."""
    return c.pack("HBBxxH", 1, 3, 0, 2) + b"abcdefgh"

# (what, request(c, r) -> (name, values, tail) or with a length, expected
# (error, value) where a value "sid", "ns", ... names a resource of r).
MALFORMED_REQUESTS = [
    ("ChangeNameSet of 2 words", lambda c, r: ("ChangeNameSet", (r.ns, 0), b"", 2), ("BadLength", 0)),
    ("GetImpDepConstants over-counted", lambda c, r: ("GetImpDepConstants", (c.x.root, 3), c.card16s([1])),
     ("BadLength", 0)),
    ("GetEnumeratedTypeInfo of 2^32 - 1 types",
     lambda c, r: ("GetEnumeratedTypeInfo", (c.x.root, 1, HUGE), c.card16s([1])), ("BadLength", 0)),
    ("QueryTextExtents with a width-3 encoding",
     lambda c, r: qte(c, r, tail=c.pack("I", 1) + wide(c)), ("BadValue", 3)),
    ("QueryTextExtents with a bad path and a width-3 encoding",
     lambda c, r: qte(c, r, path=7, tail=c.pack("I", 1) + wide(c)), ("BadValue", 7)),
    ("QueryTextExtents with a bad path and strings past the end",
     lambda c, r: qte(c, r, path=9, strings=HUGE, tail=c.pack("I", 1) + c.mono_encoding(b"A")), ("BadValue", 9)),
    ("QueryTextExtents with encodings past the end",
     lambda c, r: qte(c, r, tail=c.pack("I", 2) + c.mono_encoding(b"A")), ("BadLength", 0)),
    ("QueryTextExtents of 2^32 - 1 encodings", lambda c, r: qte(c, r, tail=c.pack("I", HUGE)), ("BadLength", 0)),
    ("QueryTextExtents with characters past the end",
     lambda c, r: qte(c, r, tail=c.pack("IHBBxxH", 1, 1, 1, 0, 0xFFFF) + b"ab"), ("BadLength", 0)),
    ("QueryTextExtents with a width-3 encoding after one past the end of the strings",
     lambda c, r: qte(c, r, strings=2, tail=c.pack("I", 1) + c.mono_encoding(b"A") + c.pack("I", 1) + wide(c)),
     ("BadValue", 3)),
    ("QueryTextExtents naming no table, strings past the end",
     lambda c, r: qte(c, r, table=0x77, strings=3), ("BadLength", 0)),
    ("ElementSearch over-counted", lambda c, r: ("ElementSearch", (r.sid, 0, 0, 0, 5, 0), c.card16s([1, 2])),
     ("BadLength", 0)),
    ("ElementSearch with the excluded list past the end",
     lambda c, r: ("ElementSearch", (r.sid, 0, 0, 0, 1, HUGE), c.card16s([1]) + c.card16s([2])), ("BadLength", 0)),
    ("ElementSearch over-counted on no structure",
     lambda c, r: ("ElementSearch", (0x55, 0, 0, 0, 5, 0), c.card16s([1, 2])), ("BadLength", 0)),
    ("DestroyStructures over-counted", lambda c, r: ("DestroyStructures", (3,), c.card32s([r.sid])),
     ("BadLength", 0)),
    ("DestroyStructures of 2^32 - 1 ids", lambda c, r: ("DestroyStructures", (HUGE,), c.card32s([0x55])),
     ("BadLength", 0)),
    ("StoreElements with a command of length 0 after a good one",
     lambda c, r: ("StoreElements", (r.sid, 2), c.output_command(22, "hxx", 1) + c.output_command(23, "F", 1.0,
                                                                                                 length=0)),
     ("OutputCommand", "sid")),
    ("StoreElements with a command past the request",
     lambda c, r: ("StoreElements", (r.sid, 1), c.output_command(85, "", tail=c.floats_of([0, 0, 0]), length=99)),
     ("OutputCommand", "sid")),
    ("StoreElements counting more commands than it holds",
     lambda c, r: ("StoreElements", (r.sid, 3), c.output_command(22, "hxx", 1)), ("OutputCommand", "sid")),
    ("StoreElements of 2^32 - 1 commands", lambda c, r: ("StoreElements", (r.sid, HUGE), b""),
     ("OutputCommand", "sid")),
    ("a marker colour of type 9 before a marker index",
     lambda c, r: pc_list(c, r, {"markerColour": c.pack("hxxI", 9, 0), "markerIndex": 4}), ("ColorType", 0)),
    # What follows the colour, read misaligned as the light state's count,
    # is 2^23 for IEEE clients and 384 for DEC ones: only stopping at the
    # colour gives every form the same answer.
    ("a marker colour of type 9 with a value, before a light state",
     lambda c, r: pc_list(c, r, {"markerColour": c.pack("hxx3F", 9, 2.0 ** -126, 0, 0), "lightState": bytes(900)}),
     ("ColorType", 0)),
    ("a line colour of type -1 before a matrix",
     lambda c, r: pc_list(c, r, {"lineColour": c.pack("hxx", -1), "localMat": MATRIX_A}), ("ColorType", 0)),
    ("a specular colour of type 7 before a surface approximation",
     lambda c, r: pc_list(c, r, {"reflAttr": c.pack("5Fhxx", 1, 1, 1, 1, 1, 7), "surfApprox": (1, 0.5, 0.5)}),
     ("ColorType", 0)),
    ("model-clip half-spaces past the end",
     lambda c, r: pc_list(c, r, {"modelClipVolume": c.pack("I", 0x40000000)}), ("BadLength", 0)),
    ("light-state indices past the end", lambda c, r: pc_list(c, r, {"lightState": c.pack("I", HUGE)}),
     ("BadLength", 0)),
    ("level curves past the end",
     lambda c, r: pc_list(c, r, {"psc": c.pack("hH6FHxx", 4, 0, 0, 0, 0, 0, 0, 1, 0xFFFF)}), ("BadLength", 0)),
    ("a value list cut inside a matrix", lambda c, r: pc_list(c, r, {"localMat": c.floats_of([1.0] * 9)}),
     ("BadLength", 0)),
    ("a colour entry of type 9 before another entry",
     lambda c, r: entries(c, r, 8, 2, c.pack("hxxI", 9, 0) + c.lut_entry(8, [(0, 3)])), ("ColorType", 0)),
    ("a line bundle whose colour has type 7",
     lambda c, r: entries(c, r, 1, 1, c.pack("hhhxxFFhxx", 1, 1, 1, 1.0, 1.0, 7)), ("ColorType", 0)),
    ("colour entries past the end", lambda c, r: entries(c, r, 8, 3, c.lut_entry(8, [(0, 3)])), ("BadLength", 0)),
    ("a view entry cut short", lambda c, r: entries(c, r, 9, 1, c.pack("Hxx6F", 0, 0, 0, 0, 1, 1, 1)),
     ("BadLength", 0)),
    ("a text-font entry of 2^32 - 1 fonts", lambda c, r: entries(c, r, 7, 1, c.pack("II", HUGE, r.font)),
     ("BadLength", 0)),
    ("entries for no table", lambda c, r: ("SetTableEntries", (0x66, 1, 1), c.lut_entry(8, [(0, 1)])),
     ("LookupTable", 0x66)),
    ("SetEchoColor with its colour cut", lambda c, r: ("Escape", (1,), c.pack("HxxIhxx", IEEE, 0x2345, 1)),
     ("BadLength", 0)),
    ("SetEchoColor of colour type 9", lambda c, r: ("Escape", (1,), c.pack("HxxIhxx", DEC, 0x2345, 9)),
     ("Renderer", 0x2345)),
]


@pytest.mark.parametrize("row", MALFORMED_REQUESTS, ids=[row[0] for row in MALFORMED_REQUESTS])
def test_malformed_requests_are_refused_alike_in_every_form(server, row):
    what, request, expected = row
    native = PexClient(server)
    for form, (order, floats) in zip(FORM_IDS, FORMS):
        c = PexClient(server, order, floats)
        r = Resources(c)
        name, values, tail, *length = request(c, r)
        got = c.error(name, *values, tail=tail, length=length[0] if length else None)
        names = {"sid": r.sid, "ns": r.ns, "pc": r.pc}
        want = (expected[0], names.get(expected[1], expected[1]))
        assert got == want, (what, form)
        # The connection still serves, and the named resources are as they were.
        assert c.call("GetNameSet", r.ns)[8:12] == bytes(4), (what, form)
        assert c.structure_info(r.sid)[2] == 0, (what, form)
        c.close()
    native.close()
    assert_clean_exit(server)


SCENARIOS = [front_door, fonts, lookup_tables, pipeline_contexts, name_sets, structures]


def transcripts(server, scenario):
    """The scenario's transcript in each form, run on fresh resources."""
    native = PexClient(server)
    found = []
    for order, floats in FORMS:
        c = PexClient(server, order, floats)
        t = Transcript(c)
        scenario(t, c, native)
        found.append(t.normalised())
        c.close()
    native.close()
    return found


@pytest.mark.parametrize("scenario", SCENARIOS, ids=[s.__name__ for s in SCENARIOS])
def test_every_served_request_answers_alike_in_every_form(server, scenario):
    keeper = PexClient(server)  # the server keeps its generation between forms
    found = transcripts(server, scenario)
    # Most of the native transcript is answers, not refusals.
    refused = sum(1 for line in found[0] if len(line) > 1 and line[1] == "error")
    assert refused * 2 < len(found[0]), found[0]
    for form, lines in zip(FORM_IDS[1:], found[1:]):
        assert len(lines) == len(found[0]), form
        for expected, got in zip(found[0], lines):
            assert got == expected, form
    keeper.close()
    assert_clean_exit(server)
