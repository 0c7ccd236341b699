"""The codings an LBX proxy speaks, written from the wire description: the
LZW packet stream, the delta caches, two-dimensional fax coding of bitmaps
and PackBits of 8-bit rows.  Used by the test proxy (lbx_proxy.py) and by
tests that build malformed input."""

# --------------------------------------------------------------------------
# LZW stream: packets of a 2-byte header (bit 7: compressed; 12-bit length)
# --------------------------------------------------------------------------

CLEAR = 256


class LzwEncoder:
    """compress's code stream in block mode, one packet at a time; the
    dictionary and width carry over, each packet starts a fresh string and
    code group.  Never sends CLEAR: once full, the table stays as it is."""

    def __init__(self, width=12):
        self.max_bits = width
        self.max_max = 1 << width
        self.n_bits, self.max_code, self.free = 9, 511, 257
        self.table = {}
        self.group, self.offset = 0, 0

    def _output(self, code, out):
        self.group |= code << self.offset
        self.offset += self.n_bits
        if self.offset == self.n_bits * 8:
            out += self.group.to_bytes(self.n_bits, "little")
            self.group, self.offset = 0, 0
        if self.free > self.max_code:
            if self.offset:
                out += self.group.to_bytes(self.n_bits, "little")
                self.group, self.offset = 0, 0
            self.n_bits += 1
            self.max_code = self.max_max if self.n_bits == self.max_bits else (1 << self.n_bits) - 1

    def packet(self, data):
        out = bytearray()
        ent = data[0]
        for c in data[1:]:
            code = self.table.get((ent, c))
            if code is not None:
                ent = code
                continue
            self._output(ent, out)
            if self.free < self.max_max:
                self.table[(ent, c)] = self.free
                self.free += 1
            ent = c
        self._output(ent, out)
        if self.offset:
            out += self.group.to_bytes((self.offset + 7) // 8, "little")
            self.group, self.offset = 0, 0
        return bytes(out)


class LzwError(Exception):
    pass


class LzwDecoder:
    def __init__(self, width=12):
        self.max_bits = width
        self.max_max = 1 << width
        self.prefix = [0] * self.max_max
        self.suffix = list(range(256)) + [0] * (self.max_max - 256)
        self.n_bits, self.max_code, self.free = 9, 511, 257
        self.clear = False
        self.old, self.fin = -1, 0

    def packet(self, payload):
        out = bytearray()
        state = {"pos": 0, "group": 0, "goff": 0, "gbits": 0}

        def next_code():
            if self.clear or state["goff"] >= state["gbits"] or self.free > self.max_code:
                if self.free > self.max_code:
                    self.n_bits += 1
                    self.max_code = self.max_max if self.n_bits == self.max_bits else (1 << self.n_bits) - 1
                if self.clear:
                    self.n_bits, self.max_code, self.clear = 9, 511, False
                take = min(self.n_bits, len(payload) - state["pos"])
                if take <= 0:
                    return -1
                state["group"] = int.from_bytes(payload[state["pos"]:state["pos"] + take], "little")
                state["pos"] += take
                state["goff"] = 0
                state["gbits"] = take * 8 - (self.n_bits - 1)
            code = (state["group"] >> state["goff"]) & ((1 << self.n_bits) - 1)
            state["goff"] += self.n_bits
            return code

        first = True
        while True:
            code = next_code()
            if code == CLEAR:
                for c in range(256):
                    self.prefix[c] = 0
                self.clear = True
                self.free = 256
                code = next_code()
            if code < 0:
                return bytes(out)
            if code > self.free or (code == self.free and (first or self.old < 0)):
                raise LzwError("code %d beyond %d" % (code, self.free))
            incode = code
            stack = []
            if code == self.free:
                stack.append(self.fin)
                code = self.old
            while code >= 256:
                stack.append(self.suffix[code])
                code = self.prefix[code]
            self.fin = self.suffix[code]
            stack.append(self.fin)
            out += bytes(reversed(stack))
            if not first and self.free < self.max_max and self.old >= 0:
                self.prefix[self.free] = self.old
                self.suffix[self.free] = self.fin
                self.free += 1
            self.old = incode
            first = False


def packet_header(length, compressed):
    return bytes([(0x80 if compressed else 0) | (length >> 8), length & 0xFF])


# --------------------------------------------------------------------------
# Delta caches: both sides keep the same recent messages
# --------------------------------------------------------------------------

class DeltaCache:
    def __init__(self, entries, max_length):
        self.entries = [None] * entries
        self.max_length = max_length
        self.next = 0
        self.used = 0

    def on(self):
        return len(self.entries) > 0

    def add(self, message):
        if not self.entries or len(message) > self.max_length:
            return
        self.entries[self.next] = bytes(message)
        self.next = (self.next + 1) % len(self.entries)
        self.used = min(self.used + 1, len(self.entries))

    def find(self, message, max_differences):
        """The newest entry of the same length with the fewest differences
        (at most max_differences, offsets below 256): (index, pairs)."""
        best, best_index = max_differences + 1, None
        i = self.next
        for _ in range(self.used):
            i = (i - 1) % len(self.entries)
            entry = self.entries[i]
            if entry is None or len(entry) != len(message):
                continue
            diffs = [k for k in range(len(message)) if entry[k] != message[k]]
            if len(diffs) < best and all(k < 256 for k in diffs):
                best, best_index = len(diffs), i
        if best_index is None:
            return None
        entry = self.entries[best_index]
        pairs = bytearray()
        for k in range(len(message)):
            if entry[k] != message[k]:
                pairs += bytes([k, (message[k] - entry[k]) & 0xFF])
        return best_index, bytes(pairs)

    def decode(self, index, pairs):
        message = bytearray(self.entries[index])
        for k in range(0, len(pairs), 2):
            message[pairs[k]] = (message[pairs[k]] + pairs[k + 1]) & 0xFF
        return bytes(message)


# --------------------------------------------------------------------------
# Two-dimensional fax coding (T.6 with the T.4 code tables); 1 white, 0 black
# --------------------------------------------------------------------------

WHITE_TERMINATING = [
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111", "10011", "10100", "00111", "01000",
    "001000", "000011", "110100", "110101", "101010", "101011", "0100111", "0001100", "0001000", "0010111",
    "0000011", "0000100", "0101000", "0101011", "0010011", "0100100", "0011000", "00000010", "00000011",
    "00011010", "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010", "00001011",
    "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000", "01011001", "01011010",
    "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"]
WHITE_MAKEUP = [
    "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101", "01101000",
    "01100111", "011001100", "011001101", "011010010", "011010011", "011010100", "011010101", "011010110",
    "011010111", "011011000", "011011001", "011011010", "011011011", "010011000", "010011001", "010011010",
    "011000", "010011011"]
BLACK_TERMINATING = [
    "0000110111", "010", "11", "10", "011", "0011", "0010", "00011", "000101", "000100", "0000100", "0000101",
    "0000111", "00000100", "00000111", "000011000", "0000010111", "0000011000", "0000001000", "00001100111",
    "00001101000", "00001101100", "00000110111", "00000101000", "00000010111", "00000011000", "000011001010",
    "000011001011", "000011001100", "000011001101", "000001101000", "000001101001", "000001101010",
    "000001101011", "000011010010", "000011010011", "000011010100", "000011010101", "000011010110",
    "000011010111", "000001101100", "000001101101", "000011011010", "000011011011", "000001010100",
    "000001010101", "000001010110", "000001010111", "000001100100", "000001100101", "000001010010",
    "000001010011", "000000100100", "000000110111", "000000111000", "000000100111", "000000101000",
    "000001011000", "000001011001", "000000101011", "000000101100", "000001011010", "000001100110",
    "000001100111"]
BLACK_MAKEUP = [
    "0000001111", "000011001000", "000011001001", "000001011011", "000000110011", "000000110100",
    "000000110101", "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101"]
EXTENDED_MAKEUP = [
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100",
    "000000010101", "000000010110", "000000010111", "000000011100", "000000011101", "000000011110",
    "000000011111"]
PASS, HORIZONTAL, EOL = "0001", "001", "000000000001"
VERTICAL = {-3: "0000010", -2: "000010", -1: "010", 0: "1", 1: "011", 2: "000011", 3: "0000011"}


def _run_table(white):
    table = {}
    for run, code in enumerate(WHITE_TERMINATING if white else BLACK_TERMINATING):
        table[code] = run
    for k, code in enumerate(WHITE_MAKEUP if white else BLACK_MAKEUP):
        table[code] = 64 * (k + 1)
    for k, code in enumerate(EXTENDED_MAKEUP):
        table[code] = 1792 + 64 * k
    return table


RUNS = {True: _run_table(True), False: _run_table(False)}


def _pixel(row, x):
    return x >= 0 and (row[x >> 3] >> (7 - (x & 7))) & 1 == 1


def _colour(row, x):
    return True if x < 0 else _pixel(row, x)


def _next_change(row, width, start, colour):
    x = max(start, 0)
    while x < width and _pixel(row, x) == colour:
        x += 1
    return x


def _b1(ref, width, a0, colour):
    p = a0 + 1
    if _colour(ref, p - 1) != colour:
        p = _next_change(ref, width, p, not colour)
    return _next_change(ref, width, p, colour)


def _b2(ref, width, b1, colour):
    return _next_change(ref, width, b1, not colour) if b1 < width else width


def _put_run(bits, run, colour):
    while run > 2623:
        bits.append(EXTENDED_MAKEUP[-1])
        run -= 2560
    if run >= 64:
        m = run // 64 * 64
        bits.append((WHITE_MAKEUP if colour else BLACK_MAKEUP)[m // 64 - 1] if m <= 1728
                    else EXTENDED_MAKEUP[(m - 1792) // 64])
        run -= m
    bits.append((WHITE_TERMINATING if colour else BLACK_TERMINATING)[run])


def fax_stride(width):
    return ((width + 7) // 8 + 3) // 4 * 4


def fax_encode(image, width, height):
    """Rows of the image at the 4-byte stride, most significant bit first."""
    stride = fax_stride(width)
    bits = []
    ref = bytes([0xFF]) * stride
    for y in range(height):
        row = image[y * stride:(y + 1) * stride]
        a0, colour = -1, True
        while a0 < width:
            a1 = _next_change(row, width, a0 + 1, colour)
            b1 = _b1(ref, width, a0, colour)
            b2 = _b2(ref, width, b1, colour)
            if b2 < a1:
                bits.append(PASS)
                a0 = b2
            elif -3 <= a1 - b1 <= 3:
                bits.append(VERTICAL[a1 - b1])
                a0 = a1
                colour = not colour
            else:
                a2 = _next_change(row, width, a1, not colour) if a1 < width else width
                bits.append(HORIZONTAL)
                _put_run(bits, a1 - max(a0, 0), colour)
                _put_run(bits, a2 - a1, not colour)
                a0 = a2
        ref = row
    bits += [EOL, EOL]
    text = "".join(bits)
    text += "0" * (-len(text) % 8)
    return bytes(int(text[i:i + 8], 2) for i in range(0, len(text), 8))


class _Bits:
    def __init__(self, data):
        self.text = "".join(format(b, "08b") for b in data)
        self.at = 0

    def take(self, code):
        if self.text.startswith(code, self.at):
            self.at += len(code)
            return True
        return False

    def run(self, colour):
        total = 0
        while True:
            for length in range(2, 14):
                code = self.text[self.at:self.at + length]
                if len(code) == length and code in RUNS[colour]:
                    self.at += length
                    value = RUNS[colour][code]
                    total += value
                    if value < 64:
                        return total
                    break
            else:
                raise ValueError("bad run code")


def fax_decode(data, width, height):
    stride = fax_stride(width)
    out = bytearray(stride * height)
    bits = _Bits(data)
    ref = bytes([0xFF]) * stride

    def fill(row, start, end):
        for x in range(max(start, 0), end):
            row[x >> 3] |= 0x80 >> (x & 7)

    for y in range(height):
        row = bytearray(stride)
        a0, colour = -1, True
        while a0 < width:
            b1 = _b1(ref, width, a0, colour)
            b2 = _b2(ref, width, b1, colour)
            if bits.take(PASS):
                if colour:
                    fill(row, a0, b2)
                a0 = b2
            elif bits.take(HORIZONTAL):
                start = max(a0, 0)
                first = bits.run(colour)
                second = bits.run(not colour)
                a1 = min(start + first, width)
                a2 = min(a1 + second, width)
                if colour:
                    fill(row, start, a1)
                else:
                    fill(row, a1, a2)
                a0 = a2
            else:
                for d, code in sorted(VERTICAL.items(), key=lambda item: -len(item[1])):
                    if bits.take(code):
                        a1 = b1 + d
                        if colour:
                            fill(row, a0, a1)
                        a0 = a1
                        colour = not colour
                        break
                else:
                    raise ValueError("bad mode code")
        out[y * stride:(y + 1) * stride] = row
        ref = bytes(row)
    return bytes(out)


def reverse_bits(data):
    return bytes(int(format(b, "08b")[::-1], 2) for b in data)


# --------------------------------------------------------------------------
# PackBits, row by row
# --------------------------------------------------------------------------

def byte_stride(width):
    return (width + 3) // 4 * 4


def packbits_encode(image, width, height):
    stride = byte_stride(width)
    out = bytearray()
    for y in range(height):
        row = image[y * stride:y * stride + width]
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 128 and row[x + run] == row[x]:
                run += 1
            if run >= 2:
                out += bytes([(1 - run) & 0xFF, row[x]])
                x += run
                continue
            start = x
            while x < width and x - start < 128 and (x + 1 >= width or row[x + 1] != row[x]):
                x += 1
            if x == start:
                x += 1
            out += bytes([x - start - 1]) + row[start:x]
    return bytes(out)


def packbits_decode(data, width, height):
    stride = byte_stride(width)
    out = bytearray(stride * height)
    at = 0
    for y in range(height):
        x = 0
        while x < width:
            n = data[at]
            at += 1
            if n == 0x80:
                continue
            if n < 0x80:
                out[y * stride + x:y * stride + x + n + 1] = data[at:at + n + 1]
                at += n + 1
                x += n + 1
            else:
                count = 257 - n
                out[y * stride + x:y * stride + x + count] = bytes([data[at]]) * count
                at += 1
                x += count
    return bytes(out)
