#!/usr/bin/env python3
"""Draws the three remote pictures of the key configuration dialog as 8-bit
bitmaps: each remote with exactly the buttons its type carries (the remote
mask column of the default key table, KeyTables.cpp), labelled.

    mkremotes.py KEYTABLES_CPP OUTPUT_FOLDER

remote37.bmp  type 1, the 37-key normal IR remote (mask bit 1)
remote44.bmp  type 2, the 44-key card remote (mask bit 2)
remote32.bmp  type 3, the 32-key card remote (mask bit 4)
"""
import os
import re
import struct
import sys

WIDTH, HEIGHT = 180, 560

# 5x7 glyphs of the labels, rows top first.
FONT = {
    'A': [' ### ', '#   #', '#   #', '#####', '#   #', '#   #', '#   #'],
    'B': ['#### ', '#   #', '#   #', '#### ', '#   #', '#   #', '#### '],
    'C': [' ### ', '#   #', '#    ', '#    ', '#    ', '#   #', ' ### '],
    'D': ['#### ', '#   #', '#   #', '#   #', '#   #', '#   #', '#### '],
    'E': ['#####', '#    ', '#    ', '#### ', '#    ', '#    ', '#####'],
    'F': ['#####', '#    ', '#    ', '#### ', '#    ', '#    ', '#    '],
    'G': [' ### ', '#   #', '#    ', '# ###', '#   #', '#   #', ' ####'],
    'H': ['#   #', '#   #', '#   #', '#####', '#   #', '#   #', '#   #'],
    'I': [' ### ', '  #  ', '  #  ', '  #  ', '  #  ', '  #  ', ' ### '],
    'K': ['#   #', '#  # ', '# #  ', '##   ', '# #  ', '#  # ', '#   #'],
    'L': ['#    ', '#    ', '#    ', '#    ', '#    ', '#    ', '#####'],
    'M': ['#   #', '## ##', '# # #', '#   #', '#   #', '#   #', '#   #'],
    'N': ['#   #', '##  #', '# # #', '#  ##', '#   #', '#   #', '#   #'],
    'O': [' ### ', '#   #', '#   #', '#   #', '#   #', '#   #', ' ### '],
    'P': ['#### ', '#   #', '#   #', '#### ', '#    ', '#    ', '#    '],
    'R': ['#### ', '#   #', '#   #', '#### ', '# #  ', '#  # ', '#   #'],
    'S': [' ####', '#    ', '#    ', ' ### ', '    #', '    #', '#### '],
    'T': ['#####', '  #  ', '  #  ', '  #  ', '  #  ', '  #  ', '  #  '],
    'U': ['#   #', '#   #', '#   #', '#   #', '#   #', '#   #', ' ### '],
    'V': ['#   #', '#   #', '#   #', '#   #', '#   #', ' # # ', '  #  '],
    'W': ['#   #', '#   #', '#   #', '# # #', '# # #', '## ##', '#   #'],
    'X': ['#   #', '#   #', ' # # ', '  #  ', ' # # ', '#   #', '#   #'],
    'Y': ['#   #', '#   #', ' # # ', '  #  ', '  #  ', '  #  ', '  #  '],
    'Z': ['#####', '    #', '   # ', '  #  ', ' #   ', '#    ', '#####'],
    '0': [' ### ', '#   #', '#  ##', '# # #', '##  #', '#   #', ' ### '],
    '1': ['  #  ', ' ##  ', '  #  ', '  #  ', '  #  ', '  #  ', ' ### '],
    '2': [' ### ', '#   #', '    #', '   # ', '  #  ', ' #   ', '#####'],
    '3': ['#### ', '    #', '    #', ' ### ', '    #', '    #', '#### '],
    '4': ['   # ', '  ## ', ' # # ', '#  # ', '#####', '   # ', '   # '],
    '5': ['#####', '#    ', '#### ', '    #', '    #', '#   #', ' ### '],
    '6': [' ### ', '#    ', '#    ', '#### ', '#   #', '#   #', ' ### '],
    '7': ['#####', '    #', '   # ', '  #  ', '  #  ', '  #  ', '  #  '],
    '8': [' ### ', '#   #', '#   #', ' ### ', '#   #', '#   #', ' ### '],
    '9': [' ### ', '#   #', '#   #', ' ####', '    #', '    #', ' ### '],
    '+': ['     ', '  #  ', '  #  ', '#####', '  #  ', '  #  ', '     '],
    '-': ['     ', '     ', '     ', '#####', '     ', '     ', '     '],
    '/': ['    #', '    #', '   # ', '  #  ', ' #   ', '#    ', '#    '],
    '<': ['   # ', '  #  ', ' #   ', '#    ', ' #   ', '  #  ', '   # '],
    '>': [' #   ', '  #  ', '   # ', '    #', '   # ', '  #  ', ' #   '],
    '^': ['  #  ', ' # # ', '#   #', '     ', '     ', '     ', '     '],
    ' ': ['     ', '     ', '     ', '     ', '     ', '     ', '     '],
}

# Labels by button number.
LABELS = {
    0: 'TV', 1: 'DVD', 2: 'LAST', 3: 'MENU', 4: 'REC', 5: 'T/V', 6: 'NEXT', 7: 'STOP', 8: 'PLAY',
    9: 'SET', 10: 'BACK', 11: '<', 12: '^', 13: '>', 14: 'DOWN', 15: 'FWD', 16: 'CH+', 17: 'OK',
    18: 'VOL+', 19: 'CH-', 20: 'MUTE', 21: 'VOL-', 32: 'LANG', 33: 'SLP', 34: 'SURF', 35: 'FM',
    36: 'ZOOM', 37: 'RCL', 38: 'SUB', 39: 'MTS', 40: 'EPG', 41: 'ANG', 42: 'PWR', 43: 'A', 44: 'B',
    45: 'C', 46: 'D',
}
for n in range(9):
    LABELS[22 + n] = str(n + 1)
