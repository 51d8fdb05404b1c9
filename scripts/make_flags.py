#!/usr/bin/env python3
"""Draws the striped language flags of resources/LANGUAGE like English.bmp:
48 x 48, 24-bit BMP, the flag 48 x 36 with a one-pixel grey frame, centred on
the form background. Run from the repository: python3 scripts/make_flags.py"""
import struct
from pathlib import Path

SIZE, TOP, BOTTOM = 48, 6, 41  # flag rows TOP..BOTTOM (frame included)
BACKGROUND, FRAME = (0xF8, 0xF7, 0xED), (0x80, 0x80, 0x80)

FLAGS = {
    # name: (vertical stripes?, colours left-to-right or top-to-bottom)
    "Italiano": (True, [(0x00, 0x92, 0x46), (0xFF, 0xFF, 0xFF), (0xCE, 0x2B, 0x37)]),
    "Deutsch": (False, [(0x00, 0x00, 0x00), (0xDD, 0x00, 0x00), (0xFF, 0xCE, 0x00)]),
}


def pixel(vertical, colours, x, y):
    if not TOP <= y <= BOTTOM:
        return BACKGROUND
    if x in (0, SIZE - 1) or y in (TOP, BOTTOM):
        return FRAME
    if vertical:
        inner, pos = SIZE - 2, x - 1
    else:
        inner, pos = BOTTOM - TOP - 1, y - TOP - 1
    return colours[min(len(colours) - 1, pos * len(colours) // inner)]


def bmp(vertical, colours):
    rows = []
    for y in reversed(range(SIZE)):  # BMP rows run bottom-up
        rows.append(b"".join(bytes(reversed(pixel(vertical, colours, x, y))) for x in range(SIZE)))
    data = b"".join(rows)
    header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(data), 0, 0, 0, 0)
    return header + info + data


if __name__ == "__main__":
    folder = Path(__file__).resolve().parent.parent / "resources" / "LANGUAGE"
    for name, (vertical, colours) in FLAGS.items():
        (folder / f"{name}.bmp").write_bytes(bmp(vertical, colours))
