#!/usr/bin/env python3
"""Composes small, deterministic DVB transport streams for tests.

The video (MPEG-2) and audio (MPEG-1 layer II) of each service come from
ffmpeg's test sources; everything else is written here: PAT, PMT, NIT, SDT,
EIT present/following and schedule (events in several languages and
character sets), a teletext PID with normal pages and a subtitle page, and a
DVB subtitle PID with page, region, CLUT and object segments.

Variants: 188-, 192- and 204-byte packets, a PID change half-way, continuity
errors and garbage between packets. Next to each stream a manifest tells
what was put in (one fact a line, UTF-8), for tests to compare against.

    tsgen.py --ffmpeg /usr/bin/ffmpeg --out a.ts [--packet-size 192]
             [--duration 4] [--pid-change] [--cc-errors] [--garbage]
             [--mux-rate 4000000] [--video-bitrate 1000000] [--work DIR]
             [--national] [--second-mux] [--four-tv]
"""

import argparse
import os
import random
import struct
import subprocess
import sys
import zlib

# ---------------------------------------------------------------------------
# The multiplex.

TSID = 0x0401
ONID = 0x233A
NETWORK_ID = 0x3001
NETWORK_NAME = "Telvix Test Network"
# 2026-03-14 20:00:00 UTC: the stream's wall-clock start.
BASE_TIME = 1773518400

SERVICES = [
    dict(sid=0x0101, pmt=0x1000, name="Telvix One", provider="Telvix Test", type=1,
         video=0x0100, video_after_change=0x0110,
         audio=[(0x0101, "eng", 440), (0x0102, "deu", 660)],
         teletext=0x0103, subtitle=0x0104),
    dict(sid=0x0102, pmt=0x1010, name="Telvix Zwei \u00dc", provider="Telvix Test", type=1,
         video=0x0200, audio=[(0x0201, "deu", 550)]),
    dict(sid=0x0103, pmt=0x1020, name="Telvix Radio", provider="Telvix Audio", type=2,
         video=None, audio=[(0x0301, "fra", 330)]),
]

# The second multiplex (--second-mux): its own stream id, services, names,
# PIDs and picture hues, for tests that tune across two multiplexes.
SECOND_TSID = 0x0402
SECOND_SERVICES = [
    dict(sid=0x0201, pmt=0x1100, name="Telvix Drei", provider="Telvix Zwei", type=1,
         video=0x0400, audio=[(0x0401, "deu", 480)]),
    dict(sid=0x0202, pmt=0x1110, name="Telvix Vier", provider="Telvix Zwei", type=1,
         video=0x0500, audio=[(0x0501, "eng", 520), (0x0502, "fra", 700)]),
]
HUE_BASE = 0

# The four-picture multiplex (--four-tv): four TV services of one stream id,
# each with its own name and a picture tinted in its own colour, for tests
# that show several services of one multiplex side by side.
FOUR_TSID = 0x0403
FOUR_SERVICES = [
    dict(sid=0x0301 + i, pmt=0x1200 + 0x10 * i, name="Telvix " + name, provider="Telvix Vier", type=1,
         video=0x0600 + 0x100 * i, audio=[(0x0601 + 0x100 * i, "eng", 400 + 100 * i)], tint=tint)
    for i, (name, tint) in enumerate([("Red", "red"), ("Green", "green"), ("Blue", "blue"), ("Yellow", "yellow")])
]

# Teletext pages of the first service: (page, subtitle flag, rows).
TELETEXT_PAGES = [
    (0x100, False, ["Telvix Text 100", "Index of pages", "101 News", "888 Subtitles"]),
    (0x101, False, ["News 101", "Test stream for the suite", "Line three"]),
    (0x888, True, ["Subtitle line one", "Subtitle line two"]),
]
# The national-option stream (--national): one page per option 0-7, each
# holding every national position, and a German subtitle page.
NATIONAL_POSITIONS = "#$@[\\]^_`{|}~"
NATIONAL_PAGES = [(0x300 + n, False, ["Option %d" % n, " ".join(NATIONAL_POSITIONS),
                                      "a#b$c@d[e\\f]g^h_i`j{k|l}m~n", "End " + NATIONAL_POSITIONS])
                  for n in range(8)] + [(0x399, True, ["Gr~}e [Stra~e]", "~ber {@} |"])]
NATIONAL_OF = dict([(0x300 + n, n) for n in range(8)] + [(0x399, 4)])
DVB_SUB_PAGE = 1
DVB_SUB_LANG = "eng"

