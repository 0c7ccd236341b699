"""TIFF plumbing for the fax codec tests: bilevel TIFF files around raw
rows or one raw coded strip, the single strip of a TIFF file, and TIFF-2
files written by PIL.  The coding itself is left to libtiff's and netpbm's
programs; this only moves bytes in and out of the container."""
import struct
import sys

from PIL import Image, TiffImagePlugin

COMPRESSION = {"none": 1, "tiff2": 2, "g3": 3, "g4": 4, "packbits": 32773}


def write_tiff(path, width, height, compression, data, t4options=None, fill_order=1):
    """One strip, min-is-white (1 bits are black)."""
    tags = [
        (256, 4, width), (257, 4, height), (258, 3, 1), (259, 3, COMPRESSION[compression]),
        (262, 3, 0), (266, 3, fill_order), (273, 4, 0), (277, 3, 1), (278, 4, height),
        (279, 4, len(data)),
    ]
    if t4options is not None:
        tags.append((292, 4, t4options))
    tags.sort()
    ifd_offset = 8
    data_offset = ifd_offset + 2 + 12 * len(tags) + 4
    out = bytearray(b"II*\x00" + struct.pack("<I", ifd_offset))
    out += struct.pack("<H", len(tags))
    for tag, kind, value in tags:
        if tag == 273:
            value = data_offset
        if kind == 3:
            out += struct.pack("<HHIHH", tag, kind, 1, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, 1, value)
    out += struct.pack("<I", 0)
    out += data
    with open(path, "wb") as f:
        f.write(out)


def strip_of(path, out):
    im = Image.open(path)
    offsets, counts = im.tag_v2[273], im.tag_v2[279]
    if len(offsets) != 1:
        raise SystemExit("expected one strip, found %d" % len(offsets))
    with open(path, "rb") as f:
        f.seek(offsets[0])
        data = f.read(counts[0])
    with open(out, "wb") as f:
        f.write(data)
    print(im.size[0], im.size[1], im.tag_v2.get(266, 1), im.tag_v2.get(292, 0))


def pbm_rows(path):
    im = Image.open(path).convert("1")
    # PIL's mode 1 keeps 0 for black; PBM and min-is-white TIFF keep 1.
    raw = im.tobytes("raw", "1;I")
    return im.size, raw


def main(argv):
    cmd = argv[1]
    if cmd == "plain":  # plain <pbm> <tif>
        (w, h), raw = pbm_rows(argv[2])
        write_tiff(argv[3], w, h, "none", raw)
    elif cmd == "wrap":  # wrap <raw> <width> <height> <compression> <tif> [t4options]
        with open(argv[2], "rb") as f:
            data = f.read()
        t4 = int(argv[7]) if len(argv) > 7 else None
        write_tiff(argv[6], int(argv[3]), int(argv[4]), argv[5], data, t4)
    elif cmd == "strip":  # strip <tif> <raw>
        strip_of(argv[2], argv[3])
    elif cmd == "pil-tiff2":  # pil-tiff2 <pbm> <tif>
        im = Image.open(argv[2]).convert("1")
        TiffImagePlugin.WRITE_LIBTIFF = True
        im.save(argv[3], compression="tiff_ccitt", tiffinfo={278: im.size[1]})
    else:
        raise SystemExit("unknown command " + cmd)


if __name__ == "__main__":
    main(sys.argv)
