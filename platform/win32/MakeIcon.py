#!/usr/bin/env python3
"""Draws the program icon MAINICON: a round pad with a red stick knob and
eight yellow arrows, one per direction, as a 32 x 32 16-colour .ico.

    MakeIcon.py OUTPUT.ico
"""
import math
import struct
import sys

SIZE = 32

# The standard 16-colour palette, (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, NAVY, SILVER, GREY, RED, YELLOW, BLUE, WHITE = 0, 1, 4, 7, 8, 9, 11, 12, 15
TRANSPARENT = None


def in_arrow(u, v):
    """An arrow along +u: a triangle, tip at 12.5, base at 8."""
    return 8.0 <= u <= 12.5 and abs(v) <= (12.5 - u) * 0.5


def pixel(x, y):
    dx, dy = x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2
    r = math.hypot(dx, dy)
    if r > 15.5:
        return TRANSPARENT
    for k in range(8):  # 0 up, then clockwise, as the labels stand
        a = math.radians(k * 45)
        ux, uy = math.sin(a), -math.cos(a)
        if in_arrow(dx * ux + dy * uy, dx * -uy + dy * ux):
            return YELLOW
    if r <= 2.0:
        return WHITE if dx < 0 and dy < 0 else RED
    if r <= 4.5:
        return MAROON if dx + dy > 2 else RED
    if r > 14.5:
        return BLACK
    if r > 13.0:
        return GREY if dx + dy > 0 else SILVER
    return NAVY if dx + dy > 0 else BLUE


def icon():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps run bottom-up
        for x in range(0, SIZE, 2):
            a, b = (c or 0 for c in row[x:x + 2])
            xor.append(a << 4 | b)
        bits = 0
        for x, c in enumerate(row):
            if c is TRANSPARENT:
                bits |= 1 << (SIZE - 1 - x)
        mask += struct.pack(">I", bits)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    # Height counts both the colour and the mask bitmap.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as f:
        f.write(icon())