# Programme guide: events of each service, 30 minutes each, the first one
# running at the start. Texts in three languages, each in its own character
# table (ISO 6937, ISO 8859-9 by selector, UTF-8).
EVENT_COUNT = 10
EVENT_MINUTES = 30
TITLES = {
    "eng": ("Evening News {n}", "Report number {n} of the day."),
    "deu": ("Nachrichten {n} \u00fcber \u00c4rger", "Bericht Nummer {n} f\u00fcr Gr\u00fc\u00dfe."),
    "fra": ("Journal {n} \u00e9t\u00e9", "Num\u00e9ro {n}, \u00e7a commence."),
}

NATIONAL_MODE = False

PAT_PID, NIT_PID, SDT_PID, EIT_PID, NULL_PID = 0x00, 0x10, 0x11, 0x12, 0x1FFF

# ---------------------------------------------------------------------------
# Helpers.


def crc32_mpeg(data):
    crc = 0xFFFFFFFF
    for b in data:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else (crc << 1)
            crc &= 0xFFFFFFFF
    return crc


def long_section(table_id, ext, version, number, last, body):
    length = 5 + len(body) + 4
    assert length <= 4093
    head = bytes([table_id, 0xB0 | (length >> 8), length & 0xFF, ext >> 8, ext & 0xFF,
                  0xC1 | (version << 1), number, last])
    sec = head + body
    return sec + struct.pack(">I", crc32_mpeg(sec))


def desc(tag, payload):
    assert len(payload) <= 255
    return bytes([tag, len(payload)]) + payload


def loop(descs):
    data = b"".join(descs)
    return bytes([0xF0 | (len(data) >> 8), len(data) & 0xFF]) + data


ISO6937_ACCENTS = {"\u00e0": (0xC1, "a"), "\u00e9": (0xC2, "e"), "\u00e8": (0xC1, "e"),
                   "\u00fc": (0xC8, "u"), "\u00e4": (0xC8, "a"), "\u00f6": (0xC8, "o"),
                   "\u00dc": (0xC8, "U"), "\u00c4": (0xC8, "A"), "\u00e7": (0xCB, "c")}


def dvb_text(s, table):
    """Encodes text for a descriptor. table: 'iso6937', 'latin5' or 'utf8'."""
    if table == "utf8":
        return b"\x15" + s.encode("utf-8")
    if table == "latin5":
        return b"\x05" + s.encode("iso8859-9")
    out = bytearray()
    for ch in s:
        if ch == "\u00df":
            out.append(0xFB)
        elif ch in ISO6937_ACCENTS:
            mark, base = ISO6937_ACCENTS[ch]
            out += bytes([mark, ord(base)])
        else:
            out += ch.encode("ascii")
    return bytes(out)


LANG_TABLE = {"eng": "iso6937", "deu": "latin5", "fra": "utf8"}


