#!/usr/bin/env python3
"""Draws the key mapper's icons: 16x16 and 32x32 images, 32-bit with an AND
mask, in .ico files.

    mkicons.py OUTPUT_FOLDER

remote.ico   the program and About-box icon: a remote control
tray.ico     the tray icon at rest: the remote, dark keys
signal.ico   the tray icon while a key is handled: lit keys and a signal
"""
import os
import struct
import sys


def remote(size, lit, waves):
    """RGBA rows, top first."""
    s = size / 16.0
    px = [[(0, 0, 0, 0)] * size for _ in range(size)]

    def rect(x0, y0, x1, y1, c):
        for y in range(max(0, int(y0 * s)), min(size, int(y1 * s))):
            for x in range(max(0, int(x0 * s)), min(size, int(x1 * s))):
                px[y][x] = c

    body, edge = (60, 64, 72, 255), (20, 22, 26, 255)
    key = (250, 200, 40, 255) if lit else (150, 156, 166, 255)
    red = (220, 40, 30, 255)
    rect(4, 3, 12, 16, edge)
    rect(5, 4, 11, 15, body)
    rect(6.5, 5, 9.5, 6.5, red)          # power button
    for row in range(3):
        for col in range(2):
            x = 5.75 + col * 2.75
            y = 8 + row * 2.2
            rect(x, y, x + 1.75, y + 1.4, key)
    if waves:
        wave = (40, 170, 255, 255)
        rect(6, 1.5, 10, 2.2, wave)
        rect(5, 0, 11, 0.7, wave)
    return px


def ico(images):
    head = struct.pack('<HHH', 0, 1, len(images))
    entries, blobs = b'', b''
    offset = 6 + 16 * len(images)
    for px in images:
        n = len(px)
        bmp = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
        for row in reversed(px):
            bmp += b''.join(struct.pack('BBBB', b, g, r, a) for (r, g, b, a) in row)
        stride = ((n + 31) // 32) * 4
        for row in reversed(px):
            bits = bytearray(stride)
            for x, (_, _, _, a) in enumerate(row):
                if a == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            bmp += bytes(bits)
        entries += struct.pack('<BBBBHHII', n % 256, n % 256, 0, 0, 1, 32, len(bmp), offset)
        blobs += bmp
        offset += len(bmp)
    return head + entries + blobs


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, lit, waves in (('remote.ico', False, False), ('tray.ico', False, False),
                             ('signal.ico', True, True)):
        data = ico([remote(16, lit, waves), remote(32, lit, waves)])
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
