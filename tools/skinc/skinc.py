#!/usr/bin/env python3
"""Skin compiler: builds the skin file from a plain-text description and
source bitmaps.

    skinc.py DESCRIPTION -o skin.bin [-I DIR]...

Description, one statement a line ('#' starts a comment):

    panel ID                        a new skin panel (window or control id)
    bitmap P FILE [X Y W H]         bitmap item P: a BMP file, or a part of it
    rows P FILE N                   N bitmap items P, P+1, ...: FILE cut into N
                                    rows of equal height, top row first
    region P rect L T R B [...]     region item P from rectangles
    region P round L T R B RADIUS   region item P: a rounded rectangle
    region P mask FILE [R G B]      region item P: the pixels of FILE that are
                                    not the key colour (default: its top-left
                                    pixel)
    values V...                     value item of unsigned 32-bit values
    raw TYPE [P] HEX                any item, payload given in hex

Bitmaps are written as 24-bit BMP file images, bottom-up, whatever the source.
"""
import argparse
import os
import struct
import sys
import zlib


class SkinError(Exception):
    pass


# ---------------------------------------------------------------- images

class Image:
    """24-bit picture: rows top first, each a bytes object of R, G, B."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        r = self.rows[y]
        return r[3 * x], r[3 * x + 1], r[3 * x + 2]

    def crop(self, x, y, w, h):
        if w <= 0 or h <= 0 or x < 0 or y < 0 or x + w > self.width or y + h > self.height:
            raise SkinError('crop %d,%d %dx%d outside the %dx%d image' % (x, y, w, h, self.width, self.height))
        return Image(w, h, [bytes(r[3 * x:3 * (x + w)]) for r in self.rows[y:y + h]])


def read_bmp(data):
    if len(data) < 54 or data[:2] != b'BM':
        raise SkinError('not a BMP file')
    offset, = struct.unpack_from('<I', data, 10)
    hsize, width, height, planes, bits, comp, _, _, _, used, _ = struct.unpack_from('<IiiHHIIiiII', data, 14)
    if hsize < 40 or width <= 0 or height == 0 or planes != 1:
        raise SkinError('unsupported BMP header')
    top_down = height < 0
    height = abs(height)
    if bits not in (8, 24, 32) or comp not in (0, 3) or (comp == 3 and bits != 32):
        raise SkinError('unsupported BMP format (%d bits, compression %d)' % (bits, comp))
    table = []
    if bits == 8:
        n = used or 256
        base = 14 + hsize
        table = [data[base + 4 * i:base + 4 * i + 3][::-1] for i in range(n)]
    stride = (width * bits + 31) // 32 * 4
    if offset + stride * height > len(data):
        raise SkinError('BMP pixels run past the end of the file')
    rows = []
    for y in range(height):
        src = y if top_down else height - 1 - y
        line = data[offset + src * stride:offset + (src + 1) * stride]
        if bits == 24:
            out = bytearray(line[:3 * width])
            out[0::3], out[2::3] = out[2::3], out[0::3]
        elif bits == 32:
            out = bytearray(3 * width)
            out[0::3], out[1::3], out[2::3] = line[2:4 * width:4], line[1:4 * width:4], line[0:4 * width:4]
        else:
            out = bytearray()
            for i in line[:width]:
                if i >= len(table):
                    raise SkinError('BMP colour index out of its table')
                out += table[i]
        rows.append(bytes(out))
    return Image(width, height, rows)


def write_bmp(img):
    stride = (img.width * 3 + 3) // 4 * 4
    pad = b'\0' * (stride - 3 * img.width)
    pixels = bytearray()
    for row in reversed(img.rows):
        b = bytearray(row)
        b[0::3], b[2::3] = b[2::3], b[0::3]
        pixels += b + pad
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, img.width, img.height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def read_png(data):
    """8-bit RGB or RGBA, non-interlaced PNG (what the drawing step writes)."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SkinError('not a PNG file')
    pos, idat, ihdr = 8, b'', None
    while pos + 8 <= len(data):
        n, kind = struct.unpack_from('>I4s', data, pos)
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            ihdr = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    if not ihdr:
        raise SkinError('PNG without a header')
    width, height, depth, ctype, _, _, interlace = ihdr
    if depth != 8 or ctype not in (2, 6) or interlace:
        raise SkinError('unsupported PNG format')
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    prev = bytearray(stride)
    rows = []
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if bpp == 4:
            rgb = bytearray(3 * width)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[0::4], line[1::4], line[2::4]
            line = rgb
        rows.append(bytes(line))
    return Image(width, height, rows)


