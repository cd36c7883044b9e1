#!/usr/bin/env python3
"""List the lumps of WAD files.

    wadlumps.py FILE.wad...            one line per lump: file, index, name, size
    wadlumps.py --sprites FILE.wad...  sprite frames found between S_START/S_END

Used to check that the definitions name only sprite frames, sounds and songs
that the game's data files hold.
"""
import struct
import sys


def read_directory(path):
    """Return the list of (name, position, size) of a WAD file, in order."""
    with open(path, "rb") as f:
        header = f.read(12)
        if len(header) != 12 or header[:4] not in (b"IWAD", b"PWAD"):
            raise ValueError("%s: not a WAD file" % path)
        count, offset = struct.unpack("<ii", header[4:])
        if count < 0 or offset < 0:
            raise ValueError("%s: bad directory" % path)
        f.seek(offset)
        raw = f.read(16 * count)
        if len(raw) != 16 * count:
            raise ValueError("%s: directory cut short" % path)
    lumps = []
    for i in range(count):
        pos, size, name = struct.unpack_from("<ii8s", raw, 16 * i)
        lumps.append((name.split(b"\0", 1)[0].decode("latin-1").upper(), pos, size))
    return lumps


def sprite_frames(lumps):
    """Map sprite name -> {frame letter -> set of rotations (0..8)}.

    A lump such as TROOA2A8 gives frame A rotation 2 and, mirrored, rotation 8.
    Only lumps between S_START (or SS_START) and S_END (or SS_END) count.
    """
    frames = {}
    inside = False
    for name, _pos, _size in lumps:
        if name in ("S_START", "SS_START"):
            inside = True
            continue
        if name in ("S_END", "SS_END"):
            inside = False
            continue
        if not inside or len(name) < 6:
            continue
        sprite = name[:4]
        for k in (4, 6):
            if len(name) >= k + 2:
                letter, rot = name[k], name[k + 1]
                if rot.isdigit():
                    frames.setdefault(sprite, {}).setdefault(letter, set()).add(int(rot))
    return frames


def main(argv):
    sprites = argv[1:2] == ["--sprites"]
    files = argv[2:] if sprites else argv[1:]
    if not files:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for path in files:
        lumps = read_directory(path)
        if sprites:
            for sprite, letters in sorted(sprite_frames(lumps).items()):
                desc = " ".join("%s%s" % (l, "".join(str(r) for r in sorted(rs)))
                                for l, rs in sorted(letters.items()))
                print("%s %s %s" % (path, sprite, desc))
        else:
            for i, (name, _pos, size) in enumerate(lumps):
                print("%s %5d %-8s %d" % (path, i, name, size))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