def bcd(v):
    return ((v // 10) << 4) | (v % 10)


def mjd_time(t):
    days, secs = divmod(t, 86400)
    mjd = days + 40587
    return struct.pack(">H", mjd) + bytes([bcd(secs // 3600), bcd(secs // 60 % 60), bcd(secs % 60)])


def bcd_duration(secs):
    return bytes([bcd(secs // 3600), bcd(secs // 60 % 60), bcd(secs % 60)])


def hamming84(n):
    d1, d2, d3, d4 = (n >> 0) & 1, (n >> 1) & 1, (n >> 2) & 1, (n >> 3) & 1
    p1 = 1 ^ d1 ^ d3 ^ d4
    p2 = 1 ^ d1 ^ d2 ^ d4
    p3 = 1 ^ d1 ^ d2 ^ d3
    p4 = 1 ^ p1 ^ d1 ^ p2 ^ d2 ^ p3 ^ d3 ^ d4
    return p1 | (d1 << 1) | (p2 << 2) | (d2 << 3) | (p3 << 4) | (d3 << 5) | (p4 << 6) | (d4 << 7)


def odd_parity(c):
    c &= 0x7F
    return c | (0x80 if bin(c).count("1") % 2 == 0 else 0)


def reverse_bits(b):
    return int("{:08b}".format(b)[::-1], 2)


def pes(stream_id, payload, pts=None, dts=None, header_len=None, bounded=True):
    flags, opt = 0, b""
    if pts is not None and dts is not None and dts != pts:
        flags = 0xC0
        opt = ts_field(0x30, pts) + ts_field(0x10, dts)
    elif pts is not None:
        flags = 0x80
        opt = ts_field(0x20, pts)
    if header_len is not None:
        opt = opt + b"\xFF" * (header_len - len(opt))
    body = bytes([0x80, flags, len(opt)]) + opt + payload
    length = len(body) if bounded and len(body) <= 0xFFFF else 0
    return b"\x00\x00\x01" + bytes([stream_id]) + struct.pack(">H", length) + body


def ts_field(prefix, t):
    t &= (1 << 33) - 1
    return bytes([prefix | ((t >> 29) & 0x0E) | 1, (t >> 22) & 0xFF, ((t >> 14) & 0xFE) | 1,
                  (t >> 7) & 0xFF, ((t << 1) & 0xFE) | 1])

# ---------------------------------------------------------------------------
# Elementary streams from ffmpeg.


def run_ffmpeg(ffmpeg, args, out):
    if os.path.exists(out):
        return
    cmd = [ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin"] + args + [
        "-bitexact", "-fflags", "+bitexact", "-flags", "+bitexact", "-threads", "1", "-y", out + ".%d.part" % os.getpid()]
    subprocess.run(cmd, check=True)
    os.replace(out + ".%d.part" % os.getpid(), out)


def video_frames(path):
    """Splits an MPEG-2 video elementary stream into pictures; headers before a
    picture travel with it."""
    data = open(path, "rb").read()
    starts = []
    i = data.find(b"\x00\x00\x01")
    while i >= 0:
        starts.append(i)
        i = data.find(b"\x00\x00\x01", i + 3)
    frames, cur, has_picture = [], 0, False
    for s in starts:
        code = data[s + 3]
        if code in (0xB3, 0xB8, 0x00) and has_picture:
            frames.append(data[cur:s])
            cur, has_picture = s, False
        if code == 0x00:
            has_picture = True
    frames.append(data[cur:])
    return [f for f in frames if f]


def audio_frames(path):
    data = open(path, "rb").read()
    rates = [32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384]
    frames, i = [], 0
    while i + 4 <= len(data):
        if data[i] != 0xFF or (data[i + 1] & 0xE0) != 0xE0:
            raise SystemExit("tsgen: bad MPEG audio frame at %d" % i)
        br = rates[(data[i + 2] >> 4) - 1]
        pad = (data[i + 2] >> 1) & 1
        size = 144 * br * 1000 // 48000 + pad
        frames.append(data[i:i + size])
        i += size
    return frames

# ---------------------------------------------------------------------------
# Tables.


def make_pat(version):
    body = b"".join(struct.pack(">HH", 0, 0xE000 | NIT_PID) for _ in [0])
    for s in SERVICES:
        body += struct.pack(">HH", s["sid"], 0xE000 | s["pmt"])
    return long_section(0x00, TSID, version, 0, 0, body)


def make_pmt(s, changed):
    video = s["video_after_change"] if changed and s.get("video_after_change") else s["video"]
    pcr = video if video else s["audio"][0][0]
    body = struct.pack(">H", 0xE000 | pcr) + loop([])
    if video:
        body += bytes([0x02]) + struct.pack(">H", 0xE000 | video) + loop([])
    for pid, lang, _ in s["audio"]:
        body += bytes([0x03]) + struct.pack(">H", 0xE000 | pid) + loop(
            [desc(0x0A, lang.encode() + b"\x00")])
    if s.get("teletext"):
        entries = b""
        for page, sub, _ in TELETEXT_PAGES:
            mag = (page >> 8) & 7
            kind = 0x02 if sub else 0x01
            entries += b"eng" + bytes([(kind << 3) | mag, page & 0xFF])
        body += bytes([0x06]) + struct.pack(">H", 0xE000 | s["teletext"]) + loop([desc(0x56, entries)])
    if s.get("subtitle"):
        entry = DVB_SUB_LANG.encode() + bytes([0x10]) + struct.pack(">HH", DVB_SUB_PAGE, DVB_SUB_PAGE)
        body += bytes([0x06]) + struct.pack(">H", 0xE000 | s["subtitle"]) + loop([desc(0x59, entry)])
    return long_section(0x02, s["sid"], 1 if changed else 0, 0, 0, body)


def make_sdt():
    body = struct.pack(">HB", ONID, 0xFF)
    for s in SERVICES:
        prov = dvb_text(s["provider"], "iso6937")
        name = dvb_text(s["name"], "utf8" if any(ord(c) > 127 for c in s["name"]) else "iso6937")
        d = desc(0x48, bytes([s["type"], len(prov)]) + prov + bytes([len(name)]) + name)
        # EIT schedule and present/following flags; running (4), not scrambled.
        body += struct.pack(">HB", s["sid"], 0xFF) + bytes([0x80 | (len(d) >> 8), len(d) & 0xFF]) + d
    return long_section(0x42, TSID, 0, 0, 0, body)


def make_nit():
    svc = b"".join(struct.pack(">HB", s["sid"], s["type"]) for s in SERVICES)
    ts_loop = struct.pack(">HH", TSID, ONID) + loop([desc(0x41, svc)])
    body = loop([desc(0x40, dvb_text(NETWORK_NAME, "iso6937"))])
    body += bytes([0xF0 | (len(ts_loop) >> 8), len(ts_loop) & 0xFF]) + ts_loop
    return long_section(0x40, NETWORK_ID, 0, 0, 0, body)


def events_of(s):
    evs = []
    for n in range(EVENT_COUNT):
        start = BASE_TIME - 10 * 60 + n * EVENT_MINUTES * 60
        texts = []
        for lang, (title, text) in TITLES.items():
            label = "%s %d" % (s["name"].split()[1], n + 1)
            texts.append((lang, title.format(n=label), text.format(n=n + 1)))
        evs.append(dict(id=0x1000 + n + 1, start=start, duration=EVENT_MINUTES * 60, texts=texts))
    return evs


def event_bytes(e, running):
    ds = []
    for lang, name, text in e["texts"]:
        nb, tb = dvb_text(name, LANG_TABLE[lang]), dvb_text(text, LANG_TABLE[lang])
        ds.append(desc(0x4D, lang.encode() + bytes([len(nb)]) + nb + bytes([len(tb)]) + tb))
    dl = b"".join(ds)
    return (struct.pack(">H", e["id"]) + mjd_time(e["start"]) + bcd_duration(e["duration"]) +
            bytes([(running << 5) | (len(dl) >> 8), len(dl) & 0xFF]) + dl)


def make_eit(s):
    evs = events_of(s)
    sections = []
    for num, e, running in ((0, evs[0], 4), (1, evs[1], 1)):
        body = struct.pack(">HHBB", TSID, ONID, 1, 0x4E) + event_bytes(e, running)
        sections.append(long_section(0x4E, s["sid"], 0, num, 1, body))
    # Schedule: one segment of three hours per section number step of 8.
    by_seg = {}
    day0 = BASE_TIME - BASE_TIME % 86400
    for e in evs:
        seg = (e["start"] - day0) // (3 * 3600)
        by_seg.setdefault(seg, []).append(e)
    segs = sorted(by_seg)
    last_sec = segs[-1] * 8
    for seg in segs:
        body = struct.pack(">HHBB", TSID, ONID, seg * 8, 0x50)
        body += b"".join(event_bytes(e, 0) for e in by_seg[seg])
        sections.append(long_section(0x50, s["sid"], 0, seg * 8, last_sec, body))
    return sections, evs

# ---------------------------------------------------------------------------
# Teletext and DVB subtitles.


def teletext_packet(mag, row, data40):
    mrag = [hamming84((mag & 7) | ((row & 1) << 3)), hamming84(row >> 1)]
    return bytes(mrag) + data40


def teletext_header(page, subtitle, text):
    mag = (page >> 8) & 7
    units, tens = page & 0x0F, (page >> 4) & 0x0F
    sub = [0, 0, 0, 0]
    c4 = 1 if subtitle else 0        # erase page
    c5c6 = 0x0C if subtitle else 0   # newsflash and subtitle
    national = NATIONAL_OF.get(page, 0) if NATIONAL_MODE else 0
    ctrl = [hamming84(units), hamming84(tens), hamming84(sub[0]), hamming84(sub[1] | (c4 << 3)),
            hamming84(sub[2]), hamming84(sub[3] | c5c6), hamming84(0),
            hamming84(1 | (national << 1))]   # C11: serial; C12-C14: national option
    head = text.ljust(32)[:32]
    return teletext_packet(mag, 0, bytes(ctrl) + bytes(odd_parity(ord(c)) for c in head))


def teletext_row(page, row, text, boxed):
    mag = (page >> 8) & 7
    if boxed:
        chars = [0x0B, 0x0B] + [ord(c) for c in text[:36]] + [0x0A, 0x0A]
        chars = (chars + [0x20] * 40)[:40]
    else:
        chars = [ord(c) for c in text.ljust(40)[:40]]
    return teletext_packet(mag, row, bytes(odd_parity(c) for c in chars))


def teletext_units(page, subtitle, rows):
    packets = [teletext_header(page, subtitle, "Telvix %03X" % page)]
    for i, text in enumerate(rows):
        row = 20 + i if subtitle else 1 + i
        packets.append(teletext_row(page, row, text, subtitle))
    if not subtitle:
        # The last row: a receiver announces the page when it arrives.
        packets.append(teletext_row(page, 23, "Telvix %03X end" % page, False))
    units = []
    for i, p in enumerate(packets):
        line = 7 + i
        data = bytes([0xC0 | 0x20 | line, 0xE4]) + bytes(reverse_bits(b) for b in p)
        units.append(bytes([0x03 if subtitle else 0x02, 0x2C]) + data)
    return units


def teletext_pes(units, pts):
    # A teletext PES fills whole packets: header of 45 bytes, data
    # identifier, then 46-byte units; stuffing units make up the rest.
    while (1 + 46 * len(units) + 45) % 184:
        units.append(bytes([0xFF, 0x2C]) + b"\xFF" * 44)
    return pes(0xBD, b"\x10" + b"".join(units), pts=pts, header_len=0x24)


def sub_segment(seg_type, payload):
    return bytes([0x0F, seg_type]) + struct.pack(">HH", DVB_SUB_PAGE, len(payload)) + payload


def four_bit_line(pixels):
    """4-bit pixel code string of one line: runs of one colour."""
    bits = []

    def put(v, n):
        for k in range(n - 1, -1, -1):
            bits.append((v >> k) & 1)
    i = 0
    while i < len(pixels):
        c = pixels[i]
        run = 1
        while i + run < len(pixels) and pixels[i + run] == c and run < 280:
            run += 1
        if c != 0 and run < 4:
            put(c, 4)
            run = 1
        elif run == 1 and c == 0:
            put(0, 4); put(1, 1); put(1, 1); put(0, 2)
        elif run == 2 and c == 0:
            put(0, 4); put(1, 1); put(1, 1); put(1, 2)
        elif run <= 7 and run >= 4:
            put(0, 4); put(1, 1); put(0, 1); put(run - 4, 2); put(c, 4)
        elif run <= 24 and run >= 9:
            put(0, 4); put(1, 1); put(1, 1); put(2, 2); put(run - 9, 4); put(c, 4)
        elif run >= 25:
            put(0, 4); put(1, 1); put(1, 1); put(3, 2); put(run - 25, 8); put(c, 4)
        else:
            # 3 or 8 pixels: split into shorter runs.
            run = 2 if run == 3 else 4
            if c == 0 and run == 2:
                put(0, 4); put(1, 1); put(1, 1); put(1, 2)
            else:
                put(0, 4); put(1, 1); put(0, 1); put(run - 4, 2); put(c, 4)
        i += run
    put(0, 4); put(0, 1); put(0, 3)   # end of string
    while len(bits) % 8:
        bits.append(0)
    out = bytearray([0x11])
    for k in range(0, len(bits), 8):
        out.append(int("".join(map(str, bits[k:k + 8])), 2))
    return bytes(out) + b"\xF0"


def subtitle_bitmap(width, height, n):
    """A frame with n bars: deterministic pixels with several colours."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            if y < 2 or y >= height - 2 or x < 2 or x >= width - 2:
                row.append(1)
            elif (x // 12) % (n + 2) == 0 and 6 < y < height - 6:
                row.append(2 + (x // 12) % 3)
            else:
                row.append(0)
        rows.append(row)
    return rows


def subtitle_display_set(version, show, n):
    width, height = 320, 36
    segs = [sub_segment(0x14, bytes([version << 4]) + struct.pack(">HH", 719, 575))]
    if show:
        page = bytes([10, (version << 4) | (2 << 2) | 3]) + bytes([0, 0xFF]) + struct.pack(">HH", 200, 500)
    else:
        page = bytes([10, (version << 4) | (0 << 2) | 3])
    segs.append(sub_segment(0x10, page))
    if show:
        region = bytes([0, (version << 4) | 0x08 | 0x07]) + struct.pack(">HH", width, height)
        region += bytes([(2 << 5) | (2 << 2) | 3, 0, 0, 0x03]) + struct.pack(">HHH", 0, 0x0000, 0xF000)
        segs.append(sub_segment(0x11, region))
        clut = bytes([0, (version << 4) | 0x0F])
        for entry, (y, cr, cb, t) in enumerate([(16, 128, 128, 255), (235, 128, 128, 0), (81, 240, 90, 0),
                                                (145, 34, 54, 0), (41, 110, 240, 0)]):
            clut += bytes([entry, 0x40 | 0x01, y, cr, cb, t])
        segs.append(sub_segment(0x12, clut))
        bitmap = subtitle_bitmap(width, height, n)
        top = b"".join(four_bit_line(bitmap[y]) for y in range(0, height, 2))
        bottom = b"".join(four_bit_line(bitmap[y]) for y in range(1, height, 2))
        obj = struct.pack(">H", 0) + bytes([(version << 4) | 0x01]) + struct.pack(">HH", len(top), len(bottom))
        obj += top + bottom
        if (len(top) + len(bottom)) % 2:
            obj += b"\x00"
        segs.append(sub_segment(0x13, obj))
    segs.append(sub_segment(0x80, b""))
    return b"\x20\x00" + b"".join(segs) + b"\xFF"

# ---------------------------------------------------------------------------
# The multiplexer.


class Muxer:
    def __init__(self, args):
        self.args = args
        self.rate = args.mux_rate
        self.cc = {}
        self.out = bytearray()
        self.rng = random.Random(1234)
        self.packet_index = 0
        self.pid_packets = {}
        self.dropped = []
        self.garbage = []

    def clock(self):
        # 27 MHz time of the packet being written.
        return self.packet_index * 188 * 8 * 27000000 // self.rate

    def emit(self, pkt):
        assert len(pkt) == 188
        pid = ((pkt[1] & 0x1F) << 8) | pkt[2]
        # Continuity counters are given here, in sending order: a packet
        # without payload repeats the last one.
        last = self.cc.get(pid, 15)
        cc = (last + 1) & 0x0F if pkt[3] & 0x10 else last
        self.cc[pid] = cc
        pkt = pkt[:3] + bytes([(pkt[3] & 0xF0) | cc]) + pkt[4:]
        n = self.pid_packets.get(pid, 0)
        self.pid_packets[pid] = n + 1
        t = self.clock()
        self.packet_index += 1
        a = self.args
        if a.cc_errors and pid in self.cc_pids and pkt[3] & 0x10 and n % 53 == 29:
            self.dropped.append((pid, n))
            return
        if a.packet_size == 192:
            self.out += struct.pack(">I", (t // 300) & 0x3FFFFFFF)
        self.out += pkt
        if a.packet_size == 204:
            self.out += bytes((pkt[k] ^ 0x5A) for k in range(16))
        if a.garbage and self.packet_index % 151 == 0:
            g = bytes(self.rng.randrange(256) for _ in range(self.rng.randrange(1, 300)))
            g = g.replace(b"\x47", b"\x46")
            self.garbage.append(len(self.out))
            self.out += g

    def packets(self, pid, data, pusi=True):
        """Cuts a PES or a section payload into packets (sections get a pointer
        field)."""
        out, first = [], True
        while data or first:
            cc = 0
            head = bytes([0x47, (0x40 if first and pusi else 0) | (pid >> 8), pid & 0xFF])
            room = 184
            if len(data) >= room:
                out.append(head + bytes([0x10 | cc]) + data[:room])
                data = data[room:]
            else:
                stuff = room - len(data)
                if stuff == 1:
                    af = b"\x00"
                else:
                    af = bytes([stuff - 1, 0x00]) + b"\xFF" * (stuff - 2)
                out.append(head + bytes([0x30 | cc]) + af + data)
                data = b""
            first = False
        return out

    def section_packets(self, pid, sections):
        data = b"\x00" + b"".join(sections)
        out = []
        first = True
        while data:
            cc = 0
            chunk, data = data[:184], data[184:]
            chunk = chunk + b"\xFF" * (184 - len(chunk))
            out.append(bytes([0x47, (0x40 if first else 0) | (pid >> 8), pid & 0xFF, 0x10 | cc]) + chunk)
            first = False
        return out

    def pcr_packet(self, pid):
        pcr = self.clock() + PCR0 * 300
        base, ext = pcr // 300, pcr % 300
        af = bytes([7, 0x10]) + struct.pack(">I", (base >> 1) & 0xFFFFFFFF) + bytes(
            [((base & 1) << 7) | 0x7E | (ext >> 8), ext & 0xFF])
        af = bytes([183]) + af[1:] + b"\xFF" * (183 - 7)
        return bytes([0x47, pid >> 8, pid & 0xFF, 0x20]) + af


PCR0 = 900000   # 10 s at 90 kHz: the first PCR
DELAY = 63000   # 0.7 s from first send to presentation


def compose(args):
    work = args.work
    os.makedirs(work, exist_ok=True)
    dur = args.duration
    fps = 25
    streams = []   # dicts: pid, queue of (dts90k, pes bytes)
    half = PCR0 + DELAY + dur * 90000 // 2

    def add_stream(pid, units, kind, alt_pid=None):
        streams.append(dict(pid=pid, alt=alt_pid, units=units, kind=kind, pos=0, pending=[]))

    for si, s in enumerate(SERVICES):
        if s["video"]:
            hue = HUE_BASE + si * 90
            source = "testsrc2=size=%s:rate=25:duration=%d" % (args.video_size, dur)
            picture = "hue=h=%d" % hue
            name = "v%d" % hue
            if s.get("tint"):
                # Half the test pattern, half a plain colour: moving, yet its colour tells the service.
                source = ("%s,format=yuv420p[a];color=c=%s:size=%s:rate=25:duration=%d,format=yuv420p[c];"
                          "[a][c]blend=all_mode=average" % (source, s["tint"], args.video_size, dur))
                picture = "null"
                name = "t%s" % s["tint"]
            vpath = os.path.join(work, "%s_%d_%d_%s.m2v" % (name, dur, args.video_bitrate, args.video_size))
            run_ffmpeg(args.ffmpeg, ["-f", "lavfi", "-i", source,
                                     "-vf", picture, "-c:v", "mpeg2video", "-bf", "0", "-g", "12",
                                     "-b:v", str(args.video_bitrate), "-minrate", str(args.video_bitrate),
                                     "-maxrate", str(args.video_bitrate),
                                     "-bufsize", str(args.video_bitrate // 2), "-f", "mpeg2video"], vpath)
            frames = video_frames(vpath)
            units = []
            for n, f in enumerate(frames):
                t = PCR0 + DELAY + n * 90000 // fps
                units.append((t, pes(0xE0, f, pts=t, bounded=False)))
            add_stream(s["video"], units, "video", s.get("video_after_change") if args.pid_change else None)
        for ai, (pid, lang, freq) in enumerate(s["audio"]):
            apath = os.path.join(work, "a%d_%d.mp2" % (freq, dur))
            run_ffmpeg(args.ffmpeg, ["-f", "lavfi", "-i", "sine=frequency=%d:sample_rate=48000:duration=%d" % (freq, dur),
                                     "-ac", "2", "-c:a", "mp2", "-b:a", "128k", "-f", "mp2"], apath)
            frames = audio_frames(apath)
            units = []
            for k in range(0, len(frames), 4):   # four frames a PES
                t = PCR0 + DELAY + k * 1152 * 90000 // 48000
                units.append((t, pes(0xC0, b"".join(frames[k:k + 4]), pts=t)))
            add_stream(pid, units, "audio")
        if s.get("teletext"):
            units = []
            for k in range(dur * 2):   # two teletext PES a second
                t = PCR0 + DELAY + k * 45000
                page, sub, rows = TELETEXT_PAGES[k % len(TELETEXT_PAGES)]
                units.append((t, teletext_pes(teletext_units(page, sub, rows), t)))
            add_stream(s["teletext"], units, "teletext")
        if s.get("subtitle"):
            units = []
            for k in range(dur):   # a subtitle shown each second for half a second
                t = PCR0 + DELAY + k * 90000
                units.append((t, pes(0xBD, subtitle_display_set((2 * k) % 16, True, k % 4), pts=t)))
                units.append((t + 45000, pes(0xBD, subtitle_display_set((2 * k + 1) % 16, False, 0), pts=t + 45000)))
            add_stream(s["subtitle"], units, "subtitle")

    mux = Muxer(args)
    mux.cc_pids = {SERVICES[0]["video"], SERVICES[0]["audio"][0][0]}
    pcr_pids = []
    for s in SERVICES:
        pcr_pids.append((s["video"] or s["audio"][0][0], s.get("video_after_change") if s["video"] else None))

    eit_sections, all_events = [], {}
    for s in SERVICES:
        secs, evs = make_eit(s)
        eit_sections += secs
        all_events[s["sid"]] = evs

    end = PCR0 + dur * 90000 + DELAY + 45000
    next_pat = next_sdt = next_eit = 0
    next_pcr = [0] * len(pcr_pids)
    changed = False
    eit_index = 0
    while True:
        now90 = mux.clock() // 300 + PCR0
        if now90 > end:
            break
        if args.pid_change and not changed and now90 >= half:
            changed = True
            next_pat = 0
        if now90 >= next_pat:
            for p in mux.section_packets(PAT_PID, [make_pat(0)]):
                mux.emit(p)
            for s in SERVICES:
                for p in mux.section_packets(s["pmt"], [make_pmt(s, changed)]):
                    mux.emit(p)
            next_pat = now90 + 9000
            continue
        if now90 >= next_sdt:
            for p in mux.section_packets(SDT_PID, [make_sdt()]) + mux.section_packets(NIT_PID, [make_nit()]):
                mux.emit(p)
            next_sdt = now90 + 45000
            continue
        if now90 >= next_eit:
            # Present/following of every service, then a few schedule sections.
            sec = eit_sections[eit_index % len(eit_sections)]
            eit_index += 1
            for p in mux.section_packets(EIT_PID, [sec]):
                mux.emit(p)
            next_eit = now90 + 4500
            continue
        sent = False
        for i, (pid, alt) in enumerate(pcr_pids):
            if now90 >= next_pcr[i]:
                mux.emit(mux.pcr_packet(alt if changed and alt else pid))
                next_pcr[i] = now90 + 3600
                sent = True
                break
        if sent:
            continue
        # The elementary stream whose next unit is due first.
        best = None
        for st in streams:
            if not st["pending"] and st["pos"] < len(st["units"]):
                t, data = st["units"][st["pos"]]
                if t - DELAY <= now90:
                    pid = st["alt"] if changed and st["alt"] else st["pid"]
                    st["pending"] = mux.packets(pid, data)
                    st["due"] = t
                    st["pos"] += 1
            if st["pending"] and (best is None or st["due"] < best["due"]):
                best = st
        if best:
            mux.emit(best["pending"].pop(0))
            if best["due"] < now90:
                sys.stderr.write("tsgen: late data on PID 0x%X\n" % best["pid"])
            continue
        mux.emit(bytes([0x47, 0x1F, 0xFF, 0x10]) + b"\xFF" * 184)

    with open(args.out, "wb") as f:
        f.write(mux.out)
    write_manifest(args, mux, streams, all_events, half)


def write_manifest(args, mux, streams, events, half):
    lines = ["packet_size %d" % args.packet_size, "duration_ms %d" % (args.duration * 1000),
             "mux_rate %d" % args.mux_rate, "packets %d" % mux.packet_index,
             "tsid %d" % TSID, "onid %d" % ONID, "network_id %d" % NETWORK_ID,
             "network_name %s" % NETWORK_NAME, "pcr0 %d" % PCR0, "delay %d" % DELAY]
    for s in SERVICES:
        audio = ",".join("%d" % a[0] for a in s["audio"])
        langs = ",".join(a[1] for a in s["audio"])
        pcr = s["video"] or s["audio"][0][0]
        lines.append("service %d pmt=%d pcr=%d video=%d audio=%s langs=%s teletext=%d subtitle=%d type=%d "
                     "provider=%s name=%s" % (s["sid"], s["pmt"], pcr, s["video"] or 0, audio, langs,
                                              s.get("teletext", 0), s.get("subtitle", 0), s["type"],
                                              s["provider"].replace(" ", "_"), s["name"].replace(" ", "_")))
    for st in streams:
        lines.append("stream pid=%d kind=%s units=%d first_pts=%d step=%d" % (
            st["pid"], st["kind"], len(st["units"]), st["units"][0][0],
            (st["units"][1][0] - st["units"][0][0]) if len(st["units"]) > 1 else 0))
    for sid, evs in events.items():
        for e in evs:
            for lang, name, text in e["texts"]:
                lines.append("event %d id=%d start=%d duration=%d lang=%s name=%s text=%s" % (
                    sid, e["id"], e["start"], e["duration"], lang, name.replace(" ", "_"), text.replace(" ", "_")))
    for page, sub, rows in TELETEXT_PAGES:
        lines.append("teletext_page %X subtitle=%d rows=%d" % (page, 1 if sub else 0, len(rows)))
    if args.pid_change:
        s = SERVICES[0]
        lines.append("pid_change %d from=%d to=%d at_pts=%d" % (s["sid"], s["video"], s["video_after_change"], half))
    for pid, n in mux.dropped:
        lines.append("dropped pid=%d index=%d" % (pid, n))
    lines.append("garbage_runs %d" % len(mux.garbage))
    with open(args.out + ".manifest", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--ffmpeg", default="ffmpeg")
    ap.add_argument("--out", required=True)
    ap.add_argument("--work", default=None, help="cache folder for the elementary streams")
    ap.add_argument("--packet-size", type=int, choices=(188, 192, 204), default=188)
    ap.add_argument("--duration", type=int, default=4)
    ap.add_argument("--mux-rate", type=int, default=5000000)
    ap.add_argument("--video-bitrate", type=int, default=800000)
    ap.add_argument("--video-size", default="352x288")
    ap.add_argument("--pid-change", action="store_true")
    ap.add_argument("--cc-errors", action="store_true")
    ap.add_argument("--garbage", action="store_true")
    ap.add_argument("--national", action="store_true", help="teletext pages of every national option")
    ap.add_argument("--second-mux", action="store_true", help="the second multiplex's stream id and services")
    ap.add_argument("--four-tv", action="store_true", help="four TV services of their own colours")
    args = ap.parse_args()
    global TSID, HUE_BASE
    if args.second_mux:
        TSID = SECOND_TSID
        HUE_BASE = 45
        SERVICES[:] = SECOND_SERVICES
    if args.four_tv:
        TSID = FOUR_TSID
        SERVICES[:] = FOUR_SERVICES
    if args.national:
        global NATIONAL_MODE
        NATIONAL_MODE = True
        TELETEXT_PAGES[:] = NATIONAL_PAGES
    if args.work is None:
        args.work = os.path.join(os.path.dirname(os.path.abspath(args.out)), "tsgen-work")
    compose(args)


if __name__ == "__main__":
    main()
