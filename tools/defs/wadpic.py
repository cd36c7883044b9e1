#!/usr/bin/env python3
"""Write pictures of a WAD file as PNG images, to look at them.

    wadpic.py [--scale N] FILE.wad OUTDIR NAME...

Each NAME is a lump name or a pattern with * and ? (WILV*, M_EPI?); every
matching picture lump (patch format, or a 320x200 raw screen) is drawn with
the first palette of the WAD's PLAYPAL lump on a dark blue ground (so that
transparent pixels show) and written as OUTDIR/NAME.png, each pixel N times
N (default 3).
"""
import fnmatch
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wadlumps  # noqa: E402

GROUND = (0, 0, 64)


def read_lumps(path):
    with open(path, "rb") as f:
        data = f.read()
    return [(name, data[pos:pos + size]) for name, pos, size in wadlumps.read_directory(path)]


def decode_patch(raw):
    """Return (width, height, rows of palette indexes or None), or None when
    the lump is not a well-formed patch."""
    if len(raw) < 8:
        return None
    width, height, _left, _top = struct.unpack_from("<hhhh", raw, 0)
    if width <= 0 or height <= 0 or width > 4096 or height > 4096 or len(raw) < 8 + 4 * width:
        return None
    rows = [[None] * width for _ in range(height)]
    for x in range(width):
        (at,) = struct.unpack_from("<I", raw, 8 + 4 * x)
        while True:
            if at >= len(raw):
                return None
            top = raw[at]
            if top == 0xFF:
                break
            if at + 3 > len(raw):
                return None
            length = raw[at + 1]
            if at + 3 + length > len(raw):
                return None
            for k in range(length):
                y = top + k
                if y < height:
                    rows[y][x] = raw[at + 3 + k]
            at += 4 + length
    return width, height, rows


def decode_picture(raw):
    if len(raw) == 64000:
        return 320, 200, [list(raw[y * 320:(y + 1) * 320]) for y in range(200)]
    return decode_patch(raw)


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b)."""
    body = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(body, 9)))
        f.write(chunk(b"IEND", b""))


def main(argv):
    scale = 3
    if len(argv) > 1 and argv[0] == "--scale":
        scale = int(argv[1])
        argv = argv[2:]
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    wad, outdir, patterns = argv[0], argv[1], [p.upper() for p in argv[2:]]
    lumps = read_lumps(wad)
    palette = dict(lumps).get("PLAYPAL")
    if not palette or len(palette) < 768:
        print("%s: no palette (PLAYPAL)" % wad, file=sys.stderr)
        return 1
    colours = [tuple(palette[3 * i:3 * i + 3]) for i in range(256)]
    os.makedirs(outdir, exist_ok=True)
    written = 0
    for name, raw in lumps:
        if not any(fnmatch.fnmatchcase(name, p) for p in patterns):
            continue
        pic = decode_picture(raw)
        if not pic:
            print("%s: not a picture" % name, file=sys.stderr)
            continue
        width, height, rows = pic
        out = []
        for row in rows:
            line = []
            for c in row:
                line.extend([GROUND if c is None else colours[c]] * scale)
            out.extend([line] * scale)
        write_png(os.path.join(outdir, name + ".png"), width * scale, height * scale, out)
        written += 1
    print("%d pictures written to %s" % (written, outdir))
    return 0 if written else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
