#!/usr/bin/env python3
"""Builds the teletext fonts "WST_Engl" ... "WST_Ital" that the on-screen
display draws pages with.

Each font is a fixed-pitch TrueType face whose glyphs come from a free
fixed-pitch face (DejaVu Sans Mono Bold by default). The OSD draws single
bytes through the system's Windows-1252 code page, so each glyph sits at the
code point Windows-1252 gives its byte:
  0x20-0x7F  the teletext G0 Latin characters, the 13 national positions
             taken from the national option table in shared/ (the same table
             the teletext parser uses); 0x7F is the solid block
  0x80-0x9F  the contiguous sixel mosaics of codes 0x20-0x3F
  0xC0-0xDF  the sixel mosaics of codes 0x60-0x7F (0xDF: the full block that
             paints a cell's background)
  0xA0-0xBF, 0xE0-0xFF  the Latin-1 letters of the source face.

usage: make_wst_fonts.py NATIONAL_CPP OUTDIR [--source FONT.ttf]
"""
import argparse
import os
import re
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

# Family names by national option (0-6; 7 reads as English in the display).
FAMILIES = ["WST_Engl", "WST_Fren", "WST_Swed", "WST_Czec", "WST_Germ", "WST_Span", "WST_Ital"]
POSITIONS = [0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E]
DEFAULT_SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"


def read_subsets(path):
    """The kSubsets table of TeletextNational.cpp: 8 rows of 13 code points."""
    text = open(path, encoding="utf-8").read()
    body = text[text.index("kSubsets"):]
    body = body[body.index("{") + 1:]
    rows = re.findall(r"\{([^{}]*)\}", body[:body.index("};")])
    subsets = [[int(v, 16) for v in re.findall(r"0x[0-9A-Fa-f]+", r)] for r in rows]
    if len(subsets) != 8 or any(len(r) != 13 for r in subsets):
        sys.exit("make_wst_fonts: cannot read the national table of %s" % path)
    return subsets


def byte_code_point(b):
    """The code point Windows-1252 gives the byte (undefined bytes keep their value)."""
    try:
        return ord(bytes([b]).decode("cp1252"))
    except UnicodeDecodeError:
        return b


def mosaic_glyph(sixels, advance, ascent, descent):
    """Contiguous sixels: bits 0-4 of the code, bit 6 bottom right."""
    pen = TTGlyphPen(None)
    xs = [0, advance // 2, advance]
    height = ascent - descent
    ys = [ascent, ascent - height // 3, ascent - 2 * height // 3, descent]
    bits = [0, 1, 2, 3, 4, 6]
    for cell, bit in enumerate(bits):
        if not sixels & (1 << bit):
            continue
        col, row = cell % 2, cell // 2
        x0, x1 = xs[col], xs[col + 1]
        y0, y1 = ys[row + 1], ys[row]
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


def copied_glyph(source, glyph_set, cp):
    name = source.getBestCmap().get(cp)
    if name is None:
        return None
    rec = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(rec)
    pen = TTGlyphPen(None)
    rec.replay(pen)
    return pen.glyph()


def build(family, option, subsets, source, out_path):
    glyph_set = source.getGlyphSet()
    upem = source["head"].unitsPerEm
    advance = source["hmtx"]["space"][0] if "space" in source["hmtx"].metrics else upem * 6 // 10
    ascent = source["hhea"].ascent
    descent = source["hhea"].descent

    national = dict(zip(POSITIONS, subsets[option]))
    order = [".notdef"]
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    cmap = {}

    def add(byte, glyph):
        name = "b%02X" % byte
        order.append(name)
        glyphs[name] = glyph
        cmap[byte_code_point(byte)] = name

    for b in range(0x20, 0x100):
        if 0x80 <= b <= 0x9F or 0xC0 <= b <= 0xDF:
            code = (b - 0x60) & 0x7F  # 0x80 -> 0x20, 0xC0 -> 0x60
            add(b, mosaic_glyph(code, advance, ascent, descent))
            continue
        if b == 0x7F:
            add(b, mosaic_glyph(0x7F, advance, ascent, descent))
            continue
        cp = national.get(b, b) if b < 0x80 else b
        glyph = copied_glyph(source, glyph_set, cp)
        if glyph is None:
            glyph = copied_glyph(source, glyph_set, ord("?"))
        add(b, glyph)

    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    metrics = {}
    for name in order:
        g = fb.font["glyf"][name]
        metrics[name] = (advance, getattr(g, "xMin", 0) or 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ascent, descent=descent)
    fb.setupNameTable({
        "familyName": family,
        "styleName": "Bold",
        "uniqueFontIdentifier": family + " Telvix",
        "fullName": family + " Bold",
        "psName": family,
        "version": "Version 1.0",
        "copyright": "Glyphs from DejaVu Sans Mono (Bitstream Vera licence); mosaics drawn for Telvix",
    })
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=descent, sTypoLineGap=0,
                usWinAscent=ascent, usWinDescent=-descent, achVendID="TVX ",
                panose=_panose(), ulCodePageRange1=1, fsType=0, usWeightClass=700, fsSelection=0x20,
                xAvgCharWidth=advance)
    fb.setupPost(isFixedPitch=1)
    fb.font["head"].macStyle = 1  # bold: the OSD asks for weight 700
    fb.save(out_path)


def _panose():
    from fontTools.ttLib.tables.O_S_2f_2 import Panose
    p = Panose()
    for field in ("bFamilyType", "bSerifStyle", "bWeight", "bProportion", "bContrast", "bStrokeVariation",
                  "bArmStyle", "bLetterForm", "bMidline", "bXHeight"):
        setattr(p, field, 0)
    p.bFamilyType = 2
    p.bProportion = 9  # monospaced
    return p


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("national_cpp")
    ap.add_argument("outdir")
    ap.add_argument("--source", default=DEFAULT_SOURCE)
    args = ap.parse_args()
    subsets = read_subsets(args.national_cpp)
    source = TTFont(args.source)
    os.makedirs(args.outdir, exist_ok=True)
    for option, family in enumerate(FAMILIES):
        build(family, option, subsets, source, os.path.join(args.outdir, family + ".ttf"))


if __name__ == "__main__":
    main()
