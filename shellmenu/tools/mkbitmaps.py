#!/usr/bin/env python3
"""Draws the shell menu's popup bitmaps: 13x13 pixels, 24 bits, one per
target program, in .bmp files.

    mkbitmaps.py OUTPUT_FOLDER

pvr.bmp    the maker's PVR program: a red record button on a dark tape
dtv.bmp    the earlier TV program: a television with a blue screen
dtv3.bmp   TelvixDTV 3.0: a television with a green screen and a "3"
"""
import os
import struct
import sys

SIZE = 13
BACK = (255, 255, 255)


def canvas():
    return [[BACK] * SIZE for _ in range(SIZE)]


def rect(px, x0, y0, x1, y1, c):
    """Fills [x0, x1) x [y0, y1)."""
    for y in range(max(0, y0), min(SIZE, y1)):
        for x in range(max(0, x0), min(SIZE, x1)):
            px[y][x] = c


def pvr():
    px = canvas()
    rect(px, 0, 2, 13, 11, (40, 42, 48))
    rect(px, 1, 3, 12, 10, (70, 74, 82))
    for y in range(SIZE):
        for x in range(SIZE):
            if (x - 6) ** 2 + (y - 6) ** 2 <= 8:
                px[y][x] = (225, 30, 30)
    return px


def television(screen, three):
    px = canvas()
    rect(px, 3, 0, 4, 2, (60, 60, 60))    # antenna
    rect(px, 9, 0, 10, 2, (60, 60, 60))
    rect(px, 0, 2, 13, 11, (50, 52, 58))  # cabinet
    rect(px, 1, 3, 12, 10, screen)
    rect(px, 3, 11, 10, 13, (50, 52, 58))  # stand
    if three:
        white = (255, 255, 255)
        rect(px, 5, 4, 8, 5, white)
        rect(px, 7, 4, 8, 9, white)
        rect(px, 5, 6, 8, 7, white)
        rect(px, 5, 8, 8, 9, white)
    return px


def bmp(px):
    """A bottom-up 24-bit BMP file; rows padded to 4 bytes."""
    stride = (SIZE * 3 + 3) // 4 * 4
    rows = b''
    for row in reversed(px):
        line = b''.join(struct.pack('BBB', b, g, r) for (r, g, b) in row)
        rows += line + b'\0' * (stride - len(line))
    info = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    head = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    return head + info + rows


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, px in (('pvr.bmp', pvr()), ('dtv.bmp', television((40, 110, 220), False)),
                     ('dtv3.bmp', television((20, 150, 70), True))):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(bmp(px))


if __name__ == '__main__':
    main()