LABELS[31] = '0'

PALETTE = [
    (236, 233, 216),  # 0 dialog background
    (30, 30, 34),     # 1 outline
    (190, 194, 200),  # 2 body, type 1
    (52, 54, 60),     # 3 body, type 2
    (34, 52, 92),     # 4 body, type 3
    (245, 245, 245),  # 5 key
    (200, 40, 30),    # 6 power key
    (60, 150, 70),    # 7 navigation key
    (20, 20, 20),     # 8 label on a light key
    (255, 255, 255),  # 9 label on a dark key
    (250, 190, 40),   # 10 record and play keys
    (120, 180, 240),  # 11 lettered keys
]


def read_masks(path):
    """Remote mask of each button number, from the default key table."""
    text = open(path, encoding='utf-8').read()
    body = text[text.index('g_DefaultKeyTable'):]
    masks = {}
    for m in re.finditer(r'\{(\d+), "[^"]*", [^,]*, "[^"]*", (\d+)\}', body):
        masks[int(m.group(1))] = int(m.group(2))
    if len(masks) != 47:
        raise SystemExit('mkremotes: %d buttons read from %s' % (len(masks), path))
    return masks


class Canvas:
    def __init__(self):
        self.px = [[0] * WIDTH for _ in range(HEIGHT)]

    def rect(self, x0, y0, x1, y1, c, radius=0):
        for y in range(max(0, y0), min(HEIGHT, y1)):
            for x in range(max(0, x0), min(WIDTH, x1)):
                dx = max(x0 + radius - x, x - (x1 - 1 - radius), 0)
                dy = max(y0 + radius - y, y - (y1 - 1 - radius), 0)
                if dx * dx + dy * dy <= radius * radius:
                    self.px[y][x] = c

    def text(self, cx, cy, s, c):
        w = len(s) * 6 - 1
        x0, y0 = cx - w // 2, cy - 3
        for i, ch in enumerate(s):
            for gy, line in enumerate(FONT[ch]):
                for gx in range(5):
                    if line[gx] == '#':
                        x, y = x0 + i * 6 + gx, y0 + gy
                        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
                            self.px[y][x] = c


def key(canvas, x, y, w, h, code):
    colour = 5
    if code == 42:
        colour = 6
    elif code in (11, 12, 13, 14, 17):
        colour = 7
    elif code in (4, 8):
        colour = 10
    elif code in (43, 44, 45, 46):
        colour = 11
    canvas.rect(x - 1, y - 1, x + w + 1, y + h + 1, 1, 5)
    canvas.rect(x, y, x + w, y + h, colour, 4)
    canvas.text(x + w // 2, y + h // 2, LABELS[code], 9 if colour in (6, 7) else 8)


def draw(masks, bit, body):
    buttons = [c for c in range(47) if masks[c] & bit or (bit == 1 and masks[c] == 0)]
    canvas = Canvas()
    canvas.rect(8, 6, WIDTH - 8, HEIGHT - 6, 1, 22)
    canvas.rect(10, 8, WIDTH - 10, HEIGHT - 8, body, 20)
    canvas.text(WIDTH // 2, 22, '%d KEYS' % len(buttons), 9 if body != 2 else 8)
    kw, kh, gap = 42, 20, 6
    cols = [WIDTH // 2 - kw - gap - kw // 2, WIDTH // 2 - kw // 2, WIDTH // 2 + kw // 2 + gap]
    y = 38
    top = [c for c in (42, 0, 1, 35, 33) if c in buttons]
    nav = {12: (1, 0), 11: (0, 1), 17: (1, 1), 13: (2, 1), 14: (1, 2)}
    digits = list(range(22, 31)) + [31]
    rest = [c for c in buttons if c not in top and c not in nav and c not in digits]
    rows = [top[i:i + 3] for i in range(0, len(top), 3)]
    for row in rows:
        for i, c in enumerate(row):
            key(canvas, cols[i], y, kw, kh, c)
        y += kh + gap
    y += 4
    for c, (col, row) in nav.items():
        if c in buttons:
            key(canvas, cols[col], y + row * (kh + gap), kw, kh, c)
    y += 3 * (kh + gap) + 4
    for i, c in enumerate(rest):
        key(canvas, cols[i % 3], y + (i // 3) * (kh + gap), kw, kh, c)
    y += ((len(rest) + 2) // 3) * (kh + gap) + 4
    for i, c in enumerate(digits):
        col = 1 if c == 31 else i % 3
        key(canvas, cols[col], y + (i // 3) * (kh + gap), kw, kh, c)
    y += 4 * (kh + gap)
    if y > HEIGHT - 10:
        raise SystemExit('mkremotes: %d keys do not fit' % len(buttons))
    return canvas.px, len(buttons)


def bmp(px):
    stride = (WIDTH + 3) & ~3
    pixels = b''.join(bytes(row) + b'\0' * (stride - WIDTH) for row in reversed(px))
    palette = b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    palette += b'\0' * (4 * 256 - len(palette))
    offset = 14 + 40 + len(palette)
    head = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, WIDTH, HEIGHT, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    return head + info + palette + pixels


def main():
    masks = read_masks(sys.argv[1])
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for name, bit, body, count in (('remote37.bmp', 1, 2, 37), ('remote44.bmp', 2, 3, 44),
                                   ('remote32.bmp', 4, 4, 32)):
        px, n = draw(masks, bit, body)
        if n != count:
            raise SystemExit('mkremotes: %s has %d keys' % (name, n))
        with open(os.path.join(out, name), 'wb') as f:
            f.write(bmp(px))


if __name__ == '__main__':
    main()
