#!/usr/bin/env python3
"""Writes corvane's PEX stroke fonts from the Hershey font data.

    make_pex_fonts.py GLYPHS.jhf COPYRIGHT OUTPUT_DIRECTORY

GLYPHS.jhf holds one glyph per character from code 32 on: a 5-character
id, a 3-character count of coordinate pairs, then the pairs as letters
offset by 'R' (the first pair is the left and right bound, " R" lifts the
pen; y grows downward).  Each glyph is scaled so that the cap line (-12)
lies at 100 and the baseline (+9) at 0, y pointing up, and written in the
".pho" layout: roman.pho (proportional) and roman_m.pho (monospaced: one
advance, each glyph centred in it).  Codes 0-31 have no glyphs.  The data's
acknowledgement, which its licence asks to travel with the data, is copied
from COPYRIGHT beside the fonts.
"""

import os
import struct
import sys

CAP, BASE = -12, 9
SCALE = 100.0 / (BASE - CAP)
FIRST_CODE = 32
SLOTS = 128
HEADER_SIZE = 256


def read_glyphs(path):
    """Per code: (left, right, strokes), the strokes lists of (x, y) in
    Hershey units."""
    text = open(path, encoding="ascii").read().replace("\r", "")
    glyphs, at = {}, 0
    code = FIRST_CODE
    while at < len(text):
        if text[at] == "\n":
            at += 1
            continue
        count = int(text[at + 5:at + 8])
        at += 8
        pairs = ""
        while len(pairs) < 2 * count:  # a long glyph may go on over lines
            if text[at] != "\n":
                pairs += text[at]
            at += 1
        left, right = ord(pairs[0]) - ord("R"), ord(pairs[1]) - ord("R")
        strokes, stroke = [], []
        for i in range(2, len(pairs), 2):
            if pairs[i:i + 2] == " R":
                strokes.append(stroke)
                stroke = []
            else:
                stroke.append((ord(pairs[i]) - ord("R"), ord(pairs[i + 1]) - ord("R")))
        strokes.append(stroke)
        if code < SLOTS:
            glyphs[code] = (left, right, [s for s in strokes if s])
        code += 1
    return glyphs


def font_units(glyphs, monospaced):
    """Per code: (advance, strokes) in font units."""
    widest = max(right - left for left, right, _ in glyphs.values()) * SCALE
    result = {}
    for code, (left, right, strokes) in glyphs.items():
        advance = (right - left) * SCALE
        shift = (widest - advance) / 2 if monospaced else 0.0
        points = [[((x - left) * SCALE + shift, (BASE - y) * SCALE) for x, y in s] for s in strokes]
        result[code] = (widest if monospaced else advance, points)
    return result


def pho_bytes(name, glyphs):
    ys = [y for _, strokes in glyphs.values() for s in strokes for _, y in s]
    header = struct.pack("<I80sfffIiI", 0, name.encode(), max(ys), min(ys),
                         max(a for a, _ in glyphs.values()), SLOTS, 0, 0)
    header += b"\0" * (HEADER_SIZE - len(header))
    data_start = HEADER_SIZE + 12 * SLOTS
    directory, data = b"", b""
    for code in range(SLOTS):
        if code not in glyphs:
            directory += struct.pack("<IfI", 0, 0.0, 0)
            continue
        advance, strokes = glyphs[code]
        directory += struct.pack("<IfI", 0, advance, data_start + len(data))
        data += struct.pack("<III", 0, len(strokes), sum(len(s) for s in strokes))
        for s in strokes:
            data += struct.pack("<II", len(s), 0) + b"".join(struct.pack("<ff", x, y) for x, y in s)
    return header + directory + data


def Unindented(line):
    """A line of a copyright-file paragraph: its one leading blank off, "." for an empty line."""
    line = line[1:] if line.startswith(" ") else line
    return "" if line == "." else line


def acknowledgement(copyright_path):
    """The Hershey licence paragraph of the package's copyright file."""
    lines = open(copyright_path, encoding="utf-8").read().split("\n")
    start = lines.index("License: hershey-license")
    end = start + 1
    while end < len(lines) and lines[end].startswith(" "):
        end += 1
    return "\n".join(["The PEX stroke fonts roman.pho and roman_m.pho are converted from the",
                      "Hershey font data (Debian package hershey-fonts-data).", ""] +
                     [Unindented(line) for line in lines[start:end]]) + "\n"


def main(glyph_path, copyright_path, out):
    os.makedirs(out, exist_ok=True)
    glyphs = read_glyphs(glyph_path)
    for file_name, font_name, monospaced in (("roman.pho", "Roman", False), ("roman_m.pho", "Roman_M", True)):
        with open(os.path.join(out, file_name), "wb") as f:
            f.write(pho_bytes(font_name, font_units(glyphs, monospaced)))
    with open(os.path.join(out, "hershey-acknowledgement.txt"), "w") as f:
        f.write(acknowledgement(copyright_path))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