def read_image(path):
    with open(path, 'rb') as f:
        data = f.read()
    try:
        return read_png(data) if data[:4] == b'\x89PNG' else read_bmp(data)
    except SkinError as e:
        raise SkinError('%s: %s' % (path, e))


# ---------------------------------------------------------------- regions

def region_data(rects):
    """Win32 region data: 32-byte header, then the rectangles."""
    rects = [r for r in rects if r[2] > r[0] and r[3] > r[1]]
    if rects:
        bound = (min(r[0] for r in rects), min(r[1] for r in rects),
                 max(r[2] for r in rects), max(r[3] for r in rects))
    else:
        bound = (0, 0, 0, 0)
    out = struct.pack('<IIII4i', 32, 1, len(rects), 16 * len(rects), *bound)
    for r in rects:
        out += struct.pack('<4i', *r)
    return out


def round_rects(l, t, r, b, radius):
    """Rows of a rounded rectangle, merged where the rows are alike."""
    rects = []
    h = b - t
    radius = max(0, min(radius, (r - l) // 2, h // 2))
    for y in range(h):
        d = 0
        if y < radius or y >= h - radius:
            cy = radius - 0.5 - (y if y < radius else h - 1 - y)
            inset = radius - (radius * radius - cy * cy) ** 0.5
            d = int(inset + 0.5)
        if rects and rects[-1][0] == l + d and rects[-1][2] == r - d and rects[-1][3] == t + y:
            rects[-1][3] += 1
        else:
            rects.append([l + d, t + y, r - d, t + y + 1])
    return [tuple(x) for x in rects]


def mask_rects(img, key):
    rects = []
    for y in range(img.height):
        x = 0
        while x < img.width:
            if img.pixel(x, y) == key:
                x += 1
                continue
            s = x
            while x < img.width and img.pixel(x, y) != key:
                x += 1
            rects.append((s, y, x, y + 1))
    return rects


# ---------------------------------------------------------------- description

def parse_description(text):
    """[(panel id, [(keyword, [words], line number)])] in file order."""
    panels = []
    for n, line in enumerate(text.splitlines(), 1):
        words = line.split('#', 1)[0].split()
        if not words:
            continue
        if words[0] == 'panel':
            if len(words) != 2:
                raise SkinError('line %d: panel takes one id' % n)
            panels.append((to_int(words[1], n, -32768, 32767), []))
        elif not panels:
            raise SkinError('line %d: %s outside a panel' % (n, words[0]))
        else:
            panels[-1][1].append((words[0], words[1:], n))
    return panels


def to_int(word, n, lo=-2**31, hi=2**32 - 1):
    try:
        v = int(word, 0)
    except ValueError:
        raise SkinError('line %d: %r is not a number' % (n, word))
    if not lo <= v <= hi:
        raise SkinError('line %d: %d out of range' % (n, v))
    return v


def item(kind, payload, param=None):
    head = bytes([kind & 255]) + (b'' if param is None else bytes([param & 255]))
    return struct.pack('<I', len(head) + len(payload)) + head + payload


def compile_statement(word, args, n, find):
    def num(i, lo=-2**31, hi=2**32 - 1):
        if i >= len(args):
            raise SkinError('line %d: %s needs more arguments' % (n, word))
        return to_int(args[i], n, lo, hi)

    def count(k):
        if len(args) != k:
            raise SkinError('line %d: %s takes %d arguments' % (n, word, k))

    if word == 'bitmap':
        if len(args) not in (2, 6):
            raise SkinError('line %d: bitmap takes P FILE [X Y W H]' % n)
        img = read_image(find(args[1], n))
        if len(args) == 6:
            img = img.crop(num(2), num(3), num(4), num(5))
        return [item(1, write_bmp(img), num(0, -128, 127))]
    if word == 'rows':
        count(3)
        p, img, k = num(0, -128, 127), read_image(find(args[1], n)), num(2, 1, 127)
        if img.height % k:
            raise SkinError('line %d: %s is %d high, not %d equal rows' % (n, args[1], img.height, k))
        if p + k - 1 > 127:
            raise SkinError('line %d: row parameters run past 127' % n)
        h = img.height // k
        return [item(1, write_bmp(img.crop(0, i * h, img.width, h)), p + i) for i in range(k)]
    if word == 'region':
        p = num(0, -128, 127)
        shape = args[1] if len(args) > 1 else ''
        if shape == 'rect' and len(args) >= 6 and (len(args) - 2) % 4 == 0:
            v = [num(i) for i in range(2, len(args))]
            rects = [tuple(v[i:i + 4]) for i in range(0, len(v), 4)]
        elif shape == 'round' and len(args) == 7:
            rects = round_rects(num(2), num(3), num(4), num(5), num(6))
        elif shape == 'mask' and len(args) in (3, 6):
            img = read_image(find(args[2], n))
            key = tuple(num(i, 0, 255) for i in (3, 4, 5)) if len(args) == 6 else img.pixel(0, 0)
            rects = mask_rects(img, key)
        else:
            raise SkinError('line %d: region takes P rect|round|mask ...' % n)
        return [item(0, region_data(rects), p)]
    if word == 'values':
        if not 1 <= len(args) <= 127:
            raise SkinError('line %d: values takes 1 to 127 numbers' % n)
        v = [num(i) & 0xFFFFFFFF for i in range(len(args))]
        return [item(3, struct.pack('<%dI' % len(v), *v), len(v))]
    if word == 'raw':
        if len(args) not in (2, 3):
            raise SkinError('line %d: raw takes TYPE [P] HEX' % n)
        kind = num(0, -128, 127)
        param = num(1, -128, 127) if len(args) == 3 else None
        try:
            payload = bytes.fromhex(args[-1]) if args[-1] != '-' else b''
        except ValueError:
            raise SkinError('line %d: bad hex payload' % n)
        return [struct.pack('<I', 1 + (param is not None) + len(payload)) + bytes([kind & 255]) +
                (b'' if param is None else bytes([param & 255])) + payload]
    raise SkinError('line %d: unknown statement %r' % (n, word))


def compile_skin(text, search=('.',)):
    def find(name, n):
        for d in search:
            p = os.path.join(d, name)
            if os.path.exists(p):
                return p
        raise SkinError('line %d: %s not found' % (n, name))

    panels = parse_description(text)
    if len(panels) > 32767:
        raise SkinError('too many panels')
    out = bytearray(b'CTIF' + struct.pack('<h', len(panels)))
    for pid, statements in panels:
        items = []
        for word, args, n in statements:
            items += compile_statement(word, args, n, find)
        if len(items) > 32767:
            raise SkinError('panel %d: too many items' % pid)
        out += struct.pack('<hh', pid, len(items))
        for it in items:
            out += it
    return bytes(out)


def main(argv=None):
    ap = argparse.ArgumentParser(description='Builds a skin file from its description.')
    ap.add_argument('description')
    ap.add_argument('-o', '--output', required=True)
    ap.add_argument('-I', dest='include', action='append', default=[])
    a = ap.parse_args(argv)
    try:
        with open(a.description) as f:
            text = f.read()
        search = a.include + [os.path.dirname(os.path.abspath(a.description))]
        data = compile_skin(text, search)
    except (SkinError, OSError) as e:
        print('skinc: %s: %s' % (a.description, e), file=sys.stderr)
        return 1
    tmp = a.output + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, a.output)
    return 0


if __name__ == '__main__':
    sys.exit(main())
