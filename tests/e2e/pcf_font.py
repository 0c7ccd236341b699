"""A reader of PCF font files (plain or gzip-compressed) for the end-to-end
tests: the properties, the font ascent and descent, the encoding, each
glyph's metrics (and ink metrics where the file has them) and its bitmap
as rows of 0/1, so that the server's font replies and the pixels it draws
can be checked against the file itself."""

import gzip
import struct

PROPERTIES, ACCELERATORS, METRICS, BITMAPS, INK_METRICS, ENCODINGS = 1, 2, 4, 8, 16, 32
BDF_ACCELERATORS = 256
COMPRESSED_METRICS = 0x100
ACCEL_W_INKBOUNDS = 0x100


class Metrics:
    def __init__(self, lsb, rsb, width, ascent, descent, attributes=0):
        self.lsb, self.rsb, self.width = lsb, rsb, width
        self.ascent, self.descent, self.attributes = ascent, descent, attributes

    def fields(self):
        return (self.lsb, self.rsb, self.width, self.ascent, self.descent)

    def __repr__(self):
        return "Metrics%r" % (self.fields(),)


class PcfFont:
    def __init__(self, path):
        opener = gzip.open if path.endswith(".gz") else open
        with opener(path, "rb") as f:
            self.data = f.read()
        assert self.data[:4] == b"\x01fcp", path
        count, = struct.unpack("<I", self.data[4:8])
        self.tables = {}
        for i in range(count):
            kind, fmt, size, offset = struct.unpack("<IIII", self.data[8 + 16 * i:24 + 16 * i])
            self.tables[kind] = (fmt, size, offset)
        self.properties = self._properties()
        accelerators = BDF_ACCELERATORS if BDF_ACCELERATORS in self.tables else ACCELERATORS
        self._accelerators(accelerators)
        self.metrics = self._metrics(METRICS)
        self.ink_metrics = self._metrics(INK_METRICS) if INK_METRICS in self.tables else self.metrics
        self._encodings()
        self.bitmaps = self._bitmaps()

    # --- table readers -------------------------------------------------------

    def _open(self, kind):
        fmt, _, offset = self.tables[kind]
        table_format, = struct.unpack("<I", self.data[offset:offset + 4])
        order = ">" if table_format & 4 else "<"
        return table_format, order, offset + 4

    def _properties(self):
        fmt, order, at = self._open(PROPERTIES)
        count, = struct.unpack(order + "I", self.data[at:at + 4])
        at += 4
        raw = []
        for _ in range(count):
            name, is_string, value = struct.unpack(order + "IbI", self.data[at:at + 9])
            raw.append((name, is_string, value))
            at += 9
        at += (4 - (count & 3)) & 3
        string_size, = struct.unpack(order + "I", self.data[at:at + 4])
        strings = self.data[at + 4:at + 4 + string_size]

        def text(offset):
            return strings[offset:strings.index(b"\0", offset)].decode("latin-1")

        result = {}
        for name, is_string, value in raw:
            result[text(name)] = text(value) if is_string else struct.unpack("i", struct.pack("I", value))[0]
        return result

    def _metric_at(self, fmt, order, at):
        if fmt & COMPRESSED_METRICS:
            return Metrics(*[b - 0x80 for b in self.data[at:at + 5]]), at + 5
        return Metrics(*struct.unpack(order + "hhhhhH", self.data[at:at + 12])), at + 12

    def _accelerators(self, kind):
        fmt, order, at = self._open(kind)
        flags = self.data[at:at + 8]
        self.terminal_font = bool(flags[2])
        self.font_ascent, self.font_descent = struct.unpack(order + "ii", self.data[at + 8:at + 16])
        self.min_bounds, at2 = self._metric_at(0, order, at + 20)
        self.max_bounds, _ = self._metric_at(0, order, at2)

    def _metrics(self, kind):
        fmt, order, at = self._open(kind)
        if fmt & COMPRESSED_METRICS:
            count, = struct.unpack(order + "H", self.data[at:at + 2])
            at += 2
        else:
            count, = struct.unpack(order + "I", self.data[at:at + 4])
            at += 4
        result = []
        for _ in range(count):
            m, at = self._metric_at(fmt, order, at)
            result.append(m)
        return result

    def _encodings(self):
        fmt, order, at = self._open(ENCODINGS)
        (self.first_col, self.last_col, self.first_row, self.last_row,
         self.default_char) = struct.unpack(order + "hhhhh", self.data[at:at + 10])
        columns = self.last_col - self.first_col + 1
        rows = self.last_row - self.first_row + 1
        self.index = struct.unpack(order + "%dH" % (columns * rows), self.data[at + 10:at + 10 + 2 * columns * rows])

    def _bitmaps(self):
        fmt, order, at = self._open(BITMAPS)
        count, = struct.unpack(order + "I", self.data[at:at + 4])
        offsets = struct.unpack(order + "%dI" % count, self.data[at + 4:at + 4 + 4 * count])
        at += 4 + 4 * count + 16
        pad = 1 << (fmt & 3)
        unit = 1 << ((fmt >> 4) & 3)
        msb_bits = bool(fmt & 8)
        msb_bytes = bool(fmt & 4)
        bitmaps = []
        for i, m in enumerate(self.metrics):
            width, height = m.rsb - m.lsb, m.ascent + m.descent
            stride = ((width + 8 * pad - 1) // (8 * pad)) * pad
            rows = []
            base = at + offsets[i]
            for r in range(height):
                line = bytearray(self.data[base + r * stride:base + (r + 1) * stride])
                if msb_bytes != msb_bits and unit > 1:
                    # Bytes were swapped within each unit: undo that.
                    for u in range(0, len(line), unit):
                        line[u:u + unit] = line[u:u + unit][::-1]
                bits = []
                for x in range(width):
                    byte = line[x // 8]
                    bits.append((byte >> (7 - x % 8)) & 1 if msb_bits else (byte >> (x % 8)) & 1)
                rows.append(bits)
            bitmaps.append(rows)
        return bitmaps

    # --- queries -------------------------------------------------------------

    def glyph_index(self, code):
        """The glyph of a character (row * 256 + column), or None."""
        row, col = code >> 8, code & 0xFF
        if not (self.first_row <= row <= self.last_row and self.first_col <= col <= self.last_col):
            return None
        columns = self.last_col - self.first_col + 1
        i = self.index[(row - self.first_row) * columns + col - self.first_col]
        return None if i == 0xFFFF else i

    def drawn_index(self, code):
        """The glyph drawn for a character: its own or the default's."""
        i = self.glyph_index(code)
        return self.glyph_index(self.default_char) if i is None else i

    def ink(self, codes, x, y):
        """The pixels the glyphs of the characters set from the origin (x, y),
        and the x past them."""
        pixels = set()
        for code in codes:
            i = self.drawn_index(code)
            if i is None:
                continue
            m = self.metrics[i]
            for r, row in enumerate(self.bitmaps[i]):
                for c, bit in enumerate(row):
                    if bit:
                        pixels.add((x + m.lsb + c, y - m.ascent + r))
            x += m.width
        return pixels, x
