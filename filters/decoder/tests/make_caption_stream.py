#!/usr/bin/env python3
"""Puts DVD-style line-21 captions into an MPEG-2 elementary stream: user
data ("CC" 01 F8, a flags byte, then groups FF b1 b2 FE 80 80 carrying two
field-1 caption bytes each) right after each group-of-pictures header.
Captions are pop-on: "HELLO", then "WORLD", then cleared. Every fifth group
of pictures gets user data of only the 4 bytes "CC" 01 F8, which is no
caption; the one after it none at all.

  make_caption_stream.py IN.es OUT.es"""
import sys


def odd_parity(b):
    return b | (0x80 if bin(b).count("1") % 2 == 0 else 0)


def text_pairs(text):
    if len(text) % 2:
        text += "\0"
    return [(ord(text[i]), ord(text[i + 1])) for i in range(0, len(text), 2)]


def caption(text):
    pairs = [(0x14, 0x20)] * 2  # resume caption loading
    pairs += [(0x14, 0x70)] * 2  # row 15, column 0
    pairs += text_pairs(text)
    pairs += [(0x14, 0x2F)] * 2  # end of caption: show it
    return pairs


PAIRS = caption("HELLO") + [(0, 0)] * 8 + caption("WORLD") + [(0, 0)] * 8 + [(0x14, 0x2C)] * 2  # erase
GROUPS_PER_GOP = 4


def user_data(pairs):
    out = bytearray(b"CC\x01\xf8")
    out.append(0x80 | len(pairs))  # field 1 first, group count
    for b1, b2 in pairs:
        out += bytes([0xFF, odd_parity(b1), odd_parity(b2), 0xFE, 0x80, 0x80])
    return bytes(out)


def main():
    src = open(sys.argv[1], "rb").read()
    out = bytearray()
    pos = 0
    gop = 0
    sent = 0
    while True:
        at = src.find(b"\x00\x00\x01\xb8", pos)
        if at < 0:
            out += src[pos:]
            break
        out += src[pos:at + 8]  # the header: start code and 4 bytes
        pos = at + 8
        if gop % 5 == 4:
            out += b"\x00\x00\x01\xb2" + b"CC\x01\xf8"
        elif gop % 5 != 0 or gop == 0:
            chunk = PAIRS[sent:sent + GROUPS_PER_GOP]
            if chunk:
                out += b"\x00\x00\x01\xb2" + user_data(chunk)
                sent += len(chunk)
        gop += 1
    if sent < len(PAIRS):
        sys.exit("too few groups of pictures for the captions")
    open(sys.argv[2], "wb").write(out)


main()
