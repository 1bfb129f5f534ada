"""Checks the teletext fonts against the shared national table: every
national position of every face, the sixel mosaics and the full block."""
import os
import tempfile
import unittest

from fontTools.ttLib import TTFont

import make_wst_fonts as m

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
NATIONAL = os.path.join(ROOT, "shared", "TeletextNational.cpp")


class Fonts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.subsets = m.read_subsets(NATIONAL)
        source = TTFont(m.DEFAULT_SOURCE)
        cls.fonts = []
        for option, family in enumerate(m.FAMILIES):
            path = os.path.join(cls.dir.name, family + ".ttf")
            m.build(family, option, cls.subsets, source, path)
            cls.fonts.append(TTFont(path))
        cls.source = source

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def outline(self, font, name):
        from fontTools.pens.recordingPen import DecomposingRecordingPen
        glyphs = font.getGlyphSet()
        pen = DecomposingRecordingPen(glyphs)
        glyphs[name].draw(pen)
        return [(op, tuple(args)) for op, args in pen.value]

    def test_families_fixed_pitch_bold(self):
        for font, family in zip(self.fonts, m.FAMILIES):
            self.assertEqual(font["name"].getDebugName(1), family)
            self.assertEqual(font["post"].isFixedPitch, 1)
            self.assertEqual(font["OS/2"].usWeightClass, 700)
            widths = {w for w, _ in font["hmtx"].metrics.values()}
            self.assertEqual(len(widths), 1, family)

    def test_national_positions_follow_the_shared_table(self):
        src_cmap = self.source.getBestCmap()
        for option, font in enumerate(self.fonts):
            cmap = font.getBestCmap()
            for pos, cp in zip(m.POSITIONS, self.subsets[option]):
                mine = self.outline(font, cmap[pos])
                theirs = self.outline(self.source, src_cmap[cp])
                self.assertEqual(mine, theirs, "%s 0x%02X" % (m.FAMILIES[option], pos))

    def test_mosaics_and_block(self):
        cmap = self.fonts[0].getBestCmap()
        # 0x80: no sixel; 0xDF (code 0x7F): all six, one rectangle each.
        self.assertEqual(self.outline(self.fonts[0], cmap[m.byte_code_point(0x80)]), [])
        block = self.outline(self.fonts[0], cmap[m.byte_code_point(0xDF)])
        self.assertEqual([op for op, _ in block].count("closePath"), 6)
        # 0xC1 (code 0x61): top left and bottom right.
        two = self.outline(self.fonts[0], cmap[m.byte_code_point(0xC1)])
        self.assertEqual([op for op, _ in two].count("closePath"), 2)
        for b in list(range(0x80, 0xA0)) + list(range(0xC0, 0xE0)):
            self.assertIn(m.byte_code_point(b), cmap, hex(b))


if __name__ == "__main__":
    unittest.main()
