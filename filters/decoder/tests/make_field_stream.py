#!/usr/bin/env python3
"""Writes a small MPEG-2 elementary stream of field pictures (intra, DC-only
macroblocks), which the test encoders cannot produce: 720x576 at 25 Hz, three
frames, the first two top field first, the last bottom field first."""
import sys

W, H, FRAMES = 720, 576, 3


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc = self.n = 0

    def vlc(self, code):
        for ch in code:
            self.put(int(ch), 1)

    def align(self):
        while self.n:
            self.put(0, 1)

    def start(self, code):
        self.align()
        self.out += bytes([0, 0, 1, code])


LUMA_SIZE = ["100", "00", "01", "101", "110", "1110", "11110", "111110", "1111110"]
CHROMA_SIZE = ["00", "01", "10", "110", "1110", "11110", "111110", "1111110", "11111110"]


def dc(bits, table, diff):
    size = abs(diff).bit_length()
    bits.vlc(table[size])
    if size:
        bits.put(diff if diff > 0 else diff + (1 << size) - 1, size)
    bits.vlc("10")  # end of block (intra VLC table zero)


def field_picture(bits, frame, structure, temporal_reference):
    bits.start(0x00)
    bits.put(temporal_reference, 10)
    bits.put(1, 3)        # I picture
    bits.put(0xFFFF, 16)  # vbv_delay
    bits.put(0, 1)
    bits.start(0xB5)
    bits.put(8, 4)        # picture coding extension
    bits.put(0xFFFF, 16)  # f_codes unused
    bits.put(0, 2)        # 8-bit DC precision
    bits.put(structure, 2)
    bits.put(0, 1)        # top_field_first: 0 in field pictures
    bits.put(0, 1)        # frame_pred_frame_dct
    bits.put(0, 6)        # concealment, q_scale_type, intra_vlc, alternate_scan, rff, chroma_420_type
    bits.put(0, 1)        # progressive_frame
    bits.put(0, 1)
    field = structure - 1
    for row in range((H // 2) // 16):
        bits.start(row + 1)
        bits.put(8, 5)    # quantiser_scale_code
        bits.put(0, 1)
        pred = [128, 128, 128]
        for col in range(W // 16):
            bits.vlc("1")  # address increment 1
            bits.vlc("1")  # intra
            for blk in range(6):
                if blk < 4:
                    x, y = 2 * col + (blk & 1), 2 * row + (blk >> 1)
                    value = 24 + (x * 3 + y * 5 + frame * 17 + field * 60) % 200
                    comp = 0
                else:
                    comp = blk - 3
                    value = 64 + (col * 4 + row * 6 * comp + frame * 9) % 128
                dc(bits, LUMA_SIZE if comp == 0 else CHROMA_SIZE, value - pred[comp])
                pred[comp] = value


def main(path):
    bits = Bits()
    bits.start(0xB3)
    bits.put(W, 12)
    bits.put(H, 12)
    bits.put(2, 4)        # 4:3
    bits.put(3, 4)        # 25 Hz
    bits.put(20000, 18)   # bit rate in 400 bit/s
    bits.put(1, 1)
    bits.put(112, 10)
    bits.put(0, 3)
    bits.start(0xB5)
    bits.put(1, 4)        # sequence extension
    bits.put(0x48, 8)     # main profile, main level
    bits.put(0, 1)        # interlaced sequence
    bits.put(1, 2)        # 4:2:0
    bits.put(0, 4)
    bits.put(0, 12)
    bits.put(1, 1)
    bits.put(0, 8)
    bits.put(0, 1)
    bits.put(0, 7)
    bits.start(0xB8)
    bits.put(0, 12)       # drop flag, hours, minutes
    bits.put(1, 1)        # marker inside the time code
    bits.put(0, 12)       # seconds, pictures
    bits.put(1, 1)        # closed GOP
    bits.put(0, 1)
    for frame in range(FRAMES):
        order = (1, 2) if frame < 2 else (2, 1)
        for structure in order:
            field_picture(bits, frame, structure, frame)
    bits.start(0xB7)
    with open(path, "wb") as f:
        f.write(bits.out)


if __name__ == "__main__":
    main(sys.argv[1])
